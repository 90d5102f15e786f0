// End-to-end: sandboxed code, the routes by which it might reach a
// restricted built-in, and trusted functions.
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_sandbox_test {

class SandboxWrites : public testing::TestWithParam<e2e::Case> {};

TEST_P(SandboxWrites, Exactly) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxWrites,
    testing::Values(
        // Variables in, the struct of all variables out.
        e2e::Case{"s = sandbox('y = x * 2;', struct('x', 21)); disp(s.y); disp(s.x)",
                  "        42\n        21\n"},
        e2e::Case{"s = sandbox('a = 1; b = a + 1;'); disp(s.b)", "         2\n"},
        // The sandbox has variables of its own.
        e2e::Case{"x = 5; sandbox('x = 1;'); disp(x)", "         5\n"},
        // Core functions stay open to sandboxed code.
        e2e::Case{"sandbox('disp(sum([1 2 3]))')", "         6\n"},
        // A violation is caught outside the sandbox only.
        e2e::Case{"try, sandbox('try, sandbox(''1''); catch, disp(99); end'); catch, disp(7); end",
                  "         7\n"},
        // A trusted function runs outside the sandbox, with what it calls.
        e2e::Case{"sandboxtrust('f'); s = sandbox('y = f();'); disp(s.y)\n"
                  "function r = f()\n  global g\n  g = 5;\n  r = g + numel(sandbox('x = 1;'));\n"
                  "endfunction\n",
                  "         6\n"},
        e2e::Case{"sandboxtrust(@f); sandbox('f()')\nfunction f()\n  persistent n\n"
                  "  disp(isempty(n));\nendfunction\n",
                  "true\n"},
        // An expression statement assigns ans, which the struct includes.
        e2e::Case{"s = sandbox('sin(0)+1;'); disp(fieldnames(s)); disp(s.ans)",
                  " {'ans'}\n         1\n"},
        e2e::Case{"sandbox('1+2')", "ans =\n         3\n"},
        // Function blocks in the text are passed over; its statements run.
        e2e::Case{"sandbox(sprintf('x = 4;\\nfunction y = g(a)\\n  y = a;\\nendfunction\\n"
                  "disp(x + 1)'))",
                  "         5\n"}));

// Every route to a restricted built-in from sandboxed code is refused, and
// the refusal is not caught inside the sandbox.
class SandboxFails : public testing::TestWithParam<e2e::Case> {};

TEST_P(SandboxFails, WithMessage) {
  e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.substr(0, std::string(GetParam().out).size()), GetParam().out) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxFails,
    testing::Values(
        e2e::Case{"sandbox('global g')", "Security violation (global or persistent var)"},
        e2e::Case{"sandbox('f()')\nfunction f()\n  persistent n\nendfunction\n",
                  "Security violation (global or persistent var)"},
        e2e::Case{"sandbox('sandbox(''1'')')", "Security violation"},
        e2e::Case{"sandbox('feval(''sandboxtrust'', ''sin'')')", "Security violation"},
        e2e::Case{"sandbox('builtin(''sandbox'', ''1'')')", "Security violation"},
        e2e::Case{"sandbox('h = @sandbox; h(''1'')')", "Security violation"},
        e2e::Case{"sandbox('h = str2fun(''sandbox''); h(''1'')')", "Security violation"},
        e2e::Case{"sandbox('g = @(t) sandbox(t); g(''1'')')", "Security violation"},
        e2e::Case{"sandbox('eval(''sandbox(''''1'''')'')')", "Security violation"},
        e2e::Case{"sandbox('cellfun(@sandbox, {''1''})')", "Security violation"},
        e2e::Case{"sandbox('try, sandbox(''1''); catch, disp(1); end')", "Security violation"},
        e2e::Case{"s = sandbox('y = f();')\nfunction r = f()\n  global g\n  r = 1;\nendfunction\n",
                  "Security violation (global or persistent var)"},
        e2e::Case{"sandboxtrust('nosuch')", "Undefined function"},
        e2e::Case{"sandboxtrust(3)", "Wrong type"}, e2e::Case{"sandbox(3)", "Wrong type"},
        e2e::Case{"sandbox('y = 1;', 5)", "Wrong type"}));

}  // namespace e2e_sandbox_test
