// recursionlimit: a call that would nest deeper than the setting fails with
// "Nuvex:recursionLimit" instead of taking memory until none is left.
#include "engine/natives/recursionlimit.h"

#include "engine/core/args.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"

int natives::recursionlimit(EngineContext* ctx, int nargin, int nargout, void*) {
  const int32_t previous = getRecursionLimit(ctx);
  if (nargin == 1) {
    double x = 0;
    int st = getRealScalar(ctx, 0, &x);
    if (st != 0) return ErrorWrongType;
    if (!(x >= 0 && x <= 2147483647.0)) return ErrorArgOutOfRange;
    if (x != double(int32_t(x))) return ErrorNonIntegerArg;
    popValues(ctx, 1);
    setRecursionLimit(ctx, int32_t(x));
  } else if (nargin != 0) {
    return ErrorTooManyArgin;
  }
  // Asked for no output (a statement ending in ';'), it gives none: a value
  // left there would lie on the stack of the statement's loop.
  if (nargout == 0) return 0;
  return pushRealScalar(ctx, previous);
}
