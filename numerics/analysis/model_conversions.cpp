// Discretisation, state space and transfer function conversions.
#include "numerics/analysis/model_conversions.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "numerics/analysis/balance.h"
#include "numerics/analysis/characteristic_polynomial.h"
#include "numerics/analysis/matrix_exponential.h"
#include "numerics/linalg/elimination.h"
#include "numerics/linalg/polynomial_roots.h"
#include "numerics/linalg/schur.h"

namespace {

int64_t sq(int n) { return int64_t(n) * n; }

// num/den in time measured in units of 1/omega, where omega is the larger of
// 1/|T| and the size of the poles (the largest |a_j/a_0|^(1/j)): the sampling
// period becomes h = omega T, at most of order 1 unless the poles are faster,
// and every coefficient of the monic denominator at most of order 1. The
// model is the companion form with A's first row -den[j]/den[0]/omega^j,
// B = e1, the direct term d and the output row c = r_j/omega^j for the
// remainder r of num/den; c is returned divided by its largest magnitude,
// `scale`. Sampled responses are the same in either unit of time, and in
// these units the sampled matrices have entries of order 1 whatever T is:
// the small coefficients of a fast-sampled numerator then come from
// differences of order 1 scaled afterwards, not from sums of terms of
// order 1 that cancel.
struct ScaledCompanion {
  double h;
  double d;
  double scale;
};

ScaledCompanion buildScaledCompanion(const double* num, int numDegree, const double* den, int n,
                                     double t, double* a, double* c, bool inPeriods = false) {
  const double a0 = den[0];
  double rho = 0;
  for (int j = 1; j <= n; j++) {
    const double size = std::fabs(den[j] / a0);
    if (size > 0) rho = std::fmax(rho, std::pow(size, 1.0 / j));
  }
  double omega = std::fabs(t) > 0 && std::isfinite(1 / std::fabs(t)) ? 1 / std::fabs(t) : 1;
  if (std::isfinite(rho) && !inPeriods) omega = std::fmax(omega, rho);
  const double d = numDegree == n ? num[0] / a0 : 0;
  std::fill(a, a + sq(n), 0.0);
  for (int r = 1; r < n; r++) a[int64_t(r) * n + r - 1] = 1;
  double factor = 1, scale = 0;
  for (int j = 1; j <= n; j++) {
    factor /= omega;
    a[j - 1] = -(den[j] / a0) * factor;
    const int k = j - (n - numDegree);
    const double b = k >= 0 ? num[k] / a0 : 0;
    c[j - 1] = (numDegree == n ? b - d * (den[j] / a0) : b) * factor;
    scale = std::fmax(scale, std::fabs(c[j - 1]));
  }
  if (scale > 0 && std::isfinite(scale))
    for (int j = 0; j < n; j++) c[j] /= scale;
  return {omega * t, d, scale};
}

}  // namespace

namespace {

// Scale factors up to 2^480 either way: a companion form's coefficients may
// span 10^280 (order 20 at a time scale of 1e6), and its balanced form
// needs scales near their square root.
constexpr int ExponentialBalanceLimit = 480;

// exp(M) of the N x N matrix m as exp(D^-1 M D) with D the diagonal of
// powers of two that balances M: the same exponential in the balanced
// coordinates (e = D^-1 exp(M) D), where the scaling and squaring works on
// rows and columns of one size and keeps the accuracy that the badly scaled
// M (a companion form, a stiff model) loses. m is destroyed; scale gets D.
// work: N + 2N^2 doubles.
void balancedExponential(double* m, int big, double* e, double* scale, double* work) {
  balanceMatrixWithin(m, nullptr, big, scale, ExponentialBalanceLimit);
  computeMatrixExponentialReal(m, big, e, work);
}

// e back in the original coordinates: e_ij s_i / s_j.
void unbalance(double* e, int big, const double* scale) {
  for (int i = 0; i < big; i++)
    for (int j = 0; j < big; j++)
      e[int64_t(i) * big + j] = rescaleByPowers(e[int64_t(i) * big + j], scale[i], scale[j]);
}

// The largest condition number (Frobenius, unit columns) of the eigenvector
// basis for which the spectral exponential is taken. Its rounding, about
// this times u in the entries, may move the poles of the result by its
// square times u at worst; one period (c2dm) stays well within that, but a
// response that steps the same matrix thousands of times would accumulate
// it, so the responses keep the dense exponential.
constexpr double SpectralConditionLimit = 1e9;
// Eigenvalues this close to the origin (relative to the matrix) make the
// basis unreliable (integrators, clusters at zero): the dense path stays.
constexpr double SpectralOriginLimit = 1e-8;

using Cd = std::complex<double>;

// (e^z - 1) / z for z != 0, without the cancellation of e^z - 1 near 0.
Cd expm1Over(Cd z) {
  const double x = z.real(), y = z.imag(), s = std::sin(y / 2);
  return Cd(std::expm1(x) * std::cos(y) - 2 * s * s, std::exp(x) * std::sin(y)) / z;
}

// (e^z - 1 - z) / z^2, by its series x^k / (k+2)! near 0.
Cd expm1LessOver(Cd z) {
  if (std::abs(z) < 0.5) {
    Cd sum = 0.5, power = 1;
    double fact = 2;
    for (int k = 1; k < 24; k++) {
      power *= z;
      fact *= k + 2;
      sum += power / fact;
    }
    return sum;
  }
  return (expm1Over(z) - 1.0) / z;
}

// The eigenvectors of the upper triangular t (unit diagonal, column k for
// t_kk) in y and its inverse in z, columns of y then scaled to unit norm;
// the return is ||y||_F ||z||_F, or infinity for equal eigenvalues.
double triangularEigenbasis(const Cd* t, int n, Cd* y, Cd* z) {
  std::fill(y, y + sq(n), Cd(0));
  std::fill(z, z + sq(n), Cd(0));
  for (int k = 0; k < n; k++) {
    y[int64_t(k) * n + k] = 1;
    for (int i = k - 1; i >= 0; i--) {
      Cd s = 0;
      for (int j = i + 1; j <= k; j++) s += t[int64_t(i) * n + j] * y[int64_t(j) * n + k];
      const Cd d = t[int64_t(i) * n + i] - t[int64_t(k) * n + k];
      if (d == Cd(0)) return INFINITY;
      y[int64_t(i) * n + k] = -s / d;
    }
  }
  for (int k = 0; k < n; k++) {
    z[int64_t(k) * n + k] = 1;
    for (int i = k - 1; i >= 0; i--) {
      Cd s = 0;
      for (int j = i + 1; j <= k; j++) s += y[int64_t(i) * n + j] * z[int64_t(j) * n + k];
      z[int64_t(i) * n + k] = -s;
    }
  }
  double fy = 0, fz = 0;
  for (int k = 0; k < n; k++) {
    double c = 0;
    for (int i = 0; i <= k; i++) c += std::norm(y[int64_t(i) * n + k]);
    c = std::sqrt(c);
    for (int i = 0; i <= k; i++) y[int64_t(i) * n + k] /= c;
    for (int j = k; j < n; j++) z[int64_t(k) * n + j] *= c;
    fy += 1;
    for (int j = k; j < n; j++) fz += std::norm(z[int64_t(k) * n + j]);
  }
  return std::sqrt(fy * fz);
}

// out (n x m) = y diag(f) z w for upper triangular y, z.
void spectralProduct(const Cd* y, const Cd* f, const Cd* z, const Cd* w, int n, int m, Cd* tmp,
                     Cd* out) {
  for (int i = 0; i < n; i++)
    for (int c = 0; c < m; c++) {
      Cd s = 0;
      for (int j = i; j < n; j++) s += z[int64_t(i) * n + j] * w[int64_t(j) * m + c];
      tmp[int64_t(i) * m + c] = f[i] * s;
    }
  for (int i = 0; i < n; i++)
    for (int c = 0; c < m; c++) {
      Cd s = 0;
      for (int j = i; j < n; j++) s += y[int64_t(i) * n + j] * tmp[int64_t(j) * m + c];
      out[int64_t(i) * m + c] = s;
    }
}

int64_t spectralWorkspace(int n, int m) {
  const int64_t k = std::max<int64_t>(n, m);
  return 4 * sq(n) + 2 * (4 * sq(n) + 3 * int64_t(n) * k + n) + 2 * int64_t(n);
}

// exp(a) and (exp(a) - I) a^-1 b of the balanced, period-scaled state block
// a (n x n) and input block b (n x m) through the eigenbasis of a, when it
// is well conditioned and no eigenvalue is near the origin: then each
// lightly damped pole keeps its modulus, which the squarings of the dense
// exponential do not. False (ad, bd untouched) otherwise.
// dest = Re(Q out) for an n x cols out, taken back through the balancing
// D (rows by d, columns by dCols when given): false on a value that is not
// finite.
bool realOfProduct(const Cd* q, const Cd* out, int n, int cols, const double* d,
                   const double* dCols, double* dest) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < cols; j++) {
      double s = 0;
      for (int l = 0; l < n; l++) s += (q[int64_t(i) * n + l] * out[int64_t(l) * cols + j]).real();
      if (!std::isfinite(s)) return false;
      dest[int64_t(i) * cols + j] = rescaleByPowers(s, d[i], dCols ? dCols[j] : 1);
    }
  return true;
}

bool spectralZoh(const double* a, const double* b, int n, int m, double* ad, double* bd,
                 double* work, double* g2 = nullptr) {
  if (n == 0) return false;
  double* tRe = work;
  double* tIm = tRe + sq(n);
  double* qRe = tIm + sq(n);
  double* qIm = qRe + sq(n);
  Cd* t = reinterpret_cast<Cd*>(qIm + sq(n));
  Cd* q = t + sq(n);
  Cd* y = q + sq(n);
  Cd* z = y + sq(n);
  const int k = std::max(n, m);
  Cd* w = z + sq(n);
  Cd* tmp = w + int64_t(n) * k;
  Cd* out = tmp + int64_t(n) * k;
  Cd* f = out + int64_t(n) * k;
  double* rest = reinterpret_cast<double*>(f + n);
  double norm = 0;
  for (int i = 0; i < n; i++) {
    double r = 0;
    for (int j = 0; j < n; j++) r += std::abs(a[int64_t(i) * n + j]);
    norm = std::max(norm, r);
  }
  if (!(norm > 0) || !std::isfinite(norm)) return false;
  // a balanced on its own (the input column of the whole matrix's
  // balancing may leave it graded): D^-1 a D, whose exponential is
  // D^-1 exp(a) D.
  double* d = rest + n;
  std::copy(a, a + sq(n), tRe);
  balanceMatrixWithin(tRe, nullptr, n, d, ExponentialBalanceLimit);
  if (!computeRealSchurForm(tRe, n, qRe, nullptr, rest)) return false;
  std::fill(tIm, tIm + sq(n), 0.0);
  std::fill(qIm, qIm + sq(n), 0.0);
  convertRealSchurToComplexSchur(tRe, tIm, qRe, qIm, n);
  for (int64_t i = 0; i < sq(n); i++) {
    t[i] = Cd(tRe[i], tIm[i]);
    q[i] = Cd(qRe[i], qIm[i]);
  }
  for (int i = 0; i < n; i++)
    if (!(std::abs(t[int64_t(i) * n + i]) > SpectralOriginLimit * norm)) return false;
  if (!(triangularEigenbasis(t, n, y, z) < SpectralConditionLimit)) return false;
  // Ad = Re(Q Y e^L Z Q^H): w = Q^H, out = Y e^L Z Q^H, then Q out.
  for (int i = 0; i < n; i++) f[i] = std::exp(t[int64_t(i) * n + i]);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) w[int64_t(i) * n + j] = std::conj(q[int64_t(j) * n + i]);
  spectralProduct(y, f, z, w, n, n, tmp, out);
  if (!realOfProduct(q, out, n, n, d, d, tRe)) return false;
  // Bd = Re(Q Y phi(L) Z Q^H b).
  for (int i = 0; i < n; i++) f[i] = expm1Over(t[int64_t(i) * n + i]);
  for (int i = 0; i < n; i++)
    for (int c = 0; c < m; c++) {
      Cd s = 0;
      for (int j = 0; j < n; j++)
        s += std::conj(q[int64_t(j) * n + i]) * rescaleByPowers(b[int64_t(j) * m + c], 1, d[j]);
      w[int64_t(i) * m + c] = s;
    }
  spectralProduct(y, f, z, w, n, m, tmp, out);
  double* gamma = reinterpret_cast<double*>(tmp);
  if (!realOfProduct(q, out, n, m, d, nullptr, gamma)) return false;
  std::copy(tRe, tRe + sq(n), ad);
  std::copy(gamma, gamma + int64_t(n) * m, bd);
  if (!g2) return true;
  // The first-order hold's (e^a - I - a) a^-2 b the same way.
  for (int i = 0; i < n; i++) f[i] = expm1LessOver(t[int64_t(i) * n + i]);
  spectralProduct(y, f, z, w, n, m, tmp, out);
  return realOfProduct(q, out, n, m, d, nullptr, g2);
}

// Phi and Gamma of a zero-order hold from exp(T [A B; 0 0]) in its balanced
// coordinates (x = D x'; the input's scales are 1): with spectral, through
// the eigenbasis of the balanced T A when that is well conditioned, else
// from the dense exponential. work: 4N^2 + 2N + n^2 + nm +
// spectralWorkspace(n, m).
// True when the eigenbasis was taken; g2, when given, then receives the
// first-order hold's (e^(Ah) - I - Ah) (Ah)^-2 Bh in the same coordinates.
bool zohBalanced(const double* a, const double* b, int n, int m, double t, double* ad, double* bd,
                 double* scale, double* work, bool spectral = false, double* g2 = nullptr) {
  const int big = n + m;
  double* mm = work;
  double* e = mm + sq(big);
  double* rest = e + sq(big);
  std::fill(mm, mm + sq(big), 0.0);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) mm[int64_t(i) * big + j] = t * a[int64_t(i) * n + j];
    for (int j = 0; j < m; j++) mm[int64_t(i) * big + n + j] = t * b[int64_t(i) * m + j];
  }
  balanceMatrixWithin(mm, nullptr, big, rest, ExponentialBalanceLimit);
  double* ab = rest + 2 * big + 2 * sq(big);
  double* bb = ab + sq(n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) ab[int64_t(i) * n + j] = mm[int64_t(i) * big + j];
    for (int j = 0; j < m; j++) bb[int64_t(i) * m + j] = mm[int64_t(i) * big + n + j];
  }
  std::copy(rest, rest + n, scale);
  if (spectral && spectralZoh(ab, bb, n, m, ad, bd, bb + int64_t(n) * m, g2)) return true;
  computeMatrixExponentialReal(mm, big, e, rest + big);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) ad[int64_t(i) * n + j] = e[int64_t(i) * big + j];
    for (int j = 0; j < m; j++) bd[int64_t(i) * m + j] = e[int64_t(i) * big + n + j];
  }
  return false;
}

}  // namespace

int64_t stateSpaceZohWorkspace(int n, int m) {
  const int64_t big = int64_t(n) + m;
  return 4 * big * big + 3 * big + sq(n) + int64_t(n) * m + spectralWorkspace(n, m);
}

void discretizeStateSpaceZohBalanced(const double* a, const double* b, int n, int m, double t,
                                     double* ad, double* bd, double* scale, double* work) {
  zohBalanced(a, b, n, m, t, ad, bd, scale, work);
}

void discretizeStateSpaceZoh(const double* a, const double* b, int n, int m, double t, double* ad,
                             double* bd, double* work) {
  double* scale = work;
  zohBalanced(a, b, n, m, t, ad, bd, scale, work + n, true);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++)
      ad[int64_t(i) * n + j] = rescaleByPowers(ad[int64_t(i) * n + j], scale[i], scale[j]);
    for (int j = 0; j < m; j++)
      bd[int64_t(i) * m + j] = rescaleByPowers(bd[int64_t(i) * m + j], scale[i], 1);
  }
}

int64_t stateSpaceFohWorkspace(int n, int m) {
  const int64_t big = int64_t(n) + 2 * int64_t(m);
  return 4 * big * big + 2 * big;
}

void discretizeStateSpaceFoh(const double* a, const double* b, const double* c, const double* d,
                             int n, int m, int p, double t, double* ad, double* bd, double* dd,
                             double* work, double* x0, const double* u0) {
  const int big = n + 2 * m;
  double* mm = work;
  double* e = mm + sq(big);
  double* scale = e + sq(big);
  std::fill(mm, mm + sq(big), 0.0);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) mm[int64_t(i) * big + j] = a[int64_t(i) * n + j] * t;
    for (int j = 0; j < m; j++) mm[int64_t(i) * big + n + j] = b[int64_t(i) * m + j] * t;
  }
  for (int j = 0; j < m; j++) mm[int64_t(n + j) * big + n + m + j] = 1;
  balancedExponential(mm, big, e, scale, scale + big);
  unbalance(e, big, scale);
  auto at = [&](int i, int j) { return e[int64_t(i) * big + j]; };
  // Phi = E11, G1 = E12, G2 = E13.
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) ad[int64_t(i) * n + j] = at(i, j);
    for (int j = 0; j < m; j++) {
      double s = at(i, n + j) - at(i, n + m + j);
      for (int k = 0; k < n; k++) s += at(i, k) * at(k, n + m + j);
      bd[int64_t(i) * m + j] = s;
    }
  }
  for (int i = 0; i < p; i++)
    for (int j = 0; j < m; j++) {
      double s = d ? d[int64_t(i) * m + j] : 0;
      for (int k = 0; k < n; k++) s += c[int64_t(i) * n + k] * at(k, n + m + j);
      dd[int64_t(i) * m + j] = s;
    }
  if (x0 && u0)
    for (int i = 0; i < n; i++) {
      double s = 0;
      for (int j = 0; j < m; j++) s += at(i, n + m + j) * u0[j];
      x0[i] -= s;
    }
}

double scaleTransferFunctionStates(const double* num, int numDegree, const double* den, int n,
                                   double t, double* a, double* b, double* c, double* direct) {
  const ScaledCompanion s = buildScaledCompanion(num, numDegree, den, n, t, a, c);
  for (int i = 0; i < n; i++) {
    b[i] = i == 0 ? 1 : 0;
    c[i] *= s.scale;
  }
  *direct = s.d;
  return s.h;
}

int64_t sampledTransferWorkspace(int n) {
  return sq(n) + 2 * int64_t(n) + stateSpaceZohWorkspace(n, 1);
}

SampledOutput sampleTransferFunctionStates(const double* num, int numDegree, const double* den,
                                           int n, double t, double* ad, double* bd, double* c,
                                           double* work) {
  double* a = work;
  double* b = a + sq(n);
  double* scale = b + n;
  double* rest = scale + n;
  const ScaledCompanion s = buildScaledCompanion(num, numDegree, den, n, t, a, c);
  const SampledOutput out{s.scale, s.d};
  for (int i = 0; i < n; i++) b[i] = i == 0 ? 1 : 0;
  zohBalanced(a, b, n, 1, s.h, ad, bd, scale, rest);
  for (int i = 0; i < n; i++) c[i] *= scale[i];
  return out;
}

namespace {

using Complex = std::complex<double>;

// (e^x - 1) / x, (e^x - 1 - x) / x^2 and (1 - e^x + x e^x) / x^2, by their
// series near 0, where the differences cancel.
void holdFactors(Complex x, Complex* f1, Complex* f2, Complex* g2) {
  if (std::abs(x) < 0.5) {
    // Terms x^k / (k+1)!, x^k / (k+2)! and x^k (k+1) / (k+2)!.
    Complex a = 1, b = 0.5, c = 0.5, power = 1;
    double fact = 2;  // (k+2)!
    for (int k = 1; k < 24; k++) {
      power *= x;
      const double next = fact * (k + 2);
      a += power / fact;
      b += power / next;
      c += power * double(k + 1) / next;
      fact = next;
    }
    *f1 = a, *f2 = b, *g2 = c;
    return;
  }
  const Complex e = std::exp(x);
  *f1 = (e - 1.0) / x;
  *f2 = (e - 1.0 - x) / (x * x);
  *g2 = (1.0 - e + x * e) / (x * x);
}

Complex evaluateAt(const double* c, int degree, Complex s) {
  Complex v = c[0];
  for (int i = 1; i <= degree; i++) v = v * s + c[i];
  return v;
}

Complex derivativeAt(const double* c, int degree, Complex s) {
  Complex v = 0;
  for (int i = 0; i < degree; i++) v = v * s + c[i] * double(degree - i);
  return v;
}

// out = prod over j != skip of (z - z_j), n - 1 or n roots: degree + 1
// coefficients, leading 1.
int productWithout(const Complex* z, int n, int skip, Complex* out) {
  int degree = 0;
  out[0] = 1;
  for (int j = 0; j < n; j++) {
    if (j == skip) continue;
    out[degree + 1] = 0;
    for (int i = degree + 1; i >= 1; i--) out[i] -= z[j] * out[i - 1];
    degree++;
  }
  return degree;
}

// An unstable pole that grows by e^2 or more over a period: from there the
// sampled state matrix's entries swamp the slow poles. Below, its numerator
// is the accurate one (the residues' terms cancel for high relative degree).
constexpr double ResidueGrowth = 2;

int64_t residueNumeratorWorkspace(int n) { return mapRootsWorkspace(n, 0) + 12 * (int64_t(n) + 1); }

// The numerator of a hold method over the mapped poles prod (z - e^(p T)),
// from the residues r of num/den: the direct term times that product plus,
// for each pole, r T (e^(pT) - 1)/(pT) (zero-order) or r T ((e^x - 1 - x) z
// + 1 - e^x + x e^x)/x^2 with x = pT (first-order) times the other poles'
// factors. False (numOut untouched) for distinct poles closer than 1e-3 of
// their size, or where no pole has Re p T > 2. work:
// residueNumeratorWorkspace(n).
bool sampleNumeratorByResidues(const double* num, int numDegree, const double* den, int n, double t,
                               bool firstOrder, double* numOut, double* work) {
  if (n < 1) return false;
  double* copy = work;
  double* re = copy + n + 1;
  double* im = re + n;
  double* rest = im + n;
  std::copy(den, den + n + 1, copy);
  findRealPolynomialRoots(copy, n, re, im, rest);
  double growth = 0;
  for (int i = 0; i < n; i++) growth = std::fmax(growth, re[i] * std::fabs(t));
  if (!(growth > ResidueGrowth) || !std::isfinite(growth)) return false;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      const double size = std::fmax(std::hypot(re[i], im[i]), std::hypot(re[j], im[j]));
      if (!(std::hypot(re[i] - re[j], im[i] - im[j]) > 1e-3 * size)) return false;
    }
  // The roots' room is free once they are copied out.
  Complex* p = reinterpret_cast<Complex*>(rest);
  Complex* z = p + n;
  Complex* acc = z + n;
  Complex* q = acc + n + 1;
  for (int i = 0; i < n; i++) {
    p[i] = Complex(re[i], im[i]);
    z[i] = std::exp(p[i] * t);
  }
  const double direct = numDegree == n ? num[0] / den[0] : 0;
  productWithout(z, n, -1, acc);
  for (int j = 0; j <= n; j++) acc[j] *= direct;
  for (int i = 0; i < n; i++) {
    const Complex r = evaluateAt(num, numDegree, p[i]) / derivativeAt(den, n, p[i]);
    Complex f1, f2, g2;
    holdFactors(p[i] * t, &f1, &f2, &g2);
    // Zero-order hold: r T f1 / (z - z_i); first-order: r T (f2 z + g2) /
    // (z - z_i), over the other poles' factors.
    const Complex alpha = firstOrder ? r * t * f2 : 0.0, beta = r * t * (firstOrder ? g2 : f1);
    productWithout(z, n, i, q);
    for (int j = 0; j < n; j++) {
      acc[j] += alpha * q[j];
      acc[j + 1] += beta * q[j];
    }
  }
  const bool full = firstOrder || numDegree == n;
  for (int j = full ? 0 : 1; j <= n; j++) numOut[full ? j : j - 1] = acc[j].real();
  return true;
}

}  // namespace

int64_t mapRootsWorkspace(int degree, int extra) {
  return sq(degree) + 4 * int64_t(degree) + 3 * int64_t(extra) + 2;
}

namespace {

// The map of mapPolynomialRootsByExponential; also the number of roots at
// s = 0 (exactly: trailing zero coefficients) and the product of 1 - z
// over the others and the extra roots. Each factor 1 - e^(sT) is formed
// without the difference of two numbers near 1, so that the product keeps
// its relative accuracy when sT is small.
void mapRootsWithProduct(const double* coeffs, int degree, int extra, double t, double* out,
                         double* work, double* product, int* atZero) {
  const int total = degree + extra;
  double* copy = work;
  double* re = copy + degree + 1;
  double* im = re + total;
  double* rest = im + total;  // the root finder's, then the imaginary parts
  std::copy(coeffs, coeffs + degree + 1, copy);
  if (degree > 0) findRealPolynomialRoots(copy, degree, re, im, rest);
  double pr = 1, pi = 0;
  int zeros = 0;
  for (int i = 0; i < degree; i++) {
    if (re[i] == 0 && im[i] == 0) {
      zeros++;
      re[i] = 1;
      continue;
    }
    const double x = t * re[i], y = t * im[i], r = std::exp(x);
    re[i] = r * std::cos(y);
    im[i] = r * std::sin(y);
    const double half = std::sin(y / 2);
    const double fr = 2 * half * half - std::expm1(x) * std::cos(y), fi = -im[i];
    const double next = pr * fr - pi * fi;
    pi = pr * fi + pi * fr;
    pr = next;
  }
  for (int i = degree; i < total; i++) {
    re[i] = -1;
    im[i] = 0;
    pr *= 2;
    pi *= 2;
  }
  buildPolynomialFromComplexRoots(re, im, total, out, rest);
  *product = pr;
  *atZero = zeros;
}

}  // namespace

void mapPolynomialRootsByExponential(const double* coeffs, int degree, int extra, double t,
                                     double* out, double* work) {
  double product = 0;
  int atZero = 0;
  mapRootsWithProduct(coeffs, degree, extra, t, out, work, &product, &atZero);
}

namespace {

// The held model in the time units of the sampling period, balanced, as a
// recursion: G(z) = direct + scale c (zI - ad)^-1 bd, times (z - 1) / T for
// the first-order hold, which is (z - 1) / T times the zero-order hold of
// G(s) / s, num / (den s) with one state more. A sampled model is the same
// in either unit of time. `core` is what scale c (I - ad)^-1 bd should be
// for the zero-order hold, G(0) less the direct term (NaN where a pole
// lies at s = 0).
struct HeldModel {
  int states;
  double period, scale, direct, core;
  bool firstOrder;
  double *ad, *bd, *c;
};

// Room for sampleHeldModel beyond the model's own arrays: the padded
// denominator, the companion form, the first-order term and the hold's
// exponential.
int64_t heldModelWorkspace(int states) {
  return states + 1 + sq(states) + 3 * int64_t(states) + stateSpaceZohWorkspace(states, 1);
}

enum class HeldForm { ZeroOrder, FirstOrderByIntegrator, FirstOrderByEigenbasis };

// The held model of num/den; the eigenbasis forms give false (the model
// unset or from the dense exponential) where the eigenbasis is not taken.
// FirstOrderByEigenbasis: Ad, Bd = G1 - G2 + Ad G2 and the direct term
// D + C G2 of the first-order hold's state space, G1 and G2 from the
// eigenbasis.
bool sampleHeldModel(const double* num, int numDegree, const double* den, int n, int atOne,
                     double t, HeldForm form, bool spectral, HeldModel* model, double* work) {
  const bool augmented = form == HeldForm::FirstOrderByIntegrator;
  const int states = augmented ? n + 1 : n;
  double* padded = work;
  double* a = padded + states + 1;
  double* b = a + sq(states);
  double* scale = b + states;
  double* g2 = scale + states;
  double* rest = g2 + states;
  std::copy(den, den + n + 1, padded);
  if (augmented) padded[n + 1] = 0;
  const ScaledCompanion s =
      buildScaledCompanion(num, numDegree, padded, states, t, a, model->c, true);
  for (int i = 0; i < states; i++) b[i] = i == 0 ? 1 : 0;
  const bool eigen = form == HeldForm::FirstOrderByEigenbasis;
  const bool taken = zohBalanced(a, b, states, 1, s.h, model->ad, model->bd, scale, rest, spectral,
                                 eigen ? g2 : nullptr);
  for (int i = 0; i < states; i++) model->c[i] *= scale[i];
  model->states = states;
  model->period = t;
  model->scale = s.scale;
  model->direct = s.d;
  model->core = atOne > 0 ? NAN : num[numDegree] / den[n] - s.d;
  model->firstOrder = augmented;
  if (eigen && taken) {
    // Bd = G1 - G2 + Ad G2 (G1 in bd), direct d + scale c G2.
    double cg = 0;
    for (int i = 0; i < states; i++) {
      double sum = model->bd[i] - g2[i];
      for (int j = 0; j < states; j++) sum += model->ad[int64_t(i) * states + j] * g2[j];
      rest[i] = sum;
      cg += model->c[i] * g2[i];
    }
    std::copy(rest, rest + states, model->bd);
    model->direct = s.d + s.scale * cg;
  }
  return taken;
}

// The held model at z (not one of its poles). m: 2 states^2 + 3 states
// doubles of workspace.
std::complex<double> evaluateHeldModel(const HeldModel& model, std::complex<double> z, double* m,
                                       bool withHold = true) {
  const int n = model.states;
  const int64_t nn = sq(n);
  double* x = m + 2 * nn;
  auto* perm = reinterpret_cast<int32_t*>(x + 2 * int64_t(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      m[int64_t(i) * n + j] = (i == j ? z.real() : 0) - model.ad[int64_t(i) * n + j];
      m[nn + int64_t(i) * n + j] = i == j ? z.imag() : 0;
    }
  std::copy(model.bd, model.bd + n, x);
  std::fill(x + n, x + 2 * int64_t(n), 0.0);
  solveComplexLinearSystemByRows(m, x, n, 1, perm);
  double re = 0, im = 0;
  for (int i = 0; i < n; i++) {
    re += model.c[i] * x[i];
    im += model.c[i] * x[n + i];
  }
  std::complex<double> g = model.scale * std::complex<double>(re, im);
  if (withHold && model.firstOrder) g *= (z - 1.0) / model.period;
  return withHold ? g + model.direct : g;
}

// A mode that decays by e^-20 or more a period: from there the dense
// exponential squares a matrix of that norm and loses the slow modes to
// the fast ones' transient, and the eigenbasis may do better.
constexpr double SpectralDecay = 20;

// Rotations of the interpolation nodes tried; the first puts a node at
// z = 1, whose value is known exactly.
constexpr int NodeRotations = 8;

int64_t holdWorkspace(int n) {
  const int states = n + 1;
  return 2 * (int64_t(n) + 1) + 2 * (sq(states) + 2 * int64_t(states)) +
         std::max({mapRootsWorkspace(n, 0), heldModelWorkspace(states),
                   2 * int64_t(states) + 2 * sq(states) + 3 * int64_t(states),
                   residueNumeratorWorkspace(n)});
}

// Both holds of a transfer function: denOut from the mapped poles, numOut
// interpolated from the sampled model's values on the unit circle.
void discretizeTransferFunctionHold(const double* num, int numDegree, const double* den, int n,
                                    double t, bool firstOrder, double* numOut, double* denOut,
                                    double* work) {
  const int states = firstOrder ? n + 1 : n;
  // The mapped poles (those of s = 0 exactly 1), D(1) over the poles off
  // z = 1, and their count.
  double* lamRe = work;
  double* lamIm = lamRe + n + 1;
  double* after = lamIm + n + 1;
  double product = 0;
  int atOne = 0;
  mapRootsWithProduct(den, n, 0, t, denOut, after, &product, &atOne);
  std::copy(after + n + 1, after + 2 * n + 1, lamRe);
  std::copy(after + 2 * n + 1, after + 3 * n + 1, lamIm);
  if (!numOut) return;
  const int count = firstOrder || numDegree == n ? n + 1 : n;
  if (n == 0) {
    numOut[0] = num[0] / den[0];
    return;
  }
  // A pole that grows by e^2 or more a period swamps the sampled state
  // matrix: the partial fractions take over where they are well separated.
  if (sampleNumeratorByResidues(num, numDegree, den, n, t, firstOrder, numOut, after)) return;
  // The exponential through the eigenbasis where that is well conditioned
  // and through the dense exponential: each loses accuracy where the other
  // does not (the eigenbasis near clustered or vanishing poles, the dense
  // one over a wide spread of decays). Where a mode decays fast, without
  // poles at s = 0, the one whose zero-order hold at z = 1 is nearer the
  // exact gain is kept, for either hold; elsewhere the dense exponential.
  HeldModel model, other;
  model.ad = after;
  model.bd = model.ad + sq(states);
  model.c = model.bd + states;
  other.ad = model.c + states;
  other.bd = other.ad + sq(states);
  other.c = other.bd + states;
  double* rest = other.c + states;
  double decay = 0;
  for (int i = 0; i < n; i++) decay = std::fmax(decay, -std::log(std::hypot(lamRe[i], lamIm[i])));
  bool eigenbasis = false;
  if (atOne == 0 && decay > SpectralDecay) {
    sampleHeldModel(num, numDegree, den, n, atOne, t, HeldForm::ZeroOrder, false, &model, rest);
    if (sampleHeldModel(num, numDegree, den, n, atOne, t, HeldForm::ZeroOrder, true, &other,
                        rest)) {
      const double dense = std::abs(evaluateHeldModel(model, 1.0, rest, false) - model.core);
      const double spectral = std::abs(evaluateHeldModel(other, 1.0, rest, false) - other.core);
      eigenbasis = spectral < dense;
    }
    if (eigenbasis && !firstOrder) std::swap(model, other);
  }
  if (firstOrder) {
    if (!eigenbasis || !sampleHeldModel(num, numDegree, den, n, atOne, t,
                                        HeldForm::FirstOrderByEigenbasis, true, &model, rest))
      sampleHeldModel(num, numDegree, den, n, atOne, t, HeldForm::FirstOrderByIntegrator, false,
                      &model, rest);
  } else if (!(atOne == 0 && decay > SpectralDecay)) {
    sampleHeldModel(num, numDegree, den, n, atOne, t, HeldForm::ZeroOrder, false, &model, rest);
  }
  // The leading coefficient: the direct term, or the first Markov
  // parameter of the sampled model (over h for the first-order hold).
  double lead = model.direct;
  if (model.firstOrder || (!firstOrder && numDegree < n)) {
    double markov = 0;
    for (int i = 0; i < model.states; i++) markov += model.c[i] * model.bd[i];
    lead = model.scale * markov / (model.firstOrder ? model.period : 1);
  }
  numOut[0] = lead;
  const int nodes = count - 1;
  if (nodes == 0) return;
  // The value at z = 1: G(0) D(1) without poles at s = 0; with m of them
  // and no zero there, the gain as the frequency goes to 0, g T^m times
  // the product over the other poles (a hold of 1/s^m has (z - 1)^m
  // G(z) -> T^m at z = 1); 0 with zeros at s = 0 as well.
  int zerosAtOrigin = 0;
  while (zerosAtOrigin < numDegree && num[numDegree - zerosAtOrigin] == 0) zerosAtOrigin++;
  double atUnity = 0;
  if (atOne == 0)
    atUnity = num[numDegree] / den[n] * product;
  else if (zerosAtOrigin == 0)
    atUnity = num[numDegree] / den[n - atOne] * std::pow(t, atOne) * product;
  // The numerator less its leading term is interpolated at `nodes` points
  // e^(i (2 pi k / nodes + theta)) on the unit circle, where the sampled
  // numerator's coefficients are its values' discrete Fourier transform:
  // each comes out within rounding of the largest value on the circle,
  // whatever the spread of the poles. theta keeps the nodes clear of the
  // poles; the first rotation, which puts a node at z = 1, is kept unless
  // a pole lies much nearer to one of its other nodes.
  const double pi = 3.14159265358979323846;
  auto node = [&](int k, int rotation) {
    return std::polar(1.0, 2 * pi * (k + double(rotation) / NodeRotations) / nodes);
  };
  double distance[NodeRotations];
  double best = 0;
  int chosen = 0;
  for (int r = 0; r < NodeRotations; r++) {
    double nearest = INFINITY;
    for (int k = r == 0 ? 1 : 0; k < nodes; k++) {
      const std::complex<double> z = node(k, r);
      for (int i = 0; i < n; i++)
        nearest = std::fmin(nearest, std::abs(z - std::complex<double>(lamRe[i], lamIm[i])));
      if (model.states > n) nearest = std::fmin(nearest, std::abs(z - 1.0));
    }
    distance[r] = nearest;
    if (nearest > best) best = nearest, chosen = r;
  }
  if (distance[0] >= 0.5 * best) chosen = 0;
  auto* values = reinterpret_cast<std::complex<double>*>(rest);
  double* scratch = rest + 2 * int64_t(nodes);
  for (int k = 0; k < nodes; k++) {
    const std::complex<double> z = node(k, chosen);
    std::complex<double> value;
    if (chosen == 0 && k == 0) {
      value = atUnity;
    } else {
      std::complex<double> d = 1;
      for (int i = 0; i < n; i++) d *= z - std::complex<double>(lamRe[i], lamIm[i]);
      value = d * evaluateHeldModel(model, z, scratch);
    }
    values[k] = value - lead * node(0, chosen * nodes);
  }
  // Coefficient j (of z^j): e^(-i j theta) / nodes times sum_k v_k w^(-jk).
  for (int j = 0; j < nodes; j++) {
    std::complex<double> sum = 0;
    for (int k = 0; k < nodes; k++)
      sum += values[k] * std::polar(1.0, -2 * pi * double((int64_t(j) * k) % nodes) / nodes);
    sum *= std::polar(1.0, -2 * pi * j * double(chosen) / NodeRotations / nodes) / double(nodes);
    numOut[count - 1 - j] = sum.real();
  }
}
}  // namespace

int64_t transferFunctionZohWorkspace(int n) { return holdWorkspace(n); }
int64_t transferFunctionFohWorkspace(int n) { return holdWorkspace(n); }

void discretizeTransferFunctionZoh(const double* num, int numDegree, const double* den, int n,
                                   double t, double* numOut, double* denOut, double* work) {
  discretizeTransferFunctionHold(num, numDegree, den, n, t, false, numOut, denOut, work);
}

void discretizeTransferFunctionFoh(const double* num, int numDegree, const double* den, int n,
                                   double t, double* numOut, double* denOut, double* work) {
  discretizeTransferFunctionHold(num, numDegree, den, n, t, true, numOut, denOut, work);
}

int64_t poleZeroMatchingWorkspace(int numDegree, int denDegree) {
  const int extra = numDegree < denDegree ? denDegree - numDegree - 1 : 0;
  return std::max(mapRootsWorkspace(denDegree, 0), mapRootsWorkspace(numDegree, extra));
}

void discretizeByPoleZeroMatching(const double* num, int numDegree, const double* den, int n,
                                  double t, double* numOut, double* denOut, double* work) {
  double denProduct = 0, numProduct = 0;
  int poles = 0, zeros = 0;
  mapRootsWithProduct(den, n, 0, t, denOut, work, &denProduct, &poles);
  if (!numOut) return;
  const int extra = numDegree < n ? n - numDegree - 1 : 0;
  const int count = numDegree + extra + 1;
  mapRootsWithProduct(num, numDegree, extra, t, numOut, work, &numProduct, &zeros);
  // The gains are matched as the frequency goes to 0: there G(s) tends to
  // g s^(zeros - poles) and, with z - 1 = sT, the discrete model to
  // k T^(zeros - poles) (numProduct / denProduct) s^(zeros - poles). With no
  // root at s = 0 this is the match of the gains at z = 1 and s = 0.
  const double g = num[numDegree - zeros] / den[n - poles];
  const double gain = g * std::pow(t, poles - zeros) * denProduct / numProduct;
  for (int i = 0; i < count; i++) numOut[i] *= gain;
}

void convertStateSpaceToTransferFunction(const double* a, const double* b, const double* c,
                                         const double* d, int inputIndex, int n, int m, int p,
                                         double* work, double* numOut, double* denOut) {
  double* f = work;
  double* poly = f + sq(n);
  double* rest = poly + n + 1;
  const int width = d ? n + 1 : n;
  if (numOut)
    for (int i = 0; i < p; i++) {
      for (int r = 0; r < n; r++)
        for (int k = 0; k < n; k++)
          f[int64_t(r) * n + k] =
              a[int64_t(r) * n + k] - b[int64_t(r) * m + inputIndex] * c[int64_t(i) * n + k];
      computeCharacteristicPolynomial(f, n, poly, rest);
      std::copy(poly + (d ? 0 : 1), poly + n + 1, numOut + int64_t(i) * width);
    }
  std::copy(a, a + sq(n), f);
  computeCharacteristicPolynomial(f, n, denOut, rest);
  if (!numOut) return;
  for (int i = 0; i < p; i++) {
    double* row = numOut + int64_t(i) * width;
    if (d) {
      const double s = d[int64_t(i) * m + inputIndex] - 1;
      for (int j = 0; j <= n; j++) row[j] += s * denOut[j];
    } else {
      for (int j = 0; j < n; j++) row[j] -= denOut[j + 1];
    }
  }
}

void convertTransferFunctionToStateSpace(const double* num, int numDegree, int numRows,
                                         const double* den, int n, double* a, double* b, double* c,
                                         double* d) {
  const double a0 = den[0];
  std::fill(a, a + sq(n), 0.0);
  for (int i = 0; i < n; i++) a[i] = -den[i + 1] / a0;
  for (int r = 1; r < n; r++) a[int64_t(r) * n + r - 1] = 1;
  if (b)
    for (int i = 0; i < n; i++) b[i] = i == 0 ? 1 : 0;
  const int q = numDegree, width = numDegree + 1;
  for (int i = 0; i < numRows; i++) {
    const double* row = num + int64_t(i) * width;
    for (int j = 0; j < n && c; j++) {
      double v;
      if (q == n)
        v = row[j + 1] / a0 - row[0] * den[j + 1] / (a0 * a0);
      else
        v = j < n - q - 1 ? 0 : row[j + q - n + 1] / a0;
      c[int64_t(i) * n + j] = v;
    }
    if (d) d[i] = q == n ? row[0] / a0 : 0;
  }
}

namespace {

// A list of roots from which entries leave in order.
struct RootList {
  double* re;
  double* im;  // null: all real
  int count;
  double imag(int i) const { return im ? im[i] : 0; }
  void remove(int i) {
    for (int j = i; j + 1 < count; j++) {
      re[j] = re[j + 1];
      if (im) im[j] = im[j + 1];
    }
    count--;
  }
  // The first root off the real axis and its conjugate: 1 when found
  // (section in s), 0 when every root is real, -1 when one has no partner.
  int takeConjugatePair(double* section) {
    int i = 0;
    while (i < count && imag(i) == 0) i++;
    if (i == count) return 0;
    int j = i + 1;
    while (j < count && !(re[j] == re[i] && imag(j) == -imag(i))) j++;
    if (j == count) return -1;
    const double x = re[i], y = imag(i);
    section[0] = 1;
    section[1] = -2 * x;
    section[2] = x * x + y * y;
    remove(j);
    remove(i);
    return 1;
  }
  // The last two real roots as one quadratic, or the last one as a linear
  // factor: the degree of the section.
  int takeLast(int wanted, double* section) {
    section[0] = 1;
    if (wanted == 2) {
      const double r1 = re[count - 2], r2 = re[count - 1];
      section[1] = -(r1 + r2);
      section[2] = r1 * r2;
      count -= 2;
      return 2;
    }
    section[1] = -re[count - 1];
    count -= 1;
    return 1;
  }
};

// Puts the section (ns states) in front of the ns0 states built so far.
void prependSection(const double* as, const double* bs, const double* cs, double ds, int ns,
                    int ns0, int n, double* a, double* b, double* c, double* d) {
  for (int i = 0; i < ns0; i++) {
    for (int j = 0; j < ns; j++) a[int64_t(i) * n + ns0 + j] = b[i] * cs[j];
    b[i] *= ds;
  }
  for (int r = 0; r < ns; r++) {
    for (int j = 0; j < ns; j++) a[int64_t(ns0 + r) * n + ns0 + j] = as[r * ns + j];
    b[ns0 + r] = bs[r];
  }
  for (int j = 0; j < ns; j++) c[ns0 + j] = cs[j] * *d;
  *d *= ds;
}

}  // namespace

bool convertZeroPoleToStateSpace(double* zRe, double* zIm, int zCount, double* pRe, double* pIm,
                                 int pCount, double k, double* a, double* b, double* c, double* d) {
  const int n = pCount;
  std::fill(a, a + sq(n), 0.0);
  std::fill(b, b + n, 0.0);
  std::fill(c, c + n, 0.0);
  *d = k;
  RootList zeros{zRe, zIm, zCount}, poles{pRe, pIm, pCount};
  int built = 0;
  while (poles.count > 0) {
    double den[3], num[3] = {1, 0, 0};
    int poleOrder = poles.takeConjugatePair(den);
    if (poleOrder < 0) return false;
    poleOrder *= 2;
    int zeroOrder = 0;
    if (zeros.count > 0) {
      zeroOrder = zeros.takeConjugatePair(num);
      if (zeroOrder < 0) return false;
      if (zeroOrder == 1)
        zeroOrder = 2;
      else
        zeroOrder = zeros.takeLast(poleOrder == 2 && zeros.count >= 2 ? 2 : 1, num);
    }
    if (poleOrder == 0) {
      const int wanted = zeroOrder == 2 ? 2 : 1;
      if (poles.count < wanted) return false;
      poleOrder = poles.takeLast(wanted, den);
    }
    if (zeroOrder > poleOrder) return false;
    double as[4], bs[2], cs[2], ds;
    convertTransferFunctionToStateSpace(num, zeroOrder, 1, den, poleOrder, as, bs, cs, &ds);
    prependSection(as, bs, cs, ds, poleOrder, built, n, a, b, c, d);
    built += poleOrder;
  }
  return true;
}
