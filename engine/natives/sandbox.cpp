// sandbox and sandboxtrust. Code of uncertain origin runs in a frame marked
// sandboxed: the interpreter refuses it the built-ins of restricted sections
// and global or persistent declarations, and its own try handlers do not
// catch those refusals. A function made trusted runs outside the sandbox.
#include "engine/natives/sandbox.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/frames.h"
#include "engine/core/sandbox_session.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/library/library.h"
#include "engine/natives/evalfn.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/lookup.h"

int natives::sandbox(EngineContext* ctx, int nargin, int nargout, void*) {
  // The reader hooks only when one is registered (the compiler asks then).
  TextArgumentRun how{nargin == 2, nargout >= 1, true, true, false, true, true};
  int st = runTextArgument(ctx, nargin, currentLibraryScope(ctx), nargout, how);
  if (st != 0) return st;
  setCurrentFrameSandboxed(ctx);
  openSandboxSession(ctx);
  return 0;
}

int natives::sandboxed(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1 || !isValidPosition(ctx, 0)) return ErrorIllegal;
  int kind = 0, bytes = 0;
  void* data = nullptr;
  if (getTypedBlock(ctx, 0, &kind, &bytes, &data) != 0) return ErrorWrongType;
  if (kind == BlockKindInlineFunction) {
    // The argument is the caller's copy: its unit is marked in place.
    auto* unit = static_cast<int16_t*>(data) + 1;
    unit[UnitWordFlags] = int16_t(unit[UnitWordFlags] | UnitFlagSandboxed);
    return 0;
  }
  if (kind != BlockKindFunctionReference) return ErrorWrongType;
  if (isFunctionReferenceSandboxed(data, bytes)) return 0;
  char name[LookupBufferBytes];
  int32_t length = 0;
  const char* text = getFunctionReferenceName(data, &length);
  if (length < 0 || length >= LookupBufferBytes || 5 + int64_t(length) > bytes)
    return ErrorWrongType;
  std::memcpy(name, text, size_t(length));
  int32_t library = getFunctionReferenceLibrary(data);
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, cellsForBytes(length + 6))) return ErrorDataOverflow;
  popValues(ctx, 1);
  return pushMarkedFunctionReference(ctx, name, length, library, true);
}

int natives::sandboxtrust(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1 || !isValidPosition(ctx, 0)) return ErrorIllegal;
  char name[LookupBufferBytes];
  int32_t length = 0;
  int32_t scope = currentLibraryScope(ctx);
  int kind = 0, bytes = 0;
  void* data = nullptr;
  if (getTypedBlock(ctx, 0, &kind, &bytes, &data) == 0 && kind == BlockKindFunctionReference) {
    const char* text = getFunctionReferenceName(data, &length);
    if (length < 0 || length >= LookupBufferBytes || 4 + int64_t(length) > bytes)
      return ErrorUndefinedFunction;
    std::memcpy(name, text, size_t(length));
    scope = getFunctionReferenceLibrary(data);
  } else {
    int n = 0;
    int st = getByteString(ctx, 0, name, LookupBufferBytes, &n);
    if (st == ErrorWrongTypeInternal) return ErrorWrongType;
    if (st != 0) return ErrorUndefinedFunction;  // longer than any name
    length = n;
  }
  int32_t entry =
      findVisibleFunction(ctx, name, length, nullptr, -1, scope < 0 ? 0 : scope, true, nullptr);
  if (entry < 0) return ErrorUndefinedFunction;
  if (functionEntry(ctx, entry)[2] <= 0) {
    int st = compileFunctionWithRoom(ctx, entry, nullptr, 0, false, 0);
    if (st != 0) return st;
  }
  int32_t offset = functionEntry(ctx, entry)[2];
  if (offset <= 0) return ErrorUndefinedFunction;
  popValues(ctx, 1);
  uint16_t* flags = ctx->codeBase + offset + UnitWordFlags;
  *flags = uint16_t(*flags | uint16_t(UnitFlagTrusted));
  return 0;
}
