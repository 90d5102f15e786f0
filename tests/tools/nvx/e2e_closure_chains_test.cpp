// End-to-end: deep chains of closures, each calling the one it captured,
// run with the runner's default memory. A call reads what each level
// captured where the level above keeps it, so a chain of any depth the
// recursion limit allows costs memory in proportion to its length; a
// callee that writes to its captured value works on a copy of its own, and
// its caller's value stays as it was.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_closure_chains_test {

using e2e::Case;

class ClosureChains : public ::testing::TestWithParam<Case> {};
TEST_P(ClosureChains, GiveTheChainsValue) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Deep, ClosureChains,
    ::testing::Values(
        // Outside try and inside.
        Case{"f = @(x) x; for k = 1:8000, f = @(x) f(x) + 1; end\n"
             "y = f(0)\ntry\n  z = f(1);\ncatch\n  disp(lasterr)\nend\ndisp(z)",
             "y =\n      8000\n      8001\n"},
        // Called twice: the first call leaves the chain as it was.
        Case{"f = @(x) x; for k = 1:3000, f = @(x) f(x) + 2; end; y = [f(0) f(1)]",
             "y =\n      6000      6001\n"},
        // The innermost closure captures a large matrix that every level
        // carries along.
        Case{"A = ones(200); A(7) = 5; f = @(x) x + A(7); for k = 1:2000, f = @(x) f(x) + 1; end\n"
             "y = f(0)",
             "y =\n      2005\n"},
        // Each level captures a cell that holds the level below.
        Case{"f = @(x) x; for k = 1:3000, c = {f}; f = @(x) c{1}(x) + 1; end; y = f(0)",
             "y =\n      3000\n"},
        // Each level captures a struct and a matrix besides the level below
        // (several captured values, dealt to their names in the callee).
        Case{"A = 1:10; s.a = 2; f = @(x) x; for k = 1:100, f = @(x) f(x) + s.a + A(1); end\n"
             "y = f(0)",
             "y =\n       300\n"},
        // Two closures that call each other through the cell they are given.
        Case{"c = {@(n, c) n == 0 ? 0 : c{2}(n - 1, c) + 1, @(n, c) n == 0 ? 0 : c{1}(n - 1, c) + "
             "2};\n"
             "y = c{1}(3000, c)",
             "y =\n      4500\n"}));

// A callee that writes to its captured value, called twice by a closure
// that keeps it: the second call finds the value as the first did.
INSTANTIATE_TEST_SUITE_P(
    CalleeWrites, ClosureChains,
    ::testing::Values(
        Case{"g = inline('function y=f(a,x); y=a(2); a(2)=x;', [1 2 3]);\n"
             "outer = @(x) [g(x) g(x)]; y = outer(5), g(0)",
             "y =\n         2         2\nans =\n         2\n"},
        Case{"g = inline('function y=f(a,x); y=a(2); a=[a x];', [1 2 3]); outer = @(x) [g(x) "
             "g(x)];\n"
             "y = outer(5)",
             "y =\n         2         2\n"},
        Case{"g = inline('function y=f(a,x); y=a(2); a=zeros(1,3);', [1 2 3]);\n"
             "outer = @(x) [g(x) g(x)]; y = outer(5)",
             "y =\n         2         2\n"},
        Case{"g = inline('function y=f(a,x); y=a(2); a=x;', [1 2 3]); outer = @(x) [g(x) g(x)];\n"
             "y = outer(5)",
             "y =\n         2         2\n"},
        Case{"g = inline('function y=f(a,x); y=a(2); eval(''a(2) = 9;''); clear a', [1 2 3]);\n"
             "outer = @(x) [g(x) g(x)]; y = outer(5)",
             "y =\n         2         2\n"},
        Case{"g = inline('function y=f(a,x); y=a{2}; a{2}=x; a{4}=x;', {1, 2, 3});\n"
             "outer = @(x) [g(x) g(x)]; y = outer(5)",
             "y =\n         2         2\n"},
        Case{"s.v = 2; g = inline('function y=f(a,x); y=a.v; a.v=x; a.w=1;', s);\n"
             "outer = @(x) [g(x) g(x)]; y = outer(5)",
             "y =\n         2         2\n"},
        // The callee gives back its captured value, changed and as it is.
        Case{"g = inline('function a=f(a,x); a(1) = a(1) + x;', [1 2 3]);\n"
             "outer = @(x) [g(x) g(x)]; y = outer(1)",
             "y =\n         2         2         3         2         2         3\n"},
        Case{"g = inline('function a=f(a,x); x;', [1 2 3]); outer = @(x) [g(x) g(x)]; y = outer(1)",
             "y =\n         1         2         3         1         2         3\n"},
        // The borrowed value read in place by a closure a level deeper.
        Case{"g = inline('function y=f(a,x); y=sum(a) + numel(a) + a(end);', [1 2 3]);\n"
             "outer = @(x) g(x) + g(x); y = outer(0)",
             "y =\n        24\n"}));

}  // namespace e2e_closure_chains_test
