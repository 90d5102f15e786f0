// Householder reflections, Hessenberg reduction and QR decomposition.
#include "numerics/linalg/householder.h"

#include <algorithm>
#include <cmath>

#include "numerics/linalg/complex_arith.h"

namespace {

// Columns whose dot products with v a left application gathers at once, so
// that the rows are read contiguously; each sum still runs over the rows in
// ascending order.
constexpr int ColumnChunk = 32;

int64_t at(int r, int n, int t) { return int64_t(r) * n + t; }

// H A on rows lo..hi-1 of columns c0..n-1.
void leftReal(double* a, int n, const double* v, double beta, int lo, int hi, int c0) {
  double w[ColumnChunk];
  for (int t0 = c0; t0 < n; t0 += ColumnChunk) {
    const int cols = std::min(ColumnChunk, n - t0);
    std::fill(w, w + cols, 0.0);
    for (int i = lo; i < hi; i++) {
      const double* row = a + at(i, n, t0);
      const double vi = v[i - lo];
      for (int c = 0; c < cols; c++) w[c] += vi * row[c];
    }
    for (int c = 0; c < cols; c++) w[c] *= beta;
    for (int i = lo; i < hi; i++) {
      double* row = a + at(i, n, t0);
      const double vi = v[i - lo];
      for (int c = 0; c < cols; c++) row[c] -= w[c] * vi;
    }
  }
}

// A H on columns lo..hi-1 of rows r0..r1-1.
void rightReal(double* a, int n, const double* v, double beta, int lo, int hi, int r0, int r1) {
  for (int r = r0; r < r1; r++) {
    double* row = a + at(r, n, lo);
    double w = 0;
    for (int j = 0; j < hi - lo; j++) w += v[j] * row[j];
    w *= beta;
    for (int j = 0; j < hi - lo; j++) row[j] -= w * v[j];
  }
}

// H A with H = I - beta v v^H: w = beta v^H A, A -= v w.
void leftComplex(double* ar, double* ai, int n, const double* vr, const double* vi, double beta,
                 int lo, int hi, int c0) {
  double wr[ColumnChunk], wi[ColumnChunk];
  for (int t0 = c0; t0 < n; t0 += ColumnChunk) {
    const int cols = std::min(ColumnChunk, n - t0);
    std::fill(wr, wr + cols, 0.0);
    std::fill(wi, wi + cols, 0.0);
    for (int i = lo; i < hi; i++) {
      const double* rr = ar + at(i, n, t0);
      const double* ri = ai + at(i, n, t0);
      const double x = vr[i - lo], y = vi[i - lo];
      for (int c = 0; c < cols; c++) {
        wr[c] += x * rr[c] + y * ri[c];
        wi[c] += x * ri[c] - y * rr[c];
      }
    }
    for (int c = 0; c < cols; c++) {
      wr[c] *= beta;
      wi[c] *= beta;
    }
    for (int i = lo; i < hi; i++) {
      double* rr = ar + at(i, n, t0);
      double* ri = ai + at(i, n, t0);
      const double x = vr[i - lo], y = vi[i - lo];
      for (int c = 0; c < cols; c++) {
        rr[c] -= wr[c] * x - wi[c] * y;
        ri[c] -= wr[c] * y + wi[c] * x;
      }
    }
  }
}

// A H: w = beta A v, A -= w v^H.
void rightComplex(double* ar, double* ai, int n, const double* vr, const double* vi, double beta,
                  int lo, int hi, int r0, int r1) {
  for (int r = r0; r < r1; r++) {
    double* rr = ar + at(r, n, lo);
    double* ri = ai + at(r, n, lo);
    double wr = 0, wi = 0;
    for (int j = 0; j < hi - lo; j++) {
      wr += rr[j] * vr[j] - ri[j] * vi[j];
      wi += rr[j] * vi[j] + ri[j] * vr[j];
    }
    wr *= beta;
    wi *= beta;
    for (int j = 0; j < hi - lo; j++) {
      rr[j] -= wr * vr[j] + wi * vi[j];
      ri[j] -= wi * vr[j] - wr * vi[j];
    }
  }
}

void setIdentity(double* q, int n) {
  std::fill(q, q + int64_t(n) * n, 0.0);
  for (int i = 0; i < n; i++) q[at(i, n, i)] = 1;
}

// The 2-norm of rows from..m-1 of column j, scaled by its largest magnitude
// so that it neither overflows nor underflows.
double columnNorm(const double* re, const double* im, int m, int n, int from, int j) {
  double largest = 0;
  for (int i = from; i < m; i++) {
    largest = std::max(largest, std::fabs(re[at(i, n, j)]));
    if (im) largest = std::max(largest, std::fabs(im[at(i, n, j)]));
  }
  if (largest == 0 || !std::isfinite(largest)) return largest;
  double sum = 0;
  for (int i = from; i < m; i++) {
    const double r = re[at(i, n, j)] / largest, t = im ? im[at(i, n, j)] / largest : 0;
    sum += r * r + t * t;
  }
  return largest * std::sqrt(sum);
}

// Pivoted QR: perm(j) = j, and the column norms: norms[j] the running norm
// of column j below the steps done, norms[n + j] its value when last
// computed in full.
void startPivoting(const double* re, const double* im, int m, int n, int32_t* perm, double* norms) {
  for (int j = 0; j < n; j++) {
    perm[j] = j;
    norms[j] = norms[n + j] = columnNorm(re, im, m, n, 0, j);
  }
}

// After step s the running norms lose row s's part. Where cancellation has
// made the downdated norm unreliable it is computed again from the rows
// below s (as LAPACK's pivoted QR does).
void downdateNorms(const double* re, const double* im, int m, int n, int s, double* norms) {
  const double limit = std::sqrt(0x1p-52);
  for (int j = s + 1; j < n; j++) {
    if (norms[j] == 0) continue;
    const double x = re[at(s, n, j)], y = im ? im[at(s, n, j)] : 0;
    const double ratio = std::hypot(x, y) / norms[j];
    const double rest = std::max(0.0, (1 - ratio) * (1 + ratio));
    const double kept = norms[j] / norms[n + j];
    if (rest * kept * kept <= limit) {
      norms[j] = norms[n + j] = columnNorm(re, im, m, n, s + 1, j);
    } else {
      norms[j] *= std::sqrt(rest);
    }
  }
}

void swapColumns(double* a, int m, int n, int i, int j) {
  for (int r = 0; r < m; r++) std::swap(a[at(r, n, i)], a[at(r, n, j)]);
}

// Brings the column of largest running norm to step s (a later column only
// when strictly greater); false when that norm is zero or NaN, which ends
// the steps.
bool pivot(double* re, double* im, int m, int n, int s, int32_t* perm, double* norms) {
  int j = s;
  for (int k = s + 1; k < n; k++)
    if (norms[k] > norms[j]) j = k;
  if (!(norms[j] > 0)) return false;
  if (j != s) {
    std::swap(perm[s], perm[j]);
    std::swap(norms[s], norms[j]);
    std::swap(norms[n + s], norms[n + j]);
    swapColumns(re, m, n, s, j);
    if (im) swapColumns(im, m, n, s, j);
  }
  return true;
}

void clearBelowDiagonal(double* a, int m, int n) {
  for (int i = 1; i < m; i++) std::fill(a + at(i, n, 0), a + at(i, n, std::min(i, n)), 0.0);
}

// x(i) / s for the scale s, by the reciprocal when it is finite (a
// subnormal s has none).
double scaledBy(double x, double s, double inv) { return std::isfinite(inv) ? x * inv : x / s; }

}  // namespace

void computeHouseholderVectorReal(const double* x, int n, int stride, double* v, double* beta) {
  double s = 0;
  for (int i = 0; i < n; i++) s = std::max(s, std::fabs(x[int64_t(i) * stride]));
  if (!(s > 0)) {
    std::fill(v, v + n, 0.0);
    *beta = 1;
    return;
  }
  const double inv = 1 / s;
  double sum = 0;
  for (int i = 0; i < n; i++) {
    v[i] = scaledBy(x[int64_t(i) * stride], s, inv);
    sum += v[i] * v[i];
  }
  const double sigma = std::sqrt(sum);
  *beta = 1 / (sigma * (std::fabs(v[0]) + sigma));
  v[0] = v[0] >= 0 ? v[0] + sigma : v[0] - sigma;
}

void computeHouseholderVectorComplex(const double* xRe, const double* xIm, int n, int stride,
                                     double* vRe, double* vIm, double* beta) {
  // The largest modulus; squares that leave the normal range are measured
  // again scaled, so that 1e200 and 1e-170 elements keep their size.
  double q = 0;
  bool outside = false;
  for (int i = 0; i < n; i++) {
    const double r = xRe[int64_t(i) * stride], m = xIm[int64_t(i) * stride];
    const double e = r * r + m * m;
    q = std::max(q, e);
    outside = outside || e > 0x1.fffffffffffffp+1023 || (e < 0x1p-1022 && (r != 0 || m != 0));
  }
  double s = std::sqrt(q);
  if (outside) {
    s = 0;
    for (int i = 0; i < n; i++)
      s = std::max(s, scaledModulus(xRe[int64_t(i) * stride], xIm[int64_t(i) * stride]));
  }
  if (!(s > 0)) {
    std::fill(vRe, vRe + n, 0.0);
    std::fill(vIm, vIm + n, 0.0);
    *beta = 1;
    return;
  }
  const double inv = 1 / s;
  double sum = 0;
  for (int i = 0; i < n; i++) {
    vRe[i] = scaledBy(xRe[int64_t(i) * stride], s, inv);
    vIm[i] = scaledBy(xIm[int64_t(i) * stride], s, inv);
    sum += vRe[i] * vRe[i] + vIm[i] * vIm[i];
  }
  const double sigma = std::sqrt(sum);
  const double a = scaledModulus(vRe[0], vIm[0]);
  *beta = 1 / (sigma * (a + sigma));
  if (a >= 0x1p-1022) {
    const double f = 1 + sigma / a;
    vRe[0] *= f;
    vIm[0] *= f;
  } else if (a > 0) {
    // A subnormal v(0): sigma / a would overflow, and a holds too few bits
    // for the phase, which comes from v(0) scaled up (exactly) instead.
    const double r = std::ldexp(vRe[0], 600), t = std::ldexp(vIm[0], 600);
    const double m = std::hypot(r, t);
    vRe[0] += sigma * (r / m);
    vIm[0] += sigma * (t / m);
  } else {
    vRe[0] = sigma;
  }
}

void applyHouseholderLeftReal(double* a, int /*m*/, int n, const double* v, double beta, int lo,
                              int hi) {
  leftReal(a, n, v, beta, lo, hi, 0);
}

void applyHouseholderRightReal(double* a, int m, int n, const double* v, double beta, int lo,
                               int hi) {
  rightReal(a, n, v, beta, lo, hi, 0, m);
}

void applyHouseholderLeftComplex(double* aRe, double* aIm, int /*m*/, int n, const double* vRe,
                                 const double* vIm, double beta, int lo, int hi) {
  leftComplex(aRe, aIm, n, vRe, vIm, beta, lo, hi, 0);
}

void applyHouseholderRightComplex(double* aRe, double* aIm, int m, int n, const double* vRe,
                                  const double* vIm, double beta, int lo, int hi) {
  rightComplex(aRe, aIm, n, vRe, vIm, beta, lo, hi, 0, m);
}

void reduceToHessenbergReal(double* a, int n, double* q, double* work) {
  if (q) setIdentity(q, n);
  for (int k = 0; k + 2 < n; k++) {
    double beta;
    computeHouseholderVectorReal(a + at(k + 1, n, k), n - k - 1, n, work, &beta);
    // Columns left of k are already zero below the subdiagonal.
    leftReal(a, n, work, beta, k + 1, n, k);
    for (int i = k + 2; i < n; i++) a[at(i, n, k)] = 0;
    rightReal(a, n, work, beta, k + 1, n, 0, n);
    if (q) rightReal(q, n, work, beta, k + 1, n, 0, n);
  }
}

void reduceToHessenbergComplex(double* aRe, double* aIm, int n, double* qRe, double* qIm,
                               double* work) {
  double* vr = work;
  double* vi = work + n;
  if (qRe) {
    setIdentity(qRe, n);
    std::fill(qIm, qIm + int64_t(n) * n, 0.0);
  }
  for (int k = 0; k + 2 < n; k++) {
    double beta;
    computeHouseholderVectorComplex(aRe + at(k + 1, n, k), aIm + at(k + 1, n, k), n - k - 1, n, vr,
                                    vi, &beta);
    leftComplex(aRe, aIm, n, vr, vi, beta, k + 1, n, k);
    for (int i = k + 2; i < n; i++) aRe[at(i, n, k)] = aIm[at(i, n, k)] = 0;
    rightComplex(aRe, aIm, n, vr, vi, beta, k + 1, n, 0, n);
    if (qRe) rightComplex(qRe, qIm, n, vr, vi, beta, k + 1, n, 0, n);
  }
}

void decomposeQrReal(double* a, int m, int n, double* q, int32_t* perm, double* work) {
  double* norms = work + m;
  if (perm) startPivoting(a, nullptr, m, n, perm, norms);
  if (q) setIdentity(q, m);
  const int steps = std::min(m, n);
  for (int s = 0; s < steps; s++) {
    if (perm && !pivot(a, nullptr, m, n, s, perm, norms)) break;
    double beta;
    computeHouseholderVectorReal(a + at(s, n, s), m - s, n, work, &beta);
    // Columns left of s hold only rounding below the diagonal, cleared at
    // the end.
    leftReal(a, n, work, beta, s, m, s);
    if (perm) downdateNorms(a, nullptr, m, n, s, norms);
    if (q) rightReal(q, m, work, beta, s, m, 0, m);
  }
  clearBelowDiagonal(a, m, n);
}

void decomposeQrComplex(double* aRe, double* aIm, int m, int n, double* qRe, double* qIm,
                        int32_t* perm, double* work) {
  double* vr = work;
  double* vi = work + m;
  double* norms = work + 2 * int64_t(m);
  if (perm) startPivoting(aRe, aIm, m, n, perm, norms);
  if (qRe) {
    setIdentity(qRe, m);
    std::fill(qIm, qIm + int64_t(m) * m, 0.0);
  }
  const int steps = std::min(m, n);
  for (int s = 0; s < steps; s++) {
    if (perm && !pivot(aRe, aIm, m, n, s, perm, norms)) break;
    double beta;
    computeHouseholderVectorComplex(aRe + at(s, n, s), aIm + at(s, n, s), m - s, n, vr, vi, &beta);
    leftComplex(aRe, aIm, n, vr, vi, beta, s, m, s);
    if (perm) downdateNorms(aRe, aIm, m, n, s, norms);
    if (qRe) rightComplex(qRe, qIm, m, vr, vi, beta, s, m, 0, m);
  }
  clearBelowDiagonal(aRe, m, n);
  clearBelowDiagonal(aIm, m, n);
}
