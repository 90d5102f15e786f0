#include "kernel/safe_evaluation.h"

#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"

int evaluateSafeText(KernelContext* k, const char* text, int32_t length, int32_t wanted,
                     int countStatus) {
  EngineContext* engine = getKernelEngine(k);
  int32_t mark = 0;
  getStackMark(engine, &mark);
  // A safe run is marked nested; a failed one does not return through its
  // frame, so the run state is put back by hand.
  RunPosition position = engine->runPosition;
  uint8_t running = engine->running;
  int32_t results = 0;
  int st = compileExpressionText(engine, text, length, &results);
  if (st != 0) return st;
  if (results != wanted || !isCompiledCodeSafe(engine)) {
    discardEvaluationFrame(engine);
    engine->runPosition = position;
    return results != wanted ? countStatus : ErrorBadArgument;
  }
  setCurrentFrameSandboxed(engine);
  do {
    st = executeBytecode(engine, 0);
  } while (st == StatusSuspended);
  if (st != 0 && st != StatusDebugging) unwindFramesToMark(engine, mark);
  // The caller's run goes on where it was.
  if (st != StatusDebugging) {
    engine->runPosition = position;
    engine->running = running;
  }
  return st;
}
