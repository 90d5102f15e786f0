// A packed dump restored as nvx --restore does, then used as the runtime
// uses it: every instance drawn and the engine's tasks resumed, as the
// view and the frame timer do. For the fuzz target of packed contents and
// the tests of its regression inputs; code that runs longer than a second
// is stopped through the abort poll.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/chunk_codec.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/kernel_dump.h"
#include "kernel/layout_undo.h"
#include "tools/nvx/runner.h"

namespace packed_restore {

inline int stopAfterDeadline(EngineContext*, void* data) {
  auto* deadline = static_cast<std::chrono::steady_clock::time_point*>(data);
  return std::chrono::steady_clock::now() > *deadline ? 1 : 0;
}

// The restore's status (-1: no dump at the file's end); after a restore
// that succeeded, the drawing and the engine's tasks have run.
inline int restoreAndRun(std::string bytes) {
  ScriptRunner runner;
  if (openScriptRunner(&runner, RunnerOptions{}) != 0) std::abort();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  setAbortPollCallback(runner.handle.kernel, &stopAfterDeadline, &deadline);
  FILE* file = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
  PackedFile packed{};
  int status = -1;
  if (file != nullptr && openPackedDump(&packed, file)) {
    status = restoreKernelDump(&runner.handle, &runner.host.maxSize, nullptr, nullptr,
                               &readPackedChunk, &seekPackedFile, &packed, nullptr, nullptr);
    if (status == 0) {
      for (int32_t i = 0; i < runner.handle.kernel->instanceCount; i++)
        redrawInstance(&runner.handle, instanceRecordAt(runner.handle.kernel, i)->id);
      for (int turn = 0; turn < 3; turn++) resumeEngineTasks(runner.handle.kernel);
    }
  }
  if (file != nullptr) std::fclose(file);
  runner.ctx = getKernelEngine(runner.handle.kernel);
  closeScriptRunner(&runner);
  return status;
}

}  // namespace packed_restore
