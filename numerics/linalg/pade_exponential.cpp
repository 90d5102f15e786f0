// exp(A) = r_m(2^-s A)^(2^s), r_m the (m, m) Pade approximant. The degree m
// and s come from d_k = ||A^k||_1^(1/k) (k = 4, 6, 8, 10): the truncation
// error of r_m is bounded through these rather than through ||A||, and a
// correction (the extra squarings that keep the backward error near
// rounding, from the norm of |A|^(2m+1)) guards against too few squarings.
// The bounds theta_m are those of the standard backward error analysis
// (degree 13 with the more cautious 4.25).
#include "numerics/linalg/pade_exponential.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/natives/matmul.h"
#include "numerics/linalg/elimination.h"

namespace {

constexpr int MaxSquarings = 1100;
// The unit roundoff 2^-53, as its base-2 logarithm.
constexpr double Log2Unit = -53;

struct Degree {
  int m;
  double theta;
};
constexpr Degree Degree3{3, 1.495585217958292e-2}, Degree5{5, 2.539398330063230e-1},
    Degree7{7, 9.504178996162932e-1}, Degree9{9, 2.097847961257068e0}, Degree13{13, 4.25};

// Real or complex n x n matrices, row by row (complex: the real block, then
// the imaginary block).
struct Field {
  int n;
  bool complex;
  int64_t cells;  // doubles per matrix
  void multiply(const double* p, const double* q, double* r) const {
    if (complex)
      multiplyComplexMatrices(n, n, n, p, q, r);
    else
      multiplyRealMatrices(n, n, n, p, q, r);
  }
  double modulus(const double* x, int64_t k) const {
    return complex ? std::hypot(x[k], x[k + int64_t(n) * n]) : std::fabs(x[k]);
  }
};

double oneNorm(const Field& f, const double* x) {
  double best = 0;
  for (int c = 0; c < f.n; c++) {
    double sum = 0;
    for (int r = 0; r < f.n; r++) sum += f.modulus(x, int64_t(r) * f.n + c);
    if (sum > best || std::isnan(sum)) best = sum;
  }
  return best;
}

// log2 ||B^p||_1 for B = |A| (n x n, by rows, non-negative): the row
// vector 1' B^p (whose largest entry is the norm) by p products, rescaled at
// each step so that no power overflows. -inf for a zero power.
double log2AbsolutePowerNorm(const double* b, int n, int p, double* v, double* next) {
  std::fill(v, v + n, 1.0);
  double log2Scale = 0;
  for (int step = 0; step < p; step++) {
    std::fill(next, next + n, 0.0);
    for (int r = 0; r < n; r++) {
      const double* row = b + int64_t(r) * n;
      for (int c = 0; c < n; c++) next[c] += v[r] * row[c];
    }
    const double most = *std::max_element(next, next + n);
    if (!(most > 0)) return -std::numeric_limits<double>::infinity();
    if (!std::isfinite(most)) return std::numeric_limits<double>::infinity();
    const int e = std::ilogb(most);
    for (int c = 0; c < n; c++) v[c] = std::ldexp(next[c], -e);
    log2Scale += e;
  }
  return log2Scale + std::log2(*std::max_element(v, v + n));
}

// 1 / |c_(2m+1)| = (2m)! (2m+1)! / (m!)^2, the leading coefficient of the
// series of the approximant's backward error.
double log2ErrorCoefficient(int m) {
  double sum = 0;
  for (int k = m + 1; k <= 2 * m; k++) sum += 2 * std::log2(double(k));
  return sum + std::log2(double(2 * m + 1));
}

// The squarings to add for the degree m at the scaling 2^-s so that the
// leading backward error term stays below the unit roundoff.
int extraSquarings(int n, const double* absA, double norm, int m, int s, double* v, double* next) {
  if (!(norm > 0)) return 0;
  const int p = 2 * m + 1;
  const double l = log2AbsolutePowerNorm(absA, n, p, v, next);
  if (std::isinf(l) && l < 0) return 0;
  const double log2Alpha = l - double(s) * p - (std::log2(norm) - s) - log2ErrorCoefficient(m);
  const double value = std::ceil((log2Alpha - Log2Unit) / (2 * m));
  return value > 0 ? int(std::min<double>(value, MaxSquarings)) : 0;
}

// out = c0 I + sum of c_k X_k over the given terms (null X skipped).
void combine(const Field& f, double* out, double c0, std::initializer_list<double> c,
             std::initializer_list<const double*> x) {
  std::fill(out, out + f.cells, 0.0);
  auto coefficient = c.begin();
  for (const double* term : x) {
    const double k = *coefficient++;
    if (term)
      for (int64_t i = 0; i < f.cells; i++) out[i] += k * term[i];
  }
  for (int i = 0; i < f.n; i++) out[int64_t(i) * f.n + i] += c0;
}

struct Areas {
  double *a, *a2, *a4, *a6, *x, *w, *u, *result, *copy, *v, *next;
  int32_t* perm;
};

// The approximant's coefficients b_0 = 1, b_j = b_(j-1) (m - j + 1) /
// (j (2m - j + 1)).
void padeCoefficients(int m, double* b) {
  b[0] = 1;
  for (int j = 1; j <= m; j++) b[j] = b[j - 1] * (m - j + 1) / (double(j) * (2 * m - j + 1));
}

// U (odd terms) in u and V (even terms) in result; x holds A^8 for m = 9.
void evaluatePade(const Field& f, const Areas& z, int m) {
  double b[14];
  padeCoefficients(m, b);
  if (m == 13) {
    combine(f, z.x, 0, {b[13], b[11], b[9]}, {z.a6, z.a4, z.a2});
    f.multiply(z.a6, z.x, z.u);
    combine(f, z.w, b[1], {1, b[7], b[5], b[3]}, {z.u, z.a6, z.a4, z.a2});
    f.multiply(z.a, z.w, z.u);
    combine(f, z.x, 0, {b[12], b[10], b[8]}, {z.a6, z.a4, z.a2});
    f.multiply(z.a6, z.x, z.w);
    combine(f, z.result, b[0], {1, b[6], b[4], b[2]}, {z.w, z.a6, z.a4, z.a2});
    return;
  }
  const double* a8 = m == 9 ? z.x : nullptr;
  const double* a6 = m >= 7 ? z.a6 : nullptr;
  const double* a4 = m >= 5 ? z.a4 : nullptr;
  auto at = [&](int j) { return j <= m ? b[j] : 0.0; };
  combine(f, z.w, b[1], {at(9), at(7), at(5), b[3]}, {a8, a6, a4, z.a2});
  f.multiply(z.a, z.w, z.u);
  combine(f, z.result, b[0], {at(8), at(6), at(4), b[2]}, {a8, a6, a4, z.a2});
}

// exp = (V - U)^-1 (V + U), then s squarings.
void solveAndSquare(const Field& f, const Areas& z, int s) {
  for (int64_t i = 0; i < f.cells; i++) {
    const double u = z.u[i], v = z.result[i];
    z.result[i] = v + u;
    z.w[i] = v - u;
  }
  if (f.complex)
    solveComplexLinearSystemByRows(z.w, z.result, f.n, f.n, z.perm);
  else
    solveRealLinearSystemByRows(z.w, z.result, f.n, f.n, z.perm, false);
  double* from = z.result;
  double* to = z.w;
  for (int i = 0; i < s; i++) {
    f.multiply(from, from, to);
    std::swap(from, to);
  }
  if (from != z.result) std::copy(from, from + f.cells, z.result);
}

void scaleBy(const Field& f, double* x, int e) {
  for (int64_t i = 0; i < f.cells; i++) x[i] = std::ldexp(x[i], e);
}

// The degree 13 with s squarings: A and its powers scaled by 2^-s (exact),
// or formed again from the scaled A where they overflowed or would
// underflow.
void scalePowers(const Field& f, const Areas& z, int s, bool powersFinite) {
  if (s == 0) return;
  scaleBy(f, z.a, -s);
  if (powersFinite && s <= 150) {
    scaleBy(f, z.a2, -2 * s);
    scaleBy(f, z.a4, -4 * s);
    scaleBy(f, z.a6, -6 * s);
    return;
  }
  f.multiply(z.a, z.a, z.a2);
  f.multiply(z.a2, z.a2, z.a4);
  f.multiply(z.a4, z.a2, z.a6);
}

bool allFinite(const Field& f, const double* x) {
  for (int64_t i = 0; i < f.cells; i++)
    if (!std::isfinite(x[i])) return false;
  return true;
}

double root(double x, int k) { return std::pow(x, 1.0 / k); }

// mu = trace(A) / n, taken out of A (exp(A) = e^mu exp(A - mu I)) when that
// lowers ||A||_1: a matrix near a multiple of I then needs few squarings
// or none. Returns false (A unchanged) otherwise.
bool shiftByMeanEigenvalue(const Field& f, double* a, double norm, double* mu) {
  const int64_t nn = int64_t(f.n) * f.n;
  for (int part = 0; part < (f.complex ? 2 : 1); part++) {
    double sum = 0;
    for (int i = 0; i < f.n; i++) sum += a[part * nn + int64_t(i) * f.n + i];
    mu[part] = sum / f.n;
  }
  if (!f.complex) mu[1] = 0;
  if ((mu[0] == 0 && mu[1] == 0) || !std::isfinite(mu[0]) || !std::isfinite(mu[1])) return false;
  auto shift = [&](double sign) {
    for (int i = 0; i < f.n; i++) {
      a[int64_t(i) * f.n + i] -= sign * mu[0];
      if (f.complex) a[nn + int64_t(i) * f.n + i] -= sign * mu[1];
    }
  };
  shift(1);
  if (oneNorm(f, a) < norm) return true;
  shift(-1);
  return false;
}

// X := e^mu X, with e^Re(mu) applied as 2^k e^r (|r| <= ln 2 / 2) so that
// a factor out of range does not overflow or vanish before the product.
// With split, r is reduced by ln 2 in two parts (the high one exact in k
// times it), so that a shift of hundreds keeps full accuracy.
void multiplyByExponential(const Field& f, double* x, const double* mu, bool split = false) {
  constexpr double Ln2High = 6.93147180369123816490e-01, Ln2Low = 1.90821492927058770002e-10;
  const double k = std::nearbyint(mu[0] / std::log(2.0));
  const double r = split ? (mu[0] - k * Ln2High) - k * Ln2Low : mu[0] - k * std::log(2.0);
  const int e = int(std::clamp(k, -4000.0, 4000.0));
  const double cr = std::exp(r) * std::cos(mu[1]), ci = std::exp(r) * std::sin(mu[1]);
  const int64_t nn = int64_t(f.n) * f.n;
  for (int64_t i = 0; i < nn; i++) {
    const double re = x[i], im = f.complex ? x[nn + i] : 0;
    x[i] = std::ldexp(cr * re - ci * im, e);
    if (f.complex) x[nn + i] = std::ldexp(cr * im + ci * re, e);
  }
}

// The largest real part on A's diagonal, taken out of A (the imaginary
// parts stay): the shift for a spectrum so wide that exp(A - mu I) with mu
// the mean overflows where exp(A) does not.
void shiftByLargestDiagonal(const Field& f, double* a, double* mu) {
  mu[0] = -std::numeric_limits<double>::infinity();
  mu[1] = 0;
  for (int i = 0; i < f.n; i++) mu[0] = std::max(mu[0], a[int64_t(i) * f.n + i]);
  for (int i = 0; i < f.n; i++) a[int64_t(i) * f.n + i] -= mu[0];
}

// exp(A) for A in z.a (scaled in place): the degree and squarings chosen
// from the norms of A's powers.
void exponentialNearZero(const Field& f, const Areas& z) {
  const int n = f.n;
  const double norm = oneNorm(f, z.a);
  f.multiply(z.a, z.a, z.a2);
  f.multiply(z.a2, z.a2, z.a4);
  f.multiply(z.a4, z.a2, z.a6);
  const double n4 = oneNorm(f, z.a4), n6 = oneNorm(f, z.a6);
  const double d4 = root(n4, 4), d6 = root(n6, 6);
  const bool powersFinite = std::isfinite(n4) && std::isfinite(n6);
  // |A| in U's area until the approximant is formed.
  for (int64_t k = 0; k < int64_t(n) * n; k++) z.u[k] = f.modulus(z.a, k);
  auto choose = [&](const Degree& d, double eta) {
    return eta <= d.theta && extraSquarings(n, z.u, norm, d.m, 0, z.v, z.next) == 0;
  };
  int m = 0;
  const double eta12 = std::max(d4, d6);
  if (choose(Degree3, eta12))
    m = 3;
  else if (choose(Degree5, eta12))
    m = 5;
  double d8 = 0, eta3 = 0;
  if (m == 0) {
    f.multiply(z.a4, z.a4, z.x);
    d8 = root(oneNorm(f, z.x), 8);
    eta3 = std::max(d6, d8);
    if (choose(Degree7, eta3))
      m = 7;
    else if (choose(Degree9, eta3))
      m = 9;
  }
  int s = 0;
  if (m == 0) {
    m = 13;
    f.multiply(z.a4, z.a6, z.x);
    const double d10 = root(oneNorm(f, z.x), 10);
    double eta5 = std::min(eta3, std::max(d8, d10));
    if (!std::isfinite(eta5)) eta5 = norm;
    const double wanted = eta5 > 0 ? std::ceil(std::log2(eta5 / Degree13.theta)) : 0;
    s = wanted > 0 ? int(std::min<double>(wanted, MaxSquarings)) : 0;
    s = std::min(MaxSquarings, s + extraSquarings(n, z.u, norm, 13, s, z.v, z.next));
    scalePowers(f, z, s, powersFinite);
  }
  evaluatePade(f, z, m);
  solveAndSquare(f, z, s);
}

}  // namespace

int64_t padeExponentialWorkspace(int n, bool complex) {
  return 7 * int64_t(n) * n * (complex ? 2 : 1) + 3 * int64_t(n);
}

void computePadeExponential(double* a, int n, bool complex, double* result, double* work) {
  const Field f{n, complex, int64_t(n) * n * (complex ? 2 : 1)};
  Areas z;
  z.a = a;
  z.result = result;
  z.a2 = work;
  z.a4 = z.a2 + f.cells;
  z.a6 = z.a4 + f.cells;
  z.x = z.a6 + f.cells;
  z.w = z.x + f.cells;
  z.u = z.w + f.cells;
  z.copy = z.u + f.cells;
  z.v = z.copy + f.cells;
  z.next = z.v + n;
  z.perm = reinterpret_cast<int32_t*>(z.next + n);
  if (!allFinite(f, a)) {
    std::fill(result, result + f.cells, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  std::copy(a, a + f.cells, z.copy);
  double mu[2];
  const bool shifted = shiftByMeanEigenvalue(f, a, oneNorm(f, a), mu);
  exponentialNearZero(f, z);
  if (shifted) multiplyByExponential(f, result, mu);
  if (allFinite(f, result)) return;
  // Overflow: once more with the largest diagonal element taken out, which
  // keeps exp(A - mu I) in range when the spectrum is wide.
  std::copy(z.copy, z.copy + f.cells, a);
  shiftByLargestDiagonal(f, a, mu);
  exponentialNearZero(f, z);
  multiplyByExponential(f, result, mu, true);
}
