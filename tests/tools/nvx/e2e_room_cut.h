// A program run by the script runner with one area cut before one
// instruction (tests/support/room_cut.h), in a small block so that the
// heap grows too; growth messages are left out of what it wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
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

// What a run left besides its output: a digest of its variables, the
// recursion limit and the number format, shown by a text run after it in
// the same runner with the room given back.
inline const char* const LeftStateText =
    "try, disp(md5(dumpvar(variables))), catch e__, disp(e__.message), end\n"
    "disp(recursionlimit), disp(pi)\n";

// runCut, and what the run left (LeftStateText) after its output, past a
// line of its own. `prepare` may set up the runner before the run; the
// block starts at areaBytes.
inline testsupport::CutRun runCutLeaving(const std::string& text, testsupport::RoomCut cut,
                                         const std::function<int(ScriptRunner*)>& prepare = {},
                                         int64_t areaBytes = int64_t(256) << 10) {
  Captured c;
  ScriptRunner runner;
  RunnerOptions options = optionsFor(&c);
  options.initialAreaBytes = areaBytes;
  if (openScriptRunner(&runner, options) != 0) return testsupport::CutRun{-1, "", "", 0, false};
  if (prepare && prepare(&runner) != 0) {
    closeScriptRunner(&runner);
    return testsupport::CutRun{-1, "", "", 0, false};
  }
  testsupport::queueRoomCut(runner.ctx, &cut);
  const int status = runScriptText(&runner, text.data(), int32_t(text.size()));
  testsupport::endRoomCut(&cut, runner.ctx);
  const int64_t turns = cut.turn;
  const bool taken = cut.cutTaken;
  cut.at = -1;
  c.out += "\n-- left --\n";
  const std::string left = LeftStateText;
  runScriptText(&runner, left.data(), int32_t(left.size()));
  closeScriptRunner(&runner);
  return testsupport::CutRun{status, c.out, withoutGrowthMessages(c.err), turns, taken};
}

// The sweep of one program in one area: before each instruction (or a
// seeded share of them), the area cut to rooms 0 and 1, to one less than
// the instruction needs (the largest room at which it still runs short,
// found by halving) and to one seeded room below that; every run must end,
// write and leave what the run never cut did. Failures name the label, the
// turn, the area and the room; the sweep of an area stops at its first.
// A run of more than turnBudget turns (a solver calling its function over
// and over) has its first and last quarter budget swept whole and a seeded
// share of the turns between, about the rest of the budget: the cost of a
// sweep grows with the square of the turns. Returns the number of runs.
inline int64_t sweepCutRooms(const std::function<testsupport::CutRun(testsupport::RoomCut)>& run,
                             const testsupport::CutRun& plain, const std::string& label,
                             testsupport::CutArea area, int32_t maxRoom, std::mt19937* rng,
                             double turnShare = 1.0, int64_t turnBudget = -1) {
  int64_t runs = 0;
  bool failed = false;
  const char* areaName = area == testsupport::CutArea::Data   ? "data"
                         : area == testsupport::CutArea::Heap ? "heap"
                                                              : "descriptors";
  // One run at (at, room): false once it differed; *taken tells whether the
  // instruction ran without running short.
  auto probe = [&](int64_t at, int32_t room, bool* taken) {
    testsupport::RoomCut cut;
    cut.area = area;
    cut.at = at;
    cut.room = room;
    const testsupport::CutRun r = run(cut);
    runs++;
    *taken = r.cutTaken;
    if (r.status == plain.status && r.out == plain.out && r.err == plain.err) return true;
    ADD_FAILURE() << label << "\nturn " << at << " room " << room << " (" << areaName
                  << "): status " << r.status << " not " << plain.status << "\nwrote:\n"
                  << r.out << "\nerrors:\n"
                  << r.err << "\nnot:\n"
                  << plain.out << "\nerrors:\n"
                  << plain.err;
    failed = true;
    return false;
  };
  std::uniform_real_distribution<double> share(0.0, 1.0);
  const bool budgeted = turnBudget > 0 && plain.turns > turnBudget;
  const int64_t edge = budgeted ? turnBudget / 4 : 0;
  const double middleShare =
      budgeted ? double(turnBudget - 2 * edge) / double(plain.turns - 2 * edge) : 1.0;
  for (int64_t at = 0; at < plain.turns && !failed; at++) {
    if (budgeted && at >= edge && at < plain.turns - edge && share(*rng) >= middleShare) continue;
    if (turnShare < 1.0 && share(*rng) >= turnShare) continue;
    bool taken = false;
    if (!probe(at, 0, &taken) || taken) continue;
    if (!probe(at, 1, &taken) || taken) continue;
    // The least room at which it runs through lies in (low, high].
    int32_t low = 1, high = 2;
    while (high < maxRoom) {
      if (!probe(at, high, &taken)) break;
      if (taken) break;
      low = high;
      high = high * 2 < maxRoom ? high * 2 : maxRoom;
    }
    if (failed || !taken) continue;
    while (high - low > 1) {
      const int32_t mid = low + (high - low) / 2;
      if (!probe(at, mid, &taken)) break;
      (taken ? high : low) = mid;
    }
    // low, one less than the instruction needs, has run; one seeded room
    // below it too.
    if (!failed && low > 2) probe(at, 2 + int32_t((*rng)() % uint32_t(low - 2)), &taken);
  }
  return runs;
}

}  // namespace e2e
