// End-to-end: forms at the edges of ordinary use that once went silently
// wrong. One-line function definitions in a script, a scalar struct
// subscripted by ones, options a solver or minimiser does not know, clear of
// names and of compiled code, and map over a one-element list.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/room_cut.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_room_cut.h"

namespace e2e_edge_forms_test {

using e2e::Case;

class EdgeFormsWrite : public ::testing::TestWithParam<Case> {};

TEST_P(EdgeFormsWrite, ExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    ScriptFunctions, EdgeFormsWrite,
    ::testing::Values(
        // A definition on one line ends at its own "endfunction": the lines
        // after it run.
        Case{"function f(), disp(3), endfunction\nf()\ndisp(4)\ndisp(5)\n",
             "         3\n         4\n         5\n"},
        Case{"function r = f(x), r = x'' + 1; endfunction, disp(f(2))\ndisp(0)\n",
             "         3\n         0\n"},
        // Commas inside brackets and strings, transposes and comments do not
        // end a statement early.
        Case{"function f(), x = [1, 2]; disp(x(2)), endfunction\n"
             "function g()\n  disp(8)\nendfunction\nf(); g()\n",
             "         2\n         8\n"},
        Case{"function g(), disp('a, endfunction'), endfunction\ng()\ndisp(1)\n",
             "a, endfunction\n         1\n"},
        Case{"function f(), disp(['a' 'b']'), endfunction\nf()\n", "a\nb\n"},
        Case{"function h()\n  disp(7) % , endfunction\nendfunction\nh()\ndisp(9)\n",
             "         7\n         9\n"},
        Case{"function h()\n% endfunction\n  disp(7)\nendfunction\nh()\ndisp(9)\n",
             "         7\n         9\n"},
        // The next definition may follow on the same line, defined or called
        // first, and a line of several one-line definitions.
        Case{"function a()\n  disp(1)\nendfunction, function b()\n  disp(2)\nendfunction\n"
             "b()\na()\n",
             "         2\n         1\n"},
        Case{"function a(), disp(1), endfunction, function b(), disp(2), endfunction\n"
             "b(); a()\n",
             "         2\n         1\n"},
        Case{"function a(), disp('x, endfunction, function z()'), endfunction; "
             "function b(), y = 'it''s'; disp(y), endfunction\n"
             "function c(v), disp(v'), endfunction,function d(), disp([1, 2]'); endfunction "
             "% , function e()\nd(); c([3 4]); b(); a()\n",
             "         1\n         2\n         3\n         4\nit's\nx, endfunction, function "
             "z()\n"},
        // Without "endfunction" a definition runs to the text's end.
        Case{"disp(1)\nf()\nfunction f()\n  disp(3)\n", "         1\n         3\n"}));

INSTANTIATE_TEST_SUITE_P(
    ScalarStructs, EdgeFormsWrite,
    ::testing::Values(
        // Subscripts of ones name the struct itself, which stays a struct.
        Case{"s = struct('a', 1); s(1,1).a = 5; y = s.a, disp(class(s)), disp(size(s))",
             "y =\n         5\nstruct\n         1         1\n"},
        Case{"s = struct('a', 1); for k = 1:3, s(1,1,1).a = k; end, disp(s.a)", "         3\n"},
        Case{"s = struct('a', 1); s(1,1) = struct('a', 7, 'b', 2); s", "s =\na: 7\nb: 2\n"},
        Case{"s = struct('a', 1); s(1) = struct('c', 3); s(1,1).c = 4; s", "s =\nc: 4\n"},
        Case{"t.s = struct('a', 1); t.s(1,1) = struct('a', 8); t.s(1,1).a = 9; disp(t.s.a)",
             "         9\n"},
        // Other subscripts still grow a struct array.
        Case{"s = struct('a', 1); s(1,2).b = 7; disp(size(s)), disp(s(2).b)",
             "         1         2\n         7\n"},
        Case{"s = struct('a', 1); s(2,1).a = 7; disp(size(s)), disp(s(2).a)",
             "         2         1\n         7\n"}));

INSTANTIATE_TEST_SUITE_P(
    ClearAndMap, EdgeFormsWrite,
    ::testing::Values(
        // "functions" is a variable's name; -f discards compiled code, and a
        // script's functions are compiled again from its text.
        Case{"function r = f(), r = 1; endfunction\nfunctions = 3;\nclear functions\n"
             "disp(exist('functions'))\ndisp(f())\nclear -f\ndisp(f())\n",
             "false\n         1\n         1\n"},
        // A one-element list goes with every element of the other.
        Case{"map(@(x, y) x + y, {10}, {1, 2, 3})", "ans =\n {11,12,13}\n"},
        Case{"c = map(@(x, y) x - y, {1, 2, 3}, {1}); disp(numel(c)), disp(c{3})",
             "         3\n         2\n"},
        Case{"c = map(@(x, y) x + y, {}, {1}); disp(numel(c))", "         0\n"},
        // Known options in a struct and by name are read.
        Case{"[t, y] = ode45(@(t, y) -y, [0 1], 1, struct('RelTol', 1e-8), AbsTol=1e-10);"
             " fprintf('%.6f\\n', y(end))",
             "0.367879\n"}));

INSTANTIATE_TEST_SUITE_P(
    SolverOptions, EdgeFormsWrite,
    ::testing::Values(
        // Every optimset option is read by every minimiser and by fzero
        // (MaxIter and MaxFunEvals there to no effect), in a struct and by
        // name; [] and a struct without fields are no options.
        Case{"x = fzero(@(x) x - 1, 0, optimset('MaxIter', 3, 'MaxFunEvals', 4, 'TolX', 1e-9));"
             " fprintf('%.6f\\n', x)",
             "1.000000\n"},
        Case{"x = fminbnd(@(x) (x - 1)^2, [0 3], optimset('TolX', 1e-9), Display=false);"
             " fprintf('%.5f\\n', x)",
             "1.00000\n"},
        Case{"x = fminsearch(@(x) (x - 1)^2, 0, optimset(), TolX=1e-9, MaxIter=1000);"
             " fprintf('%.5f\\n', x)",
             "1.00000\n"},
        Case{"x = fsolve(@(x) x - 2, 0, struct()); fprintf('%.5f\\n', x)", "2.00000\n"},
        // A struct past the options is an extra argument of the function,
        // whatever its fields.
        Case{"x = fminsearch(@(x, p) (x - p.c)^2, 0, [], struct('c', 2, 'Foo', 1));"
             " fprintf('%.5f\\n', x)",
             "2.00000\n"}));

class EdgeFormsFail : public ::testing::TestWithParam<Case> {};

TEST_P(EdgeFormsFail, WithThisMessage) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Refused, EdgeFormsFail,
    ::testing::Values(Case{"function f() disp(3); end\nf()\ndisp(4)\n", "Bad function header"},
                      Case{"disp(1)\nendfunction\ndisp(2)\n", "Unexpected \"endfunction\""},
                      Case{"function f(), disp(3), endfunction\nendfunction\ndisp(2)\n",
                           "Unexpected \"endfunction\""},
                      // A header hidden in a string or a comment defines nothing.
                      Case{"function a(), disp('x, endfunction, function z()'), endfunction\n"
                           "z()\n",
                           "Undefined function or variable 'z'"},
                      // Only the struct itself is reached by subscripts of ones.
                      Case{"s = struct('a', 1); s(1,1) = 3", "Wrong type"},
                      Case{"s = struct('a', 1); s(1,2) = struct('a', 7)", "Wrong type"},
                      // An option ode45 and ode23 do not know is refused in a struct as by
                      // name, on both of their paths.
                      Case{"ode45(@(t, y) -y, [0 1], 1, struct('Foo', 1))",
                           "Unknown option 'Foo' for function 'ode45'"},
                      Case{"ode45(@(t, y) -y, [0 1], 1, Foo=1)",
                           "Unknown option 'Foo' for function 'ode45'"},
                      Case{"ode23(@(t, y) -y, [0 1], 1, struct('RelTol', 1e-8, 'Foo', 1))",
                           "Unknown option 'Foo' for function 'ode23'"},
                      Case{"ode45(@(t, y) -y, [0 1], 1, struct('Past', true, 'Foo', 1))",
                           "Unknown option 'Foo' for function 'ode45'"},
                      Case{"map(@(x, y) x + y, {1, 2}, {1, 2, 3})", "Incompatible size"}));

INSTANTIATE_TEST_SUITE_P(
    SolverOptions, EdgeFormsFail,
    ::testing::Values(
        // The minimisers and fzero refuse what optimset refuses, in the
        // options struct as by name, naming themselves.
        Case{"fminsearch(@(x) x^2, 0, struct('Foo', 1))",
             "Unknown option 'Foo' for function 'fminsearch'"},
        Case{"fminsearch(@(x) x^2, 0, Foo=1)", "Unknown option 'Foo' for function 'fminsearch'"},
        Case{"fminsearch(@(x) x^2, 0, struct('tolx', 1e-3))",
             "Unknown option 'tolx' for function 'fminsearch'"},
        Case{"fminsearch(@(x) x^2, 0, struct('TolX', {1, 2}, 'Foo', 3))",
             "Unknown option 'Foo' for function 'fminsearch'"},
        Case{"fminbnd(@(x) x^2, [0 1], struct('TolX', 1e-3, 'Foo', 1))",
             "Unknown option 'Foo' for function 'fminbnd'"},
        Case{"fminbnd(@(x) x^2, [0 1], optimset(), Foo=1)",
             "Unknown option 'Foo' for function 'fminbnd'"},
        Case{"o = optimset(); o.Bar = 1; fzero(@(x) x - 1, [0 3], o)",
             "Unknown option 'Bar' for function 'fzero'"},
        Case{"fzero(@(x) x - 1, 0, Foo=1)", "Unknown option 'Foo' for function 'fzero'"},
        Case{"fsolve(@(x) x - 1, 0, struct('Foo', 1))",
             "Unknown option 'Foo' for function 'fsolve'"},
        Case{"lsqnonlin(@(x) x - 1, 0, struct('Foo', 1))",
             "Unknown option 'Foo' for function 'lsqnonlin'"},
        Case{"lsqcurvefit(@(p, x) p * x, 1, [1 2], [2 4], struct('Foo', 1))",
             "Unknown option 'Foo' for function 'lsqcurvefit'"},
        Case{"fmincon(@(x) x^2, 0, Foo=1)", "Unknown option 'Foo' for function 'fmincon'"},
        // The ODE solvers' options are not the minimisers', nor the reverse.
        Case{"fminsearch(@(x) x^2, 0, odeset('RelTol', 1e-3))",
             "Unknown option 'AbsTol' for function 'fminsearch'"},
        Case{"ode23(@(t, y) -y, [0 1], 1, optimset('TolX', 1e-3))",
             "Unknown option 'Display' for function 'ode23'"}));

// A struct stored over itself, and a field set through subscripts of ones,
// run again after any area ran short leave what a single run leaves.
class StructOverItselfCut : public ::testing::TestWithParam<testsupport::CutArea> {};

TEST_P(StructOverItselfCut, RunsAgainAsItWas) {
  const std::string text =
      "s = struct('a', 1, 'b', 'xy');\nt.s = s;\n"
      "s(1,1) = struct('a', ones(1, 30), 'c', 2);\ns(1,1,1).b = 'z';\n"
      "t.s(1) = s;\nt.s(1,1).d = {1, 'q'};\ndisp(s)\ndisp(t.s)\n";
  const testsupport::CutArea area = GetParam();
  auto run = [&text](testsupport::RoomCut cut) { return e2e::runCutLeaving(text, cut); };
  const testsupport::CutRun plain = run(testsupport::RoomCut{});
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::mt19937 rng(311);
  e2e::sweepCutRooms(run, plain, text, area,
                     area == testsupport::CutArea::Descriptors ? 4096 : 1 << 20, &rng);
}

INSTANTIATE_TEST_SUITE_P(Areas, StructOverItselfCut,
                         ::testing::Values(testsupport::CutArea::Descriptors,
                                           testsupport::CutArea::Data, testsupport::CutArea::Heap));

}  // namespace e2e_edge_forms_test
