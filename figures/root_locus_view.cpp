// The default view of a root locus: imaginary-axis crossings, real-axis
// break points and the asymptotes' region widen the automatic limits.
#include "figures/root_locus_view.h"

#include <cmath>
#include <numbers>

#include "numerics/linalg/polynomial_roots.h"
#include "records/subplot_scales.h"

namespace {

// The real and imaginary parts of p(jw) as polynomials in w, highest power
// first, of the degree of p.
void splitOnImaginaryAxis(const double* p, int d, double* re, double* im) {
  for (int i = 0; i <= d; i++) {
    const int power = d - i;
    const double c = power % 4 < 2 ? p[i] : -p[i];
    re[i] = power % 2 == 0 ? c : 0;
    im[i] = power % 2 == 1 ? c : 0;
  }
}

double evaluate(const double* p, int d, double x) {
  double v = 0;
  for (int i = 0; i <= d; i++) v = v * x + p[i];
  return v;
}

// out (degree da + db) += sign a b; size gathers the terms' magnitudes.
void addProduct(const double* a, int da, const double* b, int db, double sign, double* out,
                double* size) {
  for (int i = 0; i <= da; i++)
    for (int j = 0; j <= db; j++) {
      out[i + j] += sign * a[i] * b[j];
      size[i + j] += std::fabs(a[i] * b[j]);
    }
}

// The derivative (degree d - 1, d >= 1) of p.
void differentiate(const double* p, int d, double* out) {
  for (int i = 0; i < d; i++) out[i] = p[i] * (d - i);
}

// Calls f(x) for the real roots of p (degree d, highest first); leading
// coefficients that are rounding errors of the terms they were summed from
// (size) are dropped, whatever the loop's scale. p is overwritten; re and im
// hold d doubles.
template <class F>
void forEachRealRoot(double* p, const double* size, int d, double* re, double* im, F f) {
  for (int i = 0; i <= d; i++)
    if (!std::isfinite(p[i])) return;
  while (d > 0 && !(std::fabs(p[0]) > 1e-12 * size[0])) p++, size++, d--;
  if (d <= 0) return;
  findRealPolynomialRootsLaguerre(p, d, re, im);
  for (int k = 0; k < d; k++)
    if (std::fabs(im[k]) <= 1e-9 * std::fabs(re[k]) && std::isfinite(re[k])) f(re[k]);
}

void widenWith(SubplotRecord* subplot, double x, double y) {
  extendSubplotLimits(subplot, &x, &y, nullptr, 1);
}

}  // namespace

void widenWithRootLocusView(SubplotRecord* subplot, const double* den, int n, const double* num,
                            int m, double* work) {
  if (n < 1 || m > n) return;
  double* dRe = work;
  double* dIm = dRe + n + 1;
  double* nRe = dIm + n + 1;
  double* nIm = nRe + m + 1;
  double* p = nIm + m + 1;  // n + m + 1
  double* re = p + n + m + 1;
  double* im = re + n + m;
  double* size = im + n + m;  // n + m + 1

  // Crossings of the imaginary axis at s = jw: D(jw) conj(N(jw)) is real
  // there, and the gain -D/N positive.
  splitOnImaginaryAxis(den, n, dRe, dIm);
  splitOnImaginaryAxis(num, m, nRe, nIm);
  for (int i = 0; i <= n + m; i++) p[i] = size[i] = 0;
  addProduct(dIm, n, nRe, m, 1, p, size);
  addProduct(dRe, n, nIm, m, -1, p, size);
  forEachRealRoot(p, size, n + m, re, im, [&](double w) {
    const double dr = evaluate(dRe, n, w), di = evaluate(dIm, n, w);
    const double nr = evaluate(nRe, m, w), ni = evaluate(nIm, m, w);
    const double gain = -(dr * nr + di * ni) / (nr * nr + ni * ni);
    if (gain > 0 && std::isfinite(gain)) {
      widenWith(subplot, 0, w);
      widenWith(subplot, 0, -w);
    }
  });

  // Break points on the real axis: D' N - D N' = 0 with a positive gain.
  if (n > m) {
    double* dPrime = dRe;  // n
    double* nPrime = nRe;  // m
    differentiate(den, n, dPrime);
    if (m > 0) differentiate(num, m, nPrime);
    for (int i = 0; i < n + m; i++) p[i] = size[i] = 0;
    addProduct(dPrime, n - 1, num, m, 1, p, size);
    if (m > 0) addProduct(den, n, nPrime, m - 1, -1, p, size);
    forEachRealRoot(p, size, n + m - 1, re, im, [&](double s) {
      const double gain = -evaluate(den, n, s) / evaluate(num, m, s);
      if (gain > 0 && std::isfinite(gain)) widenWith(subplot, s, 0);
    });
  }

  // The asymptotes leave the centroid of poles less zeros at the angles
  // (2k + 1) pi / (n - m): the view takes them in up to
  // twice the distance of what it already holds.
  const int count = n - m;
  if (count < 1) return;
  const double poles = -den[1] / den[0], zeros = m > 0 ? -num[1] / num[0] : 0;
  const double centre = (poles - zeros) / count;
  double xlo, xhi, ylo, yhi;
  getSubplotLimits(subplot, &xlo, &xhi, &ylo, &yhi, nullptr, nullptr);
  double reach = 0;
  if (xlo <= xhi && ylo <= yhi)
    reach = std::fmax(std::fmax(std::fabs(xlo - centre), std::fabs(xhi - centre)),
                      std::fmax(std::fabs(ylo), std::fabs(yhi)));
  // Nothing else to go by: the centroid's own distance sets the scale.
  if (!(reach > 0) || !std::isfinite(reach)) reach = std::fabs(centre) > 0 ? std::fabs(centre) : 1;
  if (!std::isfinite(centre)) return;
  // With leading coefficients of opposite signs (a zero in the right half
  // plane, say) K B / A tends to -|K| s^-count: the angles are 2k pi / count.
  const int odd = den[0] * num[0] > 0 ? 1 : 0;
  for (int k = 0; k < count; k++) {
    const double angle = (2 * k + odd) * std::numbers::pi / count;
    widenWith(subplot, centre + 2 * reach * std::cos(angle), 2 * reach * std::sin(angle));
  }
}
