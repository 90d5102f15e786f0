// Conventions shared by the native functions that the interpreter loop runs
// for their own opcodes. A native takes the context first, then, depending on
// its core function, a selector, nargin (variable input count only) and
// nargout (variable output count only), and returns 0 or an engine error
// code. Its arguments are the top nargin values, the first one deepest; its
// results replace them, the first result on top (dropValuesBelowTop with
// (results, nargin) as the last step). 46 means "an operand kind this native
// does not handle" and is returned before any argument has changed, so that
// the interpreter can look for an overload with the arguments as given.
// The natives of engine/natives and numerics/, named mostly after their
// built-ins (abs, atan2, filter ...), are declared in namespace natives, so
// that they never meet the C library's functions of the same names.
#pragma once

#include "engine/core/args.h"
#include "engine/core/context.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"

// The call shapes of natives.
using NativeFn = int (*)(EngineContext* ctx);
using NativeSelectorFn = int (*)(EngineContext* ctx, int selector);
using NativeCountFn = int (*)(EngineContext* ctx, int count);
using NativeCountsFn = int (*)(EngineContext* ctx, int nargin, int nargout);

// A value accessor's "not of my kind" (45) becomes the native's "wrong type"
// (46) at the native's boundary, which lets the interpreter try an overload;
// every other status passes through unchanged.
inline int toNativeStatus(int status) {
  return status == ErrorWrongTypeInternal ? ErrorWrongType : status;
}

// Two operands brought to their common class and size by
// getArgsWithCommonSize, indexed by stack position: 0 is y (the top), 1 is x.
struct CommonOperands {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  double* re[2];
  double* im[2];
  float* singleRe[2];
  float* singleIm[2];
  void* data[2];
  int elementSize[2];
  bool isUnsigned[2];
  bool isNonScalar[2];
};

inline int readOperands(EngineContext* ctx, CommonOperands* c) {
  return getArgsWithCommonSize(ctx, 2, &c->d, c->dims, &c->count, c->re, c->im, c->singleRe,
                               c->singleIm, c->data, c->elementSize, c->isUnsigned, c->isNonScalar);
}
