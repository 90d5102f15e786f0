// Calling a function by name: user functions enter their compiled unit;
// built-in records and core functions run through a short call fragment
// written to the data stack and run in a frame of its own, so that every
// callee ends the same way (its unit ends and the frame returns its results).
#include "engine/vm/callbyname.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/bytecode/opcodes.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/locals.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/library/library.h"
#include "engine/vm/entry_internal.h"
#include "engine/vm/functable.h"
#include "engine/vm/lookup.h"
#include "engine/vm/subsref.h"

namespace {

// Longest fragment: opcode, two counts, the drops and the void push, the end.
constexpr int32_t FragmentMaxDrops = 64;

struct Fragment {
  uint16_t units[FragmentMaxDrops + 12];
  int32_t count = 0;
  int32_t drops = 0;
  int32_t kept = 0;  // outputs requested
};

// Counts for a built-in record: the output count asked for (one when none
// is given and the record must give one), the surplus to drop.
int planRecordCall(const BuiltinRecord* r, int32_t nargin, int32_t nargout, int32_t opcode,
                   Fragment* f) {
  int32_t request = nargout >= 0 ? nargout : (r->minOut > 0 ? 1 : 0);
  if (request > r->maxOut && r->maxOut < 64) return ErrorTooManyArgout;
  int32_t surplus = request < r->minOut ? r->minOut - request : 0;
  f->units[f->count++] = uint16_t(opcode);
  f->units[f->count++] = uint16_t(nargin);
  f->units[f->count++] = uint16_t(request + surplus);
  f->drops = surplus;
  f->kept = request;
  return 0;
}

int planCoreCall(const CoreFunctionRecord* c, int32_t nargin, int32_t nargout, Fragment* f) {
  int32_t minimum = argSpecMinimum(c->outputSpec);
  int32_t request = nargout >= 0 ? nargout : (minimum > 0 ? 1 : 0);
  int32_t surplus = 0;
  if (!argSpecAccepts(c->outputSpec, request)) {
    surplus = minimum - request;
    if (surplus < 0) return ErrorTooManyArgout;
  }
  f->units[f->count++] = uint16_t(c->opcode);
  if (isVariableArgSpec(c->inputSpec)) f->units[f->count++] = uint16_t(nargin);
  if (isVariableArgSpec(c->outputSpec)) f->units[f->count++] = uint16_t(request);
  f->drops = surplus;
  f->kept = request;
  return 0;
}

// Runs the fragment in a new frame over the nargin inputs on top.
int enterFragment(EngineContext* ctx, Fragment* f, int32_t libraryScope, int32_t nargin,
                  int32_t nargout, bool produced, bool saveRunPosition, bool sandboxed) {
  if (f->drops > FragmentMaxDrops) return ErrorTooManyArgout;
  // The first output lies on top: the surplus outputs are the deepest, so
  // they come up above the kept ones before they are dropped.
  if (f->drops > 0 && f->kept > 0) {
    f->units[f->count++] = OpcodeRotateValues;
    f->units[f->count++] = uint16_t(f->kept + f->drops);
    f->units[f->count++] = uint16_t(f->drops);
  }
  for (int32_t k = 0; k < f->drops; k++) f->units[f->count++] = OpcodePop;
  if (nargout < 0 && !produced) f->units[f->count++] = OpcodePushVoid;
  f->units[f->count++] = OpcodeEnd;
  // Room is checked before the frame opens, so a retry finds the inputs as
  // they were.
  if (int64_t(ctx->descCapacity) - ctx->descTop <= FrameHeaderWords + 3) return ErrorStackOverflow;
  int64_t cells = (2 * int64_t(f->count) + 7) / 8;
  if (int64_t(ctx->dataCapacity) - ctx->dataUsed <= std::max<int64_t>(f->drops + 4, cells + 1))
    return ErrorDataOverflow;
  RunPosition caller = ctx->runPosition;
  int st = enterFunctionFrame(ctx, saveRunPosition ? &caller : nullptr, nullptr, libraryScope, 0,
                              nargout < 0 ? 1 : nargout, nargin, 0, 0, 0);
  if (st != 0) return st;
  if (sandboxed) setCurrentFrameSandboxed(ctx);
  int32_t start = ctx->dataUsed;
  std::memcpy(ctx->dataBase + start, f->units, 2 * size_t(f->count));
  st = pushCodeValue(ctx, start, f->count);
  if (st != 0) return st;
  rotateTopValues(ctx, nargin + 1, nargin);
  ctx->runPosition = RunPosition{CodeLocationDataStack, 0, 8 * dataCellIndexAt(ctx, nargin)};
  ctx->errorLine = 0;
  ctx->errorFunction = -1;
  return 0;
}

int reportUndefined(EngineContext* ctx, int code, const char* name) {
  return reportEngineError(ctx, code, -1, 0, -1, name);
}

// The slot of the defined variable called `name` in the current variable
// frame, or -1.
int32_t findDefinedVariable(EngineContext* ctx, const char* name) {
  return findDefinedFrameVariable(ctx, name, identifierLength(name, FrameNameBytes));
}

int enterUserFunction(EngineContext* ctx, const char* name, int32_t index, NameKey classKey,
                      int32_t nargin, int32_t nargout, bool saveRunPosition, bool sandboxed) {
  if (functionEntry(ctx, index)[2] <= 0) {
    int st = compileFunctionWithRoom(ctx, index, nullptr, 0, true, 1);
    if (st == ErrorNotSupported) return reportUndefined(ctx, ErrorUndefinedFunction, name);
    if (st == ErrorUndefinedFunOrVar && findDefinedVariable(ctx, name) >= 0)
      return answerUndefinedName(ctx, name, entryLibrary(functionEntry(ctx, index)), nargin,
                                 nargout);
    if (st == ErrorUndefinedFunOrVar) {
      // A call that fits no built-in record of this name went to a user
      // function of the name; without one, the count error is the answer.
      int counts = reportBuiltinCountMismatch(ctx, name, nargin, nargout);
      if (counts != 0) return counts;
    }
    if (st != 0) return st;
  }
  const int32_t* e = functionEntry(ctx, index);
  if (e[2] <= 0) return reportUndefined(ctx, ErrorUndefinedFunction, name);
  const auto* unit = reinterpret_cast<const int16_t*>(ctx->codeBase + e[2]);
  RunPosition caller = ctx->runPosition;
  int st = enterFunctionFrame(ctx, saveRunPosition ? &caller : nullptr, unit, entryLibrary(e),
                              classKey, nargout, nargin, 0, 0, 0);
  if (st == ErrorTooManyArgin || st == ErrorTooManyArgout) {
    // Named with the counts it takes (the frame knows no name).
    bool inputs = st == ErrorTooManyArgin;
    st = reportArgumentCounts(ctx, st, name, identifierLength(name, FunctionNameMaxBytes),
                              inputs ? nargin : nargout, 0,
                              inputs ? unit[UnitWordInputCount] : unit[UnitWordOutputCount]);
  }
  // A frame that cannot open leaves the caller's position as it was: the
  // caller may retry (with fewer results, or after growth) and must return
  // to where it called.
  if (st != 0) return st;
  int16_t flags = unit[UnitWordFlags];
  int32_t* frame = frameAt(ctx, ctx->frameIndex);
  if ((flags & UnitFlagTrusted) != 0)
    frame[FrameSandboxed] = 0;
  else if ((flags & UnitFlagSandboxed) != 0 || sandboxed)
    frame[FrameSandboxed] = 1;
  int32_t offset = functionEntry(ctx, index)[2];
  ctx->runPosition = RunPosition{CodeLocationCodeArea, 0, 2 * (offset + getUnitHeaderLength(unit))};
  ctx->errorFunction = -1;
  return 0;
}

}  // namespace

namespace {

bool hasBuiltinRecordNamed(EngineContext* ctx, const char* name) {
  char text[FunctionNameMaxBytes + 1];
  int32_t length = identifierLength(name, FunctionNameMaxBytes);
  std::memcpy(text, name, size_t(length));
  text[length] = 0;
  return length > 0 && findBuiltinRecord(ctx, text, nullptr, 0, nullptr) != nullptr;
}

// declareReadableFunction, also for a name that a built-in has: *declared
// when an entry was made.
int declareFunctionFromReader(EngineContext* ctx, const char* name, int32_t libraryScope,
                              bool evenOverBuiltins, bool* declared) {
  *declared = false;
  int32_t length = identifierLength(name, FunctionNameMaxBytes);
  if (length <= 0 || libraryScope < 0) return 0;
  if (findVisibleFunction(ctx, name, length, nullptr, -1, libraryScope, true, nullptr) >= 0)
    return 0;
  char text[FunctionNameMaxBytes + 1];
  std::memcpy(text, name, size_t(length));
  text[length] = 0;
  bool builtin = findBuiltinRecord(ctx, text, nullptr, 0, nullptr) != nullptr ||
                 findCoreFunction(text, length) >= 0;
  if (builtin && !evenOverBuiltins) return 0;
  if (!isFunctionFileReadable(ctx, text, length)) return 0;
  int32_t index = -1;
  int st = addFunctionEntry(ctx, text, length, nullptr, 0, 0, false, false, 0, &index);
  *declared = st == 0;
  return st;
}

}  // namespace

bool isFunctionFileReadable(EngineContext* ctx, const char* name, int32_t length) {
  if (findBuiltinRecord(ctx, HookKindReadFunction, nullptr, 0, nullptr) == nullptr) return false;
  int32_t pending = ctx->pendingErrorRecord;
  int st = readSourceText(ctx, name, length, FunctionSuffixList, false, nullptr, -1, false, nullptr,
                          0, nullptr, nullptr, nullptr);
  // The probe's own report is not the caller's error.
  if (st != 0 && ctx->pendingErrorRecord != pending && ctx->pendingErrorRecord > 0) {
    freeVariableBlock(ctx, ctx->pendingErrorRecord);
    ctx->pendingErrorRecord = -1;
  }
  return st == 0;
}

int declareReadableFunction(EngineContext* ctx, const char* name, int32_t libraryScope) {
  bool declared = false;
  return declareFunctionFromReader(ctx, name, libraryScope, false, &declared);
}

namespace {

// The last variable that answered a call, while its value is on top: a
// display statement shows it under its own name.
struct VariableAnswer {
  const EngineContext* ctx;
  int32_t descTop;
  int32_t slot;
};
thread_local VariableAnswer lastVariableAnswer{nullptr, -1, -1};

}  // namespace

int32_t takeVariableAnswerSlot(EngineContext* ctx) {
  VariableAnswer a = lastVariableAnswer;
  lastVariableAnswer = VariableAnswer{nullptr, -1, -1};
  return a.ctx == ctx && a.descTop == ctx->descTop ? a.slot : -1;
}

namespace {

bool isFunctionValueAt(EngineContext* ctx, int position) {
  const int32_t* d = descriptorAt(ctx, position);
  return d[0] == ValueFlagTypedBlock &&
         (d[2] == BlockKindInlineFunction || d[2] == BlockKindFunctionReference);
}

// name(...) was compiled as a call of a function before the variable (eval
// made it) existed: the call does not reach the variable's function value.
int reportFunctionValueCalledByName(EngineContext* ctx, const char* name) {
  const int32_t length = identifierLength(name, FunctionNameMaxBytes);
  std::string text = "Wrong type: '";
  text.append(name, size_t(length))
      .append("' was compiled as the name of a function (the variable");
  text.append(" did not exist yet); call its function value with feval(");
  text.append(name, size_t(length)).append(", ...)");
  storePendingError(ctx, ErrorWrongType, text.data(), int(text.size()), true);
  return ErrorWrongType;
}

}  // namespace

int answerUndefinedName(EngineContext* ctx, const char* name, int32_t libraryScope, int32_t nargin,
                        int32_t nargout) {
  int32_t slot = findDefinedVariable(ctx, name);
  if (slot < 0) return reportUndefined(ctx, ErrorUndefinedFunOrVar, name);
  // The search's report is not the caller's error.
  if (ctx->pendingErrorRecord > 0) {
    freeVariableBlock(ctx, ctx->pendingErrorRecord);
    ctx->pendingErrorRecord = -1;
  }
  int32_t top = ctx->descTop;
  int st = loadLocalVariable(ctx, slot);
  if (st == 0 && nargin > 0 && isFunctionValueAt(ctx, 0)) {
    popValues(ctx, 1);
    return reportFunctionValueCalledByName(ctx, name);
  }
  if (st == 0 && nargin > 0) {
    rotateTopValues(ctx, nargin + 1, nargin);
    st = indexValue(ctx, nargin, 0, 0, libraryScope, nargout);
    // A failed selection that left its inputs: the arguments as they were.
    if (st != 0 && ctx->descTop == top + 3) dropValuesBelowTop(ctx, nargin, 1);
  }
  if (st == 0 && nargout == 0) popValues(ctx, 1);
  if (st == 0 && nargin == 0 && nargout != 0)
    lastVariableAnswer = VariableAnswer{ctx, ctx->descTop, slot};
  return st;
}

int callFunctionByName(EngineContext* ctx, const char* name, int32_t libraryScope, int32_t nargin,
                       int32_t nargout, bool userFunctionsOnly, bool builtinsOnly,
                       bool saveRunPosition) {
  return callFunctionByNameAs(ctx, name, libraryScope, nargin, nargout, userFunctionsOnly,
                              builtinsOnly, saveRunPosition, false);
}

int callFunctionByNameAs(EngineContext* ctx, const char* name, int32_t libraryScope, int32_t nargin,
                         int32_t nargout, bool userFunctionsOnly, bool builtinsOnly,
                         bool saveRunPosition, bool sandboxed) {
  if (name == nullptr) name = "";
  if (nargin < 0 || (nargin > 0 && !isValidPosition(ctx, nargin - 1))) return ErrorIllegal;
  // A call's counts are 16-bit units of its code: a longer comma list
  // (f(c{:}) of a large cell) is refused, not wrapped to another count.
  if (nargin > INT16_MAX)
    return reportArgumentCounts(ctx, ErrorTooManyArgin, name,
                                identifierLength(name, LookupNameMaxBytes), nargin, 0, INT16_MAX);
  int32_t user = -1, opcode = 0;
  NameKey classKey = 0;
  const BuiltinRecord* record = nullptr;
  const CoreFunctionRecord* core = nullptr;
  const int32_t pending = ctx->pendingErrorRecord;
  int st = builtinsOnly ? 0 : declareReadableFunction(ctx, name, libraryScope);
  if (st != 0) return st;
  st = resolveFunctionName(ctx, name, libraryScope, nargin, -1, builtinsOnly ? nullptr : &user,
                           builtinsOnly ? nullptr : &classKey, &record, &opcode, &core);
  bool countsRefused = st == CompileErrorIncorrectNargin || st == CompileErrorIncorrectNargout;
  Fragment f;
  if (st == 0 && user < 0 && !userFunctionsOnly && (record != nullptr || core != nullptr)) {
    st = record != nullptr ? planRecordCall(record, nargin, nargout, opcode, &f)
                           : planCoreCall(core, nargin, nargout, &f);
    countsRefused = st == ErrorTooManyArgout;
  }
  if (countsRefused && !builtinsOnly && hasBuiltinRecordNamed(ctx, name)) {
    // A built-in record that refuses the counts gives way to a user
    // function of its name that a reader can supply, as in compiled calls;
    // else the refusal stands (its report made again: the probe drops it).
    bool declared = false;
    int probe = declareFunctionFromReader(ctx, name, libraryScope, true, &declared);
    if (probe != 0) return probe;
    if (declared)
      user = findVisibleFunction(ctx, name, identifierLength(name, LookupNameMaxBytes), nullptr, 0,
                                 libraryScope, true, &classKey);
    if (user >= 0) {
      if (ctx->pendingErrorRecord != pending && ctx->pendingErrorRecord > 0) {
        freeVariableBlock(ctx, ctx->pendingErrorRecord);
        ctx->pendingErrorRecord = -1;
      }
      st = 0;
    } else if (st != ErrorTooManyArgout) {
      int counts = reportBuiltinCountMismatch(ctx, name, nargin, -1);
      if (counts != 0) return counts;
      // The probe may have left its own report: the refusal is told again.
      return reportCallCounts(ctx, st, name, -1,
                              st == CompileErrorIncorrectNargin ? nargin : nargout);
    }
  }
  if (st == ErrorTooManyArgout && user < 0)
    return reportCallCounts(ctx, st, name, -1, nargout);  // named, with the counts it gives
  if (st != 0) return st;
  if (user >= 0)
    return enterUserFunction(ctx, name, user, classKey, nargin, nargout, saveRunPosition,
                             sandboxed);
  if (userFunctionsOnly || (record == nullptr && core == nullptr))
    return reportUndefined(ctx, ErrorUndefinedFunOrVar, name);
  return enterFragment(ctx, &f, libraryScope, nargin, nargout, f.kept > 0, saveRunPosition,
                       sandboxed);
}

int discardEvaluationFrame(EngineContext* ctx) {
  if (ctx->frameIndex < 0) return ErrorIllegal;
  frameAt(ctx, ctx->frameIndex)[FrameRequested] = 0;
  return leaveUnitFrame(ctx);
}
