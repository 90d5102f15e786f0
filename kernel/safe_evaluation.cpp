#include "kernel/safe_evaluation.h"

#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"

namespace {

// The frames and values of a failed evaluation go, and so does a stop for
// debugging inside it: the caller's run goes on as if nothing ran.
void dropFailedEvaluation(EngineContext* engine, int32_t mark) {
  unwindFramesToMark(engine, mark);
  if (engine->errorCode == StatusDebugging) engine->errorCode = 0;
}

}  // namespace

int evaluateSafeText(KernelContext* k, const char* text, int32_t length, int32_t wanted,
                     int countStatus) {
  EngineContext* engine = getKernelEngine(k);
  int32_t mark = 0;
  getStackMark(engine, &mark);
  // The evaluation runs nested in the caller's run, whose position and
  // running state it changes: both are put back on every path, a failed
  // compilation included.
  RunPosition position = engine->runPosition;
  uint8_t running = engine->running;
  int32_t results = 0;
  int st = compileExpressionText(engine, text, length, &results);
  if (st == 0 && (results != wanted || !isCompiledCodeSafe(engine))) {
    discardEvaluationFrame(engine);
    st = results != wanted ? countStatus : ErrorBadArgument;
  } else if (st == 0) {
    setCurrentFrameSandboxed(engine);
    do {
      st = executeBytecode(engine, 0);
    } while (st == StatusSuspended);
  }
  if (st != 0) dropFailedEvaluation(engine, mark);
  engine->runPosition = position;
  engine->running = running;
  return st;
}

int takeEvaluationMessage(KernelContext* k, int status, char* text, int capacity) {
  EngineContext* engine = getKernelEngine(k);
  int n = 0;
  if (text != nullptr && capacity > 0) {
    const char* message = nullptr;
    int32_t record = engine->pendingErrorRecord;
    if (record > 0 && getErrorRecordCode(engine, record) == status)
      message = getErrorRecordText(engine, record);
    if (message == nullptr) {
      const ErrorTableRow* row = findErrorTableRow(engine, status, false);
      message = row != nullptr ? row->message : "Error";
    }
    while (n < capacity - 1 && message[n] != 0) {
      text[n] = message[n];
      n++;
    }
    text[n] = 0;
  }
  // The failure is told by the caller: no record of it stays for a later
  // error.
  storePendingError(engine, 0, nullptr, 0, false);
  clearErrorState(engine);
  return n;
}
