// The matrix product: the kernels and the native mtimes. The kernels run
// i-k-j over row-major rows, so that each element of P gathers its terms in
// ascending k while the innermost loop streams contiguous rows; the k and j
// ranges are cut into blocks that stay in cache (k blocks in ascending order
// keep the summation order).
#include "engine/natives/matmul.h"

#include <algorithm>

#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/matmul_internal.h"

namespace {

constexpr int BlockK = 64;
constexpr int BlockJ = 256;

// p[j] += x b[j] for j in [0, count). The body is unrolled by four so that
// the compiler's straight-line vectoriser packs it at -O2, where loops with
// a remainder are not vectorised.
inline void addScaledRow(double* __restrict p, const double* __restrict b, double x, int count) {
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    p[j] += x * b[j];
    p[j + 1] += x * b[j + 1];
    p[j + 2] += x * b[j + 2];
    p[j + 3] += x * b[j + 3];
  }
  for (; j < count; j++) p[j] += x * b[j];
}

// pr[j] += xr br[j] - xi bi[j]; pi[j] += xr bi[j] + xi br[j].
inline void addScaledComplexRow(double* __restrict pr, double* __restrict pi,
                                const double* __restrict br, const double* __restrict bi, double xr,
                                double xi, int count) {
  int j = 0;
  for (; j + 2 <= count; j += 2) {
    pr[j] += xr * br[j] - xi * bi[j];
    pr[j + 1] += xr * br[j + 1] - xi * bi[j + 1];
    pi[j] += xr * bi[j] + xi * br[j];
    pi[j + 1] += xr * bi[j + 1] + xi * br[j + 1];
  }
  for (; j < count; j++) {
    pr[j] += xr * br[j] - xi * bi[j];
    pi[j] += xr * bi[j] + xi * br[j];
  }
}

}  // namespace

void multiplyRealMatrices(int m, int n, int q, const double* a, const double* b, double* p) {
  std::fill(p, p + int64_t(m) * q, 0.0);
  for (int k0 = 0; k0 < n; k0 += BlockK) {
    const int k1 = std::min(n, k0 + BlockK);
    for (int j0 = 0; j0 < q; j0 += BlockJ) {
      const int width = std::min(q - j0, BlockJ);
      for (int i = 0; i < m; i++) {
        double* row = p + int64_t(i) * q + j0;
        const double* ai = a + int64_t(i) * n;
        for (int k = k0; k < k1; k++) addScaledRow(row, b + int64_t(k) * q + j0, ai[k], width);
      }
    }
  }
}

void multiplyComplexMatrices(int m, int n, int q, const double* a, const double* b, double* p) {
  const int64_t pBlock = int64_t(m) * q;
  const double* aIm = a + int64_t(m) * n;
  const double* bIm = b + int64_t(n) * q;
  double* pIm = p + pBlock;
  std::fill(p, p + 2 * pBlock, 0.0);
  for (int k0 = 0; k0 < n; k0 += BlockK) {
    const int k1 = std::min(n, k0 + BlockK);
    for (int j0 = 0; j0 < q; j0 += BlockJ) {
      const int width = std::min(q - j0, BlockJ);
      for (int i = 0; i < m; i++) {
        const int64_t row = int64_t(i) * q + j0;
        const int64_t ai = int64_t(i) * n;
        for (int k = k0; k < k1; k++) {
          const int64_t bk = int64_t(k) * q + j0;
          addScaledComplexRow(p + row, pIm + row, b + bk, bIm + bk, a[ai + k], aIm[ai + k], width);
        }
      }
    }
  }
}

int64_t productCells(const PlainOperand& x, const PlainOperand& y) {
  const int64_t parts = (x.im || y.im) ? 2 : 1;
  if (isScalarOperand(x)) return int64_t(y.rows) * y.columns * parts;
  if (isScalarOperand(y)) return int64_t(x.rows) * x.columns * parts;
  return int64_t(x.rows) * y.columns * parts;
}

int multiplyTopMatrices(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y) {
  const int m = x.rows, n = x.columns, q = y.columns;
  if (m == 0 || q == 0) {
    popValues(ctx, 2);
    return pushEmptyMatrix(ctx);
  }
  if (n != y.rows) return ErrorIncompatibleSize;
  const bool complex = x.im || y.im;
  double *re, *im;
  int st = pushDoubleMatrix(ctx, m, q, &re, complex ? &im : nullptr);
  if (st) return st;
  if (x.im && y.im) {
    multiplyComplexMatrices(m, n, q, x.re, y.re, re);
  } else if (y.im) {
    multiplyRealMatrices(m, n, q, x.re, y.re, re);
    multiplyRealMatrices(m, n, q, x.re, y.im, im);
  } else if (x.im) {
    multiplyRealMatrices(m, n, q, x.re, y.re, re);
    multiplyRealMatrices(m, n, q, x.im, y.re, im);
  } else {
    multiplyRealMatrices(m, n, q, x.re, y.re, re);
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

int mtimes(EngineContext* ctx) {
  PlainOperand x, y;
  if (!readPlainOperand(ctx, 1, &x) || !readPlainOperand(ctx, 0, &y))
    return applyElementwiseFallback(ctx, ArithTimes, RejectTwoNonScalars);
  const bool xScalar = isScalarOperand(x);
  const bool yScalar = isScalarOperand(y);
  if (xScalar && yScalar) {
    // A real operand is not multiplied by the other's imaginary part, so an
    // infinite part does not turn into NaN.
    const double a = x.re[0], u = y.re[0];
    double re = a * u, im = 0;
    if (x.im && y.im) {
      const double b = x.im[0], v = y.im[0];
      re = a * u - b * v;
      im = a * v + b * u;
    } else if (x.im) {
      im = x.im[0] * u;
    } else if (y.im) {
      im = a * y.im[0];
    }
    replaceTopWithScalar(ctx, 2, re, im, x.im || y.im);
    return StatusOk;
  }
  if (xScalar || yScalar) return applyElementwiseArithmetic(ctx, ArithTimes);
  return multiplyTopMatrices(ctx, x, y);
}
