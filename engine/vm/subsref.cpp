// indexValue: arrays select their elements; lists, cells, structs and
// struct arrays are indexed through the int32 array of their element
// offsets; a function value with call syntax is called.
#include "engine/vm/subsref.h"

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/indexing.h"
#include "engine/vm/overload_args.h"
#include "engine/vm/subscripts.h"

int indexValue(EngineContext* ctx, int n, int32_t colonMask, int callAllowed, int libraryScope,
               int nargout) {
  if (n > MaxIndexPositions) return reportTooManySubscripts(ctx, n);
  int q = 0;
  for (int k = 0; k < n; k++) q += (k < 31 && ((uint32_t(colonMask) >> k) & 1u)) ? 0 : 1;
  if (!isValidPosition(ctx, q)) return ErrorIllegal;
  // An object's indices go to its class's method as they were written.
  if (isObjectAt(ctx, q)) return ErrorWrongType;
  const int32_t* d = descriptorAt(ctx, q);
  const bool array = isPlainFlags(d[0]) || isArrayBlock(d[0], d[2]);
  if (!array) {
    const bool function = d[0] == ValueFlagTypedBlock &&
                          (d[2] == BlockKindInlineFunction || d[2] == BlockKindFunctionReference);
    if (function && callAllowed && q == n)
      return callFevalOrBuiltin(ctx, 0, libraryScope, q + 1, nargout);
    if (nargout >= 2) return ErrorTooManyArgout;
    if (nargout != 1 && nargout != -1) return ErrorTooFewArgout;
  }
  return selectValueElements(ctx, n, colonMask);
}
