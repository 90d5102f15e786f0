/*
 * Manages the stack around a LAPACK call whose results replace its arguments. reserveLapackResults
 * pushes a placeholder, after which exactly one of dropLapackArguments (success) or
 * releaseLapackResults (failure) has to run. The other helpers read the economy flag and push or
 * tidy results.
 */
#include "numerics/linalg/lapack_results.h"

#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_workspace.h"

namespace {

int64_t argumentCells(EngineContext* ctx, int nargs) {
  int64_t cells = 0;
  for (int k = 0; k < nargs; k++) cells += valueCells(ctx, k);
  return cells;
}

}  // namespace

int reserveLapackResults(EngineContext* ctx, int nargs, const LapackRoom& room) {
  // Arguments of 18 cells and results of 36 leave 18 to reserve; results that fit give 0.
  const int64_t reserve = std::max<int64_t>(0, room.resultCells - argumentCells(ctx, nargs));
  if (reserve > INT32_MAX) {
    noteShortfall(ctx, ErrorDataOverflow, 8 * reserve);
    return ErrorDataOverflow;
  }
  if (int st = checkLapackRoom(ctx, room.figure, reserve, room.outputs + 1, room.workBytes))
    return st;
  double* p;
  // Pushed even when empty (1 x 0), so that the later pops can count on it.
  return pushDoubleMatrix(ctx, 1, int(reserve), &p, nullptr);
}

void dropLapackArguments(EngineContext* ctx, int nargs) { popValues(ctx, nargs + 1); }

void releaseLapackResults(EngineContext* ctx) { popValues(ctx, 1); }

int readEconomyFlag(EngineContext* ctx, int nargin, bool* economy) {
  *economy = false;
  if (!isPlainMatrix(ctx, nargin - 1)) return ErrorWrongType;
  if (nargin < 2) return StatusOk;
  // A true flag asks for full size, so economy is its negation.
  bool full = true;
  if (getLogicalScalar(ctx, 0, &full) != StatusOk) return ErrorWrongType;
  *economy = !full;
  return StatusOk;
}

void pushEmptyResults(EngineContext* ctx, int count) {
  for (int i = 0; i < count; i++) pushEmptyMatrix(ctx);
}

// With subdiagonals 1, row 3 loses columns 0 and 1 and keeps column 2.
void clearBelowDiagonals(double* re, double* im, int n, int subdiagonals) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j + subdiagonals < i; j++) {
      re[int64_t(i) * n + j] = 0;
      if (im != nullptr) im[int64_t(i) * n + j] = 0;
    }
}

void pushFromLapack(EngineContext* ctx, const double* src, int ld, int m, int n, bool complex) {
  double *re, *im = nullptr;
  pushDoubleMatrix(ctx, m, n, &re, complex ? &im : nullptr);
  if (complex)
    unpackComplexFromLapackLd(src, ld, re, im, m, n);
  else
    unpackRealFromLapackLd(src, ld, re, m, n);
}
