// Shared steps of the built-ins that call user functions: the state vector,
// the options of the solvers, calls with extra arguments and the finish.
#include "numerics/analysis/callback.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/options_internal.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "engine/vm/callbyname.h"

// The empty name with OptionTypeEnd closes the table. The table is passed around without a length,
// so a new option has to go above that row.
const OptionDescriptor optimsetOptionTable[] = {
    {"Display", OptionTypeLogical, 0, 0, {{0, 0, 0, 0}}},
    {"MaxFunEvals", OptionTypeEmpty, 0, 0, {{1000, 0, 0, 0}}},
    {"MaxIter", OptionTypeEmpty, 0, 0, {{500, 0, 0, 0}}},
    {"TolX", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"", OptionTypeEnd, 0, 0, {{0, 0, 0, 0}}},
};

int natives::optimset(EngineContext* ctx, int nargin, int, void*) {
  return buildOptionStruct(ctx, nargin, optimsetOptionTable, "optimset");
}

// The vector must be real, one row and exactly `size` columns, so a solver that changes its
// element count has to change it for the push and for this lookup alike. The pointer leads into
// the value stack, so each activation fetches it anew.
double* callbackState(EngineContext* ctx, int depth, int size) {
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  if (!isValidPosition(ctx, depth) || getDoubleMatrix(ctx, depth, &rows, &columns, &re, &im) != 0 ||
      rows != 1 || columns != size || im != nullptr)
    return nullptr;
  return re;
}

int pushCallbackState(EngineContext* ctx, int size, double** state) {
  int st = pushDoubleMatrix(ctx, 1, size, state, nullptr);
  if (st == 0) std::memset(static_cast<void*>(*state), 0, size_t(size) * 8);
  return st;
}

int pushCallbackStateWithRoom(EngineContext* ctx, int size, double** state) {
  int st = pushCallbackState(ctx, size, state);
  // Room is tested after the push, because the state vector may itself take the last free place.
  // On failure it is popped again, so the caller finds its arguments on top as before.
  if (st == 0 && !hasDescriptorRoom(ctx)) {
    popValues(ctx, 1);
    st = ErrorStackOverflow;
  }
  return st;
}

int readPointOrInterval(EngineContext* ctx, int depth, double* a, double* b) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  int st = getDoubleArray(ctx, depth, &d, dims, &count, &re, &im);
  if (st != 0) return st;
  if (im != nullptr) return ErrorWrongType;
  // With one or two elements, re[count - 1] serves both shapes: 3 gives a = b = 3, and [2 5] gives
  // a = 2, b = 5. An empty array is refused here, before re[0] is read.
  if (count != 1 && count != 2) return ErrorBadSize;
  *a = re[0];
  *b = re[count - 1];
  // Equal ends pass, as a point needs them to; [5 2] is refused, though *a and *b have been
  // written by then.
  return *a > *b ? ErrorBadArgument : 0;
}

// Named arguments are counted in pairs from the top, the value at an even offset and its marker
// just below it. With nargin = 5 and one pair, offset 1 holds a marker and offset 3 does not, so
// the result is 2. The bound on 2 * t + 1 keeps the walk inside the arguments.
int namedArgumentValues(EngineContext* ctx, int nargin, int above) {
  int t = 0;
  while (2 * t + 1 < nargin && valueFlags(ctx, above + 2 * t + 1) == ValueFlagNamedArgMarker) t++;
  return 2 * t;
}

// Argument i lies at depth nargin - 1 - i + above. For nargin = 5, firstExtra = 3, above = 1 and
// no named arguments, the function is at depth 5 and two extras start at depth 2 and end at depth
// 1. A trailing name and value pair would lower extraCount to 0, and extraDepth then has no
// meaning.
CallbackLayout callbackLayoutUnder(EngineContext* ctx, int nargin, int firstExtra, int above) {
  CallbackLayout l;
  l.nargin = nargin;
  l.funDepth = nargin - 1 + above;
  int positional = nargin - namedArgumentValues(ctx, nargin, above);
  l.extraCount = positional > firstExtra ? positional - firstExtra : 0;
  l.extraDepth = nargin - firstExtra - 1 + above;
  return l;
}

CallbackLayout callbackLayout(EngineContext* ctx, int nargin, int firstExtra) {
  return callbackLayoutUnder(ctx, nargin, firstExtra, 1);
}

int pushOptionArguments(EngineContext* ctx, int nargin, int above, int optionsIndex,
                        const OptionDescriptor* table, const char* owner) {
  int named = namedArgumentValues(ctx, nargin, above);
  int pushed = 0, st = 0;
  // An index that falls among the named arguments means that no options argument was given, so a
  // marker is not mistaken for the struct.
  if (optionsIndex < nargin - named) {
    int depth = above + nargin - 1 - optionsIndex;
    if (isStructOrStructArray(ctx, depth))
      st = copyValuesToTop(ctx, depth, 1);
    else if (isEmptyPlainValue(ctx, depth))
      st = pushEmptyStruct(ctx);
    else
      return ErrorWrongType;
  } else {
    st = pushEmptyStruct(ctx);
  }
  if (st != 0) return st;
  pushed = 1;
  if (named > 0) {
    // copyValuesToTop takes the depth of the block's shallowest value. The named arguments end the
    // list, so that depth is `above` plus the struct just pushed.
    st = copyValuesToTop(ctx, above + pushed, named);
    if (st != 0) {
      popValues(ctx, pushed);
      return st;
    }
    pushed += named;
  }
  // The struct lies deepest: an odd count makes it the base of the pairs.
  st = buildOptionStruct(ctx, pushed, table, owner);
  if (st != 0) popValues(ctx, pushed);
  return st;
}

namespace {

// A real option of the struct on top; an unfit value's message names the
// option. A NaN, a negative or an infinite TolX and a NaN or negative
// MaxIter or MaxFunEvals would be taken silently (a NaN limit is never
// reached), so they are refused too.
int readRealOption(EngineContext* ctx, const char* name, double* value) {
  // *value goes in as the default and comes out as the option's value, so an option that was not
  // given keeps the solver's own setting.
  int st = getOptionReal(ctx, 0, name, optimsetOptionTable, *value, value);
  // An overflow is passed on without a message, since it tells of missing stack room and not of a
  // bad option.
  if (isOverflowStatus(st)) return st;
  if (st != 0) {
    std::string text = std::string("Bad size: option '") + name + "' must be a real scalar";
    return reportErrorWithText(ctx, st, text.c_str());
  }
  const bool tolerance = std::strcmp(name, "TolX") == 0;
  // A NaN fails the first comparison, so that one test refuses NaN and negatives together. An
  // infinite MaxIter or MaxFunEvals passes and sets no limit.
  if (*value >= 0 && (!tolerance || *value < HUGE_VAL)) return 0;
  std::string text = std::string("Bad argument: option '") + name + "' must be " +
                     (tolerance ? "a finite number >= 0" : "a number >= 0");
  return reportErrorWithText(ctx, ErrorBadArgument, text.c_str());
}

// The words Display takes besides true and false: 'iter' traces every
// step; 'off', 'none' and 'final' trace nothing (there is no summary to
// print at the end).
int readDisplayOption(EngineContext* ctx, uint8_t* display) {
  int st = pushOptionValue(ctx, 0, "Display", optimsetOptionTable);
  if (st != 0) return st;
  if (!isCharValue(ctx, 0)) {
    double x = *display;
    st = popOptionScalar(ctx, x, &x);
    if (isOverflowStatus(st)) return st;
    if (st != 0)
      return reportErrorWithText(ctx, st, "Bad size: option 'Display' must be a logical scalar");
    *display = differsFromZero(x) ? 1 : 0;
    return 0;
  }
  char buffer[8];
  int length = 0;
  // A text too long for the buffer is no word Display takes.
  if (getByteString(ctx, 0, buffer, sizeof buffer, &length) != 0) length = 0;
  // The word is already in the buffer, so the option value can go now, and every return below
  // leaves only the options struct on the stack.
  popValues(ctx, 1);
  const std::string word(buffer, size_t(length));
  if (word == "iter") {
    *display = 1;
    return 0;
  }
  if (word == "off" || word == "none" || word == "final") {
    *display = 0;
    return 0;
  }
  return reportErrorWithText(
      ctx, ErrorBadArgument,
      "Bad argument: option 'Display' must be true, false, 'off', 'none', 'iter' or 'final'");
}

}  // namespace

int readSolverOptions(EngineContext* ctx, int nargin, int optionsIndex, SolverOptions* options,
                      const char* owner) {
  int st = pushOptionArguments(ctx, nargin, 0, optionsIndex, optimsetOptionTable, owner);
  if (st != 0) return st;
  uint8_t display = options->display ? 1 : 0;
  st = readRealOption(ctx, "TolX", &options->tolX);
  // Each option is read only if the ones before it were good, so the first error is the one
  // reported. *options may be partly updated when an error is returned.
  if (st == 0) st = readRealOption(ctx, "MaxIter", &options->maxIter);
  if (st == 0) st = readRealOption(ctx, "MaxFunEvals", &options->maxFunEvals);
  if (st == 0) st = readDisplayOption(ctx, &display);
  options->display = display != 0;
  // The struct is popped on success and on error alike; both ways the arguments are on top again.
  popValues(ctx, 1);
  return st;
}

int beginCallbackReentry(EngineContext* ctx, int nargin, CallbackEntry* entry) {
  // A re-entry passes its result count complemented: one result arrives as ~1 = -2, and ~(-2)
  // gives 1 back.
  int results = ~nargin;
  int32_t progress = 0;
  if (takeDeferredCallMarker(ctx, results, &progress)) {
    *entry = CallbackDeferred;
    return 0;
  }
  *entry = CallbackResult;
  // Without a marker there must be exactly one result, with a value at depth 1 below it where the
  // state vector belongs.
  if (results != 1 || !isValidPosition(ctx, 1)) return ErrorWrongType;
  // Room for the marker of a call that cannot be prepared.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  return 0;
}

// The user function's value at the top is not one real number: the message
// says what it gave and what is wanted.
int reportResultNotReal(EngineContext* ctx) {
  std::string text = "Bad argument: the function must return one real number for each x, and it ";
  if (isLogicalValue(ctx, 0))
    text += "returned a logical value; double(...) turns one into a number";
  else if (isCharValue(ctx, 0))
    text += "returned text";
  else
    text += "returned something else (an array, a complex number or a container)";
  return reportErrorWithText(ctx, ErrorBadArgument, text.c_str());
}

int takeRealResult(EngineContext* ctx, int nargin, int size, CallbackEntry* entry, double** state,
                   double* y) {
  int st = beginCallbackReentry(ctx, nargin, entry);
  if (st != 0) return st;
  *state = callbackState(ctx, *entry == CallbackResult ? 1 : 0, size);
  if (*state == nullptr) return ErrorIllegal;
  // A deferred entry carries no result, so *y is left untouched; the caller must look at *entry
  // before using it.
  if (*entry == CallbackDeferred) return 0;
  st = getRealScalar(ctx, 0, y);
  // The result is still on top here, because reportResultNotReal inspects it to word its message.
  if (st == ErrorWrongTypeInternal || st == ErrorWrongType) return reportResultNotReal(ctx);
  if (st == 0) popValues(ctx, 1);
  return st;
}

int startScalarSolver(EngineContext* ctx, int nargin, int size, int optionsAt,
                      SolverOptions options, double tolFloor, const char* owner, double* a,
                      double* b, double** state) {
  // Argument 1 is at depth nargin - 2 only while the arguments are on top, so the point and the
  // options are read before the state vector is pushed.
  int st = readPointOrInterval(ctx, nargin - 2, a, b);
  if (st == 0) st = readSolverOptions(ctx, nargin, 2, &options, owner);
  if (st == 0) st = pushCallbackStateWithRoom(ctx, size, state);
  if (st != 0) return st;
  double* s = *state;
  // Later activations receive a result count in place of nargin, so it is kept here for working
  // out the layout again. Elements not set in this function stay 0 for the solver to fill.
  s[1] = nargin;
  s[optionsAt] = options.tolX >= tolFloor ? options.tolX : tolFloor;
  s[optionsAt + 1] = options.maxIter;
  s[optionsAt + 2] = options.maxFunEvals;
  s[optionsAt + 3] = options.display ? 1 : 0;
  return 0;
}

int callUserFunction(EngineContext* ctx, int pushed, int funDepth, int extraDepth, int extraCount) {
  int st = 0;
  // extraDepth is the deepest extra before the push, and the copy wants the shallowest one after
  // it. With extraDepth = 2, two extras and one pushed point this is 2 + 1 - 2 + 1 = 2, which is
  // depth 1 moved down by the point.
  if (extraCount > 0) st = copyValuesToTop(ctx, extraDepth + pushed - extraCount + 1, extraCount);
  if (st == 0) {
    // The pushed values and the copied extras now lie above the function, so its depth grows by
    // both counts. A return of 0 means the call is prepared, and the built-in has to return to let
    // it run.
    st = prepareFunctionValueCall(ctx, funDepth + pushed + extraCount, pushed + extraCount, 1, 1);
    if (st == 0) return 0;
    popValues(ctx, extraCount);
  }
  popValues(ctx, pushed);
  return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
}

int callUserFunctionAt(EngineContext* ctx, double x, const CallbackLayout& l) {
  int st = pushRealScalar(ctx, x);
  if (st != 0) return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
  return callUserFunction(ctx, 1, l.funDepth, l.extraDepth, l.extraCount);
}

int finishCallback(EngineContext* ctx, int results, int below, int nargout) {
  dropValuesBelowTop(ctx, results, below);
  if (results == 0 && nargout < 0) return pushVoidValue(ctx);
  return 0;
}

int finishWithScalar(EngineContext* ctx, double x, int below, int nargout) {
  int st = pushRealScalar(ctx, x);
  // Nothing below has been dropped at this point, so a deferred finish still finds the state
  // vector and the arguments in place.
  if (st != 0) return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
  return finishCallback(ctx, 1, below, nargout);
}

int pushValueAndFlag(EngineContext* ctx, double fx, bool flag, int nargout, int* pushed) {
  *pushed = 0;
  int st = 0;
  // Results are pushed last first: with nargout = 3 the flag goes deepest, then fx, and the
  // caller's x ends on top. A result that was not asked for leaves st at 0 and is not counted.
  if (nargout >= 3 && (st = pushLogicalScalar(ctx, flag ? 1 : 0)) == 0) *pushed += 1;
  if (st == 0 && nargout >= 2 && (st = pushRealScalar(ctx, fx)) == 0) *pushed += 1;
  if (st != 0) {
    popValues(ctx, *pushed);
    *pushed = 0;
  }
  return st;
}

int finishWithPoint(EngineContext* ctx, double x, double fx, bool flag, int below, int nargout) {
  int pushed = 0;
  int st = pushValueAndFlag(ctx, fx, flag, nargout, &pushed);
  if (st == 0) {
    st = pushRealScalar(ctx, x);
    // The flag and value are taken back as well, so the state vector is on top again before the
    // call is deferred.
    if (st != 0) popValues(ctx, pushed);
  }
  if (st != 0) return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
  // The point is delivered whatever nargout is, hence the + 1: nargout = 2 finishes with two
  // results, nargout = 0 with one.
  return finishCallback(ctx, pushed + 1, below, nargout);
}

void traceText(EngineContext* ctx, const char* text) {
  writeStreamText(ctx, 2, text, int(std::strlen(text)));
}
void traceNumber(EngineContext* ctx, double x) { writeStreamNumber(ctx, 2, x); }
void traceNewline(EngineContext* ctx) { writeStreamNewline(ctx, 2); }

// No separator is put between the text and a, so the text has to bring its own.
void traceThree(EngineContext* ctx, const char* text, double a, double b, double c) {
  traceText(ctx, text);
  traceNumber(ctx, a);
  traceText(ctx, ",");
  traceNumber(ctx, b);
  traceText(ctx, ",");
  traceNumber(ctx, c);
  traceNewline(ctx);
}
