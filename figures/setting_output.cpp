/*
 * Moves setting values between the value stack and plain arrays for commands that both read and
 * set, where a negative nargout means that no output count was fixed.
 */
#include "figures/setting_output.h"

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"

bool wantsSettingValue(int nargin, int nargout) {
  return nargout > 0 || (nargout < 0 && nargin == 0);
}

int pushSettingValue(EngineContext* ctx, int nargin, int nargout, const double* values, int rows,
                     int columns) {
  // With nargout 0 nothing at all is pushed.
  if (!wantsSettingValue(nargin, nargout)) return nargout < 0 ? pushVoidValue(ctx) : 0;
  double* re = nullptr;
  int st = pushDoubleMatrix(ctx, rows, columns, &re, nullptr);
  if (st != 0) return st;
  for (int i = 0; i < rows * columns; i++) re[i] = values[i];
  return 0;
}

int getSettingValues(EngineContext* ctx, int position, int capacity, double* values, int* count) {
  int rows = 0, columns = 0;
  double* re = nullptr;
  double* im = nullptr;
  if (getDoubleMatrix(ctx, position, &rows, &columns, &re, &im) != 0) return ErrorWrongType;
  int n = rows * columns;
  if (n > capacity) return ErrorBadSize;
  // Entries from n on keep what the caller put there, so they can hold defaults.
  for (int i = 0; i < n; i++) values[i] = re[i];
  *count = n;
  return 0;
}
