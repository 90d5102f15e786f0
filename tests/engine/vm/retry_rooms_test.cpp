// Instructions run again after an overflow: each instruction of small
// programs meets a full descriptor or data stack at every room from none
// upwards, and the owner's retry (here: the room given back, as growth
// would) must give the output of a run that never ran short.
#include <gtest/gtest.h>

#include <string>

#include "builtin_tables/engine_tables.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/library/library.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/room_cut.h"
#include "tests/support/test_host.h"

namespace retry_rooms_test {

using testsupport::CutArea;
using testsupport::RoomCut;

struct Run {
  int status = 0;
  std::string out, err;
  int64_t turns = 0;
  bool cutTaken = false;
};

// The program (functions may follow its statements) run at base level in a
// fresh context; with cut.at >= 0, cut at that turn.
Run runProgram(const std::string& text, RoomCut cut) {
  TestHost host(int64_t(2) << 20);
  EngineContext* ctx = host.ctx();
  Run r;
  int st = registerEngineTables(ctx);
  if (st == 0) {
    resetToBaseFrame(ctx);
    setCompilerOptions(ctx, 4, false);
    st = loadLibraryText(ctx, 0, text.data(), int32_t(text.size()), nullptr, 1, false, true, true);
  }
  if (st == 0)
    st = compileAndRunText(ctx, text.data(), int32_t(text.size()), 0, false, false, 0, false, true,
                           false, true, true, false);
  if (st == 0) {
    testsupport::queueRoomCut(ctx, &cut);
    for (;;) {
      st = executeBytecode(ctx, 0);
      if (!isOverflowStatus(st) || cut.cutIn == nullptr) break;
      // What growth would do for the cut area: its room back.
      *testsupport::cutCapacity(ctx, cut.area) = cut.full;
      cut.cutIn = nullptr;
    }
    testsupport::endRoomCut(&cut, ctx);
  }
  r.status = st;
  r.out = host.out;
  r.err = host.err;
  r.turns = cut.turn;
  r.cutTaken = cut.cutTaken;
  return r;
}

// Every turn of the program, every room from none until its instruction
// runs without running short: the same output and status as the run that
// was never short.
void expectSameAtEveryRoom(const std::string& text, CutArea area) {
  const Run plain = runProgram(text, RoomCut{});
  ASSERT_EQ(plain.status, 0) << text << "\n" << plain.err;
  for (int64_t at = 0; at < plain.turns; at++) {
    for (int32_t room = 0; room < 4096; room++) {
      RoomCut cut;
      cut.area = area;
      cut.at = at;
      cut.room = room;
      const Run r = runProgram(text, cut);
      const std::string where = "turn " + std::to_string(at) + " room " + std::to_string(room) +
                                (area == CutArea::Data ? " (data)" : " (descriptors)");
      ASSERT_EQ(r.status, plain.status) << where << "\n" << text << "\n" << r.err;
      ASSERT_EQ(r.out, plain.out) << where << "\n" << text;
      ASSERT_EQ(r.err, plain.err) << where << "\n" << text;
      if (r.cutTaken) break;
    }
  }
}

const char* const Programs[] = {
    // A caught error's message and identifier, shown by calls.
    "try\n  error('my:id', 'boom %d', 3);\ncatch e\n  disp(e.message)\n  disp(e.identifier)\nend\n"
    "m = lasterr(); disp(m)\n",
    // Calls with comma lists: of a function, a function value, feval, a
    // formatted print, and through fields of a struct array.
    "c = {1, 2, 3};\ndisp(add3(c{:}))\nh = @add3;\ndisp(h(c{:}))\ndisp(feval(h, c{:}))\n"
    "fprintf('%d\\n', c{:});\ns(2).f = @add3;\ndisp(s(2).f(c{:}))\n"
    "q = {@add3};\ndisp(q{1}(c{:}))\n"
    // More comma lists than the call keeps in place of its own.
    "d = {7};\ndisp(sprintf('%d', d{:}, d{:}, d{:}, d{:}, d{:}, d{:}, d{:}, d{:}, d{:}, d{:}, "
    "d{:}, d{:}, d{:}, d{:}, d{:}, d{:}, d{:}, c{:}))\n"
    "function r = add3(a, b, c)\n  r = 100 * a + 10 * b + c;\n",
    // Values, indexing, loops and multiple outputs.
    "x = [1 2; 3 4];\ny = x(end, :) + x(1, end);\nfor k = 1:2, y(k) = y(k) * k; end\n"
    "[m, n] = size(x);\nt.a = {y, 'str'};\nt.b = t.a{2}(2:end);\ndisp([m n y])\ndisp(t.b)\n"
    "z = numel(t.a);\ndisp(z)\nif m == 2 && n > 1, disp('yes'), end\n"
    "switch t.b, case 'tr', disp('tr'), otherwise, disp('no'), end\n",
};

TEST(RetryRooms, EveryInstructionRunsAgainAsItWasAtEveryDescriptorRoom) {
  for (const char* p : Programs) expectSameAtEveryRoom(p, CutArea::Descriptors);
}

TEST(RetryRooms, EveryInstructionRunsAgainAsItWasAtEveryDataRoom) {
  for (const char* p : Programs) expectSameAtEveryRoom(p, CutArea::Data);
}

}  // namespace retry_rooms_test
