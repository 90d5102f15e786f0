// Placeholders for the parts of the expression compiler that come next:
// reference chains, indexing and field selection; '@' forms (function
// references, anonymous functions, inline data). Each reports "not
// supported" (1000). They are weak, so that the module that defines them
// takes over; this file is to be removed once it does.
#include "engine/compiler/expr_internal.h"
#include "engine/core/status.h"

__attribute__((weak)) int startVariableChain(ExprState*, int32_t, int32_t) {
  return ErrorNotSupported;
}
__attribute__((weak)) int compileIndexOrCall(ExprState*) { return ErrorNotSupported; }
__attribute__((weak)) int compileFieldSelection(ExprState*) { return ErrorNotSupported; }
__attribute__((weak)) int compileBareColon(ExprState*) { return ErrorNotSupported; }
__attribute__((weak)) int closeParenIndex(ExprState*) { return ErrorNotSupported; }
__attribute__((weak)) int closeBraceIndex(ExprState*) { return ErrorNotSupported; }
__attribute__((weak)) int closeDynamicField(ExprState*) { return ErrorNotSupported; }
__attribute__((weak)) int32_t findAnonymousParameter(const int32_t*, int32_t, const char*, int32_t,
                                                     int32_t, int32_t*, bool) {
  return -1;
}
__attribute__((weak)) int compileAtSign(ExprState*) { return ErrorNotSupported; }
__attribute__((weak)) int reduceAnonymousFunction(ExprState*) { return ErrorNotSupported; }
