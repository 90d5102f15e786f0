// End-to-end: compiled calls of user functions remember their callee, and
// built-in functions, indexing and indexed assignment of plain real scalars
// take the interpreter's short ways. Whatever changes what a name calls
// (a redefinition, a library taken into use, a variable of that name) is
// seen by the next call from the same place, and the short ways give the
// general way's results and errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_source_directory.h"
#include "tools/nvx/runner.h"

namespace e2e_call_sites_test {

// A directory of function and library files for the runner's readers.
class SourceDirectory : public e2e::TempSourceDirectory {
 public:
  SourceDirectory() : TempSourceDirectory("nvx_call_sites_") {
    write("lib_a", "function r = which_f()\n  r = 'a';\nendfunction\n");
    write("lib_b", "function r = which_f()\n  r = 'b';\nendfunction\n");
  }
};

using Outcome = e2e::TextsOutcome;

// Runs the texts one after the other in one runner (one engine), as
// successive command lines would.
Outcome runAll(const SourceDirectory& dir, const std::vector<std::string>& texts) {
  return e2e::runTexts(texts, RunnerOptions().initialAreaBytes, dir.text());
}

TEST(CallSites, RedefiningTheCalleeReachesTheSameCallSite) {
  SourceDirectory dir;
  Outcome o = runAll(dir, {"function r = h(x)\n  r = x + 1;\nendfunction\n"
                           "function r = g(x)\n  r = h(x);\nendfunction\n"
                           "a = g(1)",
                           "function r = h(x)\n  r = x + 100;\nendfunction\nb = g(1)"});
  EXPECT_EQ(o.status, (std::vector<int>{0, 0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "a =\n         2\nb =\n       101\n");
}

TEST(CallSites, ALibraryTakenIntoUseChangesTheCallee) {
  SourceDirectory dir;
  Outcome o = runAll(dir, {"use lib_a\nfunction r = w()\n  r = which_f();\nendfunction\nx = w()",
                           "use lib_b\ny = w()"});
  EXPECT_EQ(o.status, (std::vector<int>{0, 0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "x =\na\ny =\nb\n");
}

TEST(CallSites, ClearedFunctionsAreReadAgain) {
  SourceDirectory dir;
  dir.write("filed", "function r = filed()\n  r = 1;\nendfunction\n");
  const std::string caller = "function r = viaFile()\n  r = filed();\nendfunction\n";
  Outcome o = runAll(dir, {caller + "a = viaFile()", "clear functions", caller + "b = viaFile()"});
  EXPECT_EQ(o.status, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "a =\n         1\nb =\n         1\n");
}

// A redefined callee keeps its flags and counts but binds its second input
// to no variable: the call site binds by the new unit, so the local that the
// old unit's second input was is still undefined there.
TEST(CallSites, ARedefinedCalleeBindsItsInputsByItsNewUnit) {
  SourceDirectory dir;
  const std::string caller =
      "function s = via(x, y)\n  s = 0;\n  for k = 1:3, s = s + pick(x, y); end\nendfunction\n";
  Outcome o = runAll(
      dir, {"function r = pick(a, t)\n  r = a + t;\nendfunction\n" + caller + "p = via(1, 2)",
            "function r = pick(a, ~)\n  try\n    r = t;\n  catch\n    r = a;\n"
            "  end\n  t = 0;\nendfunction\nq = via(1, 2)"});
  EXPECT_EQ(o.status, (std::vector<int>{0, 0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "p =\n         9\nq =\n         3\n");
}

struct Case {
  const char* source;
  const char* out;
};

class CallSitePrograms : public ::testing::TestWithParam<Case> {};

TEST_P(CallSitePrograms, WriteExactlyThisText) {
  SourceDirectory dir;
  Outcome o = runAll(dir, {GetParam().source});
  EXPECT_EQ(o.status, (std::vector<int>{0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallSitePrograms,
    ::testing::Values(
        // Recursion through one call site, many frames deep.
        Case{"function r = fib(n)\n  if n < 2, r = n; else, r = fib(n-1) + fib(n-2); end\n"
             "endfunction\nf = fib(16)",
             "f =\n       987\n"},
        // nargin and nargout of calls with fewer inputs and outputs.
        Case{"function [a, b] = f(x, y)\n  a = nargin;\n  b = nargout;\nendfunction\n"
             "[p, q] = f(1)\nr = f(1, 2)",
             "p =\n         1\nq =\n         2\nr =\n         2\n"},
        // varargout, and an input the function does not name.
        Case{"function varargout = spread(x, ~)\n  varargout = {x, 2 * x};\nendfunction\n"
             "[u, v] = spread(4, 0)",
             "u =\n         4\nv =\n         8\n"},
        // Arguments that are not scalars, and outputs set in a loop.
        Case{
            "function [s, m] = stats(v, w)\n  s = 0;\n  for k = 1:numel(v), s = s + v(k) * w; end\n"
            "  m = 'done';\nendfunction\n[s, m] = stats([1 2 3], 2)",
            "s =\n        12\nm =\ndone\n"},
        // An error inside the callee unwinds to the caller's catch, and the
        // next call from the same place works.
        Case{"function r = chk(x)\n  if x > 2, error('big'); end\n  r = x;\nendfunction\n"
             "s = 0;\nfor k = 1:4\n  try\n    s = s + chk(k);\n  catch\n    s = s + 100;\n"
             "  end\nend\ns",
             "s =\n       203\n"},
        // Inputs bound to outputs in the reverse order, around an unnamed
        // one: their slots fall, and the values still reach their names.
        Case{"function [a, b] = swap(b, ~, a)\nendfunction\n"
             "t = 0;\nfor k = 1:3\n  [p, q] = swap(k, 0, 10 * k);\n  t = t + p - q;\nend\n"
             "[p, q] = swap('x', 0, [1 2])\nt",
             "p =\n         1         2\nq =\nx\nt =\n        54\n"},
        // A call site that reaches a function with plain values reaches the
        // method of the same name with an object, and the function again
        // after it.
        Case{"function p = pt(x)\n  s.x = x;\n  p = class(s, 'pt');\nendfunction\n"
             "function r = pt::mag(p)\n  r = 10 * p.x;\nendfunction\n"
             "function r = mag(v)\n  r = -v;\nendfunction\n"
             "function r = viaMag(v)\n  r = mag(v);\nendfunction\n"
             "a = [viaMag(2), viaMag(pt(3)), viaMag(4)]",
             "a =\n        -2        30        -4\n"},
        // The same with four arguments, the object in any of them, from a
        // script's own text as well as from a function.
        Case{"function p = pt(x)\n  s.x = x;\n  p = class(s, 'pt');\nendfunction\n"
             "function r = pt::mag4(a, b, c, d)\n  r = 1000;\nendfunction\n"
             "function r = mag4(a, b, c, d)\n  r = a + b + c + d;\nendfunction\n"
             "function r = via(a, b, c, d)\n  r = mag4(a, b, c, d);\nendfunction\n"
             "a = [via(1, 2, 3, 4), via(pt(3), 2, 3, 4), via(1, 2, 3, 4), via(1, 2, pt(3), 4)]\n"
             "t = 0;\nfor k = 1:3\n  t = t + mag4(k, 1, 2, 3) + mag4(1, 2, 3, pt(k));\nend\nt",
             "a =\n        10      1000        10      1000\nt =\n      3024\n"},
        // A copy from variable to variable is a value of its own.
        Case{"function r = cp(v)\n  w = v;\n  v(2) = 9;\n  u = w;\n  w = 'x';\n"
             "  r = [u; v];\nendfunction\nr = cp([1 2 3])",
             "r =\n         1         2         3\n         1         9         3\n"},
        // An output left undefined is an error of the call.
        Case{"function r = none(x)\n  if x, r = 1; end\nendfunction\n"
             "try\n  v = none(0);\ncatch e\n  disp(e.message)\nend",
             "Undefined variable 'r' (none;2)\n"},
        // Every local of a call starts undefined, however many there are,
        // though the last call from the same place set them.
        Case{"function r = fresh(x)\n  r = 0;\n  try, r = y; catch, end\n"
             "  try, r = r + j9; catch, end\n  y = x;\n"
             "  a=1; b=2; c=3; d=4; e=5; f=6; g=7; h=8; j9=9;\n  r = r + x + j9;\nendfunction\n"
             "t = [fresh(1), fresh(2), fresh(3)]",
             "t =\n        10        11        12\n"},
        // A sum stored straight into the output: into its undefined slot, a
        // global's, and a slot that holds a value of another class.
        Case{"global G\nfunction r = add(a, b)\n  global G\n  r = int8(1);\n  r = a + b;\n"
             "  G = a - b;\nendfunction\nfunction r = add2(a, b)\n  r = a * b;\nendfunction\n"
             "v = [add(5, 2), add2(3, 4), G]\nc = class(add(1, 1))",
             "v =\n         7        12         3\nc =\ndouble\n"},
        // A recursion limit set between two calls from the same place in
        // one run holds for the second.
        Case{"function r = d(n)\n  if n > 0, r = d(n - 1); else, r = 0; end\nendfunction\n"
             "for k = 1:3\n  try\n    r = d(30);\n    disp(k)\n  catch e\n    disp(e.message)\n"
             "  end\n  if k == 1, recursionlimit(10); end\n  if k == 2, recursionlimit(100); "
             "end\nend",
             "         1\nRecursion limit reached: calls nested deeper than recursionlimit\n"
             "         3\n"},
        // The same inside a function's loop whose calls follow built-ins
        // that take the general way (numel, size): the calls after them are
        // not planned again, yet the new limit holds at the next call; the
        // setting asked for no output leaves no value in the loop's way.
        Case{"function r = down(n)\n  if n > 0, r = down(n - 1); else, r = 0; end\nendfunction\n"
             "function loop(m)\n  v = [1 2 3];\n  s = 0;\n  for k = 1:40\n"
             "    s = s + down(8) + numel(v) + size(v, 2);\n"
             "    if k == m, disp(s), recursionlimit(5); end\n  end\n  disp(s)\nendfunction\n"
             "try\n  loop(20)\ncatch e\n  disp(e.message)\nend\n"
             "recursionlimit(256);\nloop(0)\nx = recursionlimit(256)",
             "       120\nRecursion limit reached: calls nested deeper than recursionlimit\n"
             "       240\nx =\n       256\n"},
        // The callee's first statement, at a far line, names that line in
        // its error, at the first call and at the next one from the same
        // place (whose entry carries the line without running the marker).
        Case{"function r = far(x)\n  % a note\n\n  % another\n  r = x + missing_q;\nendfunction\n"
             "for k = 1:2\n  try\n    far(k);\n  catch e\n    disp(e.message)\n  end\nend",
             "Undefined function or variable 'missing_q' (far;5)\n"
             "Undefined function or variable 'missing_q' (far;5)\n"},
        // Frames that hold a cell, a matrix and a string give their blocks
        // back on return; the caller's own variables keep their values.
        Case{"function r = mk(n)\n  c = {n, 'abc'};\n  m = ones(2, n);\n  s = 'text';\n"
             "  r = numel(m) + numel(c) + numel(s);\nendfunction\n"
             "x = [7 8 9];\nt = 0;\nfor k = 1:50, t = t + mk(k); end\nt\nx",
             "t =\n      2850\nx =\n         7         8         9\n"},
        // Returns of no output, of one asked for by a statement (into ans)
        // and of two, from the same places in a loop.
        Case{"function [a, b] = two(x)\n  a = x;\n  b = [x x];\nendfunction\n"
             "function none(x)\n  y = x;\nendfunction\n"
             "for k = 1:3, none(k); two(k + 1); [p, q] = two(k); end\np\nq\nans",
             "p =\n         3\nq =\n         3         3\nans =\n         4\n"},
        // One call site given a scalar of every class, then values of more
        // than one cell: each argument's class and value reach the callee
        // and come back.
        Case{"function r = id(x)\n  r = x;\nendfunction\n"
             "c = {int8(-3), single(2.5), true, 'q', 1+2i, [], [1 2], 'ab', uint16(9), -0};\n"
             "for k = 1:numel(c)\n  r = id(c{k});\n  disp(class(r)), disp(r)\nend\n"
             "disp(1 / id(-0))",
             "int8\n   -3int8\nsingle\n       2.5single\nlogical\ntrue\nchar\nq\ndouble\n"
             "       1 +      2j\ndouble\n []\ndouble\n         1         2\nchar\nab\n"
             "uint16\n     9uint16\ndouble\n         0\n      -inf\n"},
        // The same through the middle of three arguments, which the entry
        // of calls of several scalars binds.
        Case{"function r = mid(x, y, z)\n  r = y;\nendfunction\n"
             "c = {int8(-3), single(2.5), true, 'q', 1+2i, [], [1 2], 'ab', uint16(9), -0};\n"
             "for k = 1:numel(c)\n  r = mid(k, c{k}, -k);\n  disp(class(r)), disp(r)\nend\n"
             "disp(1 / mid(1, -0, 2))",
             "int8\n   -3int8\nsingle\n       2.5single\nlogical\ntrue\nchar\nq\ndouble\n"
             "       1 +      2j\ndouble\n []\ndouble\n         1         2\nchar\nab\n"
             "uint16\n     9uint16\ndouble\n         0\n      -inf\n"},
        // Arguments read straight from variables and constants into a call:
        // a value of every class, an object (its method serves), a
        // variable cleared before the call (the error of its load).
        Case{"function p = pt(x)\n  s.x = x;\n  p = class(s, 'pt');\nendfunction\n"
             "function r = pt::mid(a, b, c)\n  r = 1000;\nendfunction\n"
             "function r = mid(x, y, z)\n  r = y;\nendfunction\n"
             "c = {int8(-3), single(2.5), true, 'q', 1+2i, [], [1 2], 'ab', uint16(9), -0, "
             "struct('a', 1), {7}, pt(2), 5};\n"
             "for k = 1:numel(c)\n  v = c{k};\n  r = mid(k, v, 1);\n"
             "  disp(class(r)), disp(r)\nend\nfunction r = g(a, b)\n  r = a + b;\n"
             "endfunction\nt = 0;\nw = 3;\nfor k = 1:3\n  if k == 3, clear w; end\n  try\n"
             "    t = t + g(k, w);\n  catch e\n    disp(e.message)\n  end\nend\nt\n",
             "int8\n   -3int8\nsingle\n       2.5single\nlogical\ntrue\nchar\nq\ndouble\n"
             "       1 +      2j\ndouble\n []\ndouble\n         1         2\nchar\nab\n"
             "uint16\n     9uint16\ndouble\n         0\nstruct\na: 1\nlist\n {7}\ndouble\n"
             "      1000\ndouble\n         5\nUndefined variable 'w' (25)\nt =\n         9\n"},
        // Returns from inside loops, whose values lie above the slots, in a
        // recursion too; calls made by evaluated text.
        Case{"function k = firstBig(v)\n  for k = 1:numel(v)\n    if v(k) > 2, return; end\n"
             "  end\n  k = 0;\nendfunction\n"
             "function r = depth(n)\n  r = n;\n  while true\n    if n == 0, return; end\n"
             "    r = depth(n - 1) + 1;\n    return\n  end\nendfunction\n"
             "function r = sq(x)\n  r = x * x;\nendfunction\n"
             "a = [firstBig([1 5 3]), firstBig([0 1]), depth(20)]\n"
             "s = 0;\nfor k = 1:3, s = s + eval('sq(k)'); end\ns",
             "a =\n         2         0        20\ns =\n        14\n"},
        // Recursions that end just below the limit and just above it, in
        // turn from the same call sites: the deepest that fits has the
        // base level and 38 frames of d under a limit of 40.
        Case{"recursionlimit(40);\nfunction r = d(n)\n  if n > 0, r = d(n - 1); else, r = 0; end\n"
             "endfunction\nfor k = [37 38 36 39 37]\n  try\n    d(k);\n    disp(k)\n  catch e\n"
             "    disp(e.message)\n  end\nend",
             "        37\nRecursion limit reached: calls nested deeper than recursionlimit\n"
             "        36\nRecursion limit reached: calls nested deeper than recursionlimit\n"
             "        37\n"},
        // The same through a call of three scalars.
        Case{"recursionlimit(40);\nfunction r = d3(n, a, b)\n"
             "  if n > 0, r = d3(n - 1, a, b); else, r = a + b; end\n"
             "endfunction\nfor k = [37 38 36 39 37]\n  try\n    d3(k, 1, 2);\n    disp(k)\n"
             "  catch e\n    disp(e.message)\n  end\nend",
             "        37\nRecursion limit reached: calls nested deeper than recursionlimit\n"
             "        36\nRecursion limit reached: calls nested deeper than recursionlimit\n"
             "        37\n"}));

// An error in a callee's first statement, uncaught: the message names the
// callee's line and the call stack the caller's, both set by entries that
// carried the line in the frame's header.
TEST(CallSites, AnUncaughtErrorNamesTheLinesOfItsFrames) {
  SourceDirectory dir;
  Outcome o = runAll(dir, {"function r = inner(x)\n  r = x + missing_z;\nendfunction\n"
                           "function r = outer(x)\n\n  r = inner(x) * 2;\nendfunction\n"
                           "y = outer(1) + 1"});
  ASSERT_EQ(o.status.size(), 1u);
  EXPECT_NE(o.status[0], 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Undefined function or variable 'missing_z' (inner;2)\n-> outer;6\n");
}

// A variable named like a function shadows it in the code that has the
// variable; a function's own calls still reach the function.
TEST(CallSites, AVariableShadowsTheFunctionWhereItIsSeen) {
  SourceDirectory dir;
  Outcome o = runAll(dir, {"function r = g(x)\n  r = x + 1;\nendfunction\n"
                           "function r = callg(x)\n  r = g(x);\nendfunction\na = callg(1)",
                           "g = [10 20 30];\nb = g(2)\nc = callg(2)"});
  EXPECT_EQ(o.status, (std::vector<int>{0, 0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "a =\n         2\nb =\n        20\nc =\n         3\n");
}

TEST(CallSites, RecursionDepthIsStillLimited) {
  SourceDirectory dir;
  Outcome o =
      runAll(dir, {"recursionlimit(50);\nfunction r = d(n)\n  r = d(n + 1);\nendfunction\nd(1)"});
  ASSERT_EQ(o.status.size(), 1u);
  EXPECT_NE(o.status[0], 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind("Recursion limit reached", 0), 0u) << o.err;
  EXPECT_NE(o.err.find("-> d;3\n"), std::string::npos) << o.err;
}

// Frames left by a recursion-limit error and by an error many frames deep
// give their variable blocks back: the calls after them, which take blocks
// of the same sizes again, see only their own values, and the variables of
// the base level keep theirs.
TEST(CallSites, BlocksOfFramesLeftByAnErrorServeTheNextCalls) {
  SourceDirectory dir;
  const std::string fib =
      "function r = fib(n)\n  if n < 2, r = n; else, r = fib(n-1) + fib(n-2); end\nendfunction\n";
  const std::string deep =
      "function r = down(n, v)\n  if n == 0, error('deep'); end\n  k = n * 2;\n  w = v + n;\n"
      "  r = down(n - 1, w) + k;\nendfunction\n";
  Outcome o =
      runAll(dir, {"x = [1 2 3];\ny = 7;\nrecursionlimit(60);\nfunction r = d(n)\n  r = d(n + 1);\n"
                   "endfunction\nd(1)",
                   fib + "f = fib(12)",
                   deep + "try\n  down(40, [1 2]);\ncatch e\n  disp(e.message)\nend\nf = fib(12)",
                   "try\n  d(1);\ncatch e\n  disp(e.message)\nend\ng = fib(10)\nx\ny"});
  EXPECT_EQ(o.status, (std::vector<int>{o.status[0], 0, 0, 0}));
  EXPECT_NE(o.status[0], 0);
  EXPECT_EQ(o.err.rfind("Recursion limit reached", 0), 0u) << o.err;
  EXPECT_EQ(o.out,
            "f =\n       144\ndeep (down;2)\nf =\n       144\n"
            "Recursion limit reached: calls nested deeper than recursionlimit\ng =\n        55\n"
            "x =\n         1         2         3\ny =\n         7\n");
}

// Element loops started from the smallest block: the row grows at every
// step of the first loop and is copied into another row that grows too, so
// the stacks and the heap fill and grow between the steps.
TEST(CallSites, ElementLoopsGrowFromTheSmallestBlock) {
  const std::string program =
      "x = 0;\nfor i = 2:3000, x(i) = x(i-1) + 1; end\ny = zeros(1, 5);\n"
      "for i = 1:3000, y(i) = x(i) * 2; end\ndisp([sum(x) sum(y) numel(y)])";
  e2e::Outcome o = e2e::runTool({"-e", program.c_str()}, nullptr, EngineMinimumAreaBytes);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "   4498500   8997000      3000\n");
}

// Deep recursions started from the smallest block, of frames holding only
// scalars and of frames holding a row too: the stacks and the heap grow
// while thousands of frames are live, and every frame's values stay its own.
TEST(CallSites, DeepRecursionsGrowFromTheSmallestBlock) {
  const std::string program =
      "function r = sumTo(n)\n  if n == 0, r = 0; else, r = n + sumTo(n - 1); end\nendfunction\n"
      "function r = rows(n)\n  m = [n 2*n];\n  if n == 0, r = 0; else, r = m(2) - rows(n - 1); "
      "end\n"
      "endfunction\n"
      "function r = fib(n)\n  if n < 2, r = n; else, r = fib(n-1) + fib(n-2); end\nendfunction\n"
      "disp([sumTo(3000) rows(2001) fib(16) sumTo(3000)])";
  e2e::Outcome o = e2e::runTool({"-e", program.c_str()}, nullptr, EngineMinimumAreaBytes);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "   4501500      2002       987   4501500\n");
}

// The built-ins on plain real scalars give the bits that the same built-in
// gives on a row (its general way): signed zeros, NaN, infinities, halves,
// large and non-whole numbers. `same` compares NaN as equal and tells -0
// from +0.
TEST(ScalarBuiltins, GiveTheBitsOfTheGeneralWay) {
  SourceDirectory dir;
  const std::string prelude =
      "function t = same(a, b)\n  t = (isnan(a) && isnan(b)) || (a == b && 1 / a == 1 / b);\n"
      "endfunction\n"
      "v = [-7.5 -5 -3 -2.5 -0.5 -0 0 0.49999999999999994 0.5 1 2.5 3 5 7.25 2^52 - 1 2^52 "
      "2^53 + 2 -2^60 1e300 NaN Inf -Inf];\nbad = 0;\n";
  const std::string pairs =
      "for a = v\n  for b = v\n"
      "    r = [mod(a, b), rem(a, b), max(a, b), min(a, b)];\n"
      "    g = [mod([a a], b), rem([a a], b), max([a a], b), min([a a], b)];\n"
      "    for k = 1:4, if ~same(r(k), g(2 * k)), bad = bad + 1; disp([k a b]); end, end\n"
      "  end\n"
      "  r = [mod(a, 2), rem(a, 2), mod(a, -3), rem(a, -3)];\n"
      "  g = [mod([a a], 2), rem([a a], 2), mod([a a], -3), rem([a a], -3)];\n"
      "  for k = 1:4, if ~same(r(k), g(2 * k)), bad = bad + 1; disp([k a]); end, end\n"
      "end\n";
  const std::string singles =
      "for a = v\n"
      "  r = [abs(a), fix(a), floor(a), ceil(a), round(a), exp(a), sin(a), cos(a)];\n"
      "  g = [abs([a a]), fix([a a]), floor([a a]), ceil([a a]), round([a a]), exp([a a]), "
      "sin([a a]), cos([a a])];\n"
      "  for k = 1:8, if ~same(r(k), g(2 * k)), bad = bad + 1; disp([k a]); end, end\n"
      "  if a >= 0\n"
      "    r = [sqrt(a), log(a)];\n    g = [sqrt([a a]), log([a a])];\n"
      "    for k = 1:2, if ~same(r(k), g(2 * k)), bad = bad + 1; disp([k a]); end, end\n"
      "  end\n"
      "end\ndisp(bad)";
  Outcome o = runAll(dir, {prelude + pairs + singles});
  EXPECT_EQ(o.status, (std::vector<int>{0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "         0\n");
}

INSTANTIATE_TEST_SUITE_P(
    ScalarBuiltinResults, CallSitePrograms,
    ::testing::Values(
        // Where the result is no real double, the general way answers.
        Case{"a = sqrt(-4)\nb = log(-1)\nc = sqrt(NaN)",
             "a =\n       0 +      2j\nb =\n       0 + 3.1416j\nc =\n       0 +    nanj\n"},
        Case{"a = mod(int8(7), int8(3))\nb = abs(int16(-5))\nc = max(int8(3), 5)",
             "a =\n    1int8\nb =\n         5\nc =\n         5\n"},
        Case{"a = mod(7, 3)\nb = mod(-7, 3)\nc = rem(-7, 3)\nd = mod(5, 0)\ne = 1 / mod(3, -3)",
             "a =\n         1\nb =\n         2\nc =\n        -1\nd =\n         5\ne =\n      "
             "-inf\n"},
        Case{"a = max(NaN, 2)\nb = min(3, NaN)\nc = round(-2.5)\nd = fix(-2.5)",
             "a =\n         2\nb =\n         3\nc =\n        -2\nd =\n        -2\n"},
        Case{"try\n  x = mod(1:3, [1 2]);\ncatch e\n  disp(e.message)\nend",
             "Incompatible size (2) 'mod'\n"}));

INSTANTIATE_TEST_SUITE_P(
    IndexedScalars, CallSitePrograms,
    ::testing::Values(
        // The element loop of a script over a preallocated row.
        Case{"x = zeros(1, 6);\nfor i = 2:6\n  x(i) = x(i-1) + 1;\nend\nx",
             "x =\n         0         1         2         3         4         5\n"},
        // Beyond the end the row grows; a complex row and a global
        // variable take the general way.
        Case{"x = [1 2];\nfor i = 3:4, x(i) = x(i-1) * 2; end\ndisp(x)",
             "         1         2         4         8\n"},
        Case{"x = [1i 2];\nfor i = 2:3, x(i) = x(i-1) + 1; end\ndisp(x)",
             "       0 +      1j       1 +      1j       2 +      1j\n"},
        Case{"global gx\ngx = [5 0 0];\nfor i = 2:3, gx(i) = gx(i-1) - 1; end\ndisp(gx)",
             "         5         4         3\n"},
        // A computed index outside the row or not whole: the general way's
        // errors.
        Case{"x = [1 2 3];\nfor i = 1:2\n  try\n    y = x(i-1)\n  catch e\n"
             "    disp(e.message)\n  end\nend\nfor i = [1.5 2]\n  try\n    x(i+1) = 7;\n"
             "  catch e\n    disp(e.message)\n  end\nend\ndisp(x)",
             "Index out of range for variable 'x' (4)\ny =\n         1\n"
             "Non-integer index for variable 'x' (11)\n         1         2         7\n"},
        Case{"x = [1 2 3];\ntry\n  y = x(0);\ncatch e\n  disp(e.message)\nend\n"
             "try\n  x(1.5) = 2;\ncatch e\n  disp(e.message)\nend",
             "Index out of range for variable 'x' (3)\nNon-integer index for variable 'x' (8)\n"},
        // An element read, combined with a constant or a variable and
        // written to an element in one go: another row that grows past its
        // end, an integer or complex operand, a class changed in the loop,
        // an index that is not whole, and a copy that must stay apart.
        Case{"x = [1 2 3 4]; y = zeros(1, 2); c = 3;\nfor i = 1:4, y(i) = x(i) * c; end\ndisp(y)",
             "         3         6         9        12\n"},
        Case{"x = [1 2 3 4]; y = [0 0 0 0]; d = int8(2);\nfor i = 1:4, y(i) = x(i) + d; end\n"
             "disp(y), disp(class(y))",
             "         3         4         5         6\ndouble\n"},
        Case{"x = [10 20 30]; z = 1i;\nfor i = 2:3, x(i) = x(i-1) + z; end\ndisp(x)",
             "      10               10 +      1j      10 +      2j\n"},
        Case{
            "x = zeros(1, 5);\nfor i = 2:5\n  x(i) = x(i-1) + 2;\n  if i == 3, x = single(x); end\n"
            "end\ndisp(class(x)), disp(double(x))",
            "single\n         0         2         4         6         8\n"},
        Case{"x = [1 2 3]; k = 2; y = [0 0];\nfor j = [1 2.5 3]\n  try\n    y(j) = x(k) - 1;\n"
             "  catch e\n    disp(e.message)\n  end\nend\ndisp(y)",
             "Non-integer index for variable 'y' (4)\n         1         0         1\n"},
        Case{"x = [4 5 6]; y = x;\nfor i = 2:3, y(i) = y(i-1) / 2; end\ndisp(x), disp(y)",
             "         4         5         6\n         4         2         1\n"}));

INSTANTIATE_TEST_SUITE_P(
    ShortWays, CallSitePrograms,
    ::testing::Values(
        // Calls from a script, whose variables live in the frame below its
        // own: after each return the script's variables are the ones it
        // had, through a function with no variables, one whose output is
        // first stored by x*x, and one that calls another (the last call
        // made is then not the script's; its first variable takes the sum
        // at once).
        Case{"function y = sq(x)\n  y = x*x;\nendfunction\nfunction nop()\nendfunction\n"
             "function r = sq2(x)\n  r = sq(x) + sq(x + 1);\nendfunction\n"
             "s = 0; t = 1; u = 0;\nfor i = 1:4\n  u = u + sq(i);\n  nop();\n  t = t * 2;\n"
             "  s = s + sq2(i);\nend\ndisp([s t u])",
             "        84        16        30\n"},
        // x*x stored at once: into an output that holds a row, a global
        // and a variable not yet defined; the result is the scalar.
        Case{"global g\nfunction y = over(x)\n  global g\n  y = [1 2 3];\n  y = x*x;\n"
             "  g = x*y;\nendfunction\na = 2; b = 3;\nc = a * b;\nd = c + a;\n"
             "disp([over(3) g c d])",
             "         9        27         6         8\n"},
        // Conditions of real scalars (0 and -0 false, NaN true), in if and
        // while, and one that is not a scalar.
        Case{"c = '';\nfor v = [0 NaN -0 2]\n  if v, c = [c 't']; else, c = [c 'f']; end\nend\n"
             "disp(c)\nk = 3; n = 0;\nwhile k, k = k - 1; n = n + 1; end\ndisp(n)\n"
             "if [1 1 0], disp('no'), else, disp('yes'), end",
             "ftft\n         3\nyes\n"}));

}  // namespace e2e_call_sites_test
