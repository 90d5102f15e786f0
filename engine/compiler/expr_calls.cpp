// Names in operand position that are not variables: calls of core
// functions, built-in records, "+genericFun" hooks and user functions,
// named arguments, how many values a call is asked for, and the closing of
// calls at their ')'.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/core/tables.h"
#include "engine/vm/functable.h"
#include "engine/vm/lookup.h"

namespace {

// The compile-time form of a "+genericFun" hook.
using GenericFunctionHookFn = int (*)(EngineContext* ctx, const char* name, int length, int library,
                                      int kind, int nargin, int nargout, void* data);

constexpr int32_t CallPrecedence = 2;

// A name as a NUL-terminated string (names here are at most 32 bytes).
struct NameText {
  char bytes[40];
  NameText(const char* text, int32_t length) {
    if (length > 32) length = 32;
    std::memcpy(bytes, text, size_t(length));
    bytes[length] = 0;
  }
};

bool followedByCallParenthesis(const ExprState* s, int32_t after) {
  return after < s->end && s->text[after] == '(' &&
         !(after + 1 < s->end && s->text[after + 1] == ')');
}

// Skips "()" after a name called without arguments.
void skipEmptyParentheses(ExprState* s) {
  if (s->pos + 1 < s->end && s->text[s->pos] == '(' && s->text[s->pos + 1] == ')') s->pos += 2;
}

// A function entry that is located but not compiled is marked "not
// located", so that it is loaded before it runs.
void markForLoading(EngineContext* ctx, int32_t index) {
  if (index <= 0 || index >= ctx->funcTableEntries) return;
  int32_t* e = functionEntry(ctx, index);
  if (e[2] == 0) e[2] = -1;
}

// A call that makes up an anonymous function's body may give no value: that
// body's code never runs, and the function value passes on whatever the
// call gives. `ownEntry`: the call's entry is still on the stack.
bool endsAnonymousBody(const ExprState* s, bool ownEntry) {
  int32_t below = s->top - (ownEntry ? 2 : 1) * ExpressionEntryWords;
  return below >= 0 && s->stack[below + EntryKind] == PendingAnonymousFunction;
}

bool anonymousFunctionOpen(const ExprState* s) {
  for (int32_t p = 0; p < s->top; p += ExpressionEntryWords)
    if (s->stack[p + EntryKind] == PendingAnonymousFunction) return true;
  return false;
}

// Checks an output count against a callee's bounds (maximum 64 and above:
// unbounded); -1 stands for one value.
bool outputCountFits(int32_t count, int32_t minOut, int32_t maxOut) {
  int32_t c = count < 0 ? 1 : count;
  return c >= minOut && (maxOut >= 64 || c <= maxOut);
}

void setResult(ExprState* s, int32_t count) { s->resultCount = count < 0 ? 1 : count; }

int emitCallWithoutArguments(ExprState* s, int32_t opcode, int32_t inputs, int32_t count,
                             const char* name, int32_t length) {
  int status = emit(s, opcode, inputs, count);
  if (status != 0) return status;
  setResult(s, count);
  notifyListener(s, 99, inputs, count, name, length);
  s->operandExpected = false;
  return 0;
}

// The next record after r with r's name and no extension type, or null.
// A call that r refuses goes on to it, as the run-time lookup does.
const BuiltinRecord* nextRecordOfName(EngineContext* ctx, const BuiltinRecord* r, int32_t* index) {
  if (r->name[0] == '+') return nullptr;  // hooks are not called by name
  NameText name(r->name, int32_t(strnlen(r->name, sizeof r->name)));
  while ((r = findBuiltinRecord(ctx, name.bytes, r, 0, index)) != nullptr)
    if (r->flags <= 0) return r;
  return nullptr;
}

// The first record from r on (r's name) that takes named arguments, or null.
const BuiltinRecord* namedArgumentRecord(EngineContext* ctx, const BuiltinRecord* r,
                                         int32_t* index) {
  while (r != nullptr && r->maxIn != 65) r = nextRecordOfName(ctx, r, index);
  return r;
}

// A built-in record by name, with or without an argument list: a name no
// variable, hook or visible user function claimed.
int compileRecordName(ExprState* s, const BuiltinRecord* r, int32_t index, int32_t length) {
  int32_t after = s->pos + length;
  if (followedByCallParenthesis(s, after)) {
    s->pos = after + 1;
    int32_t later = index;
    bool named = namedArgumentRecord(s->ctx, r, &later) != nullptr;
    return pushEntry(s, named ? PendingNamedArgBuiltinCall : PendingBuiltinCall, CallPrecedence,
                     index, 0);
  }
  const char* name = s->text + s->pos;
  s->pos = after;
  skipEmptyParentheses(s);
  if (r->minIn > 0) return reportWithName(s, CompileErrorIncorrectNargin, 0, name, length);
  int32_t count = settleOutputCount(s, false, false, r->minOut, r->maxOut);
  if (!outputCountFits(count, r->minOut, r->maxOut) && r->minOut == 0 &&
      endsAnonymousBody(s, false))
    count = 0;
  if (!outputCountFits(count, r->minOut, r->maxOut))
    return reportWithName(s, CompileErrorIncorrectNargout, count, name, length);
  return emitCallWithoutArguments(s, BuiltinOpcodeBase + index, 0, count, name, length);
}

// A core function by name, when no built-in record has the name.
int compileCoreName(ExprState* s, int32_t f, int32_t length) {
  const CoreFunctionRecord& core = CoreFunctionTable[f];
  int32_t after = s->pos + length;
  if (followedByCallParenthesis(s, after)) {
    s->pos = after + 1;
    int status = pushEntry(s, PendingCoreCall, CallPrecedence, f, 0);
    // Where the arguments' code begins (isdefined checks its argument).
    if (status == 0) topEntry(s)[EntryColonMask] = codeLen(s);
    return status;
  }
  const char* name = s->text + s->pos;
  s->pos = after;
  skipEmptyParentheses(s);
  if (!argSpecAccepts(core.inputSpec, 0))
    return reportWithName(s, CompileErrorIncorrectNargin, 0, name, length);
  int32_t count = 1;
  if (s->pos < s->end || s->top > 0) {
    if (!argSpecAccepts(core.outputSpec, 1) && argSpecAccepts(core.outputSpec, 0) &&
        endsAnonymousBody(s, false))
      count = 0;
    else if (!argSpecAccepts(core.outputSpec, 1))
      return reportWithName(s, CompileErrorIncorrectNargout, 1, name, length);
  } else if (argSpecAccepts(core.outputSpec, s->requestedCount)) {
    count = s->requestedCount;
  } else if (s->requestedCount != 0 || !argSpecAccepts(core.outputSpec, 1)) {
    int32_t shown = s->requestedCount != 0 ? s->requestedCount : 1;
    return reportWithName(s, CompileErrorIncorrectNargout, shown, name, length);
  }
  int32_t units[3] = {core.opcode, 0, 0};
  int32_t n = 1;
  if (isVariableArgSpec(core.inputSpec)) units[n++] = 0;
  if (isVariableArgSpec(core.outputSpec)) units[n++] = count;
  int status = emitCodeUnits(s->code, s->codeCapacity, s->codeLength, units, n);
  if (status != 0) return status;
  setResult(s, count);
  notifyListener(s, 99, 0, count, name, length);
  s->operandExpected = false;
  return 0;
}

// A user function, found now or, for an unknown name, declared for the run.
int compileUserName(ExprState* s, int32_t index, int32_t length) {
  markForLoading(s->ctx, index);
  int32_t after = s->pos + length;
  if (followedByCallParenthesis(s, after)) {
    s->pos = after + 1;
    return pushEntry(s, PendingUserCall, CallPrecedence, index, 0);
  }
  const char* name = s->text + s->pos;
  s->pos = after;
  skipEmptyParentheses(s);
  int32_t count = settleOutputCount(s, false, true, 0, 0);
  if (!hasCodeRoom(s->codeCapacity, codeLen(s), 4)) return 6;
  int status = emit(s, OpcodeCallFunction, index, 0, count);
  if (status != 0) return status;
  setResult(s, count);
  notifyListener(s, 99, 0, count, name, length);
  s->operandExpected = false;
  return 0;
}

// A "+genericFun" hook that took the name (hooks are asked before any
// function is looked for): the name is its first argument. A
// hook whose record takes the name alone gives a value: a '(' or '{' after
// the name indexes that value as it would a variable's.
int compileHookName(ExprState* s, const BuiltinRecord* r, int32_t index, int32_t length) {
  const char* name = s->text + s->pos;
  int status = emitStringLiteral(s->ctx, name, length, s->code, s->codeCapacity, s->codeLength);
  if (status != 0) return status;
  int32_t after = s->pos + length;
  if (followedByCallParenthesis(s, after) && r->maxIn > 1) {
    s->pos = after + 1;
    return pushEntry(s, PendingNamedArgBuiltinCall, CallPrecedence, index, 1);
  }
  s->pos = after;
  skipEmptyParentheses(s);
  if (r->minIn > 1) return reportWithName(s, CompileErrorIncorrectNargin, 0, name, length);
  int32_t count = settleOutputCount(s, false, false, r->minOut, r->maxOut);
  if (!outputCountFits(count, r->minOut, r->maxOut) && r->minOut == 0 &&
      endsAnonymousBody(s, false))
    count = 0;
  if (!outputCountFits(count, r->minOut, r->maxOut))
    return reportWithName(s, CompileErrorIncorrectNargout, count, name, length);
  return emitCallWithoutArguments(s, BuiltinOpcodeBase + index, 1, count, name, length);
}

// Offers the name to the "+genericFun" hooks; *taken when one took it.
int offerToHooks(ExprState* s, int32_t length, bool* taken) {
  NameText name(s->text + s->pos, length);
  const BuiltinRecord* r = nullptr;
  int32_t index = 0;
  while ((r = findBuiltinRecord(s->ctx, HookKindGenericFunction, r, 0, &index)) != nullptr) {
    if (r->function == nullptr) continue;
    auto hook = reinterpret_cast<GenericFunctionHookFn>(r->function);
    if (hook(s->ctx, name.bytes, length, s->library, 0, 0, 0, getBuiltinRecordData(s->ctx, r)) != 0)
      continue;
    *taken = true;
    return compileHookName(s, r, index, length);
  }
  return 0;
}

// A named argument given to a function that takes none: the message names
// the function.
int reportNamedArgument(ExprState* s, const char* function) {
  if (function == nullptr) return CompileErrorNamedArg;
  return reportEngineError(s->ctx, CompileErrorNamedArg, -1, 0, -1, function);
}

// A named argument "name=value" inside a call that accepts them; *handled
// when the name was one.
int compileNamedArgument(ExprState* s, int32_t length, bool* handled) {
  int32_t after = s->pos + length;
  if (s->top == 0 || after >= s->end || s->text[after] != '=') return 0;
  if (after + 1 < s->end && s->text[after + 1] == '=') return 0;
  int32_t* e = topEntry(s);
  int32_t kind = e[EntryKind];
  bool accepts = kind == PendingUserCall || kind == PendingNamedArgBuiltinCall ||
                 kind == PendingCallByName || kind == PendingListRow;
  if (kind == PendingCoreCall)
    accepts = argSpecAcceptsNamed(CoreFunctionTable[e[EntryValue]].inputSpec);
  if (!accepts) {
    if (kind == PendingCoreCall)
      return reportNamedArgument(s, CoreFunctionTable[e[EntryValue]].name);
    if (kind == PendingBuiltinCall) {
      const BuiltinRecord* r = getBuiltinRecordByIndex(s->ctx, e[EntryValue]);
      return reportNamedArgument(s, r != nullptr ? r->name : nullptr);
    }
    return 0;
  }
  if (kind == PendingNamedArgBuiltinCall) {
    // A named argument goes to the first record of the name that takes them.
    int32_t index = e[EntryValue];
    const BuiltinRecord* r = getBuiltinRecordByIndex(s->ctx, index);
    if (r != nullptr && r->maxIn != 65 && namedArgumentRecord(s->ctx, r, &index) != nullptr)
      e[EntryValue] = index;
  }
  *handled = true;
  NameKey key = 0;
  int status = internExprName(s, s->text + s->pos, length, &key);
  // The marker's operand holds short keys only: a name new to a large pool
  // cannot be one.
  if (status == 0 && !isShortNameKey(key)) status = ErrorNamePoolTooLarge;
  if (status == 0) status = emit(s, OpcodePushNamedArgMarker, key);
  if (status != 0) return status;
  if (kind == PendingListRow) topEntry(s)[EntrySpare] = 1;  // its pairs make one struct
  topEntry(s)[EntryCount]++;
  s->pos = after + 1;
  s->operandExpected = true;
  return 0;
}

// A name nothing else claimed: a user function found at run time.
int compileUnknownName(ExprState* s, int32_t length) {
  const char* name = s->text + s->pos;
  int32_t index = -1;
  if (s->declareUnknownFunctions) {
    int status = addFunctionEntry(s->ctx, name, length, nullptr, 0, 0, false, false, 0, &index);
    s->codeCapacity = limitCodeCapacity(s->ctx, s->code, s->givenCapacity);
    if (status == 0 && codeLen(s) > s->codeCapacity) status = 6;
    if (status != 0) return status;
  } else if (anonymousFunctionOpen(s)) {
    index = 0;  // the body's code is replaced, the call never runs
  } else {
    index = findVisibleFunction(s->ctx, name, length, nullptr, -1, s->library, true, nullptr);
    // "%S" takes the name's length as its integer.
    if (index < 0) return reportWithName(s, ErrorUnknownFunction, length, name, length);
  }
  return compileUserName(s, index, length);
}

// The function a rejected built-in call goes to instead: a visible user
// function of the record's name. Without one, and with unknown functions
// declared, *index is -1: the call is made by name at run time, which finds
// a user function of the name defined by then or reports the counts. No
// entry is made for a function that may never be defined: its name would
// hide the built-in from every later lookup.
int redirectRecordCall(ExprState* s, const BuiltinRecord* r, bool inputsWrong, int32_t n,
                       int32_t count, int32_t* index) {
  int32_t length = int32_t(strnlen(r->name, sizeof r->name));
  *index = findVisibleFunction(s->ctx, r->name, length, nullptr, -1, s->library, true, nullptr);
  if (*index >= 0) {
    markForLoading(s->ctx, *index);
    return 0;
  }
  if (s->declareUnknownFunctions) return 0;
  return reportWithName(s, inputsWrong ? CompileErrorIncorrectNargin : CompileErrorIncorrectNargout,
                        inputsWrong ? n : count, r->name, length);
}

// A call by name of the n arguments on the stack: the name, then OpcodeCallValue
// with the values' count (the name included) and the output count.
int emitNamedCall(ExprState* s, const char* name, int32_t length, int32_t n, int32_t count) {
  NameText copy(name, length);  // the pool may move while the literal is written
  int status =
      emitStringLiteral(s->ctx, copy.bytes, length, s->code, s->codeCapacity, s->codeLength);
  return status != 0 ? status : emit(s, OpcodeCallValue, n + 1, count);
}

int closeCoreCall(ExprState* s, const int32_t* e) {
  const CoreFunctionRecord& core = CoreFunctionTable[e[EntryValue]];
  int32_t nameLength = int32_t(std::strlen(core.name));
  if (core.opcode == OpcodeAssert && s->top == ExpressionEntryWords && s->ctx->dropAsserts) {
    *s->codeLength = s->startLength;
    s->resultCount = 0;
    popEntry(s);
    return 0;
  }
  if (core.opcode == OpcodeIsdefined) {
    // Only a variable test (OpcodeIsdefined and the slot) can be the argument.
    int32_t start = e[EntryColonMask];
    bool variableTest =
        e[EntryCount] == 0 && codeLen(s) == start + 2 && s->code[start] == OpcodeIsdefined;
    if (!variableTest) return ErrorBadIsDefinedArgument;
    popEntry(s);
    s->resultCount = 1;
    return 0;
  }
  int32_t n = e[EntryCount] + 1;
  int32_t count = settleOutputCount(s, true, false, argSpecMinimum(core.outputSpec),
                                    argSpecMaximum(core.outputSpec));
  if (!argSpecAccepts(core.inputSpec, n))
    return reportWithName(s, CompileErrorIncorrectNargin, n, core.name, nameLength);
  if (!argSpecAccepts(core.outputSpec, count < 0 ? 1 : count) &&
      argSpecAccepts(core.outputSpec, 0) && endsAnonymousBody(s, true))
    count = 0;
  if (!argSpecAccepts(core.outputSpec, count < 0 ? 1 : count))
    return reportWithName(s, CompileErrorIncorrectNargout, count, core.name, nameLength);
  int32_t units[3] = {core.opcode, 0, 0};
  int32_t k = 1;
  if (isVariableArgSpec(core.inputSpec)) units[k++] = n;
  if (isVariableArgSpec(core.outputSpec)) units[k++] = count;
  int status = emitCodeUnits(s->code, s->codeCapacity, s->codeLength, units, k);
  if (status != 0) return status;
  notifyListener(s, 99, n, count, core.name, nameLength);
  setResult(s, count);
  popEntry(s);
  return 0;
}

// The output count of a call of r closed now, and whether r takes it and n
// inputs.
bool recordTakesCall(ExprState* s, const BuiltinRecord* r, int32_t n, int32_t* count,
                     bool* inputsWrong) {
  *count = settleOutputCount(s, true, false, r->minOut, r->maxOut);
  if (*count > r->maxOut && r->maxOut < 64 && r->minOut == 0 && endsAnonymousBody(s, true))
    *count = 0;
  *inputsWrong = n < r->minIn || (r->maxIn < 64 && n > r->maxIn);
  bool outputsWrong = *count >= 0 && (*count < r->minOut || (r->maxOut < 64 && *count > r->maxOut));
  return !*inputsWrong && !outputsWrong;
}

int closeRecordCall(ExprState* s, const int32_t* e) {
  int32_t recordIndex = e[EntryValue];
  const BuiltinRecord* r = getBuiltinRecordByIndex(s->ctx, recordIndex);
  if (r == nullptr) return ErrorNotSupported;
  int32_t n = e[EntryCount] + 1;
  int32_t count = 0;
  bool inputsWrong = false;
  bool fits = recordTakesCall(s, r, n, &count, &inputsWrong);
  // A record that refuses the counts passes the call on to a later record of
  // the same name that takes them.
  int32_t laterIndex = recordIndex;
  for (const BuiltinRecord* later = r; !fits;) {
    later = nextRecordOfName(s->ctx, later, &laterIndex);
    if (later == nullptr) break;
    int32_t laterCount = 0;
    bool laterInputsWrong = false;
    if (recordTakesCall(s, later, n, &laterCount, &laterInputsWrong)) {
      r = later;
      recordIndex = laterIndex;
      count = laterCount;
      fits = true;
    }
  }
  int status = 0;
  if (!fits) {
    int32_t index = -1;
    status = redirectRecordCall(s, r, inputsWrong, n, count, &index);
    if (status == 0 && index < 0) {
      status = emitNamedCall(s, r->name, int32_t(strnlen(r->name, sizeof r->name)), n, count);
    } else if (status == 0) {
      status = hasCodeRoom(s->codeCapacity, codeLen(s), 4) ? 0 : 6;
      if (status == 0) status = emit(s, OpcodeCallFunction, index, n, count);
    }
  } else {
    status = emit(s, BuiltinOpcodeBase + recordIndex, n, count);
  }
  if (status != 0) return status;
  notifyListener(s, 99, n, count, r->name, int32_t(strnlen(r->name, sizeof r->name)));
  setResult(s, count);
  popEntry(s);
  return 0;
}

int closeUserCall(ExprState* s, const int32_t* e) {
  if (!hasCodeRoom(s->codeCapacity, codeLen(s), 5)) return 6;
  int32_t n = e[EntryCount] + 1;
  int32_t count = settleOutputCount(s, true, true, 0, 0);
  int status = emit(s, OpcodeCallFunction, e[EntryValue], n, count);
  if (status != 0) return status;
  const char* name = nullptr;
  int32_t length = 0;
  if (getFunctionEntryName(s->ctx, e[EntryValue], &name, &length) == 0)
    notifyListener(s, 99, n, count, name, length);
  setResult(s, count);
  popEntry(s);
  return 0;
}

int closeCallByName(ExprState* s, const int32_t* e) {
  const char* name = nullptr;
  int length = 0;
  int status = getNameByKey(s->ctx, e[EntryValue], &name, &length);
  if (status != 0) return status;
  int32_t count = settleOutputCount(s, true, true, 0, 0);
  if (length == 5 && std::memcmp(name, "feval", 5) == 0) {
    status = emit(s, OpcodePushEmpty);  // the first argument is the function
    if (status == 0) status = emit(s, OpcodeCallValue, e[EntryCount] + 2, count);
  } else {
    status = emitNamedCall(s, name, length, e[EntryCount] + 1, count);
  }
  if (status != 0) return status;
  notifyListener(s, 99, e[EntryCount] + 1, count, name, length);
  setResult(s, count);
  popEntry(s);
  return 0;
}

}  // namespace

int32_t settleOutputCount(ExprState* s, bool ownEntry, bool userCall, int32_t minOut,
                          int32_t maxOut) {
  // A call closed at its ')' still has its entry on the stack.
  int32_t own = ownEntry ? ExpressionEntryWords : 0;
  if (s->pos < s->end || s->top > own) return 1;
  if (s->requestedCount >= 1) return s->requestedCount;
  if (userCall) return s->ansMode ? -1 : 0;
  if (minOut > 0) return 1;
  if (s->ansMode && maxOut > 0) return -1;
  return 0;
}

int compileName(ExprState* s) {
  int32_t length = measureName(s->text, s->end, s->pos);
  if (length > 32) return CompileErrorNameTooLong;
  const char* name = s->text + s->pos;

  bool handled = false;
  int status = compileNamedArgument(s, length, &handled);
  if (status != 0 || handled) return status;

  int32_t nameLength = 0;
  int32_t slot = findVariableName(s->variableNames, s->variableCount, name, s->end - s->pos,
                                  &nameLength, s->nameIndex);
  if (slot < 0)
    slot = findAnonymousParameter(s->stack, s->top, s->text, s->pos, s->end - s->pos, &nameLength,
                                  true);
  if (slot >= 0 || slot == -2) return compileVariable(s, slot, length);

  bool taken = false;
  status = offerToHooks(s, length, &taken);
  if (status != 0 || taken) return status;

  int32_t user = findVisibleFunction(s->ctx, name, length, nullptr, 0, s->library, true, nullptr);
  if (user >= 0) return compileUserName(s, user, length);

  bool matched = false;
  status = compileIndexWord(s, length, &matched);
  if (status != 0 || matched) return status;

  NameText text(name, length);
  const BuiltinRecord* method = nullptr;
  int32_t methodIndex = 0;
  const BuiltinRecord* r = nullptr;
  int32_t index = 0;
  while ((r = findBuiltinRecord(s->ctx, text.bytes, r, 0, &index)) != nullptr) {
    if (r->flags >= 1) {
      method = r;
      methodIndex = index;
      continue;
    }
    return compileRecordName(s, r, index, length);
  }
  int32_t f = findCoreFunction(name, length);
  if (f >= 0) return compileCoreName(s, f, length);
  if (method != nullptr) return compileRecordName(s, method, methodIndex, length);
  return compileUnknownName(s, length);
}

int closeCall(ExprState* s) {
  const int32_t* e = topEntry(s);
  int status = 0;
  switch (e[EntryKind]) {
    case PendingCoreCall:
      status = closeCoreCall(s, e);
      break;
    case PendingBuiltinCall:
    case PendingNamedArgBuiltinCall:
      status = closeRecordCall(s, e);
      break;
    case PendingUserCall:
      status = closeUserCall(s, e);
      break;
    default:
      status = closeCallByName(s, e);
      break;
  }
  if (status == 0) s->operandExpected = false;
  return status;
}

int convertToCallByName(EngineContext* ctx, int32_t* operatorStack, int32_t entry) {
  int32_t* e = operatorStack + entry;
  char name[OpcodeNameBytes + 1] = {};
  const char* bytes = name;
  int32_t length = 0;
  switch (e[EntryKind]) {
    case PendingCoreCall:
      length = getOpcodeName(ctx, CoreFunctionTable[e[EntryValue]].opcode, false, name);
      break;
    case PendingBuiltinCall:
    case PendingNamedArgBuiltinCall:
      length = getOpcodeName(ctx, BuiltinOpcodeBase + e[EntryValue], false, name);
      break;
    case PendingUserCall: {
      int status = getFunctionEntryName(ctx, e[EntryValue], &bytes, &length);
      if (status != 0) return status;
      if (length > 32) length = 32;
      std::memcpy(name, bytes, size_t(length));
      bytes = name;
      break;
    }
    default:
      return 0;
  }
  NameKey key = 0;
  int status = internName(ctx, bytes, length, 32, &key);
  if (status != 0) return status;
  e[EntryKind] = PendingCallByName;
  e[EntryValue] = key;
  return 0;
}
