// Placeholders for the parts of the expression compiler that come next:
// reference chains, indexing and field selection; '@' forms (function
// references, anonymous functions, inline data); literal folding. Each
// reports "not supported" (1000) until its module replaces it here.
#include "engine/compiler/expr_internal.h"
#include "engine/core/status.h"

int startVariableChain(ExprState*, int32_t, int32_t) { return ErrorNotSupported; }
int compileIndexOrCall(ExprState*) { return ErrorNotSupported; }
int compileFieldSelection(ExprState*) { return ErrorNotSupported; }
int compileBareColon(ExprState*) { return ErrorNotSupported; }
int closeParenIndex(ExprState*) { return ErrorNotSupported; }
int closeBraceIndex(ExprState*) { return ErrorNotSupported; }
int closeDynamicField(ExprState*) { return ErrorNotSupported; }
int32_t findAnonymousParameter(const int32_t*, int32_t, const char*, int32_t, int32_t, int32_t*,
                               bool) {
  return -1;
}
int compileAtSign(ExprState*) { return ErrorNotSupported; }
int reduceAnonymousFunction(ExprState*) { return ErrorNotSupported; }
void foldLiterals(uint16_t*, int32_t, int32_t*) {}
