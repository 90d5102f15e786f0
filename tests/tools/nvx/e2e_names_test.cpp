// End-to-end: names without end. The name pool grows as long as memory
// does, whatever interns them (dynamic field names, error identifiers, names
// in evaluated text, untrusted code in a sandbox), and code compiled after
// it has grown reaches every name; units with many variables compile.
#include <cstdio>
#include <string>

#include "engine/core/stack_poison.h"
#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_names_test {

// Counts run under the sanitizers are smaller, yet far past what the 16-bit
// keys of compiled code reach.
int scaled(int full, int sanitized) {
  return testsupport::cutDownUnderSanitizers() ? sanitized : full;
}

e2e::Outcome runText(const std::string& source) { return e2e::runSource(source.c_str()); }

// Untrusted code interning names leaves its caller able to catch errors.
TEST(NamePool, ASandboxFullOfNamesReturns) {
  const std::string n = std::to_string(scaled(50000, 8000));
  e2e::Outcome o = runText("sandbox('for k = 1:" + n +
                           ", t = struct(sprintf(''f%d'', k), k); end');\n"
                           "sandbox('for k = 1:5617, s.(sprintf(''g%d'', k)) = 1; end');\n"
                           "try, error('x'); catch e, disp(e.message), end\n"
                           "try, error('my:after', 'y'); catch e, disp(e.identifier), end\n"
                           "disp('after')");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "x (3)\nmy:after\nafter\n");
  EXPECT_EQ(o.exit, 0);
}

// A program interning 200,000 names runs on; text compiled afterwards
// reaches names new to the pool through every form of field access, and a
// named argument, whose operand holds only short keys, fails with an error
// that try catches.
TEST(NamePool, ProgramsInterningManyNamesRunOn) {
  const std::string n = std::to_string(scaled(200000, 20000));
  e2e::Outcome o =
      runText("for k = 1:" + n +
              ", try, error(sprintf('a:b%d', k)), catch, end, end\n"
              "try, error(sprintf('a:b%d', 17)), catch e, disp(e.identifier), end\n"
              "eval('q.far1 = 4; disp(q.far1)');\n"
              "eval('r(2).far2 = 5; disp(r(2).far2); disp(isempty(r(1).far2))');\n"
              "eval('w.far3.inner4 = 6; w.far3.inner4 = w.far3.inner4 + 1; disp(w.far3.inner4)');\n"
              "eval('v = {struct()}; v{1}.far5 = 8; disp(v{1}.far5)');\n"
              "eval('disp(fieldnames(q))');\n"
              "try, eval('disp(7, Zfar6=1)'); catch e, disp(e.identifier), end\n"
              "disp('after')");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out,
            "a:b17\n         4\n         5\ntrue\n         7\n         8\n {'far1'}\n"
            "Nuvex:symbTableTooLarge\nafter\n");
  EXPECT_EQ(o.exit, 0);
}

// n assignments to distinct variables, each also reading an earlier one, and
// a last line that reads the first, a middle and the last.
std::string manyVariables(int n) {
  std::string text = "v1 = 1;\n";
  for (int k = 2; k <= n; k++)
    text += "v" + std::to_string(k) + " = v" + std::to_string(k / 2) + " + 1;\n";
  return text + "disp([v1, v" + std::to_string(n / 2) + ", v" + std::to_string(n) + "])\n";
}

// Scripts and functions with thousands of variables compile and run: names
// that are prefixes of one another stay apart, and text evaluated in the
// script adds its variables to the script's.
TEST(ManyVariables, ScriptsFunctionsAndEvalCompileThem) {
  const int n = scaled(20000, 3000);
  // v(k) = v(k/2) + 1 is 1 + the number of halvings of k to 1.
  auto depth = [](int k) {
    int d = 1;
    for (; k > 1; k /= 2) d++;
    return d;
  };
  char expected[64];
  std::snprintf(expected, sizeof expected, "%10d%10d%10d\n", 1, depth(n / 2), depth(n));
  e2e::Outcome script = runText(manyVariables(n));
  EXPECT_EQ(e2e::withoutGrowthMessages(script.err), "");
  EXPECT_EQ(script.out, expected);
  e2e::Outcome function = runText("f()\nfunction f()\n" + manyVariables(n) + "endfunction\n");
  EXPECT_EQ(e2e::withoutGrowthMessages(function.err), "");
  EXPECT_EQ(function.out, expected);
  std::string assignments;
  for (int k = 1; k <= n; k++) {
    const std::string number = std::to_string(k);
    assignments += 'e';  // appended: g++ 12 warns of "e" + a temporary
    assignments += number + " = " + number + ";";
  }
  e2e::Outcome evaluated =
      runText("a = 1;\neval('" + assignments + "');\ndisp(e1 + e" + std::to_string(n) + ")");
  EXPECT_EQ(e2e::withoutGrowthMessages(evaluated.err), "");
  std::snprintf(expected, sizeof expected, "%10d\n", n + 1);
  EXPECT_EQ(evaluated.out, expected);
}

// A unit holds at most 32767 variables (slots are 16-bit operands): one
// more is an error at its line, found at once.
TEST(ManyVariables, OneMoreThanAUnitHoldsIsAnError) {
  if (PoisonVacatedCells) {
    GTEST_SKIP() << "32768 statements take long under the sanitizers";
  }
  std::string text;
  for (int k = 1; k <= 32768; k++) {
    text += 'v';
    text += std::to_string(k) + " = 1;\n";
  }
  e2e::Outcome o = runText(text);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "Variable table overflow (32767)\n");
  EXPECT_EQ(o.exit, 1);
}

}  // namespace e2e_names_test
