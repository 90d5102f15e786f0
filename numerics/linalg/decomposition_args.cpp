// Argument reading shared by the decomposition built-ins.
#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/decomposition_builtins.h"

namespace decomposition {

// Inputs are judged before outputs, so *outputs stays unwritten on an argument-count error but is
// set when the result is ErrorTooManyArgout. With maxOut 2, nargout 0 gives 1 and nargout 3 is
// refused.
int checkCounts(int nargin, int nargout, int minIn, int maxIn, int maxOut, int* outputs) {
  if (nargin < minIn) return ErrorTooFewArgin;
  if (nargin > maxIn) return ErrorTooManyArgin;
  *outputs = nargout < 1 ? 1 : nargout;
  return *outputs > maxOut ? ErrorTooManyArgout : StatusOk;
}

int getSquareMatrix(EngineContext* ctx, int position, int* n, double** re, double** im) {
  int m;
  const int st = getDoubleMatrix(ctx, position, &m, n, re, im);
  if (st) return st;
  // The column count went straight into *n; only the row count is held back for this test.
  return m == *n ? StatusOk : ErrorNonSquareSize;
}

int openSquareArgument(EngineContext* ctx, int nargin, int nargout, int maxOut, int* outputs,
                       int* n, double** re, double** im) {
  // Counts come first, so position 0 is read only once exactly one argument is known to be there.
  int st = checkCounts(nargin, nargout, 1, 1, maxOut, outputs);
  if (st) return st;
  st = getSquareMatrix(ctx, 0, n, re, im);
  return st ? toNativeStatus(st) : StatusOk;
}

// Nothing is pushed here, so callers take the tail after their last push, which would otherwise
// claim the same cells.
double* tailDoubles(EngineContext* ctx, int64_t cells) {
  void* tail;
  getDataStackTail(ctx, int(cells), &tail);
  return static_cast<double*>(tail);
}

int getOptionLetter(EngineContext* ctx, int position, char* letter) {
  const uint8_t* units;
  int count;
  // Every failure becomes this one status, and *letter is then left unwritten.
  if (getCharArrayUnits(ctx, position, &units, &count) != StatusOk) return ErrorWrongTypeInternal;
  // Units are little-endian 16-bit; 8-bit text keeps the low byte.
  *letter = count > 0 ? char(units[0]) : 0;
  return StatusOk;
}

}  // namespace decomposition
