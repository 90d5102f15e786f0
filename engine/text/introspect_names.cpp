// which, isglobal, iskeyword, the platform tests and hasfeature.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/introspect.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/functable.h"
#include "engine/vm/globals.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/lookup.h"

namespace {

constexpr int NameCapacity = LookupNameMaxBytes + 1;

// The name argument on top as text; 46 for a value that is not text, 109
// for one longer than any name.
int readNameArgument(EngineContext* ctx, char* name, int* length) {
  int st = getByteString(ctx, 0, name, NameCapacity - 1, length);
  if (st == ErrorWrongTypeInternal) return ErrorWrongType;
  if (st == 0) name[*length] = 0;
  return st;
}

// The truth of test(name) for the one name argument on top, which it
// replaces; a text longer than any name is no name.
template <typename Test>
int answerForName(EngineContext* ctx, int nargin, Test test) {
  if (nargin != 1 || !isValidPosition(ctx, 0)) return ErrorBadArgument;
  char name[NameCapacity];
  int length = 0;
  int st = readNameArgument(ctx, name, &length);
  if (st != 0 && st != ErrorObjTooLarge) return st;
  st = pushLogicalScalar(ctx, st == 0 && test(name, length) ? 1 : 0);
  if (st != 0) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// The slot of a local variable of that name in the innermost frame with
// local variables; -1 when there is none.
int32_t findLocalSlot(EngineContext* ctx, const char* name, int length) {
  const char* names = nullptr;
  int32_t count = 0;
  getLocalNameTable(ctx, &names, &count);
  if (names == nullptr || length > FrameNameBytes) return -1;
  for (int32_t i = 0; i < count; i++) {
    const char* slot = names + FrameNameBytes * i;
    if (int(strnlen(slot, FrameNameBytes)) == length &&
        std::memcmp(slot, name, size_t(length)) == 0)
      return i;
  }
  return -1;
}

bool isKeyword(const char* text, int length) {
  for (const char* k = nextKeyword(nullptr); k != nullptr; k = nextKeyword(k))
    if (matchByteStrings(k, -1, text, length, 0)) return true;
  return false;
}

// The user function that a call of the name would reach, a function file
// that a reader supplies (NAME.nvx beside the script) included: declared
// as the call declares it, neither compiled nor run. Overflows go back to
// the owner, which runs which again.
int findUserFunction(EngineContext* ctx, const char* name, int length, int32_t* entry) {
  const int32_t scope = currentLibraryScope(ctx);
  int st = findFunctionByScopedName(ctx, name, length, scope, entry);
  if (st != 0) return st;
  // A base function not compiled may be only a name that some code calls:
  // where functions come from a reader, it is one when the reader has it.
  if (*entry >= 0) {
    const int32_t* e = functionEntry(ctx, *entry);
    if (e[2] <= 0 && entryLibrary(e) == 0 && e[3] == 0 &&
        findBuiltinRecord(ctx, HookKindReadFunction, nullptr, 0, nullptr) != nullptr &&
        !isFunctionFileReadable(ctx, name, length))
      *entry = -1;
    return 0;
  }
  if (length > FunctionNameMaxBytes || identifierLength(name, length) != length) return 0;
  st = declareReadableFunction(ctx, name, scope);
  if (st != 0) return isOverflowStatus(st) ? st : 0;
  return findFunctionByScopedName(ctx, name, length, scope, entry);
}

}  // namespace

int which(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1 || !isValidPosition(ctx, 0)) return ErrorBadArgument;
  char name[NameCapacity];
  int length = 0;
  int st = readNameArgument(ctx, name, &length);
  if (st == ErrorObjTooLarge) {
    length = -1;  // no name that long is known
  } else if (st != 0) {
    return st;
  }
  char answer[NameCapacity + 16];
  int n = 0;
  int32_t entry = -1;
  // A variable while it holds a value, as exist says: a name that a script
  // assigns further down is not one yet.
  const bool variable = length > 0 && findDefinedFrameVariable(ctx, name, length) >= 0;
  if (length > 0 && !variable) {
    st = findUserFunction(ctx, name, length, &entry);
    if (isOverflowStatus(st)) return st;
    if (st != 0) entry = -1;  // a single ':' names no function
  }
  if (length < 0) {
    // the empty answer
  } else if (variable) {
    appendCString(answer, &n, "(var)/", int(sizeof answer));
    appendBytes(answer, &n, name, length, int(sizeof answer));
  } else if (entry >= 0) {
    int32_t position = 0;
    formatQualifiedFunctionName(ctx, entry, answer, 100, &position);
    n = position;
  } else if (length > 0 && identifierLength(name, length) == length &&
             (findBuiltinRecord(ctx, name, nullptr, 0, nullptr) != nullptr ||
              findCoreFunction(name, length) >= 0)) {
    appendCString(answer, &n, "(native)/", int(sizeof answer));
    appendBytes(answer, &n, name, length, int(sizeof answer));
  } else if (isKeyword(name, length)) {
    appendCString(answer, &n, "(keyword)/", int(sizeof answer));
    appendBytes(answer, &n, name, length, int(sizeof answer));
  }
  st = pushByteString(ctx, n, answer);
  if (st != 0) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int isglobal(EngineContext* ctx, int nargin, int, void*) {
  return answerForName(ctx, nargin, [ctx](const char* name, int length) {
    int32_t slot = findLocalSlot(ctx, name, length);
    int32_t fi = findVariableFrame(ctx);
    return slot >= 0 && fi >= 0 && slot < frameSlotLimit(frameAt(ctx, fi)) &&
           isLinkBlock(ctx, frameAt(ctx, fi)[FrameHeaderWords + slot]);
  });
}

int iskeyword(EngineContext* ctx, int nargin, int, void*) {
  if (nargin == 0) {
    int32_t entry = ctx->descTop;
    int st = buildListOrStruct(ctx, 0, false, nullptr, 0);
    for (const char* k = nextKeyword(nullptr); k != nullptr && st == 0; k = nextKeyword(k)) {
      st = pushByteString(ctx, -1, k);
      if (st == 0) st = buildListOrStruct(ctx, 1, true, nullptr, 0);
    }
    if (st != 0 && ctx->descTop > entry) popValues(ctx, (ctx->descTop - entry) / 3);
    return st;
  }
  return answerForName(ctx, nargin, isKeyword);
}

int ispc(EngineContext* ctx, int nargin, int, void* data) {
  if (nargin != 0) return ErrorBadArgument;
  return pushLogicalScalar(ctx, reinterpret_cast<intptr_t>(data) == 't' ? 1 : 0);
}

int hasfeature(EngineContext* ctx, int nargin, int, void* data) {
  return answerForName(ctx, nargin, [data](const char* name, int length) {
    for (const char* list = static_cast<const char*>(data); list != nullptr && *list != 0;) {
      const char* end = std::strchr(list, '\n');
      int entryLength = end ? int(end - list) : int(std::strlen(list));
      if (entryLength > 0 && matchByteStrings(list, entryLength, name, length, 0)) return true;
      list = end ? end + 1 : nullptr;
    }
    return false;
  });
}
