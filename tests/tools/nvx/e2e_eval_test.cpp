// End-to-end: eval and the function-value natives from Nuvex source, with
// the exact text they display or the error they report.
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_eval_test {

class EvalWrites : public testing::TestWithParam<e2e::Case> {};

TEST_P(EvalWrites, Exactly) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, EvalWrites,
    testing::Values(
        e2e::Case{"x = 0; eval('x = 3;'); disp(x)", "         3\n"},
        e2e::Case{"x = 0; eval('x = 3')", "x =\n         3\n"},
        e2e::Case{"y = eval('2 + 5'); disp(y)", "         7\n"},
        e2e::Case{"eval('1+2')", "         3\n"},
        e2e::Case{"[a, b] = eval('deal(1, 2)'); disp([a b])", "         1         2\n"},
        e2e::Case{"x = 1; eval('x = x + 1;'); eval('x = x * 10;'); disp(x)", "        20\n"},
        e2e::Case{"x = 0; for k = 1:3\n eval('x = x + k;');\nend\ndisp(x)", "         6\n"},
        e2e::Case{"try\n eval('error(''boom'')')\ncatch e\n disp(e.message)\nend", "boom (2)\n"},
        e2e::Case{"disp(fun2str(@sin))", "sin\n"},
        e2e::Case{"disp(fun2str(str2fun('nosuch')))", "nosuch\n"},
        e2e::Case{"f = str2fun(fun2str(@cos)); disp(f(0))", "         1\n"},
        e2e::Case{"h = @(x) x + 1; disp(fun2str(h))", "function y=f(x);y=x+1;\n"},
        e2e::Case{"h = inline('x^2'); disp(fun2str(h))", "function y=f(x);y=x^2;\n"},
        e2e::Case{"disp(feval('sin', 0))", "         0\n"},
        // New variables made by eval in a script live in the base frame's
        // spare slots and are seen by later evaluated text.
        e2e::Case{"eval('w = 3;'); eval('disp(w)')", "         3\n"},
        e2e::Case{"for k = 1:3, eval(sprintf('v%d = k * 10;', k)); end\neval('disp(v1 + v2 + v3)')",
                  "        60\n"},
        // Past the spare slots the base frame grows, with the script's
        // frame and values above it, and the script goes on.
        e2e::Case{"a = 7; for k = 1:100, eval(sprintf('v%d = k;', k)); end\n"
                  "s = 0; for k = 1:100, s = s + eval(sprintf('v%d', k)); end\n"
                  "disp([s, a, numel(fieldnames(variables))])",
                  "      5050         7       103\n"},
        e2e::Case{"eval(sprintf('u%d = 1;', 1:40)); eval('disp(u1 + u40)')", "         2\n"},
        e2e::Case{"try, for k = 1:30, eval(sprintf('w%d = k;', k)); end, error('x'), catch\n"
                  "disp(eval('w30')), end",
                  "        30\n"}));

// Programs that fail, with the exact error text.
class EvalFails : public testing::TestWithParam<e2e::Case> {};

TEST_P(EvalFails, WithMessage) {
  e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvalFails,
    testing::Values(e2e::Case{"eval(5)", "Wrong type 'eval'\n"},
                    e2e::Case{"x = 0; eval('x = ')",
                              "Incomplete expression in line 1 of the text of eval\n"},
                    e2e::Case{"eval('error(''boom'')')", "boom\n"},
                    // Inside a function, text cannot create variables: the
                    // message names the one it would have made.
                    e2e::Case{"f()\nfunction f()\n  eval('a1 = 1;');\nendfunction\n",
                              "Variable not found 'a1': the function's code does not use it as "
                              "a variable (give it a value before eval; call a function value "
                              "with feval) (f;3)\n"},
                    e2e::Case{"g = str2fun('nosuch'); g(1)", "Undefined function 'nosuch'\n"},
                    e2e::Case{"fun2str(3)", "Wrong type 'fun2str'\n"}));

// From the smallest first block: the descriptor stack grows under the
// base frame's new slots and eval runs again.
TEST(EvalGrowing, NewVariablesOfAScriptFromASmallBlock) {
  e2e::Outcome o = e2e::runTool({"-e",
                                 "for k = 1:300, eval(sprintf('v%d = k;', k)); end\n"
                                 "s = 0; for k = 1:300, s = s + eval(sprintf('v%d', k)); end\n"
                                 "disp(s)"},
                                nullptr, 16 << 10);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "     45150\n");
}

}  // namespace e2e_eval_test
