// The built-in lu: factors its argument in place with the LU kernels and,
// for two or three outputs, splits the compact form into L, U (and P).
// Every result and the permutation's room are checked before the argument
// is touched, so an overflow leaves the stack as it was for the retry.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/lu.h"

namespace {

struct LuShape {
  int m;
  int n;
  int k;  // min(m, n)
  bool complex;
  int outputs;
  bool tall;  // two or three outputs of a matrix with more rows than columns
};

// Room for L, P, the permutation and the separate U of a tall matrix.
int checkRoom(EngineContext* ctx, const LuShape& s) {
  const int64_t parts = s.complex ? 2 : 1;
  int64_t cells = s.m;
  int pushes = 0;
  if (s.outputs >= 2) {
    cells += int64_t(s.m) * s.k * parts;
    pushes++;
  }
  if (s.outputs == 3) {
    cells += int64_t(s.m) * s.m;
    pushes++;
  }
  if (s.tall) {
    cells += int64_t(s.n) * s.n * parts;
    pushes++;
  }
  if (ctx->descTop + 3 * int64_t(pushes) >= ctx->descCapacity) return ErrorStackOverflow;
  if (int64_t(ctx->dataUsed) + cells > ctx->dataCapacity) return ErrorDataOverflow;
  return StatusOk;
}

// Moves the multipliers of one block of the factored argument into L (row
// perm[e] of L for row e with two outputs, row e with three) and writes L's
// diagonal: 1 in the real block, 0 in the imaginary one.
void splitLower(double* a, double* l, const int32_t* perm, const LuShape& s, bool permuted,
                double diagonal) {
  for (int e = 0; e < s.m; e++) {
    double* row = l + int64_t(permuted ? perm[e] : e) * s.k;
    double* from = a + int64_t(e) * s.n;
    const int below = std::min(e, s.n);
    for (int t = 0; t < below; t++) {
      row[t] = from[t];
      from[t] = 0;
    }
    for (int t = below; t < s.k; t++) row[t] = t == e ? diagonal : 0;
  }
}

// U of a tall matrix is the leading n x n block of the argument (position 1):
// it is copied into a new value that takes the argument's place.
void separateTallUpper(EngineContext* ctx, const LuShape& s) {
  double *are, *aim, *ure, *uim;
  getDoubleMatrix(ctx, 1, nullptr, nullptr, &are, &aim);
  pushDoubleMatrix(ctx, s.n, s.n, &ure, s.complex ? &uim : nullptr);
  const int64_t count = int64_t(s.n) * s.n;
  std::copy(are, are + count, ure);
  if (s.complex) std::copy(aim, aim + count, uim);
  dropValuesBelowTop(ctx, 2, 1);
  rotateTopValues(ctx, 2, 1);
}

}  // namespace

int natives::lu(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  LuShape s;
  double *re, *im;
  int st = getDoubleMatrix(ctx, 0, &s.m, &s.n, &re, &im);
  if (st) return toNativeStatus(st);
  s.k = std::min(s.m, s.n);
  s.complex = im != nullptr;
  s.outputs = nargout < 1 ? 1 : nargout;
  if (s.outputs > 3) return ErrorTooManyArgout;
  s.tall = s.outputs >= 2 && s.m > s.n;
  st = checkRoom(ctx, s);
  if (st) return st;

  double *lre = nullptr, *lim = nullptr, *p = nullptr;
  if (s.outputs >= 2) pushDoubleMatrix(ctx, s.m, s.k, &lre, s.complex ? &lim : nullptr);
  if (s.outputs == 3) {
    pushDoubleMatrix(ctx, s.m, s.m, &p, nullptr);
    std::fill(p, p + int64_t(s.m) * s.m, 0.0);
  }
  void* tail;
  getDataStackTail(ctx, s.m, &tail);
  int32_t* perm = static_cast<int32_t*>(tail);
  if (s.complex)
    decomposeLuComplex(re, im, s.m, s.n, perm);
  else
    decomposeLuReal(re, s.m, s.n, perm);
  if (s.outputs == 1) return StatusOk;

  const bool permuted = s.outputs == 2;
  splitLower(re, lre, perm, s, permuted, 1);
  if (s.complex) splitLower(im, lim, perm, s, permuted, 0);
  if (s.outputs == 3) {
    for (int e = 0; e < s.m; e++) p[int64_t(e) * s.m + perm[e]] = 1;
    // (argument, L, P) becomes (P, U, L): L on top.
    rotateTopValues(ctx, 3, 2);
  }
  if (s.tall) separateTallUpper(ctx, s);
  return StatusOk;
}
