#include "numerics/analysis/interpolation.h"

#include <cmath>

int findInterpolationInterval(const double* x, int n, double v) {
  if (n < 2) return -1;
  // The implicit coordinates hold their last one too, as explicit ones do.
  if (!x) return v >= 1 && v <= n ? int(std::floor(v < n ? v : n - 1)) - 1 : -1;
  const bool increasing = x[0] <= x[n - 1];
  if (increasing ? !(v >= x[0] && v <= x[n - 1]) : !(v <= x[0] && v >= x[n - 1])) return -1;
  // Invariant: x[lo] is on the near side of v, the answer lies in [lo, hi).
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (increasing ? x[mid] <= v : x[mid] >= v)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

int interpolationMethodOf(char c) {
  switch (c) {
    case '\0':
    case 'l':
    case '1':
      return InterpolateLinear;
    case 'n':
    case '0':
      return InterpolateNearest;
    case '<':
      return InterpolatePrevious;
    case '>':
      return InterpolateNext;
    case 'c':
    case '3':
      return InterpolateCubic;
    case 'p':
      return InterpolateShapePreserving;
    default:
      return -1;
  }
}

namespace {

// True when the cubic on [0, 1] from 0 to 1 with end slopes alpha and beta
// (both >= 0) is monotone: its derivative 3c t^2 + 2(3 - 2 alpha - beta) t +
// alpha, c = alpha + beta - 2, has no negative minimum inside.
bool monotoneCubic(double alpha, double beta) {
  const double c = alpha + beta - 2, k = 2 * alpha + beta - 3;
  if (c <= 0 || k <= 0 || k >= 3 * c) return true;
  return alpha - k * k / (3 * c) >= 0;
}

// The end slopes of a shape-preserving piece scaled (towards 0, together) just
// into the region of monotone cubics when they leave it (Fritsch and
// Carlson); a slope against the secant becomes 0. Slopes that keep the piece
// monotone are left as they are (false). ma, mb: the slopes at the two ends.
bool limitSlopes(double secant, double* ma, double* mb) {
  // Slopes with the secant and at most 3 times it lie in the region (the
  // usual case, decided without a division).
  const double bound = 3 * std::fabs(secant);
  const bool along = secant > 0 ? *ma >= 0 && *mb >= 0 : *ma <= 0 && *mb <= 0;
  if (along && std::fabs(*ma) <= bound && std::fabs(*mb) <= bound) return false;
  if (!std::isfinite(secant) || !std::isfinite(*ma) || !std::isfinite(*mb)) return false;
  if (secant == 0) {
    // A flat piece stays flat (an end slope left from before the other end
    // was flattened would take it out of range).
    if (*ma == 0 && *mb == 0) return false;
    *ma = *mb = 0;
    return true;
  }
  double alpha = std::fmax(*ma / secant, 0), beta = std::fmax(*mb / secant, 0);
  const bool against = *ma / secant < 0 || *mb / secant < 0;
  const bool monotone = monotoneCubic(alpha, beta);
  if (monotone && !against) return false;
  if (!monotone) {
    // The larger root of (a^2 + ab + b^2) t^2 - 6 (a + b) t + 9, where the
    // ray t (alpha, beta) meets the region's curved edge; a hair inside.
    const double scale = 3 * (alpha + beta + std::sqrt(alpha * beta)) /
                         (alpha * alpha + alpha * beta + beta * beta) * (1 - 0x1p-40);
    alpha *= scale;
    beta *= scale;
  }
  *ma = alpha * secant;
  *mb = beta * secant;
  return true;
}

// The secant and the slope corrections A and B of the cubic on interval i.
InterpolationPiece cubicPiece(const InterpolationSeries& s, int i, bool shapePreserving) {
  auto xAt = [&](int k) { return s.x ? s.x[k] : double(k + 1); };
  auto yAt = [&](int k) { return s.y[k * s.stride]; };
  auto secant = [&](int k) { return (yAt(k + 1) - yAt(k)) / (xAt(k + 1) - xAt(k)); };
  const double slope = secant(i);
  const bool hasPrev = i > 0, hasNext = i + 2 < s.n;
  double a = 0, b = 0;
  if (hasPrev && hasNext) {
    a = (secant(i - 1) - slope) / 2;
    b = (slope - secant(i + 1)) / 2;
  } else if (hasNext) {
    b = (slope - secant(i + 1)) / 2;
    a = b / 2;
  } else if (hasPrev) {
    a = (secant(i - 1) - slope) / 2;
    b = a / 2;
  }
  if (shapePreserving) {
    if (hasNext && slope * secant(i + 1) <= 0) b = slope;
    if (hasPrev && slope * secant(i - 1) <= 0) a = -slope;
    double ma = slope + a, mb = slope - b;
    if (limitSlopes(slope, &ma, &mb)) {
      a = ma - slope;
      b = slope - mb;
    }
  }
  return {i, true, slope, a, b};
}

// Cubic through y_i and y_{i+1}: the slopes at the ends are s + A and s - B,
// averages of neighbouring secants; 'p' flattens them at local extrema and
// limits them where the piece would not be monotone. piece (or null) keeps
// the last interval's corrections for the next query. Kept out of line, so
// that it weighs on no query of the other methods.
[[gnu::noinline]] double cubicValue(const InterpolationSeries& s, int i, double q,
                                    bool shapePreserving, InterpolationPiece* piece) {
  InterpolationPiece own;
  if (!piece) piece = &own;
  if (piece->interval != i || !piece->cubic) *piece = cubicPiece(s, i, shapePreserving);
  const double x0 = s.x ? s.x[i] : double(i + 1), x1 = s.x ? s.x[i + 1] : double(i + 2);
  const double h = x1 - x0, u = q - x0, a = piece->a, b = piece->b;
  return s.y[i * s.stride] + u * (piece->slope + a + u * ((b - 2 * a) / h + u * (a - b) / (h * h)));
}

// The interval of q, tried first in the piece's last one (where sorted
// queries mostly fall): the interval with x_i <= q < x_{i+1} (or the
// reverse for decreasing x) is the only one bisection can find.
int intervalNear(const InterpolationSeries& s, double q, InterpolationPiece* piece) {
  if (piece && s.x && piece->interval >= 0) {
    const int i = piece->interval;
    const double x0 = s.x[i], x1 = s.x[i + 1];
    if (x0 <= x1 ? x0 <= q && q < x1 : x0 >= q && q > x1) return i;
  }
  const int i = findInterpolationInterval(s.x, s.n, q);
  if (piece && i >= 0 && piece->interval != i) *piece = InterpolationPiece{i};
  return i;
}

}  // namespace

double interpolateSeries(const InterpolationSeries& s, int method, double q, double outside,
                         InterpolationPiece* piece) {
  const int i = intervalNear(s, q, piece);
  if (i < 0) return outside;
  const double x0 = s.x ? s.x[i] : i + 1, x1 = s.x ? s.x[i + 1] : i + 2;
  const double y0 = s.y[i * s.stride], y1 = s.y[(i + 1) * s.stride];
  // The last coordinate is a sample of its own, also where it repeats.
  if (q == x1 && i + 2 == s.n) return y1;
  switch (method) {
    case InterpolateNearest:
      return std::fabs(x1 - q) < std::fabs(q - x0) ? y1 : y0;
    case InterpolatePrevious:
      return y0;
    case InterpolateNext:
      return q < x1 ? y1 : y0;
    case InterpolateCubic:
    case InterpolateShapePreserving:
      return cubicValue(s, i, q, method == InterpolateShapePreserving, piece);
    default: {
      const double t = (q - x0) / (x1 - x0);
      return t * y1 + (1 - t) * y0;
    }
  }
}
