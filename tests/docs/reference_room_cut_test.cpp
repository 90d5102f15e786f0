// Every script example of the reference with each area (descriptors, data,
// variable heap) cut before each instruction to rooms 0 and 1, to one less
// than the instruction needs and to a seeded room below: the runner grows
// the block and runs the instruction again, and the example must write,
// end and leave (variables, recursion limit, format) what it does when it
// never runs short. Under the sanitizers a seeded share of the
// instructions; the whole in a Release build. By hand:
// NVX_ROOM_CUT_ONLY=docs/reference/FILE.md:LINE sweeps one example and
// NVX_ROOM_CUT_SHARD=i/n every nth from the ith.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "kernel/kernel_context.h"
#include "tests/docs/reference_document.h"
#include "tests/support/sanitizer_share.h"
#include "tests/support/temp_path.h"
#include "tests/tools/nvx/e2e_room_cut.h"
#include "tools/nvx/runner.h"

namespace reference_room_cut_test {

namespace fs = std::filesystem;
using testsupport::CutArea;
using testsupport::CutRun;
using testsupport::RoomCut;

// Every turn of an example up to this many; beyond, the first and last
// quarter and a seeded share of the turns between (the solvers' examples
// run their function's few instructions tens of thousands of times).
constexpr int64_t TurnBudget = 300;

bool createWindow(KernelContext*, int32_t instance, int32_t* window, void*) {
  *window = 100 + instance;
  return true;
}
bool notifyWindow(KernelContext*, int32_t, int code, int, void*, int32_t, void*) {
  return code != 's' && code != 115;
}

void removeFilesHere() {
  for (const auto& e : fs::directory_iterator(fs::current_path())) fs::remove_all(e.path());
}

class ReferenceRoomCut : public ::testing::TestWithParam<CutArea> {};

TEST_P(ReferenceRoomCut, EveryExampleRunsAsNeverShortAtEveryCut) {
  const fs::path root = fs::path(NVX_SOURCE_DIR);
  const reference::Document doc =
      reference::readReferenceFolder((root / "docs").string(), root.string());
  ASSERT_FALSE(doc.examples.empty());
  const fs::path folder = testsupport::tempPath("reference_room_cut");
  const fs::path previous = fs::current_path();
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  std::mt19937 rng(149 + uint32_t(GetParam()));
  // A share of the instructions under the sanitizers.
  const double turnShare = testsupport::cutDownUnderSanitizers() ? 0.02 : 1.0;
  const CutArea area = GetParam();
  int64_t runs = 0;
  const char* shardText = std::getenv("NVX_ROOM_CUT_SHARD");  // "i/n": every nth example from i
  int shard = 0, shards = 1;
  if (shardText != nullptr) std::sscanf(shardText, "%d/%d", &shard, &shards);
  const char* only = std::getenv("NVX_ROOM_CUT_ONLY");  // "file:line" of one example
  int64_t index = -1;
  for (const reference::Example& x : doc.examples) {
    if (x.kind != reference::ExampleKind::Script) continue;
    if (++index % shards != shard) continue;
    if (only != nullptr && x.file + ":" + std::to_string(x.line) != only) continue;
    const bool windows = x.windows;
    auto prepare = [windows](ScriptRunner* runner) {
      return windows ? setFigureWindowCallbacks(runner->handle.kernel, createWindow, notifyWindow,
                                                nullptr)
                     : 0;
    };
    auto run = [&](RoomCut cut) {
      CutRun r = e2e::runCutLeaving(x.source, cut, prepare);
      if (!fs::is_empty(fs::current_path())) removeFilesHere();
      return r;
    };
    const CutRun plain = run(RoomCut{});
    // An example that reads the clock writes other text at each run; one
    // that shows the block's layout (memory) other text in a larger block.
    const CutRun again = run(RoomCut{});
    if (again.out != plain.out || again.err != plain.err) continue;
    const CutRun larger = e2e::runCutLeaving(x.source, RoomCut{}, prepare, int64_t(1) << 20);
    if (!fs::is_empty(fs::current_path())) removeFilesHere();
    if (larger.out != plain.out || larger.err != plain.err) continue;
    const std::string label =
        x.file + ":" + std::to_string(x.line) + " '" + x.entry + "'\n" + x.source;
    runs +=
        e2e::sweepCutRooms(run, plain, label, area, area == CutArea::Descriptors ? 4096 : 1 << 20,
                           &rng, turnShare, TurnBudget);
  }
  fs::current_path(previous);
  fs::remove_all(folder);
  std::printf("%lld runs\n", static_cast<long long>(runs));
}

INSTANTIATE_TEST_SUITE_P(Areas, ReferenceRoomCut,
                         ::testing::Values(CutArea::Descriptors, CutArea::Data, CutArea::Heap));

}  // namespace reference_room_cut_test
