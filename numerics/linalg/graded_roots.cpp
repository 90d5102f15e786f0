// Graded polynomials split by the upper convex hull of the points
// (power, log2 |coefficient|): each hull edge gives the magnitude of as many
// roots as it spans powers, and edges whose magnitudes lie close together
// form one group. A group's roots are those of the coefficients between its
// end vertices, which dominate at its magnitude; the others change them by
// less than the gap between the groups, which Newton's method on the whole
// polynomial then removes.
#include "numerics/linalg/graded_roots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "numerics/linalg/complex_arith.h"
#include "numerics/linalg/polynomial_roots.h"
#include "numerics/linalg/polynomial_values.h"

namespace {

// Groups of root magnitudes further apart than 2^GapBits are found apart.
constexpr double GapBits = 32;

struct Coefficients {
  const double* re;
  const double* im;  // null for real coefficients
  int n;             // degree; re[0] x^n + ... + re[n]
  Cx at(int k) const { return {re[k], im ? im[k] : 0}; }
  // log2 |coefficient of x^j|, -Inf for a zero one.
  double logMagnitude(int j) const {
    const Cx c = at(n - j);
    return std::log2(elementary::magnitude(c.re, c.im));
  }
};

// The vertices of the upper hull over the non-zero coefficients, by
// increasing power; returns their count.
int upperHull(const Coefficients& c, int lowest, int* vertex, double* height) {
  int count = 0;
  for (int j = lowest; j <= c.n; j++) {
    const double l = c.logMagnitude(j);
    if (l == -INFINITY) continue;
    // The last vertex goes when it lies on or below the line from the one
    // before it to the new point.
    while (count >= 2) {
      const int a = vertex[count - 2], b = vertex[count - 1];
      if ((height[count - 1] - height[count - 2]) * (j - b) > (l - height[count - 1]) * (b - a))
        break;
      count--;
    }
    vertex[count] = j;
    height[count] = l;
    count++;
  }
  return count;
}

// log2 of the root magnitude of hull edge e (from vertex e to e + 1).
double edgeMagnitude(const int* vertex, const double* height, int e) {
  return (height[e] - height[e + 1]) / (vertex[e + 1] - vertex[e]);
}

// The roots of the coefficients of powers ja .. jb, with x = 2^s y so that
// they have about unit size, into re and im (jb - ja of them).
void solveGroup(const Coefficients& c, int ja, int jb, double s, double* re, double* im,
                double* work) {
  const int d = jb - ja;
  double* qRe = work;
  double* qIm = c.im ? work + d + 1 : nullptr;
  double* kernelWork = work + (c.im ? 2 : 1) * (int64_t(d) + 1);
  const int shift = int(std::lround(s));
  double top = -INFINITY;
  for (int j = ja; j <= jb; j++) top = std::max(top, c.logMagnitude(j) + double(shift) * (j - ja));
  const int64_t lift = int64_t(std::floor(top));
  for (int t = 0; t <= d; t++) {
    const int j = jb - t;
    const int64_t e = std::clamp<int64_t>(int64_t(shift) * (j - ja) - lift, -4000, 4000);
    const Cx v = c.at(c.n - j);
    qRe[t] = std::ldexp(v.re, int(e));
    if (qIm) qIm[t] = std::ldexp(v.im, int(e));
  }
  if (qIm)
    findComplexPolynomialRoots(qRe, qIm, d, re, im, kernelWork);
  else
    findRealPolynomialRoots(qRe, d, re, im, kernelWork);
  for (int k = 0; k < d; k++) {
    re[k] = std::ldexp(re[k], shift);
    im[k] = std::ldexp(im[k], shift);
  }
}

}  // namespace

int64_t gradedRootsWorkspaceCells(int n, bool complex) {
  const int64_t m = int64_t(n) + 1;
  const int64_t kernel = complex ? 2 * int64_t(n) * n + 2 * n : int64_t(n) * n + n;
  return 2 * m + (complex ? 2 : 1) * m + kernel;
}

bool findGradedPolynomialRoots(const double* pRe, const double* pIm, int n, double* re, double* im,
                               double* work, bool* complexRoots) {
  Coefficients c{pRe, pIm, n};
  for (int k = 0; k <= n; k++) {
    const Cx v = c.at(k);
    if (!std::isfinite(v.re) || !std::isfinite(v.im)) return false;
  }
  if (c.logMagnitude(n) == -INFINITY) return false;
  int lowest = 0;  // zero roots
  while (c.logMagnitude(lowest) == -INFINITY) lowest++;
  int* vertex = reinterpret_cast<int*>(work);
  double* height = work + (n + 2) / 2;
  const int count = upperHull(c, lowest, vertex, height);
  bool split = false;
  for (int e = 0; e + 2 < count; e++)
    split |= edgeMagnitude(vertex, height, e + 1) - edgeMagnitude(vertex, height, e) > GapBits;
  if (!split) return false;

  // Groups from the largest magnitudes down: vertex index hi back to lo.
  double* groupWork = height + count;
  int at = 0;
  for (int hi = count - 1; hi > 0;) {
    int lo = hi - 1;
    while (lo > 0 &&
           edgeMagnitude(vertex, height, lo) - edgeMagnitude(vertex, height, lo - 1) <= GapBits)
      lo--;
    const int ja = vertex[lo], jb = vertex[hi];
    const double s = (height[lo] - height[hi]) / (jb - ja);
    solveGroup(c, ja, jb, s, re + at, im + at, groupWork);
    at += jb - ja;
    hi = lo;
  }
  for (int k = at; k < n; k++) re[k] = im[k] = 0;

  for (int i = 0; i < at; i++)
    if (std::isfinite(re[i]) && std::isfinite(im[i]))
      polishPolynomialRoot(pRe, pIm, n - lowest, re, im, at, i);
  *complexRoots = false;
  for (int i = 0; i < n; i++) *complexRoots |= im[i] != 0;  // NaN too
  return true;
}
