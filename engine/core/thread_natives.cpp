// The thread built-ins: create, kill, sleep and the options struct. No
// table of the system registers them; a host that offers threads does.
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/frames.h"
#include "engine/core/options.h"
#include "engine/core/sandbox_session.h"
#include "engine/core/semaphores.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/threads.h"
#include "engine/core/value_stack.h"

namespace {

constexpr double DefaultThreadStackBytes = 8192;

const OptionDescriptor ThreadOptionTable[] = {
    {"Priority", OptionTypeReal, 0, 0, {{0}}},
    {"Running", OptionTypeLogical, 1, 0, {{1}}},
    {"Sandbox", OptionTypeLogical, 0, 0, {{0}}},
    {"StackSize", OptionTypeReal, 0, 0, {{DefaultThreadStackBytes}}},
    {"", OptionTypeEnd, 0, 0, {{0}}},
};

struct ThreadOptions {
  double stackSize = DefaultThreadStackBytes;
  double priority = 0;
  uint8_t sandbox = 0;
};

// Marker/value pairs of named arguments at the top of the n values.
int trailingNamedValues(EngineContext* ctx, int n) {
  int t = 0;
  while (2 * t + 1 < n && valueFlags(ctx, 2 * t + 1) == ValueFlagNamedArgMarker) t++;
  return 2 * t;
}

// Gathers the options among the n values on top (the function value
// deepest, the options second) into one struct, reads it and removes it.
// The second value is the options only when it is [] or a struct of
// options; otherwise it is the function's first argument, and the gathered
// struct lies above the positional values, below the named arguments that
// are no options.
int takeThreadOptions(EngineContext* ctx, int* n, ThreadOptions* o) {
  const int count = *n;
  const int namedBefore = trailingNamedValues(ctx, count);
  int st = collectOptionArguments(ctx, n, count - 2, ThreadOptionTable);
  if (st) return st;
  const int namedAfter = trailingNamedValues(ctx, *n);
  const int moved = namedBefore - namedAfter;
  const int at = *n == count - moved ? count - 2 - moved : namedAfter;
  if (!st) st = getOptionReal(ctx, at, "StackSize", ThreadOptionTable, 0, &o->stackSize);
  if (!st) st = getOptionReal(ctx, at, "Priority", ThreadOptionTable, 0, &o->priority);
  if (!st) st = getOptionLogical(ctx, at, "Sandbox", ThreadOptionTable, 0, &o->sandbox);
  if (st) return st;
  dropValuesBelowTop(ctx, at, 1);
  --*n;
  return 0;
}

// The id argument of a thread other than the main one.
int findThreadArgument(EngineContext* ctx, int32_t* block) {
  double x = 0;
  int st = getRealScalar(ctx, 0, &x);
  if (st) return st;
  bool known =
      x >= 1 && x <= 2147483647.0 && x == std::floor(x) && findThreadById(ctx, int32_t(x), block);
  return known ? 0 : int(ErrorInvalidId);
}

// A thread started in a sandbox ends when the sandbox returns.
void markThreadSandboxOwned(EngineContext* ctx, int32_t id) {
  int32_t block = 0;
  if (!findThreadById(ctx, id, &block) || block == 0) return;
  ThreadRecord r = loadThreadRecord(ctx, block);
  r.sandboxOwned = 1;
  storeThreadRecord(ctx, block, r);
}

}  // namespace

// The work runs on copies of the arguments, so that a failure (an overflow
// in particular) leaves the arguments as they were for the retry.
int createThreadCommand(EngineContext* ctx, int nargin, int, void*) {
  if (nargin < 1) return ErrorTooFewArgin;
  int st = copyValuesToTop(ctx, 0, nargin);
  if (st) return st;
  int n = nargin;
  ThreadOptions o;
  if (n >= 2) st = takeThreadOptions(ctx, &n, &o);
  // A thread started from sandboxed code is sandboxed too.
  bool sandboxed = o.sandbox != 0 || currentFrameWord(ctx, FrameSandboxed, 0) != 0;
  int32_t id = 0;
  if (!st)
    st = createEngineThread(ctx, o.stackSize, currentLibraryScope(ctx), n - 1, sandboxed,
                            threadWeightOfPriority(o.priority), &id);
  if (st) {
    popValues(ctx, n);
    return st;
  }
  if (sandboxed && ctx->sandboxSessionFrame != 0) markThreadSandboxOwned(ctx, id);
  popValues(ctx, nargin);
  return pushRealScalar(ctx, id);
}

int killThreadCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  int32_t block = 0;
  int st = findThreadArgument(ctx, &block);
  if (st) return st;
  // Sandboxed code reaches only the threads that sandboxed code started.
  if (isRunningSandboxed(ctx) && loadThreadRecord(ctx, block).sandboxOwned == 0)
    return ErrorSecurityViolation;
  popValues(ctx, 1);
  // The result goes to the caller's stacks before a running thread goes.
  if (nargout < 0) st = pushVoidValue(ctx);
  if (st) {
    repushPoppedValue(ctx);
    return st;
  }
  removeEngineThread(ctx, block);
  return 0;
}

int sleepThreadCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  int st = checkArgumentSignature(ctx, nargin, "r[r");
  if (st) return st;
  if (nargin > 2) return ErrorTooManyArgin;
  double seconds = 0, periodic = 0;
  st = getRealScalar(ctx, nargin - 1, &seconds);
  if (!st && nargin == 2) st = getRealScalar(ctx, 0, &periodic);
  if (st) return st;
  popValues(ctx, nargin);
  if (nargout < 0 && (st = pushVoidValue(ctx)) != 0) return st;
  return sleepEngineThread(ctx, seconds, periodic != 0);
}

int threadOptionsCommand(EngineContext* ctx, int nargin, int, void*) {
  return buildOptionStruct(ctx, nargin, ThreadOptionTable);
}
