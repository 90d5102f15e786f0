// A program run by the script runner with one area cut before one
// instruction (tests/support/room_cut.h), in a small block so that the
// heap grows too; growth messages are left out of what it wrote.
#pragma once

#include <string>

#include "tests/support/room_cut.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {

inline testsupport::CutRun runCut(const std::string& text, testsupport::RoomCut cut) {
  Captured c;
  ScriptRunner runner;
  RunnerOptions options = optionsFor(&c);
  options.initialAreaBytes = int64_t(256) << 10;
  if (openScriptRunner(&runner, options) != 0) return testsupport::CutRun{-1, "", "", 0, false};
  runner.lastText = true;
  testsupport::queueRoomCut(runner.ctx, &cut);
  const int status = runScriptText(&runner, text.data(), int32_t(text.size()));
  testsupport::endRoomCut(&cut, runner.ctx);
  closeScriptRunner(&runner);
  return testsupport::cutRunOf(status, c.out, withoutGrowthMessages(c.err), cut);
}

}  // namespace e2e
