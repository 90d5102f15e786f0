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

// The program (functions may follow its statements) run at base level in a
// fresh context; with cut.at >= 0, cut at that turn.
testsupport::CutRun runProgram(const std::string& text, RoomCut cut) {
  TestHost host(int64_t(256) << 10);  // small blocks: quick runs
  int st = host.run([](EngineContext* c) { return registerEngineTables(c); });
  if (st == 0) {
    resetToBaseFrame(host.ctx());
    setCompilerOptions(host.ctx(), 4, false);
    st = host.run([&text](EngineContext* c) {
      return loadLibraryText(c, 0, text.data(), int32_t(text.size()), nullptr, 1, false, true,
                             true);
    });
  }
  if (st == 0)
    st = host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, false, true, true, false);
    });
  if (st == 0) {
    testsupport::queueRoomCut(host.ctx(), &cut);
    for (;;) {
      st = executeBytecode(host.ctx(), 0);
      if (!isOverflowStatus(st)) break;
      if (testsupport::cutStands(cut, host.ctx())) {
        // What growth would do for the cut area: its room back.
        *testsupport::cutCapacity(host.ctx(), cut.area) = cut.full;
        cut.cutIn = nullptr;
      } else if (!host.grow(st)) {
        break;
      }
    }
    testsupport::endRoomCut(&cut, host.ctx());
  }
  return testsupport::cutRunOf(st, host.out, host.err, cut);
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
    // Range subscripts read and written without building the range, and
    // ones that fall back to building it.
    "x = [1 2 3 4 5 6 7];\ny = x(end:-1:2);\nA = [1 2 3; 4 5 6];\nB = A(:, 3:-1:2);\n"
    "C = A(2:2, :);\nD = A(end:-1:1, :);\ndisp(y)\ndisp(B)\ndisp(C)\ndisp(D)\n"
    "disp(x(2:2:end) + x(1:2:end-1))\ntry, x(0:2), catch e, disp(e.message), end\n"
    "disp(x(int8(2):3))\nz = x;\nx(2:3) = [9 8];\nx(end:-2:1) = 0;\ndisp(x)\ndisp(z)\n"
    "w = int8(x);\ndisp(w(end:-1:2))\nch = 'abcdef';\ndisp(ch(2:2:end))\n",
    // An anonymous function made and called; cellfun by a function's name.
    "h = @(v) numel(v);\ndisp(h([5 6 7]))\nc = {[], 1, 'ab', {}};\n"
    "disp(cellfun('isempty', c))\ndisp(cellfun(@numel, c))\n",
};

class RetryRooms : public ::testing::TestWithParam<const char*> {};

TEST_P(RetryRooms, EveryInstructionRunsAgainAsItWasAtEveryDescriptorRoom) {
  const char* p = GetParam();
  testsupport::expectSameAtEveryRoom([p](RoomCut cut) { return runProgram(p, cut); }, p,
                                     CutArea::Descriptors, 4096);
}

TEST_P(RetryRooms, EveryInstructionRunsAgainAsItWasAtEveryDataRoom) {
  const char* p = GetParam();
  testsupport::expectSameAtEveryRoom([p](RoomCut cut) { return runProgram(p, cut); }, p,
                                     CutArea::Data, 4096);
}

INSTANTIATE_TEST_SUITE_P(SmallPrograms, RetryRooms, ::testing::ValuesIn(Programs));

}  // namespace retry_rooms_test
