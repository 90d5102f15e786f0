// Calls through function values: feval and builtin, the call of a value
// with arguments, pending calls, and the protocol by which a native
// function calls a function value and is entered again when it ends. Also
// the function-reference value itself.
#include <cstdio>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/scan.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/interrupts.h"
#include "engine/core/references.h"
#include "engine/core/sandbox_session.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp_internal.h"

namespace {

bool isBlockOfKind(EngineContext* ctx, int32_t depth, int32_t kind) {
  const int32_t* d = descriptorAt(ctx, depth);
  return d[0] == ValueFlagTypedBlock && d[2] == kind;
}

// Opens a frame for the inline function at depth nargin (right below the
// inputs) and moves the run position to its code. With capturedBlock above
// 0 the value carries no captured value and borrows the one at that heap
// index.
int enterInlineFunction(EngineContext* ctx, int32_t libraryScope, int32_t nargin, int32_t nargout,
                        bool resume, int32_t capturedBlock = 0) {
  int32_t cell = dataCellIndexAt(ctx, nargin);
  const auto* unit = reinterpret_cast<const int16_t*>(dataAt(ctx, nargin)) + 1;
  int32_t codeStart = 8 * cell + 2 + 2 * getUnitHeaderLength(unit);
  RunPosition caller = ctx->runPosition;
  int st = capturedBlock > 0 ? enterInlineFrameBorrowing(ctx, &caller, libraryScope, nargout,
                                                         nargin, resume ? 1 : 0, capturedBlock)
                             : enterFunctionFrame(ctx, &caller, nullptr, libraryScope, 0, nargout,
                                                  nargin, 1, 0, resume ? 1 : 0);
  if (st != 0) return st;
  ctx->runPosition = RunPosition{CodeLocationDataStack, 0, codeStart};
  ctx->errorFunction = -1;
  return 0;
}

// The name of the value at depth as a NUL-terminated text of at most 32
// bytes: 45 when it is not text, 211 empty, 207 too long.
int readNameValue(EngineContext* ctx, int32_t depth, char name[FunctionNameMaxBytes + 1],
                  bool cutLongNames) {
  int length = 0;
  char text[LookupBufferBytes];
  int st = getByteString(ctx, depth, text, LookupBufferBytes - 1, &length);
  // A text too long to read is no name of a function.
  if (st == ErrorObjTooLarge) return ErrorFunctionNotFound;
  if (st != 0) return st;
  if (length == 0) return ErrorNullName;
  if (length > FunctionNameMaxBytes) {
    if (!cutLongNames) return ErrorFunctionNotFound;
    length = FunctionNameMaxBytes;
  }
  std::memcpy(name, text, size_t(length));
  name[length] = 0;
  return 0;
}

void copyReferenceName(const void* data, char name[FunctionNameMaxBytes + 1]) {
  int32_t length = 0;
  const char* bytes = getFunctionReferenceName(data, &length);
  if (length > FunctionNameMaxBytes) length = FunctionNameMaxBytes;
  if (length < 0) length = 0;
  std::memcpy(name, bytes, size_t(length));
  name[length] = 0;
}

// A closure may lend its captured value from the variable that keeps it
// when nothing can write that variable before the call returns: a slot of
// a function's or closure's frame below, which runs no code meanwhile and
// which no other code names (not the base frame, which the host and the
// kernel write to, not a named-variables frame, not a global), or a slot
// whose value is borrowed itself.
bool canLendFrom(EngineContext* ctx, const VariableReference& r) {
  if (r.kind != 2 || r.block <= 0) return false;
  const int32_t fi = findVariableFrame(ctx);
  if (fi < 0) return false;
  const int32_t* f = frameAt(ctx, fi);
  if (r.slot < 0 || r.slot >= frameSlotLimit(f)) return false;
  const int32_t word = f[FrameHeaderWords + r.slot];
  if (isBorrowLink(ctx, word)) return slotValueBlock(ctx, word) == r.block;
  if (word != r.block || isLinkBlock(ctx, word)) return false;
  return f[FrameNamedSlots] == 0 && f[FrameSlotCount] > 0 &&
         f[FrameCallerKind] != CodeLocationBaseFrame;
}

bool holdsValueSequence(EngineContext* ctx, int32_t count) {
  for (int32_t k = 0; k < count; k++) {
    const int32_t* d = descriptorAt(ctx, k);
    if (d[0] == ValueFlagContainer && d[2] == ContainerKindValueSequence) return true;
  }
  return false;
}

// The reference at depth q is put back in place of the value under the q
// arguments (a failed call runs again as it was).
void restoreReference(EngineContext* ctx, const VariableReference& r, int32_t q) {
  rotateTopValues(ctx, q + 1, 1);
  popValues(ctx, 1);
  std::memcpy(ctx->dataBase + ctx->dataUsed, &r, sizeof r);
  commitPush(ctx, ValueFlagReference, ReferenceCells, 0);
  rotateTopValues(ctx, q + 1, q);
}

}  // namespace

int callInlineVariable(EngineContext* ctx, int32_t libraryScope, int32_t q, int32_t nargout,
                       bool* done) {
  *done = false;
  const VariableReference r = loadReference(ctx, q);
  if (!canLendFrom(ctx, r) || holdsValueSequence(ctx, q)) return 0;
  const uint64_t* e = referencedElement(ctx, r);
  const ContainerElementHeader h = loadElementHeader(e);
  const void* captured = nullptr;
  if (h.flags != ValueFlagTypedBlock || h.info != BlockKindInlineFunction ||
      getInlineFunctionPartsAt(e + 2, 8 * int64_t(h.cellCount), nullptr, nullptr, nullptr,
                               &captured) != 0 ||
      captured == nullptr)
    return 0;
  const auto* at = static_cast<const uint64_t*>(captured);
  const auto ownCells = int32_t(at - (e + 2));
  const auto capturedBlock = int32_t(at - ctx->heapBase);
  // The code and text, without the captured value, take the reference's
  // place under the arguments.
  void* data = nullptr;
  int st = pushTypedBlock(ctx, BlockKindInlineFunction, 8 * ownCells, &data);
  if (st != 0) return st;
  std::memcpy(data, referencedElement(ctx, r) + 2, 8 * size_t(ownCells));
  dropValuesBelowTop(ctx, q + 1, 1);
  rotateTopValues(ctx, q + 1, q);
  *done = true;
  st = enterInlineFunction(ctx, libraryScope, q, nargout, false, capturedBlock);
  if (st != 0) restoreReference(ctx, r, q);
  return st;
}

namespace {

// callFunctionArgument once the arguments' value sequences are spread.
int callSpreadArguments(EngineContext* ctx, bool builtinsOnly, int32_t libraryScope, int32_t count,
                        int32_t nargout, bool saveRunPosition) {
  int st = 0;
  int32_t depth = count - 1;
  char name[FunctionNameMaxBytes + 1];
  int32_t scope = libraryScope;
  if (!builtinsOnly && isBlockOfKind(ctx, depth, BlockKindInlineFunction)) {
    RunPosition keep = ctx->runPosition;
    if (!saveRunPosition) ctx->runPosition.kind = CodeLocationNowhere;
    st = enterInlineFunction(ctx, libraryScope, depth, nargout, false);
    if (st != 0) ctx->runPosition = keep;
    return st;
  }
  if (!builtinsOnly && isBlockOfKind(ctx, depth, BlockKindPendingCall)) {
    NameKey key = 0;
    st = takePendingCallName(ctx, depth, name, &key);
    if (st != 0) return st;
    // The carried value is the first input.
    return callFunctionByName(ctx, name, scope, count, nargout, false, false, saveRunPosition);
  }
  if (!builtinsOnly && isBlockOfKind(ctx, depth, BlockKindFunctionReference)) {
    const void* data = dataAt(ctx, depth);
    copyReferenceName(data, name);
    scope = getFunctionReferenceLibrary(data);
  } else {
    st = readNameValue(ctx, depth, name, true);
    if (st == ErrorWrongTypeInternal) return ErrorWrongType;
    if (st != 0) return st;
  }
  bool reference = isBlockOfKind(ctx, depth, BlockKindFunctionReference);
  bool sandboxed = reference && isSandboxedFunctionValue(ctx, depth);
  // The function value is made again when the call fails: the room for it
  // is taken first (a push needs more than the room the value leaves), so
  // that an instruction run again always finds it under its arguments.
  const int32_t n = int32_t(std::strlen(name));
  auto pushFunctionValue = [&] {
    return reference ? pushMarkedFunctionReference(ctx, name, n, scope, sandboxed)
                     : pushByteString(ctx, n, name);
  };
  st = pushFunctionValue();
  if (st != 0) return st;
  popValues(ctx, 1);
  dropValuesBelowTop(ctx, depth, 1);
  const int32_t below = ctx->descTop - 3 * depth;
  st = callFunctionByNameAs(ctx, name, scope, depth, nargout, false, builtinsOnly, saveRunPosition,
                            sandboxed);
  if (st != 0 && ctx->descTop - below == 3 * depth && pushFunctionValue() == 0)
    rotateTopValues(ctx, depth + 1, depth);
  return st;
}

}  // namespace

int callFunctionArgument(EngineContext* ctx, bool builtinsOnly, int32_t libraryScope, int32_t count,
                         int32_t nargout, bool saveRunPosition) {
  if (count < 1) return ErrorTooFewArgin;
  if (!isValidPosition(ctx, count - 1)) return ErrorIllegal;
  // Arguments written x{:} arrive as one value sequence: its elements are
  // the call's arguments, as in a direct call. A call that fails with the
  // values as they were gets its sequences back, so that the instruction
  // run again (after growth, a wait or on converted values) finds the
  // values it was compiled with.
  SequencePlaces places;
  int spread = 0;
  int st = spreadValueSequences(ctx, count - 1, &spread, &places);
  if (st != 0) return st;
  const int32_t below = ctx->descTop - 3 * (spread + 1);
  st = callSpreadArguments(ctx, builtinsOnly, libraryScope, spread + 1, nargout, saveRunPosition);
  if (st != 0 && ctx->descTop - below == 3 * (spread + 1)) {
    int back = putValueSequencesBack(ctx, spread, &places);
    if (back != 0) st = back;
  }
  releaseSequencePlaces(ctx, &places);
  return st;
}

int callFevalOrBuiltin(EngineContext* ctx, int builtinFlag, int libraryScope, int count,
                       int nargout) {
  return callFunctionArgument(ctx, builtinFlag != 0, libraryScope, count, nargout, true);
}

int takePendingCallName(EngineContext* ctx, int32_t depth, char name[33], NameKey* key) {
  if (!isValidPosition(ctx, depth) || !isBlockOfKind(ctx, depth, BlockKindPendingCall))
    return ErrorIllegal;
  rotateTopValues(ctx, depth + 1, 1);
  int32_t* d = descriptorAt(ctx, 0);
  d[0] = ValueFlagContainer;
  d[2] = ContainerKindList;
  int count = 0;
  int st = explodeContainer(ctx, &count);
  int32_t state = 0;
  if (st != 0 || count != 2 || !getResumeMarker(ctx, 0, &state)) return st != 0 ? st : ErrorIllegal;
  popValues(ctx, 1);
  const char* bytes = nullptr;
  int length = 0;
  if (state >= 0 || getNameByKey(ctx, state, &bytes, &length) != 0) return ErrorIllegal;
  if (length > FunctionNameMaxBytes) length = FunctionNameMaxBytes;
  std::memcpy(name, bytes, size_t(length));
  name[length] = 0;
  *key = state;
  rotateTopValues(ctx, depth + 1, depth);
  return 0;
}

namespace {

// Letters, digits, '_', and the '.' and ':' of class and library names,
// beginning with a letter.
bool looksLikeFunctionName(const char* name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name[0])) return false;
  for (const char* p = name; *p; p++)
    if (!letter(*p) && !(*p >= '0' && *p <= '9') && *p != '_' && *p != '.' && *p != ':')
      return false;
  return true;
}

// Text that is an expression, not a name: the function value it means.
int reportExpressionAsName(EngineContext* ctx, const char* text) {
  char message[ErrorMessageCapacity * 2];
  std::snprintf(message, sizeof message,
                "Bad argument: '%s' is not the name of a function; a function given as text is "
                "its name, and an expression is given as a function value, as in @(x) %s",
                text, text);
  return reportErrorWithText(ctx, ErrorBadArgument, message);
}

}  // namespace

int prepareFunctionValueCall(EngineContext* ctx, int depth, int nargin, int nargout, int resume) {
  if (pollUserInterrupt(ctx)) return StatusHalted;
  if (nargin < 0 || depth < nargin || !isValidPosition(ctx, depth)) return ErrorIllegal;
  int32_t scope = ctx->frameIndex >= 0 ? frameAt(ctx, ctx->frameIndex)[FrameLibrary] : 0;
  if (scope < 0) scope = 0;
  if (isBlockOfKind(ctx, depth, BlockKindInlineFunction)) {
    int st = copyValuesToTop(ctx, depth, 1);
    if (st != 0) return st;
    rotateTopValues(ctx, nargin + 1, nargin);
    st = enterInlineFunction(ctx, scope, nargin, nargout, resume != 0);
    if (st != 0) dropValuesBelowTop(ctx, nargin, 1);
    return st;
  }
  char name[FunctionNameMaxBytes + 1];
  bool sandboxed = isSandboxedFunctionValue(ctx, depth);
  if (isBlockOfKind(ctx, depth, BlockKindFunctionReference)) {
    const void* data = dataAt(ctx, depth);
    copyReferenceName(data, name);
    scope = getFunctionReferenceLibrary(data);
  } else {
    int st = readNameValue(ctx, depth, name, false);
    if (st == ErrorWrongTypeInternal) return ErrorWrongType;
    if (st != 0) return st;
    if (!looksLikeFunctionName(name)) return reportExpressionAsName(ctx, name);
  }
  int st = callFunctionByNameAs(ctx, name, scope, nargin, nargout, false, false, true, sandboxed);
  if (st == 0 && resume != 0) frameAt(ctx, ctx->frameIndex)[FrameResumeBuiltin] = 1;
  return st;
}

int deferFunctionValueCall(EngineContext* ctx, int status, int32_t progress) {
  if (pushResumeMarker(ctx, progress) != 0) return status;
  ctx->pendingReentry = 2;  // input count ~1
  return status;
}

bool takeDeferredCallMarker(EngineContext* ctx, int results, int32_t* progress) {
  // A call's results are never markers.
  if (results != 1 || !getResumeMarker(ctx, 0, progress)) return false;
  popValues(ctx, 1);
  return true;
}

// ---- function references ----

// A reference made by sandboxed code has one byte more after the name's
// NUL, ReferenceSandboxMark; the padding of other references is zero, so
// references stored before the mark existed read as unmarked.
constexpr uint8_t ReferenceSandboxMark = 1;

int pushMarkedFunctionReference(EngineContext* ctx, const char* name, int32_t length,
                                int32_t library, bool sandboxed) {
  if (length < 0 || length > INT16_MAX - 8) return ErrorIllegal;
  void* data = nullptr;
  int st = pushTypedBlock(ctx, BlockKindFunctionReference, length + (sandboxed ? 6 : 5), &data);
  if (st != 0) return st;
  auto* bytes = static_cast<uint8_t*>(data);
  int16_t words[2] = {int16_t(length), int16_t(library)};
  std::memcpy(bytes, words, 4);
  std::memcpy(bytes + 4, name, size_t(length));
  bytes[4 + length] = 0;
  if (sandboxed) bytes[5 + length] = ReferenceSandboxMark;
  return 0;
}

int pushFunctionReference(EngineContext* ctx, const char* name, int32_t length, int32_t library) {
  return pushMarkedFunctionReference(ctx, name, length, library, isRunningSandboxed(ctx));
}

bool isFunctionReferenceSandboxed(const void* data, int32_t bytes) {
  int16_t n = 0;
  std::memcpy(&n, data, 2);
  return n >= 0 && 6 + int32_t(n) <= bytes &&
         static_cast<const uint8_t*>(data)[5 + n] == ReferenceSandboxMark;
}

bool isSandboxedFunctionValue(EngineContext* ctx, int32_t depth) {
  if (isBlockOfKind(ctx, depth, BlockKindInlineFunction)) {
    const auto* unit = reinterpret_cast<const int16_t*>(dataAt(ctx, depth)) + 1;
    return (unit[UnitWordFlags] & UnitFlagSandboxed) != 0;
  }
  return isBlockOfKind(ctx, depth, BlockKindFunctionReference) &&
         isFunctionReferenceSandboxed(dataAt(ctx, depth), 8 * valueCells(ctx, depth));
}

const char* getFunctionReferenceName(const void* data, int32_t* length) {
  int16_t n = 0;
  std::memcpy(&n, data, 2);
  *length = n;
  return static_cast<const char*>(data) + 4;
}

int32_t getFunctionReferenceLibrary(const void* data) {
  int16_t library = 0;
  std::memcpy(&library, static_cast<const char*>(data) + 2, 2);
  return library;
}

int32_t measureFunctionReferenceName(const char* text, int32_t length) {
  int32_t p = 0;
  for (int part = 0; part < 2; part++) {
    if (p >= length || !isNameStart(uint8_t(text[p]))) return p;
    while (p < length && isNameChar(uint8_t(text[p]))) p++;
    if (part == 1 || p + 2 >= length || text[p] != ':' || text[p + 1] != ':') return p;
    p += 2;
  }
  return p;
}

namespace {

bool hasEnds(const char* text, int32_t length, const char* head, const char* tail) {
  const auto h = int32_t(std::strlen(head)), t = int32_t(std::strlen(tail));
  return length > h + t && std::memcmp(text, head, size_t(h)) == 0 &&
         std::memcmp(text + length - t, tail, size_t(t)) == 0;
}

// The name in "sandboxed(@name)" or "sandboxed(str2fun('class::name'))",
// the texts fun2str gives for a reference made by sandboxed code: *start
// and *n, or false for other text.
bool readMarkedReferenceText(const char* text, int32_t length, int32_t* start, int32_t* n) {
  const bool literal = hasEnds(text, length, "sandboxed(@", ")");
  if (!literal && !hasEnds(text, length, "sandboxed(str2fun('", "'))")) return false;
  *start = literal ? 11 : 19;
  *n = length - *start - (literal ? 1 : 3);
  return measureFunctionReferenceName(text + *start, *n) == *n;
}

}  // namespace

int str2fun(EngineContext* ctx, int library) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  char text[LookupBufferBytes];
  int length = 0;
  int st = getByteString(ctx, 0, text, LookupBufferBytes - 1, &length);
  if (st == ErrorObjTooLarge) return ErrorFunctionNotFound;
  if (st != 0) return st;
  int32_t start = length > 0 && text[0] == '@' ? 1 : 0;
  int32_t n = length - start;
  if (n <= 0) return ErrorNullName;
  // Only a name (or class::method) makes a reference that can be called:
  // any other text is refused here rather than failing when called.
  const bool marked = start == 0 && readMarkedReferenceText(text, length, &start, &n);
  const int32_t good = measureFunctionReferenceName(text + start, n);
  if (good < n)
    return reportEngineError(ctx, CompileErrorBadFunRef, -1, 0, uint8_t(text[start + good]),
                             nullptr);
  if (n > FunctionNameMaxBytes) return ErrorFunctionNotFound;
  char name[FunctionNameMaxBytes + 1];
  std::memcpy(name, text + start, size_t(n));
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, cellsForBytes(n + 6))) return ErrorDataOverflow;
  popValues(ctx, 1);
  return pushMarkedFunctionReference(ctx, name, n, library < 0 ? 0 : library,
                                     marked || isRunningSandboxed(ctx));
}

namespace {

// A variable that eval made after the statement compiled, named alone
// without ';': the statement would store it as ans and show "ans = ";
// it is shown under its own name instead, as a variable is.
int displayVariableAnswer(EngineContext* ctx) {
  int32_t slot = takeVariableAnswerSlot(ctx);
  const uint16_t* next = slot > 0 ? getProgramCounterPointer(ctx) : nullptr;
  if (next == nullptr || next[0] != OpcodeStoreDisplay || next[1] != 0) return 0;
  popValues(ctx, 1);
  int st = runDisplayVariable(ctx, slot);
  return st == 0 ? pushVoidValue(ctx) : st;
}

}  // namespace

int callFunctionByEntry(EngineContext* ctx, int entry, int libraryScope, int nargin, int nargout) {
  const char* bytes = nullptr;
  int32_t length = 0;
  if (!isFunctionIndex(ctx, entry) || getFunctionEntryName(ctx, entry, &bytes, &length) != 0)
    return ErrorIllegal;
  char name[FunctionNameMaxBytes + 1];
  if (length > FunctionNameMaxBytes) length = FunctionNameMaxBytes;
  std::memcpy(name, bytes, size_t(length));
  name[length] = 0;
  takeVariableAnswerSlot(ctx);
  int st = callFunctionByName(ctx, name, libraryScope, nargin, nargout, true, false, true);
  // The compiler declared the name for want of anything else, and nothing
  // defines it where the call is seen from.
  if (st == ErrorUndefinedFunction && functionEntry(ctx, entry)[2] <= 0)
    st = answerUndefinedName(ctx, name, libraryScope, nargin, nargout);
  return st == 0 ? displayVariableAnswer(ctx) : st;
}
