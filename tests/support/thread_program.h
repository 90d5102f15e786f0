// A packed program that holds live engine threads: an application whose
// init starts three threads (one counts, one counts with an argument, one
// fails with an error, which the runtime then reports with its location),
// loaded by the script runner with a table of the thread built-ins after
// its own (so that the built-ins the application uses keep their indices)
// and dumped before any thread ran. The threads use no built-in, so a
// host without threads runs them. The seed of the packed-contents fuzz
// target tests/fuzz/packed_contents/seed-threads.dump is such a program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/tables.h"
#include "engine/core/threads.h"
#include "kernel/base/kernel_status.h"
#include "kernel/chunk_codec.h"
#include "kernel/kernel_dump.h"
#include "tools/nvx/app_option.h"

namespace thread_program {

constexpr char Application[] =
    "title \"Threads\"\n"
    "variables ids\n"
    "init ids = start\n"
    "figure \"F\"\n"
    "draw plot(1:3)\n"
    "functions\n"
    "{@\n"
    "function ids = start\n"
    "  ids = [createThread(@count), createThread(@countTo, 7), createThread(@fail)];\n"
    "endfunction\n"
    "function count\n"
    "  k = 0;\n"
    "  while k < 3\n"
    "    k = k + 1;\n"
    "  end\n"
    "endfunction\n"
    "function countTo(m)\n"
    "  k = 0;\n"
    "  while k < m\n"
    "    k = k + 1;\n"
    "  end\n"
    "endfunction\n"
    "function fail\n"
    "  x = [1 2] * [3 4];\n"
    "endfunction\n"
    "@}\n";

template <int (*F)(EngineContext*, int, int, void*)>
void* builtin() {
  return reinterpret_cast<void*>(F);
}

inline const BuiltinRecord* threadTable() {
  static const BuiltinRecord table[] = {
      {builtin<&createThreadCommand>(), 0, 0, "createThread", 1, 65, 0, 1},
      {nullptr, 0, 0, "", 0, 0, 0, 0},
  };
  return table;
}

// The packed program's bytes; aborts when it cannot be made.
inline std::string packThreadProgram() {
  ScriptRunner runner;
  if (openScriptRunner(&runner, RunnerOptions{}) != 0 ||
      registerBuiltinTable(getKernelEngine(runner.handle.kernel), threadTable(), false) != 0 ||
      loadApplicationAndDraw(&runner, "threads.ov", Application, false) != 0 ||
      getKernelEngine(runner.handle.kernel)->threadList == 0)
    std::abort();
  char* bytes = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&bytes, &size);
  PackedFile packed{file, 0};
  const int32_t memorySize = int32_t(runner.handle.kernel->blockBytes);
  int status = dumpKernel(&runner.handle, memorySize, "", 0, true, &writePackedChunk,
                          &tellPackedFile, &packed);
  std::fclose(file);
  std::string program(bytes, size);
  std::free(bytes);
  runner.ctx = getKernelEngine(runner.handle.kernel);
  closeScriptRunner(&runner);
  if (status != 0 && status != KernelStatusRedraw) std::abort();
  return program;
}

}  // namespace thread_program
