// Natives that call function values (apply, map, cellfun, arrayfun, fevalx)
// run from the smallest block under the test host's grow-and-retry driver:
// whichever call's results meet the overflow, the retry goes on with the
// same entry and the program writes what it writes from a large block.
#include <gtest/gtest.h>

#include <string>

#include "builtin_tables/engine_tables.h"
#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace reentry_test {

// What the program writes, run from a block of areaBytes.
std::string runProgram(const std::string& text, int64_t areaBytes) {
  TestHost host(areaBytes);
  int st = host.run([](EngineContext* c) { return registerEngineTables(c); });
  if (st != 0) return "tables: " + std::to_string(st);
  resetToBaseFrame(host.ctx());
  st = host.run([&text](EngineContext* c) {
    return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false, true,
                             false, true, true, false);
  });
  if (st == 0) st = host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  if (st != 0) return host.out + "status " + std::to_string(st) + ": " + host.err;
  return host.out;
}

// Each native over n elements, and two of them nested.
std::string programFor(int n) {
  std::string count = std::to_string(n);
  return "c = num2cell(ones(1, " + count + ") * 7);\n" +
         "z = cellfun(@(x) x, c); disp(sum(z))\n"
         "m = map(@(x) x, c); disp(numel(m))\n"
         "a = apply(@(varargin) numel(varargin), c); disp(a{1})\n"
         "r = arrayfun(@(x) x, ones(1, " +
         count + ") * 7); disp(sum(r))\n" + "f = fevalx(@(p, q) p + q, (1:" + count +
         ")', 1); disp(sum(f))\n"
         "w = arrayfun(@(x) sum(cellfun(@(y) y * x, {1, 2, 3})), [1 2 3]); disp(w)\n"
         "v = map(@(x) apply(@(y) fevalx(@times, y, [1 2]), {x}), {1, 2}); disp(v{2}{1})\n";
}

std::string expectedFor(int n) {
  auto line = [](double x) {
    std::string s = std::to_string(int64_t(x));
    return std::string(10 - s.size(), ' ') + s + "\n";
  };
  return line(7.0 * n) + line(n) + line(n) + line(7.0 * n) + line(double(n) * (n + 3) / 2) +
         "         6        12        18\n" + "         2         4\n";
}

TEST(ReentryUnderGrowth, EveryCountGivesTheSameOutputFromTheSmallestBlock) {
  for (int n = 1; n <= 400; n++) {
    std::string text = programFor(n);
    ASSERT_EQ(runProgram(text, EngineMinimumAreaBytes), expectedFor(n)) << "n = " << n;
  }
  ASSERT_EQ(runProgram(programFor(5000), 1 << 24), expectedFor(5000));
  ASSERT_EQ(runProgram(programFor(5000), EngineMinimumAreaBytes), expectedFor(5000));
}

// The nested cellfun after a pad that shifts the overflow to every place in
// the inner and outer calls.
TEST(ReentryUnderGrowth, NestedCallsAfterAnyPad) {
  for (int pad = 0; pad <= 400; pad += 3) {
    std::string text = "pad = zeros(1, " + std::to_string(pad) +
                       ");\nc = num2cell(1:3);\n"
                       "z = cellfun(@(x) sum(cellfun(@(y) y * x, {1, 2, 3})), c); disp(z)\n";
    ASSERT_EQ(runProgram(text, EngineMinimumAreaBytes), "         6        12        18\n")
        << "pad " << pad;
  }
}

}  // namespace reentry_test
