// Programs of the instructions and built-ins that once changed what they
// were given before they could no longer fail, swept with each area cut
// before each instruction (e2e::sweepCutRooms): displayed and undisplayed
// multi-output assignments, str2obj, list2num, struct2cell, magic,
// recursionlimit, nargin, exist, norm, disp of structs and cells; and
// messages raised with little room (care, dare, lyap, dlyap, operators,
// the compiler's). And the displayed assignments and str2obj at the
// runner's own growth steps.
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include "tests/support/room_cut.h"
#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_room_cut.h"

namespace e2e_room_cut_sweep_test {

using testsupport::CutArea;
using testsupport::CutRun;
using testsupport::RoomCut;

const char* const Programs[] = {
    "[a, b] = deal([1 2 3], 5)\ndisp(numel(b))\n[p, q] = deal('xy', {1});\ndisp(class(q))\n",
    "[p, q] = two(4)\n[r, s] = two(5);\ndisp([r s])\n"
    "function [a, b] = two(x)\n  a = [x x];\n  b = x + 1;\nendfunction\n",
    "x = ones(1, 3)\ny = 'text'\nz = {1, 'a'}\nw = struct('a', 1)\n",
    "s = dumpvar(rand(1, 40));\nz = str2obj(s);\ndisp(size(z))\n",
    "disp(list2num({1, 2, [3 4]}))\nc = struct2cell(struct('a', 1, 'b', 'x'));\ndisp(size(c))\n",
    "m = magic(4);\ndisp(m(2, :))\nold = recursionlimit(500);\ndisp(recursionlimit)\n"
    "recursionlimit(old);\n",
    "disp(nargin('atan2'))\ndisp(nargout('atan2'))\ndisp(exist('sin'))\n"
    "disp(norm([1 2; 3 4], 'fro'))\n",
    "disp(struct('a', 1))\ndisp(cell(2))\ndisp({1, 'ab'})\n[1 2] + 10\n",
    // Built-ins of several outputs, shown and not.
    "[m, i] = max([3 1 2])\n[s, k] = sort([3 1 2], 'descend')\n[r, c] = size(ones(2, 3))\n"
    "[l, u, p] = lu([1 2; 3 4])\n[v, d] = eig([2 0; 0 3])\n[mn, j] = min([4 2 8]);\n"
    "disp([mn j])\n",
    // Images drawn from a variable, an expression and a slice of it.
    "a = rand(40);\nimage(a)\nimage(a * 2, [0 1 0 1])\nimage(a(:, 1:20)')\n"
    "image(a, a(1:4) + [0 1 0 1])\ndisp(size(a))\n",
};

class RoomCutSweep : public ::testing::TestWithParam<std::tuple<const char*, CutArea>> {};

TEST_P(RoomCutSweep, EveryInstructionRunsAgainAsItWas) {
  const std::string text = std::get<0>(GetParam());
  const CutArea area = std::get<1>(GetParam());
  auto run = [&text](RoomCut cut) { return e2e::runCutLeaving(text, cut); };
  const CutRun plain = run(RoomCut{});
  std::mt19937 rng(149);
  e2e::sweepCutRooms(run, plain, text, area, area == CutArea::Descriptors ? 4096 : 1 << 20, &rng);
}

INSTANTIATE_TEST_SUITE_P(Programs, RoomCutSweep,
                         ::testing::Combine(::testing::ValuesIn(Programs),
                                            ::testing::Values(CutArea::Descriptors, CutArea::Data,
                                                              CutArea::Heap)));

// A program run in the runner as nvx runs it (its first block, growing as
// the values need): what it wrote and the sizes the block grew to, one line
// each.
struct GrownRun {
  int status;
  std::string out;
  std::string growths;
};

GrownRun runGrowing(const std::string& text) {
  e2e::Captured c;
  ScriptRunner runner;
  if (openScriptRunner(&runner, e2e::optionsFor(&c)) != 0) return {-1, "", ""};
  const int status = runScriptText(&runner, text.data(), int32_t(text.size()));
  closeScriptRunner(&runner);
  std::string growths;
  for (const std::string& line : e2e::lines(c.err))
    if (line.rfind("OV memory expanded", 0) == 0) growths += line + "\n";
  return {status, c.out, growths};
}

std::string multiOutputText(int form, int n) {
  const std::string N = std::to_string(n);
  if (form == 0) return "[a, b] = deal(ones(1, " + N + "), 5)\ndisp(numel(b))\n";
  if (form == 1) return "[a, b] = deal(ones(1, " + N + "), 5);\ndisp(numel(b))\n";
  // A built-in's own outputs: b is the order of equal values.
  if (form == 3) return "[a, b] = sort(ones(1, " + N + "))\ndisp(b(1))\n";
  return "[a, b] = two(" + N +
         ")\ndisp(numel(b))\nfunction [p, q] = two(n)\n  p = ones(1, n);\n  q = 7;\nendfunction\n";
}

// Messages raised with the variable heap or the data stack full before the
// failing instruction: their whole text and place, never the code's short
// row.
const char* const Messages[] = {
    "try\n  x = care(1, 1, -1, 1);\ncatch e\n  disp(e.message)\nend\n",
    "try\n  x = dare(1, 0, -1, 1);\ncatch e\n  disp(e.message)\nend\n",
    "try\n  x = [1 2] * [3 4];\ncatch e\n  disp(e.message)\nend\n",
    "try\n  z = str2obj('[1 2 3] +');\ncatch e\n  disp(e.message)\nend\n",
    "try\n  x = lyap([1 0; 0 -1], eye(2));\ncatch e\n  disp(e.message)\nend\n",
    "try\n  x = dlyap([1 0; 0 0.5], eye(2));\ncatch e\n  disp(e.message)\nend\n",
    "try\n  x = [1 2] * [3 4];\ncatch\n  disp(lasterr)\nend\n",
    // Messages that name what was missing: undefined names, fields, calls
    // with the wrong counts, the compiler's and an uncaught one.
    "try\n  y = undefinedName + 1;\ncatch e\n  disp(e.message)\nend\n",
    "try\n  y = noSuchFunction(1, 2);\ncatch e\n  disp(e.message)\nend\n",
    "s = struct('a', 1);\ntry\n  y = s.missingField;\ncatch e\n  disp(e.message)\nend\n",
    "try\n  y = atan2(1);\ncatch e\n  disp(e.message)\nend\n",
    "try\n  eval('y = (1 + ;');\ncatch e\n  disp(e.message)\nend\n",
    "x = 1;\ny = x + undefinedAtTheEnd\n",
};

INSTANTIATE_TEST_SUITE_P(Messages, RoomCutSweep,
                         ::testing::Combine(::testing::ValuesIn(Messages),
                                            ::testing::Values(CutArea::Descriptors, CutArea::Data,
                                                              CutArea::Heap)));

// [a, b] = f(...) shown and not (f a user function, deal or sort), with N swept around the runner's
// first three growth steps: the N at which the block starts to grow at another place or to another
// size (an instruction that first runs short at that N), each found by halving between a size whose
// growth it shares and one whose growth it does not, then every N of a window around it (a seeded
// share of them around the first step only under the sanitizers, where
// showing a million numbers is slow). b holds its own value and a is
// shown once.
TEST(GrowthSteps, MultiOutputAssignmentsKeepTheirValuesAcrossGrowth) {
  const bool cut = testsupport::cutDownUnderSanitizers();
  const double share = cut ? 0.3 : 1.0;
  const int steps = cut ? 1 : 3;
  const int window = 12;
  std::mt19937 rng(149);
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  for (int form = 0; form < 4; form++) {
    auto growthsAt = [form](int n) { return runGrowing(multiOutputText(form, n)).growths; };
    auto check = [form](int n) {
      const std::string text = multiOutputText(form, n);
      const GrownRun r = runGrowing(text);
      EXPECT_EQ(r.status, 0) << text;
      const auto lines = e2e::lines(r.out);
      EXPECT_EQ(e2e::occurrences(r.out, "a =\n"), form == 1 ? 0 : 1) << text;
      EXPECT_EQ(e2e::occurrences(r.out, "b =\n"), form == 1 ? 0 : 1) << text;
      EXPECT_EQ(lines.empty() ? "" : lines.back(), "         1") << text;
    };
    int low = 1000;
    std::string before = growthsAt(low);
    for (int step = 0; step < steps; step++) {
      // A size past the step, then the step between.
      int high = 2 * low;
      std::string after = growthsAt(high);
      while (after == before && high < (1 << 23)) after = growthsAt(high *= 2);
      ASSERT_NE(after, before) << "form " << form << ": no growth step " << step + 1;
      while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        std::string now = growthsAt(mid);
        if (now == before) {
          low = mid;
        } else {
          high = mid;
          after = std::move(now);
        }
      }
      std::printf("form %d: growth step %d at %d\n", form, step + 1, high);
      for (int n = high - window; n <= high + window; n++)
        if (share >= 1.0 || draw(rng) < share) check(n);
      if (HasFailure()) return;
      low = high;
      before = after;
    }
  }
}

// str2obj of the dump of 1e3 ... 1e6 values, in and out of a try block: the
// run goes on after it and the values come back whole.
TEST(GrowthSteps, Str2objOfLongDumpsGoesOnInAndOutOfTry) {
  const std::vector<int> sizes =
      testsupport::cutDownUnderSanitizers()
          ? std::vector<int>{1000, 90000}
          : std::vector<int>{1000, 10000, 60000, 70000, 90000, 100000, 110000, 400000, 1000000};
  for (int n : sizes) {
    const std::string N = std::to_string(n);
    const std::string text = "x = rand(1, " + N +
                             "); s = dumpvar(x); z = str2obj(s); disp(isequal(x, z))\n"
                             "try\n  y = str2obj(s);\n  disp(isequal(x, y))\ncatch e\n"
                             "  disp(e.message)\nend\ndisp(1)\n";
    const e2e::Outcome o = e2e::runSource(text.c_str());
    EXPECT_EQ(o.exit, 0) << n << o.err;
    EXPECT_EQ(o.out, "true\ntrue\n         1\n") << n;
  }
}

}  // namespace e2e_room_cut_sweep_test
