// deconv (polynomial division with remainder) and addpol (sums of
// polynomials of different lengths).
#include "engine/natives/polynomials.h"

#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"

namespace {

// Long division of w (la elements, imaginary parts in wi or null) by b,
// writing the la - lb + 1 quotient terms into q.
void divideLong(double* w, double* wi, int64_t la, const double* b, const double* bi, int64_t lb,
                double* q, double* qi) {
  const double u = loadDouble(b), v = bi ? loadDouble(bi) : 0, norm = u * u + v * v;
  // No step runs when la < lb, so a null q from an empty quotient is never written. For w = [1 5
  // 6] and b = [1 2], q becomes 1, then (5 - 2) / 1 = 3, and the last term of w ends at 6 - 6 = 0.
  for (int64_t i = 0; i + lb <= la; i++) {
    const double t = loadDouble(w + i), o = wi ? loadDouble(wi + i) : 0;
    double qr, qm = 0;
    if (bi) {
      // Multiplies by the conjugate of the leading coefficient u + iv and divides by its squared
      // magnitude.
      qr = (t * u + o * v) / norm;
      qm = (u * o - t * v) / norm;
    } else {
      qr = t / u;
      if (wi) qm = o / u;
    }
    storeDouble(q + i, qr);
    if (qi) storeDouble(qi + i, qm);
    // Starts at 1 because w[i] is not read again: the cancelled leading term keeps its old value,
    // and only the last lb - 1 terms of w form the remainder.
    for (int64_t j = 1; j < lb; j++) {
      const double br = loadDouble(b + j), bm = bi ? loadDouble(bi + j) : 0;
      storeDouble(w + i + j, loadDouble(w + i + j) - (br * qr - bm * qm));
      if (wi) storeDouble(wi + i + j, loadDouble(wi + i + j) - (br * qm + bm * qr));
    }
  }
}

// A length below 1 pushes an empty matrix and leaves *re and *im as the caller set them, so
// callers start them at null.
int pushVectorShaped(EngineContext* ctx, bool row, int64_t length, double** re, double** im) {
  if (length < 1) return pushEmptyMatrix(ctx);
  return pushDoubleMatrix(ctx, row ? 1 : int(length), row ? int(length) : 1, re, im);
}

// Adds the m x n operand (re, im) into the M x N target aligned on the last
// row and column.
void addAligned(double* tr, double* ti, int64_t M, int64_t N, const double* re, const double* im,
                int64_t m, int64_t n) {
  for (int64_t i = 0; i < m; i++)
    for (int64_t j = 0; j < n; j++) {
      // Elements lie row by row. The target must be at least m x n, and needs an imaginary part if
      // the operand has one. Adding 1 x 2 into 1 x 3 starts at column 3 - 2 = 1.
      const int64_t to = (M - m + i) * N + (N - n + j), from = i * n + j;
      storeDouble(tr + to, loadDouble(tr + to) + loadDouble(re + from));
      if (im) storeDouble(ti + to, loadDouble(ti + to) + loadDouble(im + from));
    }
}

}  // namespace

int natives::deconv(EngineContext* ctx, int nargout) {
  int ra = 0, ca = 0, rb = 0, cb = 0;
  double *ar = nullptr, *ai = nullptr, *br = nullptr, *bi = nullptr;
  int st = getDoubleMatrix(ctx, 1, &ra, &ca, &ar, &ai);
  if (st == 0) st = getDoubleMatrix(ctx, 0, &rb, &cb, &br, &bi);
  if (st) return toNativeStatus(st);
  if (ra > 1 && ca > 1) return ErrorIncompatibleSize;
  // An empty divisor has no leading coefficient to divide by; an empty dividend passes and gives
  // an empty quotient.
  if (rb == 0 || cb == 0 || (rb > 1 && cb > 1)) return ErrorIncompatibleSize;
  const int64_t la = int64_t(ra) * ca, lb = int64_t(rb) * cb;
  // Both results take their orientation from the dividend alone, a scalar counting as a row, and
  // are complex as soon as either argument is.
  const bool complex = ai || bi, row = ra < 2, both = nargout >= 2;
  // The results and the working copy lie above the arguments, which stay as
  // they were until the results are complete.
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  double *rr = nullptr, *ri = nullptr, *qr = nullptr, *qi = nullptr;
  // The remainder is pushed before the quotient, since the first result has to end on top.
  if (both) st = pushVectorShaped(ctx, row, lb - 1, &rr, complex ? &ri : nullptr);
  if (st == 0) st = pushVectorShaped(ctx, row, la - lb + 1, &qr, complex ? &qi : nullptr);
  void* tail = nullptr;
  const int64_t workCells = la * (complex ? 2 : 1);
  if (st == 0 && !hasDataRoom(ctx, workCells)) st = ErrorDataOverflow;
  if (st == 0) st = getDataStackTail(ctx, int(workCells), &tail);
  if (st) {
    // Discards whichever results were already pushed, so the caller finds just its two arguments.
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  double* w = static_cast<double*>(tail);
  double* wi = complex ? w + la : nullptr;
  std::copy_n(ar, la, w);
  if (wi) {
    // A real dividend under a complex divisor still needs zeroed imaginary cells, because the
    // division subtracts from them.
    if (ai)
      std::copy_n(ai, la, wi);
    else
      std::fill_n(wi, la, 0.0);
  }
  divideLong(w, wi, la, br, bi, lb, qr, qi);
  for (int64_t k = 0; both && k < lb - 1; k++) {
    // With la = 2 and lb = 4, from runs -1, 0, 1, giving a remainder of 0 followed by both
    // dividend terms.
    const int64_t from = la - (lb - 1) + k;  // the last lb - 1 terms, zeros in front
    storeDouble(rr + k, from >= 0 ? loadDouble(w + from) : 0.0);
    if (ri) storeDouble(ri + k, from >= 0 ? loadDouble(wi + from) : 0.0);
  }
  dropValuesBelowTop(ctx, both ? 2 : 1, 2);
  return StatusOk;
}

int natives::addpol(EngineContext* ctx) {
  int rp = 0, cp = 0, rq = 0, cq = 0;
  double *pr = nullptr, *pi = nullptr, *qr = nullptr, *qi = nullptr;
  int st = getDoubleMatrix(ctx, 1, &rp, &cp, &pr, &pi);
  if (st == 0) st = getDoubleMatrix(ctx, 0, &rq, &cq, &qr, &qi);
  if (st) return toNativeStatus(st);
  // An empty operand counts as zero, so the other one is the result unchanged; if both are empty,
  // p stays.
  if (rq == 0 || cq == 0) {
    popValues(ctx, 1);
    return StatusOk;
  }
  if (rp == 0 || cp == 0) {
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  const bool sameComplexity = (pi != nullptr) == (qi != nullptr);
  // The larger operand can hold the sum in its own cells, which saves a push: [1 2 3] and [4 5]
  // give [1 6 8] in p. Mixed real and complex operands take the general path below.
  if (sameComplexity && rp >= rq && cp >= cq) {
    addAligned(pr, pi, rp, cp, qr, qi, rq, cq);
    popValues(ctx, 1);
    return StatusOk;
  }
  if (sameComplexity && rq >= rp && cq >= cp) {
    addAligned(qr, qi, rq, cq, pr, pi, rp, cp);
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  // Reached also when neither operand covers the other: 1 x 3 and 2 x 1 give 2 x 3. The target
  // must start as zeros, since both operands are added into it.
  const int M = std::max(rp, rq), N = std::max(cp, cq);
  st = pushZeroMatrix(ctx, M, N, pi || qi);
  if (st) return st;
  double *sr = nullptr, *si = nullptr;
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &sr, &si);
  addAligned(sr, si, M, N, pr, pi, rp, cp);
  addAligned(sr, si, M, N, qr, qi, rq, cq);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}
