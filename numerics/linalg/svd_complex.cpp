// The complex singular value decomposition of Businger and Golub: complex
// Householder reflections to a real bidiagonal matrix, the Golub-Kahan QR
// iteration on it with real rotations of U and V, a selection sort, and the
// reflections applied back to U and V.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "numerics/linalg/svd.h"
#include "numerics/linalg/svd_scaling.h"

namespace {

// A squared column or row norm at or below this is taken as zero.
constexpr double ReflectionThreshold = 1.0020959530862092e-292;
constexpr int PassLimit = 70;

// Complex matrix, row-major, as two blocks.
struct CMat {
  double* re;
  double* im;
  int cols;
  double& r(int i, int j) const { return re[int64_t(i) * cols + j]; }
  double& i(int i, int j) const { return im[int64_t(i) * cols + j]; }
};

struct ComplexSvd {
  CMat a;  // m x n (m >= n)
  int m, n;
  CMat u;  // m x nu, or nu = 0
  int nu;
  CMat v;  // n x nv, or nv = 0
  int nv;
  double* t;  // diagonal, then the singular values
  double* e;  // superdiagonal (e[0] = 0)
  double* b;  // column norms of the reflections
  double* c;  // row norms of the reflections
  double eps;
};

// Reflects column k below and on the diagonal (rows k .. m-1), then turns
// the new diagonal real by scaling row k right of it.
void reflectColumn(ComplexSvd& d, int k) {
  const CMat& a = d.a;
  double z = 0;
  for (int i = k; i < d.m; i++) z = z + a.r(i, k) * a.r(i, k) + a.i(i, k) * a.i(i, k);
  d.b[k] = 0;
  if (z <= ReflectionThreshold) return;  // a NaN goes on and spreads
  z = std::sqrt(z);
  d.b[k] = z;
  const double w = std::hypot(a.r(k, k), a.i(k, k));
  double qr = 1, qi = 0;
  if (w != 0) {
    qr = a.r(k, k) / w;
    qi = a.i(k, k) / w;
  }
  a.r(k, k) = qr * (z + w);
  a.i(k, k) = qi * (z + w);
  if (k == d.n - 1) return;
  const double den = z * (z + w);
  for (int j = k + 1; j < d.n; j++) {
    double sr = 0, si = 0;
    for (int i = k; i < d.m; i++) {
      // conj(a(i, k)) * a(i, j)
      sr = sr + (a.r(i, k) * a.r(i, j) + a.i(i, k) * a.i(i, j));
      si = si + (a.r(i, k) * a.i(i, j) - a.i(i, k) * a.r(i, j));
    }
    sr /= den;
    si /= den;
    for (int i = k; i < d.m; i++) {
      const double xr = a.r(i, k), xi = a.i(i, k);
      a.r(i, j) -= sr * xr - si * xi;
      a.i(i, j) -= sr * xi + si * xr;
    }
  }
  const double m = std::hypot(a.r(k, k), a.i(k, k));
  const double pr = -a.r(k, k) / m, pi = a.i(k, k) / m;  // -conj(a(k, k)) / |a(k, k)|
  for (int j = k + 1; j < d.n; j++) {
    const double xr = a.r(k, j), xi = a.i(k, j);
    a.r(k, j) = pr * xr - pi * xi;
    a.i(k, j) = pr * xi + pi * xr;
  }
}

// Reflects row k right of the superdiagonal (columns k+1 .. n-1), then turns
// the new superdiagonal real by scaling column k+1 below row k.
void reflectRow(ComplexSvd& d, int k) {
  const CMat& a = d.a;
  const int k1 = k + 1;
  double z = 0;
  for (int j = k1; j < d.n; j++) z = z + a.r(k, j) * a.r(k, j) + a.i(k, j) * a.i(k, j);
  d.c[k1] = 0;
  if (z <= ReflectionThreshold) return;  // a NaN goes on and spreads
  z = std::sqrt(z);
  d.c[k1] = z;
  const double w = std::hypot(a.r(k, k1), a.i(k, k1));
  double qr = 1, qi = 0;
  if (w != 0) {
    qr = a.r(k, k1) / w;
    qi = a.i(k, k1) / w;
  }
  a.r(k, k1) = qr * (z + w);
  a.i(k, k1) = qi * (z + w);
  const double den = z * (z + w);
  for (int i = k1; i < d.m; i++) {
    double sr = 0, si = 0;
    for (int j = k1; j < d.n; j++) {
      // conj(a(k, j)) * a(i, j)
      sr = sr + (a.r(k, j) * a.r(i, j) + a.i(k, j) * a.i(i, j));
      si = si + (a.r(k, j) * a.i(i, j) - a.i(k, j) * a.r(i, j));
    }
    sr /= den;
    si /= den;
    for (int j = k1; j < d.n; j++) {
      const double xr = a.r(k, j), xi = a.i(k, j);
      a.r(i, j) -= sr * xr - si * xi;
      a.i(i, j) -= sr * xi + si * xr;
    }
  }
  const double m = std::hypot(a.r(k, k1), a.i(k, k1));
  const double pr = -a.r(k, k1) / m, pi = a.i(k, k1) / m;
  for (int i = k1; i < d.m; i++) {
    const double xr = a.r(i, k1), xi = a.i(i, k1);
    a.r(i, k1) = xr * pr - xi * pi;
    a.i(i, k1) = xr * pi + xi * pr;
  }
}

void bidiagonalise(ComplexSvd& d) {
  d.c[0] = 0;
  for (int k = 0; k < d.n; k++) {
    reflectColumn(d, k);
    if (k < d.n - 1) reflectRow(d, k);
  }
  double largest = 0;
  for (int k = 0; k < d.n; k++) {
    d.t[k] = d.b[k];
    d.e[k] = d.c[k];
    largest = std::max(largest, d.t[k] + d.e[k]);
  }
  d.eps = largest * 0x1p-52;
}

// The first cols columns of the identity of order rows.
void setIdentity(const CMat& x, int rows, int cols) {
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) {
      x.r(i, j) = i == j ? 1 : 0;
      x.i(i, j) = 0;
    }
}

// Real rotation of columns p and q of the first n rows; U and V are real
// until the back-transformation.
void rotate(const CMat& x, int n, int p, int q, double c, double s) {
  for (int j = 0; j < n; j++) {
    const double y = x.r(j, p), z = x.r(j, q);
    x.r(j, p) = y * c + z * s;
    x.r(j, q) = z * c - y * s;
  }
}

void cancel(ComplexSvd& d, int l, int k) {
  double cs = 0, sn = 1;
  const int l1 = l - 1;
  for (int i = l; i <= k; i++) {
    const double f = sn * d.e[i];
    d.e[i] = cs * d.e[i];
    if (std::fabs(f) <= d.eps) return;
    const double h = d.t[i];
    const double w = std::sqrt(f * f + h * h);
    d.t[i] = w;
    cs = h / w;
    sn = -f / w;
    if (d.nu) rotate(d.u, d.n, l1, i, cs, sn);
  }
}

// The rotation that takes (f, h) to (w, 0). When both are exactly zero any
// rotation does, and the previous one is kept (0/0 would spread NaNs over
// every value, as in the 2 x 2 block [a b; 0 0]).
inline void setRotation(double f, double h, double w, double* cs, double* sn) {
  if (w == 0) return;
  *cs = f / w;
  *sn = h / w;
}

void sweep(ComplexSvd& d, int l, int k) {
  double x = d.t[l], y = d.t[k - 1], w = d.t[k];
  double g = d.e[k - 1], h = d.e[k];
  double f = ((y - w) * (y + w) + (g - h) * (g + h)) / (2 * h * y);
  g = std::sqrt(f * f + 1);
  if (f < 0) g = -g;
  f = ((x - w) * (x + w) + (y / (f + g) - h) * h) / x;
  double cs = 1, sn = 1;
  for (int i = l + 1; i <= k; i++) {
    g = d.e[i];
    y = d.t[i];
    h = sn * g;
    g = cs * g;
    w = std::sqrt(h * h + f * f);
    d.e[i - 1] = w;
    setRotation(f, h, w, &cs, &sn);
    f = x * cs + g * sn;
    g = g * cs - x * sn;
    h = y * sn;
    y = y * cs;
    if (d.nv) rotate(d.v, d.n, i - 1, i, cs, sn);
    w = std::sqrt(h * h + f * f);
    d.t[i - 1] = w;
    setRotation(f, h, w, &cs, &sn);
    f = cs * g + sn * y;
    x = cs * y - sn * g;
    if (d.nu) rotate(d.u, d.n, i - 1, i, cs, sn);
  }
  d.e[l] = 0;
  d.e[k] = f;
  d.t[k] = x;
}

// Brings t[k] to convergence; false when it needs a pass after 71 sweeps.
bool diagonaliseOne(ComplexSvd& d, int k) {
  for (int passes = 0;; passes++) {
    if (passes > PassLimit) return false;
    int l = k;
    bool cancellation = false;
    for (; l >= 0; l--) {
      if (l == 0 || std::fabs(d.e[l]) <= d.eps) break;
      if (std::fabs(d.t[l - 1]) <= d.eps) {
        cancellation = true;
        break;
      }
    }
    if (cancellation) cancel(d, l, k);
    if (l == k) {
      if (d.t[k] < 0) {
        d.t[k] = -d.t[k];
        if (d.nv)
          for (int j = 0; j < d.n; j++) d.v.r(j, k) = -d.v.r(j, k);
      }
      return true;
    }
    sweep(d, l, k);
  }
}

void swapColumns(const CMat& x, int rows, int p, int q) {
  for (int i = 0; i < rows; i++) {
    std::swap(x.r(i, p), x.r(i, q));
    std::swap(x.i(i, p), x.i(i, q));
  }
}

// Selection sort into decreasing order; a later value replaces the
// candidate only when strictly larger.
void order(ComplexSvd& d) {
  for (int k = 0; k < d.n; k++) {
    double g = -1;
    int j = k;
    for (int i = k; i < d.n; i++) {
      if (d.t[i] <= g) continue;
      g = d.t[i];
      j = i;
    }
    if (j == k) continue;
    d.t[j] = d.t[k];
    d.t[k] = g;
    if (d.nv) swapColumns(d.v, d.n, j, k);
    if (d.nu) swapColumns(d.u, d.n, j, k);
  }
}

// U = (reflections with their phases) U, the last reflection first.
void backTransformU(ComplexSvd& d) {
  const CMat &a = d.a, &u = d.u;
  for (int k = d.n - 1; k >= 0; k--) {
    if (d.b[k] == 0) continue;
    const double m = std::hypot(a.r(k, k), a.i(k, k));
    const double qr = -a.r(k, k) / m, qi = -a.i(k, k) / m;
    for (int j = 0; j < d.nu; j++) {
      const double xr = u.r(k, j), xi = u.i(k, j);
      u.r(k, j) = qr * xr - qi * xi;
      u.i(k, j) = qr * xi + qi * xr;
    }
    const double den = m * d.b[k];
    for (int j = 0; j < d.nu; j++) {
      double sr = 0, si = 0;
      for (int i = k; i < d.m; i++) {
        // conj(a(i, k)) * u(i, j)
        sr = sr + (a.r(i, k) * u.r(i, j) + a.i(i, k) * u.i(i, j));
        si = si + (a.r(i, k) * u.i(i, j) - a.i(i, k) * u.r(i, j));
      }
      sr /= den;
      si /= den;
      for (int i = k; i < d.m; i++) {
        const double xr = a.r(i, k), xi = a.i(i, k);
        u.r(i, j) -= sr * xr - si * xi;
        u.i(i, j) -= sr * xi + si * xr;
      }
    }
  }
}

// V = (row reflections with their phases) V, from the second-last to the
// first.
void backTransformV(ComplexSvd& d) {
  const CMat &a = d.a, &v = d.v;
  for (int k = d.n - 2; k >= 0; k--) {
    const int k1 = k + 1;
    if (d.c[k1] == 0) continue;
    const double m = std::hypot(a.r(k, k1), a.i(k, k1));
    const double qr = -a.r(k, k1) / m, qi = a.i(k, k1) / m;  // -conj(a(k, k1)) / |a(k, k1)|
    for (int j = 0; j < d.nv; j++) {
      const double xr = v.r(k1, j), xi = v.i(k1, j);
      v.r(k1, j) = qr * xr - qi * xi;
      v.i(k1, j) = qr * xi + qi * xr;
    }
    const double den = m * d.c[k1];
    for (int j = 0; j < d.nv; j++) {
      double sr = 0, si = 0;
      for (int i = k1; i < d.n; i++) {
        // a(k, i) * v(i, j)
        sr = sr + (a.r(k, i) * v.r(i, j) - a.i(k, i) * v.i(i, j));
        si = si + (a.r(k, i) * v.i(i, j) + a.i(k, i) * v.r(i, j));
      }
      sr /= den;
      si /= den;
      for (int i = k1; i < d.n; i++) {
        // q * conj(a(k, i))
        const double xr = a.r(k, i), xi = -a.i(k, i);
        v.r(i, j) -= sr * xr - si * xi;
        v.i(i, j) -= sr * xi + si * xr;
      }
    }
  }
}

}  // namespace

void copyLeadingColumns(const double* from, int rows, int fromCols, double* to, int cols) {
  for (int i = 0; i < rows; i++)
    std::memcpy(to + int64_t(i) * cols, from + int64_t(i) * fromCols,
                sizeof(double) * size_t(cols));
}

int64_t complexSvdWorkspace(int m, int n, int nu, int nv) {
  const int64_t square = 2 * int64_t(n) * n;
  int64_t cells = 4 * int64_t(n);
  if (m < n) cells += square;
  if (m < n && nu > 0) cells += square;
  if (nv > 0 && nv < n) cells += square;
  return cells;
}

bool decomposeSvdComplex(double* re, double* im, int m, int n, double* s, double* ure, double* uim,
                         int nu, double* vre, double* vim, int nv, double* work) {
  if (!ure) nu = 0;
  if (!vre) nv = 0;
  const int64_t count = int64_t(m) * n;
  const int exponent = svdscaling::exponentFor(re, im, count);
  if (exponent) {
    svdscaling::scale(re, count, -exponent);
    svdscaling::scale(im, count, -exponent);
  }
  ComplexSvd d{};
  d.n = n;
  d.t = work;
  d.e = work + n;
  d.b = work + 2 * int64_t(n);
  d.c = work + 3 * int64_t(n);
  double* next = work + 4 * int64_t(n);
  const int64_t square = int64_t(n) * n;
  d.a = {re, im, n};
  d.m = m;
  const bool padded = m < n;
  if (padded) {
    // Zero rows below the matrix make it square.
    d.a = {next, next + square, n};
    next += 2 * square;
    std::fill(d.a.re, d.a.re + 2 * square, 0.0);
    std::memcpy(d.a.re, re, sizeof(double) * size_t(m) * size_t(n));
    std::memcpy(d.a.im, im, sizeof(double) * size_t(m) * size_t(n));
    d.m = n;
  }
  d.u = {ure, uim, nu};
  d.nu = nu;
  if (padded && nu > 0) {
    d.u = {next, next + square, n};
    next += 2 * square;
    d.nu = n;
  }
  d.v = {vre, vim, nv};
  d.nv = nv;
  if (nv > 0 && nv < n) {
    d.v = {next, next + square, n};
    d.nv = n;
  }

  bidiagonalise(d);
  if (d.nu) setIdentity(d.u, d.m, d.nu);
  if (d.nv) setIdentity(d.v, n, d.nv);
  for (int k = n - 1; k >= 0; k--)
    if (!diagonaliseOne(d, k)) return false;
  order(d);
  if (d.nu) backTransformU(d);
  if (d.nv) backTransformV(d);

  if (d.nu != nu) {
    copyLeadingColumns(d.u.re, m, n, ure, nu);
    copyLeadingColumns(d.u.im, m, n, uim, nu);
  }
  if (d.nv != nv) {
    copyLeadingColumns(d.v.re, n, n, vre, nv);
    copyLeadingColumns(d.v.im, n, n, vim, nv);
  }
  int values = n;
  if (d.nu) values = std::min(values, d.nu);
  if (d.nv) values = std::min(values, d.nv);
  std::memcpy(s, d.t, sizeof(double) * size_t(values));
  if (exponent) svdscaling::scale(s, values, exponent);
  return true;
}
