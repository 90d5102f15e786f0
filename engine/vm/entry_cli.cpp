// The command line: function definitions and use statements typed by the
// user go to the pseudo-library "_cli" (which the base library uses), and
// the line's statements are compiled to run at base level.
#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/debug/debugging.h"
#include "engine/library/library.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"

namespace {

constexpr char CliLibraryName[] = "_cli";
constexpr char UseCliText[] = "use _cli";
constexpr int PendingMessageBytes = 124;
constexpr char StepCommandText[] = "dbstep";

// True when the line holds nothing but blanks and comments.
bool isBlankLine(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; i++) {
    char c = text[i];
    if (c == '%' || (c == '/' && i + 1 < length && text[i + 1] == '/')) {
      while (i < length && text[i] != '\n' && text[i] != '\r') i++;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Prints an error of the definitions part and makes it the last error.
int reportDefinitionError(EngineContext* ctx, int status) {
  if (ctx->pendingErrorRecord <= 0) {
    char text[PendingMessageBytes + 1];
    int length = 0;
    formatErrorMessage(ctx, status, false, text, sizeof text, &length);
    storePendingError(ctx, status, text, length, false);
  }
  printEngineError(ctx, status, true);
  return status;
}

// The line's use statements and function definitions.
int loadCommandLineDefinitions(EngineContext* ctx, const char* text, int32_t length, int32_t* cli) {
  int32_t count = 0;
  bool fresh = findLibraryEntry(ctx, lookupNameKey(ctx, CliLibraryName, 4)) < 0;
  int st = findOrAddLibrary(ctx, CliLibraryName, -1, true, cli);
  if (st != 0) return st;
  // Functions typed on the command line call the functions of the base
  // library (read from their own files) too, so "_cli" uses the base
  // library: without it they would see only "_cli" itself.
  if (fresh || getLibraryUseSlots(ctx, *cli, &count) == nullptr) st = addLibraryUse(ctx, *cli, 0);
  if (st != 0) return st;
  st = processUseStatements(ctx, *cli, text, length, nullptr, 1, false, false);
  if (st == 0) st = processUseStatements(ctx, 0, text, length, nullptr, 1, false, false);
  if (isOverflowStatus(st)) return st;
  if (st != 0 && st != CompileErrorExpectedFunHeader) return reportDefinitionError(ctx, st);
  st = loadLibraryText(ctx, *cli, text, length, nullptr, 1, false, true, true);
  if (st == ErrorFunctionNotFound) st = 0;
  if (st == 0)
    st = processUseStatements(ctx, 0, UseCliText, int32_t(sizeof UseCliText - 1), nullptr, 1, false,
                              false);
  if (st != 0 && !isOverflowStatus(st)) return reportDefinitionError(ctx, st);
  return st;
}

}  // namespace

int runCommandLine(EngineContext* ctx, const char* text, int32_t length, bool assignAns) {
  if (text == nullptr) text = "";
  if (length < 0) length = int32_t(std::strlen(text));
  bool debugging = isSuspendedInDebugger(ctx);
  // An empty line in the debugger steps one line.
  if (debugging && isBlankLine(text, length)) {
    text = StepCommandText;
    length = int32_t(sizeof StepCommandText - 1);
  }
  int32_t scope = 0;
  if (!debugging) {
    int st = loadCommandLineDefinitions(ctx, text, length, &scope);
    if (st != 0) return st;
  } else {
    scope = frameAt(ctx, ctx->frameIndex)[FrameLibrary];
    if (scope < 0) scope = 0;
  }
  int st = compileAndRunText(ctx, text, length, 0, false, false, scope, false, true, true,
                             assignAns, true, false);
  if (st != 0) {
    if (isOverflowStatus(st)) return st;
    if (ctx->errorLine <= 0 && ctx->errorFunction < 0) setErrorLocation(ctx, st, -1);
    unwindFramesToMark(ctx, -1);
    if (st != StatusSuspended && st != StatusDebugging) printEngineError(ctx, st, true);
    return st;
  }
  ctx->errorCode = 0;
  return StatusSuspended;
}
