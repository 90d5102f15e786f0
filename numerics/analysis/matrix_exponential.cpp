// exp(A) = (exp(A / e))^e with e a power of two that brings ||A / e|| below
// 1/2, where the (6,6) Pade approximant D^-1 N is accurate to rounding.
#include "numerics/analysis/matrix_exponential.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/natives/matmul.h"
#include "numerics/linalg/elimination.h"

namespace {

constexpr int PadeDegree = 6;
constexpr double NonFiniteScale = 0x1p30;
constexpr double MaxScale = 0x1p1023;

// The smallest power of two e >= 1 with e / 2 > norm, as large as the norm
// needs (up to 2^1023); a NaN or infinite norm takes 2^30.
double chooseScale(double norm) {
  if (!std::isfinite(norm)) return NonFiniteScale;
  double e = 1;
  while (!(e / 2 > norm) && e < MaxScale) e *= 2;
  return e;
}

int squaringsOf(double e) {
  int k = 0;
  while (e > 1) {
    e /= 2;
    k++;
  }
  return k;
}

// The elimination kernels take their pivot order as int32 entries; the
// workspace's leading doubles lend the room (n doubles hold 2n entries).
int32_t* permutationIn(double* work) { return reinterpret_cast<int32_t*>(work); }

// The approximant's coefficients c_j for j = 0..6: c_0 = 1, c_1 = 1/2 and
// c_j = c_(j-1) (7 - j) / (j (13 - j)).
struct PadeCoefficients {
  double c[PadeDegree + 1];
  PadeCoefficients() {
    c[0] = 1;
    c[1] = 0.5;
    for (int j = 2; j <= PadeDegree; j++)
      c[j] = c[j - 1] * (PadeDegree + 1 - j) / (j * (2 * PadeDegree + 1 - j));
  }
};

void addIdentity(double* m, int n, double s) {
  for (int i = 0; i < n; i++) m[int64_t(i) * n + i] += s;
}

// F = D^-1 N with N = U + V and D = U - V, U the even and V the odd terms
// of the approximant of the (scaled) A: U = I + c2 A^2 + c4 A^4 + c6 A^6 and
// V = A (c1 I + c3 A^2 + c5 A^4). Four products in three n x n areas (the
// result, w1, w2), each of `cells` doubles; N ends in the result and D in
// w2 for the solve.
template <class Multiply>
void buildPade(const double* a, int n, int64_t cells, double* result, double* w1, double* w2,
               Multiply multiply) {
  static const PadeCoefficients pc;
  const double* c = pc.c;
  multiply(a, a, w1);        // A^2
  multiply(w1, w1, w2);      // A^4
  multiply(w2, w1, result);  // A^6
  for (int64_t k = 0; k < cells; k++) result[k] = c[6] * result[k] + c[4] * w2[k] + c[2] * w1[k];
  addIdentity(result, n, 1);  // U
  for (int64_t k = 0; k < cells; k++) w2[k] = c[5] * w2[k] + c[3] * w1[k];
  addIdentity(w2, n, c[1]);
  multiply(a, w2, w1);  // V
  for (int64_t k = 0; k < cells; k++) {
    const double u = result[k], v = w1[k];
    result[k] = u + v;
    w2[k] = u - v;
  }
}

// Squares F (in result) k times, alternating with other; the last square
// ends in result.
template <class Multiply>
void squareRepeatedly(double* result, double* other, int64_t cells, int k, Multiply multiply) {
  double* from = result;
  double* to = other;
  for (int i = 0; i < k; i++) {
    multiply(from, from, to);
    std::swap(from, to);
  }
  if (from != result) std::copy(from, from + cells, result);
}

}  // namespace

double computeInfinityNormReal(const double* a, int n) {
  double best = 0;
  for (int i = 0; i < n; i++) {
    double s = 0;
    for (int j = 0; j < n; j++) s += std::fabs(a[int64_t(i) * n + j]);
    if (s > best || std::isnan(s)) best = s;
  }
  return best;
}

double computeInfinityNormComplex(const double* aRe, const double* aIm, int n) {
  double best = 0;
  for (int i = 0; i < n; i++) {
    double s = 0;
    for (int j = 0; j < n; j++) s += std::hypot(aRe[int64_t(i) * n + j], aIm[int64_t(i) * n + j]);
    if (s > best || std::isnan(s)) best = s;
  }
  return best;
}

// Workspace: the pivot order (n doubles), then two n x n areas.
void computeMatrixExponentialReal(double* a, int n, double* result, double* work) {
  const int64_t cells = int64_t(n) * n;
  const double e = chooseScale(computeInfinityNormReal(a, n));
  for (int64_t k = 0; k < cells; k++) a[k] /= e;
  double* w1 = work + n;
  double* w2 = w1 + cells;
  auto multiply = [n](const double* p, const double* q, double* r) {
    multiplyRealMatrices(n, n, n, p, q, r);
  };
  buildPade(a, n, cells, result, w1, w2, multiply);
  solveRealLinearSystemByRows(w2, result, n, n, permutationIn(work), false);
  squareRepeatedly(result, w1, cells, squaringsOf(e), multiply);
}

// Workspace: the pivot order (2n doubles), then two complex n x n areas.
void computeMatrixExponentialComplex(double* a, int n, double* result, double* work) {
  const int64_t cells = 2 * int64_t(n) * n;
  const double e = chooseScale(computeInfinityNormComplex(a, a + cells / 2, n));
  for (int64_t k = 0; k < cells; k++) a[k] /= e;
  double* w1 = work + 2 * int64_t(n);
  double* w2 = w1 + cells;
  auto multiply = [n](const double* p, const double* q, double* r) {
    multiplyComplexMatrices(n, n, n, p, q, r);
  };
  buildPade(a, n, cells, result, w1, w2, multiply);
  solveComplexLinearSystemByRows(w2, result, n, n, permutationIn(work));
  squareRepeatedly(result, w1, cells, squaringsOf(e), multiply);
}

void raiseRealScalarToMatrixPower(double x, double* a, int n, double* result, double* work) {
  const double l = std::log(x);
  const int64_t cells = int64_t(n) * n;
  for (int64_t k = 0; k < cells; k++) a[k] *= l;
  computeMatrixExponentialReal(a, n, result, work);
}

void raiseComplexScalarToMatrixPower(double zRe, double zIm, double* a, int n, double* result,
                                     double* work) {
  const double lr = std::log(zRe * zRe + zIm * zIm) / 2;
  const double li = std::atan2(zIm, zRe);
  const int64_t cells = int64_t(n) * n;
  double* re = a;
  double* im = a + cells;
  for (int64_t k = 0; k < cells; k++) {
    const double r = re[k], i = im[k];
    re[k] = lr * r - li * i;
    im[k] = lr * i + li * r;
  }
  computeMatrixExponentialComplex(a, n, result, work);
}
