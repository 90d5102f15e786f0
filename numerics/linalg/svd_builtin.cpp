// The built-in svd: the singular values, or U, S and V with A = U S V'.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/svd.h"
#include "numerics/linalg/svd_builtins.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

// s = svd(A): the min(m, n) values as a column.
int svdValues(EngineContext* ctx, int m, int n, bool complex) {
  const int k = std::min(m, n);
  const int64_t work = singularValueCells(m, n, complex);
  // Room for the result and the scratch cells is reserved together, before the push and before the
  // tail is used.
  int st = reserveRoom(ctx, 1, k + work);
  if (st) return st;
  double* out;
  pushDoubleMatrix(ctx, k, 1, &out, nullptr);
  void* tail;
  getDataStackTail(ctx, int(work), &tail);
  double *re, *im, *values;
  // The result column now lies on top, so the argument has moved from index 0 to index 1.
  getDoubleMatrix(ctx, 1, nullptr, nullptr, &re, &im);
  if (!allFinite(re, im, int64_t(m) * n)) {
    fillWithNaN(out, k);
  } else if (!computeSingularValues(re, im, m, n, static_cast<double*>(tail), &values)) {
    popValues(ctx, 1);
    return ErrorNoConvergence;
  } else {
    std::copy(values, values + k, out);
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// Pointers into the three pushed results; uim and vim stay null for a real matrix.
struct Factors {
  double *ure, *uim, *s, *vre, *vim;
};

// Pushes V, S and U (U on top) above the argument.
Factors pushFactors(EngineContext* ctx, const SvdFactorShape& f) {
  Factors out{};
  // The order fixes the stack layout the callers count on: U at 0, S at 1, V at 2 and the argument
  // at 3.
  pushDoubleMatrix(ctx, f.n, f.k2, &out.vre, f.complex ? &out.vim : nullptr);
  pushDoubleMatrix(ctx, f.k1, f.k2, &out.s, nullptr);
  pushDoubleMatrix(ctx, f.m, f.k1, &out.ure, f.complex ? &out.uim : nullptr);
  return out;
}

int complexFactors(EngineContext* ctx, const SvdFactorShape& f) {
  const Factors out = pushFactors(ctx, f);
  // The first n cells take the singular values, the rest is the kernel's own workspace. The kernel
  // destroys the argument, which natives::svd drops afterwards.
  const int64_t work = f.n + complexSvdWorkspace(f.m, f.n, f.k1, f.k2);
  void* tail;
  getDataStackTail(ctx, int(work), &tail);
  double* values = static_cast<double*>(tail);
  double *re, *im;
  getDoubleMatrix(ctx, 3, nullptr, nullptr, &re, &im);
  if (!decomposeSvdComplex(re, im, f.m, f.n, values, out.ure, out.uim, f.k1, out.vre, out.vim, f.k2,
                           values + f.n)) {
    popValues(ctx, 3);
    return ErrorNoConvergence;
  }
  setDiagonal(out.s, f.k1, f.k2, values);
  return StatusOk;
}

// A real matrix with more rows than columns is transposed first, so that the
// kernel sees km <= kn; U and V then exchange their sources.
int realFactors(EngineContext* ctx, const SvdFactorShape& f) {
  const bool tall = f.m > f.n;
  // Must precede pushFactors, while the argument is still the top value.
  if (tall) transposeTopValue(ctx);
  const int km = tall ? f.n : f.m, kn = tall ? f.m : f.n;
  const Factors out = pushFactors(ctx, f);
  const int64_t square = int64_t(kn) * kn;
  // The kernel wants kn doubles and then kn int32, two to a double. For kn = 5 that is 5 + 2 + 1 =
  // 8 doubles, the last three holding the five integers.
  const int64_t kernelWork = kn + kn / 2 + 1;
  // The kernel writes kn values, more than a small S can hold: with k1 = k2 = 2 and kn = 5, S has
  // 4 cells, so the values go behind the work area instead. When they do fit, setDiagonal gets the
  // same array as source and target.
  const bool valuesInS = int64_t(f.k1) * f.k2 >= kn;
  void* tail;
  getDataStackTail(ctx, int(square + kernelWork + (valuesInS ? 0 : kn)), &tail);
  double* right = static_cast<double*>(tail);
  double* work = right + square;
  double* values = valuesInS ? out.s : work + kernelWork;
  double* left;
  getDoubleMatrix(ctx, 3, nullptr, nullptr, &left, nullptr);
  if (!decomposeSvdReal(left, km, kn, values, right, work)) {
    popValues(ctx, 3);
    return ErrorNoConvergence;
  }
  setDiagonal(out.s, f.k1, f.k2, values);
  // Left vectors: km x kn over the argument; right vectors: kn x kn.
  if (tall) {
    // The kernel factored A' = L S R', so A = R S L': U comes from right and V from left.
    copyLeadingColumns(right, f.m, kn, out.ure, f.k1);
    copyLeadingColumns(left, f.n, kn, out.vre, f.k2);
  } else {
    copyLeadingColumns(left, f.m, kn, out.ure, f.k1);
    copyLeadingColumns(right, f.n, kn, out.vre, f.k2);
  }
  return StatusOk;
}

// NaN factors of a matrix with NaN or Inf elements, S diagonal as ever.
void nanFactors(EngineContext* ctx, const SvdFactorShape& f) {
  const Factors out = pushFactors(ctx, f);
  const int64_t v = int64_t(f.n) * f.k2, u = int64_t(f.m) * f.k1;
  fillWithNaN(out.vre, v);
  fillWithNaN(out.ure, u);
  if (f.complex) {
    fillWithNaN(out.vim, v);
    fillWithNaN(out.uim, u);
  }
  std::fill(out.s, out.s + int64_t(f.k1) * f.k2, 0.0);
  // Diagonal element i lies at i * k2 + i; for a 2 x 3 S these are cells 0 and 4.
  for (int i = 0; i < std::min(f.k1, f.k2); i++) fillWithNaN(out.s + int64_t(i) * f.k2 + i, 1);
}

}  // namespace

int natives::svd(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  const int outputs = nargout < 1 ? 1 : nargout;
  if (outputs > 3) return ErrorTooManyArgout;
  // Two outputs are refused, and so is a single output combined with the second argument.
  if (outputs != 3 && !(outputs == 1 && nargin == 1)) return ErrorTooFewArgout;
  if (nargin < 1 || nargin > 2) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  int st = checkArgumentSignature(ctx, nargin, "C*");
  if (st) return st;
  bool economy = false;
  if (nargin == 2) {
    bool full;
    st = getLogicalScalar(ctx, 0, &full);
    if (st) return toNativeStatus(st);
    economy = !full;
  }
  int m, n;
  double *re, *im;
  // The matrix is the first argument, so it lies below the flag when there is one: index 1 with
  // two arguments, 0 with one.
  getDoubleMatrix(ctx, nargin - 1, &m, &n, &re, &im);
  if (outputs == 1) return svdValues(ctx, m, n, im != nullptr);
  const bool finite = allFinite(re, im, int64_t(m) * n);

  const SvdFactorShape f = getSvdFactorShape(m, n, im != nullptr, economy);
  st = reserveRoom(ctx, f.pushes, f.cells);
  if (st) return st;
  // Removing the flag leaves the matrix on top, as transposeTopValue and the index 3 in both
  // factor functions require.
  if (nargin == 2) popValues(ctx, 1);
  if (!finite)
    nanFactors(ctx, f);
  else if ((st = f.complex ? complexFactors(ctx, f) : realFactors(ctx, f)) != 0)
    return st;
  // Takes the argument out from under the three results, leaving V, S and U with U on top.
  dropValuesBelowTop(ctx, 3, 1);
  return StatusOk;
}
