// A dense reference root locus and the checks of a traced one against it:
// the roots of den + K num over gains from 1e-30 to 1e30, sampled until
// no root moves by more than a 500th of the window between neighbouring
// gains, and the distance of every chord of the traced branches from them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "numerics/linalg/polynomial_roots.h"

namespace locus_reference {

struct Point {
  double x, y;
};

// Segments [k, k real parts, k imaginary parts] ... ended by a negative
// count, as the kind-9 record holds them.
inline std::vector<std::vector<Point>> segmentsOf(const double* data, size_t size) {
  std::vector<std::vector<Point>> segments;
  size_t at = 0;
  while (at < size && data[at] >= 0) {
    const size_t k = size_t(data[at]);
    std::vector<Point> s;
    for (size_t i = 0; i < k && at + 1 + k + i < size; i++)
      s.push_back({data[at + 1 + i], data[at + 1 + k + i]});
    segments.push_back(s);
    at += 1 + 2 * k;
  }
  return segments;
}

class Reference {
 public:
  // The locus of den + K num (highest power first), points kept inside
  // [xlo, xhi] x [ylo, yhi] and bucketed by a 100th of the window.
  Reference(const std::vector<double>& den, const std::vector<double>& num, double xlo, double xhi,
            double ylo, double yhi)
      : den_(den), num_(num), xlo_(xlo), xhi_(xhi), ylo_(ylo), yhi_(yhi) {
    size_ = std::max(xhi - xlo, yhi - ylo);
    cell_ = size_ / 100;
    std::vector<Point> previous = rootsAt(-30), next;
    for (int k = 1; k <= 600; k++) {
      next = rootsAt(-30 + 0.1 * k);
      fill(-30 + 0.1 * (k - 1), previous, -30 + 0.1 * k, next, 0);
      previous = next;
    }
  }

  // The distance of p from the nearest reference point, in windows (1 for
  // none within 2% of the window).
  double distance(Point p) const {
    const int64_t cx = key(p.x, xlo_), cy = key(p.y, ylo_);
    double best = 2 * cell_;
    for (int64_t i = cx - 2; i <= cx + 2; i++)
      for (int64_t j = cy - 2; j <= cy + 2; j++) {
        auto it = buckets_.find(i * 1000003 + j);
        if (it == buckets_.end()) continue;
        for (const Point& q : it->second) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
      }
    return best >= 2 * cell_ ? 1 : best / size_;
  }

  // The largest distance (in windows) of the points along the chords of the
  // segments, each chord sampled at eighths.
  double worstChord(const std::vector<std::vector<Point>>& segments) const {
    double worst = 0;
    for (const auto& s : segments)
      for (size_t i = 0; i + 1 < s.size(); i++)
        for (int f = 0; f <= 8; f++) {
          const double u = f / 8.0;
          const Point p{s[i].x + u * (s[i + 1].x - s[i].x), s[i].y + u * (s[i + 1].y - s[i].y)};
          worst = std::max(worst, distance(p));
        }
    return worst;
  }

 private:
  std::vector<Point> rootsAt(double logK) {
    const double k = std::pow(10.0, logK);
    const int n = int(den_.size()) - 1, m = int(num_.size()) - 1;
    std::vector<double> p(den_);
    for (int i = 0; i <= m; i++) p[size_t(n - m + i)] += k * num_[size_t(i)];
    const size_t d = static_cast<size_t>(n);
    std::vector<double> re(d), im(d), work(d * d + d + 1);
    findRealPolynomialRoots(p.data(), n, re.data(), im.data(), work.data());
    std::vector<Point> roots;
    for (int i = 0; i < n; i++) roots.push_back({re[size_t(i)], im[size_t(i)]});
    for (const Point& r : roots)
      if (r.x >= xlo_ && r.x <= xhi_ && r.y >= ylo_ && r.y <= yhi_)
        buckets_[key(r.x, xlo_) * 1000003 + key(r.y, ylo_)].push_back(r);
    return roots;
  }

  // Gains between a and b until every root of each end has a root of the
  // other within a 500th of the window (or the step is tiny).
  void fill(double a, const std::vector<Point>& ra, double b, const std::vector<Point>& rb,
            int depth) {
    if (depth >= 40) return;
    double far = 0;
    for (int side = 0; side < 2; side++)
      for (const Point& p : side == 0 ? ra : rb) {
        if (!near(p)) continue;
        double least = INFINITY;
        for (const Point& q : side == 0 ? rb : ra)
          least = std::min(least, std::hypot(p.x - q.x, p.y - q.y));
        far = std::max(far, least);
      }
    if (!(far > size_ / 500)) return;
    const double mid = (a + b) / 2;
    std::vector<Point> rm = rootsAt(mid);
    fill(a, ra, mid, rm, depth + 1);
    fill(mid, rm, b, rb, depth + 1);
  }

  // Inside the window widened by a tenth of its size each way.
  bool near(Point p) const {
    const double d = size_ / 10;
    return p.x >= xlo_ - d && p.x <= xhi_ + d && p.y >= ylo_ - d && p.y <= yhi_ + d;
  }

  int64_t key(double v, double lo) const { return int64_t(std::floor((v - lo) / cell_)); }

  std::vector<double> den_, num_;
  double xlo_, xhi_, ylo_, yhi_, size_ = 1, cell_ = 1;
  std::unordered_map<int64_t, std::vector<Point>> buckets_;
};

}  // namespace locus_reference
