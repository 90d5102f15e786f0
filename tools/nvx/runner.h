// The script runner behind the nvx tool: an application kernel in one block
// (the engine's and the kernel's tables registered, the runner's hooks in
// front), Nuvex source run as typed at the prompt of instance 0 under a
// grow-and-retry driver: plot commands record into instance 0's figure.
// Descriptors 1 and 2 go to a writer the caller chooses (standard output and
// error in the tool, strings in tests).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/tables.h"
#include "host/files/standard_input.h"
#include "kernel/growth_request.h"
#include "kernel/kernel_context.h"
#include "tools/nvx/script_functions.h"

// Receives the text written to descriptor 1 or 2.
using RunnerWriteFn = void (*)(int fd, const char* text, int length, void* data);
// Passes on what the writer holds of descriptor 1 or 2; false when that
// fails.
using RunnerFlushFn = bool (*)(int fd, void* data);

struct RunnerOptions {
  RunnerWriteFn write = nullptr;  // null: the text is dropped
  void* writeData = nullptr;
  RunnerFlushFn flush = nullptr;  // called with writeData; null: nothing held
  // The system descriptor that programs read as descriptor 0; -1: input
  // is at its end.
  int inputHandle = -1;
  // The room the engine gets at start; the kernel block is sized for it,
  // and is never smaller than the smallest block a kernel fits in.
  int64_t initialAreaBytes = int64_t(3) << 20;
  int64_t maxBlockBytes = int64_t(1) << 31;  // growth stops here
  int32_t optimizationLevel = 4;
  // Where the source readers look for function files (NAME.nvx, NAME.m)
  // and libraries after the library's own directory; null: the current
  // directory only. The tool sets the script's directory.
  const char* sourceDirectory = nullptr;
  // Further folders of the library search path (nvx -L DIR), in order.
  std::vector<const char*> libraryDirectories;
  // The LAPACK-based built-ins answer before the engine's versions of the
  // same names (lu, det, inv, pinv ...); off: the engine's own answer.
  bool lapack = true;
};

struct ScriptRunner {
  RunnerOptions options;
  KernelHandle handle{};
  KernelHostInterface host{};    // the block as the grow callback sees it
  BuiltinRecord table[9]{};      // the runner's hooks, with the runner as data
  StandardInput input;           // descriptor 0
  EngineContext* ctx = nullptr;  // the kernel's engine; follows the block
  int64_t size = 0;              // bytes of the kernel block
  // Within one text: the block was shrunk between statements, and grew
  // again after that; then it is not shrunk between statements again, so
  // that a loop which makes and frees a large array does not shrink and
  // grow the block at every turn.
  bool shrankBetweenStatements = false;
  bool grewAfterShrinking = false;
  // Across texts: the end of the last text gave memory back, and a text
  // that grew the block again right after keeps it from then on (neither
  // the end of a text nor a statement shrinks it), so that a large
  // statement run as one text after another does not fault the same
  // memory in every time.
  bool shrankAtEnd = false;
  bool keepBlock = false;
  // The runner is closed right after this text: its end gives nothing back.
  bool lastText = false;
  // The texts run that define functions, to compile them again after
  // `clear -f`.
  ScriptFunctionTexts scriptFunctions;
};

// Creates the kernel and registers the runner's tables; 0 or the failing
// status. The runner must not move while it is open.
int openScriptRunner(ScriptRunner* runner, const RunnerOptions& options);
void closeScriptRunner(ScriptRunner* runner);

// Compiles and runs source text at base level, framed as a command at the
// prompt of instance 0; variables stay for the next text. Functions the text defines belong to the
// base library, and calls of unknown names read NAME.nvx (or NAME.m) through the runner's readers.
// 0 on success, else the status of the error, whose message (and call
// stack) has been written to descriptor 2.
int runScriptText(ScriptRunner* runner, const char* text, int32_t length);

// Grows the kernel block after an out-of-memory status (the growth message
// goes to descriptor 2), giving the new room to the region the status
// names; at the size limit the engine's areas trade room, as often as the
// request allows; false when nothing more can be done.
bool growScriptRunner(ScriptRunner* runner, int code, GrowthRequest* request);
// Runs work() again after each out-of-memory status that growth cures, one
// request for the whole operation; its last status.
template <typename Work>
int withGrowth(ScriptRunner* runner, Work work) {
  return runWithGrowth(work, [runner](int code, GrowthRequest* request) {
    return growScriptRunner(runner, code, request);
  });
}
// Gives memory back when the block is mostly free; run between texts and
// between statements after a large variable block was freed.
bool shrinkScriptRunner(ScriptRunner* runner);

// The write callback of the command-line tools: descriptor 2 to standard
// error (standard output flushed first, so the two keep their order), any
// other to standard output.
void writeToStandardStreams(int fd, const char* text, int length, void* data);
// Its flush callback.
bool flushStandardStreams(int fd, void* data);

// The tool: `nvx FILE`, `nvx -e TEXT`, `nvx` (source from input), each
// after optional flags (--list prints instance 0's display list after the
// run; --no-lapack leaves the LAPACK-based built-ins out), and `nvx --version`. Returns the exit
// status: 0 on success, 1 after an error, 2 for a wrong command line.
int runNvxCommand(int argc, const char* const* argv, const RunnerOptions& options, FILE* input);
