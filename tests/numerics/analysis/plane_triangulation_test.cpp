// Plane triangulations of awkward point sets: random points with collinear
// runs (on the axes' directions and the diagonal, so exactly collinear),
// duplicates and near-collinear rows, scaled from 1e-200 to 1e200. Each must
// cover its convex hull exactly: counter-clockwise triangles whose areas
// add up to the hull's, with every distinct point a vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "numerics/analysis/exact_predicates.h"
#include "numerics/analysis/triangulation.h"

namespace plane_triangulation_test {

using Points = std::vector<double>;  // x0 y0 x1 y1 ...

Points randomSet(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  auto count = [&](int most) { return int(unit(random) * most); };
  std::vector<std::pair<double, double>> p;
  for (int k = count(30); k >= 0; k--) p.emplace_back(unit(random), unit(random));
  // Runs on a horizontal, a vertical and a diagonal line, spaced by
  // multiples of 1/8 so that every point lies exactly on its line.
  const double c = std::floor(unit(random) * 8) / 8;
  for (int k = count(8); k > 0; k--) p.emplace_back(count(16) / 8.0 - 0.5, c);
  for (int k = count(8); k > 0; k--) p.emplace_back(c, count(16) / 8.0 - 0.5);
  for (int k = count(8); k > 0; k--) {
    const double t = count(16) / 8.0;
    p.emplace_back(t, t);
  }
  // A row lifted by up to 1e-8 here and there.
  for (int k = count(6); k > 0; k--)
    p.emplace_back(k, unit(random) < 0.5 ? 0 : 1e-8 * unit(random));
  // Duplicates.
  for (int k = count(6); k > 0; k--) p.push_back(p[size_t(unit(random) * double(p.size()))]);
  std::shuffle(p.begin(), p.end(), random);
  Points flat;
  for (const auto& q : p) {
    flat.push_back(q.first);
    flat.push_back(q.second);
  }
  return flat;
}

double cross(const double* o, const double* a, const double* b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The convex hull's area by the monotone chain (exact turns).
double hullArea(const Points& p) {
  std::vector<std::pair<double, double>> v;
  for (size_t i = 0; i < p.size(); i += 2) v.emplace_back(p[i], p[i + 1]);
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  if (v.size() < 3) return 0;
  std::vector<std::pair<double, double>> h(2 * v.size());
  size_t k = 0;
  auto turnsLeft = [&](size_t a, const std::pair<double, double>& c) {
    const double pa[2] = {h[a].first, h[a].second}, pb[2] = {h[a + 1].first, h[a + 1].second};
    const double pc[2] = {c.first, c.second};
    return exactOrientation2d(pa, pb, pc) > 0;
  };
  for (size_t i = 0; i < v.size(); i++) {
    while (k >= 2 && !turnsLeft(k - 2, v[i])) k--;
    h[k++] = v[i];
  }
  for (size_t i = v.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && !turnsLeft(k - 2, v[i])) k--;
    h[k++] = v[i];
  }
  double twice = 0;
  for (size_t i = 0; i + 1 < k; i++)
    twice += h[i].first * h[i + 1].second - h[i + 1].first * h[i].second;
  return twice / 2;
}

TEST(PlaneTriangulation, HundredAwkwardSetsCoverTheirHulls) {
  std::mt19937_64 random(7151);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int set = 0; set < 100; set++) {
    Points unitSet = randomSet(random);
    const int n = int(unitSet.size() / 2);
    // A power of two keeps the scaled set the same shape exactly; the areas
    // are compared on the unit set.
    const int exponent = int((unit(random) * 2 - 1) * 664);  // about 1e-200 .. 1e200
    std::vector<double> points(2 * (size_t(n) + 3));
    for (int k = 0; k < 2 * n; k++) points[k] = std::ldexp(unitSet[k], exponent);
    std::vector<uint64_t> area(size_t(64) * (n + 8));
    std::vector<uint8_t> onHull(size_t(n) + 1);
    int32_t* t = nullptr;
    int count = -1;
    ASSERT_EQ(triangulatePoints(points.data(), n, 2, onHull.data(), area.data(),
                                int64_t(area.size() * 8), &t, &count, nullptr),
              TriangulationDone)
        << set;
    for (int k = 0; k < 2 * n; k++) ASSERT_EQ(points[k], std::ldexp(unitSet[k], exponent));
    double sum = 0;
    std::set<std::pair<double, double>> used;
    for (int s = 0; s < count; s++) {
      const double* v[3];
      for (int c = 0; c < 3; c++) {
        v[c] = unitSet.data() + 2 * t[3 * s + c];
        used.emplace(v[c][0], v[c][1]);
      }
      EXPECT_GT(exactOrientation2d(v[0], v[1], v[2]), 0) << set << " triangle " << s;
      sum += cross(v[0], v[1], v[2]) / 2;
    }
    const double hull = hullArea(unitSet);
    double lo = INFINITY, hi = -INFINITY;
    for (double c : unitSet) lo = std::min(lo, c), hi = std::max(hi, c);
    EXPECT_NEAR(sum, hull, 1e-13 * (hi - lo) * (hi - lo)) << set << ": " << count << " triangles";
    if (hull > 0) {
      std::set<std::pair<double, double>> all;
      for (int k = 0; k < n; k++) all.emplace(unitSet[2 * k], unitSet[2 * k + 1]);
      EXPECT_EQ(used, all) << set;
    }
  }
}

TEST(PlaneTriangulation, NearCollinearRowGetsEveryTriangle) {
  // Six points on a line and one 1e-8 above its middle: five triangles.
  std::vector<double> points = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 2.5, 1e-8, 0, 0, 0, 0, 0, 0};
  std::vector<uint64_t> area(4096);
  std::vector<uint8_t> onHull(7);
  int32_t* t = nullptr;
  int count = 0;
  ASSERT_EQ(triangulatePoints(points.data(), 7, 2, onHull.data(), area.data(), 4096 * 8, &t, &count,
                              nullptr),
            TriangulationDone);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::count(onHull.begin(), onHull.end(), 1), 7);
}

}  // namespace plane_triangulation_test
