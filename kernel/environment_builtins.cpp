/*
 * Gives application code control over its running instance: ending the handler, its texts, window
 * size, idle permission and language. Apart from cancel, each built-in first looks up the
 * instance's record from the call data and answers ErrorBadContext when there is none. An input is
 * taken off the stack before a result is pushed, so setting and reading can be done in one call.
 * The three text built-ins share one body and differ only in a letter; the window size is held by
 * the host and goes through the figureNotify callback.
 */
#include "kernel/environment_builtins.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/declarations.h"
#include "kernel/instances.h"
#include "kernel/name_table.h"
#include "kernel/special_variables.h"
#include "kernel/variable_store.h"

namespace {

BuiltinCallContext* callOf(void* data) { return static_cast<BuiltinCallContext*>(data); }

// The running instance's record, or null.
InstanceRecord* callRecord(void* data) {
  BuiltinCallContext* call = callOf(data);
  return call != nullptr && call->kernel != nullptr
             ? findInstanceRecord(call->kernel, call->instance)
             : nullptr;
}

// Stores the text argument (kept as the char value it is, so no character
// is lost) as the instance's text; any other value stores the empty
// matrix, which brings the declared text back.
int storeTextArgument(KernelContext* k, int32_t id, char which) {
  // The argument stays on the stack whatever the outcome; the caller pops it after success.
  EngineContext* engine = getKernelEngine(k);
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  // A char value is already on top of the stack, where the store reads it, so it needs no
  // conversion.
  if (isCharValue(engine, 0)) return storeInstanceTextValue(k, id, which);
  // The size itself is not used; the query only tells values that have one from the rest, which
  // are refused as a wrong type.
  if (getValueSize(engine, 0, &d, dims, &count) != 0) return ErrorWrongType;
  // The empty matrix lies above the argument while it is stored and is popped again even when the
  // store fails, so both branches leave the same stack.
  int st = pushEmptyMatrix(engine);
  if (st != 0) return st;
  st = storeInstanceTextValue(k, id, which);
  popValues(engine, 1);
  return st;
}

// A script's figure has an instance record but no application: no declared
// texts and no variables to hold replacements. Said plainly rather than
// through the variable store's own failure.
int reportNoApplicationText(EngineContext* engine, char which) {
  const char* name = which == 't' ? "ovtitle" : which == 'v' ? "ovversion" : "ovhelp";
  char message[ErrorMessageCapacity];
  int n = 0;
  appendCString(message, &n, "Bad context: ", int(sizeof message));
  appendCString(message, &n, name, int(sizeof message));
  appendCString(message, &n, " needs an application; a script has none", int(sizeof message));
  // The message is stored as pending and the same code is returned, so the status and the text
  // agree.
  storePendingError(engine, ErrorBadContext, message, n, true);
  return ErrorBadContext;
}

// An error while storing returns before the pop and before any output is pushed.
int instanceTextBuiltin(EngineContext* engine, int nargin, int nargout, void* data, char which) {
  if (callRecord(data) == nullptr) return ErrorBadContext;
  KernelContext* k = callOf(data)->kernel;
  int32_t id = callOf(data)->instance;
  const int32_t variable = which == 't'   ? SpecialTitle
                           : which == 'v' ? SpecialVersion
                                          : SpecialHelp;
  // Checked before the argument is looked at, so in a script setting and reading both end with the
  // same message.
  if (!hasInstanceVariable(getVariableStore(k), id, variable))
    return reportNoApplicationText(engine, which);
  if (nargin == 1) {
    int st = storeTextArgument(k, id, which);
    if (st != 0) return st;
    popValues(engine, 1);
  }
  if (nargout == 0) return 0;
  // With no output count fixed, a call that sets the text yields a void value, while a call
  // without input goes on to push the text.
  if (nargout < 0 && nargin == 1) return pushVoidValue(engine);
  return pushInstanceText(k, id, which, false);
}

// The host's answer to "s": [width, height], or the empty matrix.
int pushWindowSize(KernelContext* k, int32_t id, const InstanceRecord* r) {
  EngineContext* engine = getKernelEngine(k);
  int32_t size[2] = {0, 0};
  // A missing callback and a host that declines are treated alike: the result is the empty matrix,
  // not an error.
  if (k->figureNotify == nullptr ||
      !k->figureNotify(k, id, 's', 0, size, r->windowHandle, k->figureData))
    return pushEmptyMatrix(engine);
  double* v = nullptr;
  int st = pushDoubleMatrix(engine, 1, 2, &v, nullptr);
  if (st != 0) return st;
  v[0] = size[0];
  v[1] = size[1];
  return 0;
}

// A window size to set: two numbers that fit an int32 (46 for another
// value, 21 for another count); `count` 0 for an empty value.
int readWindowSize(EngineContext* engine, int32_t size[2], int* count) {
  int d = 0;
  int32_t dims[MaxArrayDims];
  double* re = nullptr;
  double* im = nullptr;
  // The value is only read here, not popped; a complex one is refused like a non-numeric one.
  if (getDoubleArray(engine, 0, &d, dims, count, &re, &im) != 0 || im != nullptr)
    return ErrorWrongType;
  if (*count == 0) return 0;
  if (*count != 2) return ErrorBadSize;
  for (int i = 0; i < 2; i++) {
    // The cast truncates toward zero, so the open bounds admit just what fits: 2147483647.9
    // becomes 2147483647 and -2147483648.5 becomes -2147483648. A NaN fails both comparisons, and
    // the negated test refuses it too.
    if (!(re[i] > -2147483649.0 && re[i] < 2147483648.0)) return ErrorWrongType;
    size[i] = int32_t(re[i]);
  }
  return 0;
}

}  // namespace

// The cancelled status is returned with or without an argument; a false argument also sets
// BuiltinCallCancelRequested in the call's flags. An argument that is no logical scalar gives its
// own error instead, and nothing is cancelled.
int cancelBuiltin(EngineContext* engine, int nargin, int, void* data) {
  if (nargin == 1) {
    bool truth = true;
    int st = popLogicalScalar(engine, &truth);
    if (st != 0) return st;
    if (!truth && callOf(data) != nullptr) callOf(data)->flags |= BuiltinCallCancelRequested;
  }
  return KernelStatusCancelled;
}

int ovtitleBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  return instanceTextBuiltin(engine, nargin, nargout, data, 't');
}

int ovversionBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  return instanceTextBuiltin(engine, nargin, nargout, data, 'v');
}

int ovhelpBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  return instanceTextBuiltin(engine, nargin, nargout, data, 'h');
}

int ovwindowsizeBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  if (callRecord(data) == nullptr) return ErrorBadContext;
  KernelContext* k = callOf(data)->kernel;
  int32_t id = callOf(data)->instance;
  if (nargin == 1) {
    int32_t size[2] = {0, 0};
    int count = 0;
    int st = readWindowSize(engine, size, &count);
    if (st != 0) return st;
    popValues(engine, 1);
    // An empty argument gives count 0: it is accepted and popped, but the host is not called.
    InstanceRecord* r = callRecord(data);
    if (count == 2 && k->figureNotify != nullptr)
      k->figureNotify(k, id, 'S', 0, size, r->windowHandle, k->figureData);
  }
  if (nargout == 0) return 0;
  if (nargout < 0 && nargin == 1) return pushVoidValue(engine);
  // The host is asked afresh after a change, so the result is the size it reports, which may
  // differ from the one requested.
  return pushWindowSize(k, id, callRecord(data));
}

int idlestateBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  InstanceRecord* r = callRecord(data);
  if (r == nullptr) return ErrorBadContext;
  if (nargin == 1) {
    bool on = false;
    int st = popLogicalScalar(engine, &on);
    if (st != 0) return st;
    r->idleAllowed = on ? 1 : 0;
    // With an output count of 1 or more, the call goes on and returns the state just set.
    if (nargout < 0) return pushVoidValue(engine);
  }
  if (nargout == 0) return 0;
  return pushLogicalScalar(engine, r->idleAllowed);
}

int ovcurrentlanguageBuiltin(EngineContext* engine, int, int nargout, void* data) {
  if (callRecord(data) == nullptr) return ErrorBadContext;
  if (nargout == 0) return 0;
  int32_t offset = 0;
  const char *first = nullptr, *second = nullptr;
  int32_t firstLength = 0, secondLength = 0;
  if (getCurrentLanguage(callOf(data)->kernel, callOf(data)->instance, &offset, &first,
                         &firstLength, &second, &secondLength) != 0 ||
      first == nullptr) {
    // Both texts are replaced together, because the second may be pushed as well; a failed lookup
    // thus yields empty strings rather than an error.
    first = second = "";
    firstLength = secondLength = 0;
  }
  // The second output is pushed first so that the first ends on top of the stack.
  if (nargout >= 2) {
    int st = pushHostCharsetString(engine, secondLength, second);
    if (st != 0) return st;
  }
  int st = pushHostCharsetString(engine, firstLength, first);
  // If the first text can't be pushed, the second is removed again, so a failing call leaves no
  // stray output.
  if (st != 0 && nargout >= 2) popValues(engine, 1);
  return st;
}
