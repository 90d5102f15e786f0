// The script runner behind the nvx tool: one engine context in one block,
// the engine's tables registered, Nuvex source run at base level under a
// grow-and-retry driver. Descriptors 1 and 2 go to a writer the caller
// chooses (standard output and error in the tool, strings in tests).
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/core/context.h"

// Receives the text written to descriptor 1 or 2.
using RunnerWriteFn = void (*)(int fd, const char* text, int length, void* data);

struct RunnerOptions {
  RunnerWriteFn write = nullptr;  // null: the text is dropped
  void* writeData = nullptr;
  int64_t initialAreaBytes = EngineMinimumAreaBytes;  // room after the header
  int64_t maxBlockBytes = int64_t(1) << 31;           // growth stops here
  int32_t optimizationLevel = 4;
  // Where the source readers look for function files (NAME.nvx, NAME.m)
  // and libraries after the library's own directory; null: the current
  // directory only. The tool sets the script's directory.
  const char* sourceDirectory = nullptr;
};

struct ScriptRunner {
  RunnerOptions options;
  uint8_t* block = nullptr;
  int64_t size = 0;
  EngineContext* ctx = nullptr;
  // Within one text: the block was shrunk between statements, and grew
  // again after that; then it is not shrunk between statements again, so
  // that a loop which makes and frees a large array does not shrink and
  // grow the block at every turn.
  bool shrankBetweenStatements = false;
  bool grewAfterShrinking = false;
};

// Creates the context and registers the tables; 0 or the failing status.
int openScriptRunner(ScriptRunner* runner, const RunnerOptions& options);
void closeScriptRunner(ScriptRunner* runner);

// Compiles and runs source text at base level; variables stay for the next
// text. Functions the text defines belong to the base library, and calls of
// unknown names read NAME.nvx (or NAME.m) through the runner's readers.
// 0 on success, else the status of the error, whose message (and call
// stack) has been written to descriptor 2.
int runScriptText(ScriptRunner* runner, const char* text, int32_t length);

// Grows the block by what the failed operation was short of (at least by
// half), giving the new room to the area that the overflow code names;
// false at the size limit.
bool growScriptRunner(ScriptRunner* runner, int code);
// Gives memory back when the block is mostly free; run between texts and
// between statements after a large variable block was freed.
bool shrinkScriptRunner(ScriptRunner* runner);

// The tool: `nvx FILE`, `nvx -e TEXT`, `nvx` (source from input) and
// `nvx --version`. Returns the exit status: 0 on success, 1 after an error.
int runNvxCommand(int argc, const char* const* argv, const RunnerOptions& options, FILE* input);
