// End-to-end: user functions through the script runner, with function files
// and libraries read from a directory of .nvx files.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_source_directory.h"
#include "tools/nvx/runner.h"

namespace e2e_functions_test {

using e2e::Captured;
using e2e::Case;

// A directory of source files that the runner's readers search.
class SourceDirectory : public e2e::TempSourceDirectory {
 public:
  SourceDirectory() : TempSourceDirectory("nvx_functions_") {
    write("sq", "function y = sq(x)\n  y = x * x;\nendfunction\n");
    write("addall",
          "function s = addall(varargin)\n  s = 0;\n  for k = 1:nargin\n"
          "    s = s + varargin{k};\n  end\nendfunction\n");
    write("failing", "function r = failing(x)\n  r = x;\n  error('inner trouble');\nendfunction\n");
    write("mathlib",
          "use baselib\nfunction r = triple(x)\n  r = 3 * scale(x);\nendfunction\n"
          "private\nfunction r = scale(x)\n  r = x;\nendfunction\n");
    write("baselib", "function r = basef(x)\n  r = x + 100;\nendfunction\n");
    write("lib_a", "function r = which_f()\n  r = 'a';\nendfunction\n");
    write("lib_b", "function r = which_f()\n  r = 'b';\nendfunction\n");
    write("incl_main",
          "include incl_part\nfunction r = from_main()\n  r = from_part() + 1;\n"
          "endfunction\n");
    write("incl_part", "function r = from_part()\n  r = 41;\nendfunction\n");
  }
};

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome run(const SourceDirectory& dir, const std::string& source,
            int64_t areaBytes = EngineMinimumAreaBytes) {
  Captured c;
  RunnerOptions options = e2e::optionsFor(&c);
  options.sourceDirectory = dir.text();
  options.initialAreaBytes = areaBytes;
  ScriptRunner runner;
  Outcome o;
  if (openScriptRunner(&runner, options) != 0) return o;
  o.status = runScriptText(&runner, source.data(), int32_t(source.size()));
  closeScriptRunner(&runner);
  o.out = c.out;
  o.err = c.err;
  return o;
}

class FunctionPrograms : public ::testing::TestWithParam<Case> {
 protected:
  SourceDirectory dir;
};

TEST_P(FunctionPrograms, WriteExactlyThisText) {
  Outcome o = run(dir, GetParam().source);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FunctionPrograms,
    ::testing::Values(
        // Function files next to the script, with inputs and outputs.
        Case{"a = sq(3)", "a =\n         9\n"}, Case{"s = addall(1, 2, 3)", "s =\n         6\n"},
        // Functions the script defines, called before their definition.
        Case{"b = twice(4)\nfunction r = twice(v)\n  r = 2 * v;\nendfunction\n",
             "b =\n         8\n"},
        Case{"function [s, p] = sp(a, b)\n  s = a + b;\n  if nargout > 1\n    p = a * b;\n"
             "  end\n  disp(nargin)\nendfunction\n[s, p] = sp(2, 3)\nt = sp(4, 5)",
             "         2\ns =\n         5\np =\n         6\n         2\nt =\n         9\n"},
        Case{"function varargout = spread(varargin)\n  varargout = varargin;\nendfunction\n"
             "[x, y] = spread(7, 8)",
             "x =\n         7\ny =\n         8\n"},
        Case{"function r = fact(n)\n  if n <= 1\n    r = 1;\n  else\n    r = fact(n - 1);\n"
             "    r = r * n;\n  end\nendfunction\nf = fact(6)",
             "f =\n       720\n"},
        // feval and builtin by name and by function value.
        Case{"c = feval('sq', 5)", "c =\n        25\n"},
        Case{"f = @sq;\nd = f(6)", "d =\n        36\n"},
        Case{"e = feval(@addall, 1, 1)", "e =\n         2\n"},
        Case{"g = str2fun('sq');\nh = g(7)", "h =\n        49\n"},
        Case{"w = builtin('cos', 0)", "w =\n         1\n"},
        Case{"[r, c] = feval('size', [1 2 3])", "r =\n         1\nc =\n         3\n"},
        // A user function that shadows a built-in: builtin still reaches the
        // built-in.
        Case{"function r = cos(x)\n  r = 99;\nendfunction\na = cos(0)\nb = builtin('cos', 0)",
             "a =\n        99\nb =\n         1\n"},
        // Declared counts: varargin counts as one input.
        Case{"addall(1);\nn = [nargin('addall'), nargout('addall'), nargin(@sq), nargin('size')]",
             "n =\n         1         1         1         2\n"},
        Case{"x = sq(2);\ne = [exist('sq'), exist('sin'), exist('x', 'var'), exist('zzz')]",
             "e =\n T T T F\n"},
        // Libraries with use: a library's private helper works inside it.
        Case{"use mathlib\nt = triple(2)", "t =\n         6\n"},
        Case{"use lib_a, lib_b\nw = which_f()", "w =\nb\n"},
        Case{"use lib_b, lib_a\nw = which_f()", "w =\na\n"},
        Case{"use incl_main\nm = from_main()", "m =\n        42\n"}));

TEST(FunctionErrors, UndefinedFunctionIsReported) {
  SourceDirectory dir;
  Outcome o = run(dir, "y = nosuchfunction(2)");
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("nosuchfunction"), std::string::npos) << o.err;
}

TEST(FunctionErrors, ErrorInsideFunctionsShowsTheCallStack) {
  SourceDirectory dir;
  Outcome o = run(dir,
                  "function r = outer(x)\n  r = failing(x);\nendfunction\n"
                  "disp('before')\ny = outer(1)\ndisp('after')");
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.out, "before\n");
  EXPECT_NE(o.err.find("inner trouble"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("-> outer;2"), std::string::npos) << o.err;
}

TEST(FunctionErrors, ErrorInsideAFunctionIsCaught) {
  SourceDirectory dir;
  Outcome o = run(dir, "try\n  failing(1);\ncatch\n  disp(lasterr)\nend\ndisp('went on')");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "inner trouble (failing;3)\nwent on\n");
}

TEST(FunctionErrors, PrivateFunctionsAndUnusedLibrariesStayHidden) {
  SourceDirectory dir;
  // scale is private to mathlib; basef belongs to a library that only
  // mathlib uses.
  for (const char* text : {"use mathlib\nx = scale(1)", "use mathlib\nx = basef(1)"}) {
    Outcome o = run(dir, text);
    EXPECT_NE(o.status, 0) << text;
    EXPECT_EQ(o.out, "") << text;
  }
}

TEST(FunctionErrors, FevalErrors) {
  SourceDirectory dir;
  struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"feval()", "Too few input arguments"},
      {"feval('nosuch', 1)", "Undefined function 'nosuch'"},
      {"feval(3)", "Wrong type"},
      {"builtin(@cos, 0)", "Wrong type"},
  };
  for (const auto& c : cases) {
    Outcome o = run(dir, c.source);
    EXPECT_NE(o.status, 0) << c.source;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.source << ": " << o.err;
  }
}

// A call of a built-in record (norm takes 1 or 2 inputs, 1 output) whose
// counts fit no record goes to a user function of that name; without one the
// run reports the count error when the call runs (too many outputs as any
// call by name does), at script level and inside a function alike.
TEST(FunctionErrors, BuiltinRecordCountsThatFitNothing) {
  SourceDirectory dir;
  struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"[a, b] = norm(1)", "Too many output arguments (2) for function 'norm': expects 1\n"},
      {"x = norm(1, 2, 3, 4, 5)",
       "Wrong number of input arguments (5) for function 'norm': expects 1 to 2\n"},
      {"function r = f(x)\n  [r, b] = norm(x);\nendfunction\ny = f(1)",
       "Too many output arguments (2) for function 'norm': expects 1 (f;2)\n"},
      {"function r = g(x)\n  r = norm(x, 2, 3);\nendfunction\ny = g(1)",
       "Wrong number of input arguments (3) for function 'norm': expects 1 to 2 (g;2)\n"},
  };
  for (const auto& c : cases) {
    Outcome o = run(dir, c.source);
    EXPECT_NE(o.status, 0) << c.source;
    EXPECT_EQ(o.out, "") << c.source;
    EXPECT_EQ(o.err, c.message) << c.source;
  }
  // The error is an ordinary one: try catches it.
  Outcome o = run(dir, "try\n  [a, b] = norm(1);\ncatch\n  disp(lasterr)\nend");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Too many output arguments (2) for function 'norm': expects 1 (2)\n");
}

// A user function named like the built-in, with the counts the call asks
// for, still runs: from a file next to the script and defined in the script.
TEST(FunctionErrors, UserFunctionOverridesBuiltinRecordCounts) {
  SourceDirectory dir;
  const char* pair = "function [a, b] = norm(x)\n  a = x;\n  b = 2 * x;\nendfunction\n";
  Outcome fromScript = run(dir, std::string("[a, b] = norm(3)\n") + pair);
  EXPECT_EQ(fromScript.err, "");
  EXPECT_EQ(fromScript.out, "a =\n         3\nb =\n         6\n");
  dir.write("norm", pair);
  Outcome fromFile = run(dir, "[a, b] = norm(4)");
  EXPECT_EQ(fromFile.err, "");
  EXPECT_EQ(fromFile.out, "a =\n         4\nb =\n         8\n");
}

TEST(FunctionRecursion, DeepRecursionGrowsTheBlock) {
  SourceDirectory dir;
  Outcome o = run(dir,
                  "function r = depth(n)\n  if n == 0\n    r = 0;\n  else\n"
                  "    r = depth(n - 1);\n    r = r + 1;\n  end\nendfunction\nd = depth(300)");
  EXPECT_NE(o.err.find("OV memory expanded to "), std::string::npos);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "d =\n       300\n");
}

// Libraries read next to the script: use order, privacy, mutual use,
// nested includes, line pragmas and the names in their messages.
class LibraryPrograms : public ::testing::Test {
 protected:
  LibraryPrograms() {
    dir.write("la", "use lb\nuse lc\nfunction r = g()\n  r = f();\nendfunction\n");
    dir.write("lb", "function r = f()\n  r = 98;\nendfunction\n");
    dir.write("lc", "function r = f()\n  r = 99;\nendfunction\n");
    dir.write("lh",
              "function r = shown(x)\n  r = hidden(x) + 1;\nendfunction\nprivate\n"
              "function r = hidden(x)\n  r = x;\nendfunction\n");
    dir.write("lm1",
              "use lm2\nfunction r = one()\n  r = two() - 1;\nendfunction\n"
              "function r = both()\n  r = twice() + one();\nendfunction\n");
    dir.write("lm2",
              "use lm1\nfunction r = two()\n  r = 2;\nendfunction\n"
              "function r = twice()\n  r = 2 * one();\nendfunction\n");
    // i0 includes i1 .. i4 (four levels); j0 includes j1 .. j5 (five).
    for (int k = 0; k < 4; k++) {
      const std::string n = std::to_string(k), next = std::to_string(k + 1);
      dir.write(std::string("i").append(n), std::string("include i").append(next) + "\n");
      dir.write(std::string("j").append(n), std::string("include j").append(next) + "\n");
    }
    dir.write("i4", "function r = from4()\n  r = 4;\nendfunction\n");
    dir.write("j4", "include j5\n");
    dir.write("j5", "function r = from5()\n  r = 5;\nendfunction\n");
    dir.write("lp", "function bad()\n_pragma line 100\n  y = 1;\n  error('boom');\nendfunction\n");
  }
  SourceDirectory dir;
};

TEST_F(LibraryPrograms, FindTheirFunctionsOnce) {
  const Case cases[] = {
      // The library used last is searched first.
      {"use la\ndisp(g())", "        99\n"},
      {"use lh\ndisp(shown(1))", "         2\n"},
      {"use lm1\ndisp(both())", "         3\n"},
      {"use i0\ndisp(from4())", "         4\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run(dir, c.source);
    EXPECT_EQ(o.err, "") << c.source;
    EXPECT_EQ(o.status, 0) << c.source;
    EXPECT_EQ(o.out, c.out) << c.source;
  }
}

TEST_F(LibraryPrograms, ReportNamesAndLines) {
  const Case cases[] = {
      {"use lh\nx = hidden(1)", "Undefined function or variable 'hidden' (2)\n"},
      {"use j0\ndisp(from5())", "Too many nested \"include\" statements in 'j4'\n"},
      {"use lp\nbad()", "boom (lp/bad;102)\n"},
      {"use nosuchlib", "Library not found 'nosuchlib'\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run(dir, c.source);
    EXPECT_NE(o.status, 0) << c.source;
    // At the smallest block the error's record grows the heap first.
    const std::string err = e2e::withoutGrowthMessages(o.err);
    EXPECT_EQ(err.substr(0, std::string(c.out).size()), c.out) << c.source;
  }
}

}  // namespace e2e_functions_test

namespace e2e_functions_test {

// Runaway recursion ends with the limit's own error, which try catches; the
// setting moves the limit, and 0 puts the default back.
TEST(RecursionLimit, RunawayRecursionEndsWithTheLimitsError) {
  const char* runaway = "function r = g(n)\n  r = g(n + 1);\nendfunction\n";
  const std::string message = "Recursion limit reached: calls nested deeper than recursionlimit\n";
  e2e::Outcome o = e2e::runSource((std::string("g(1)\n") + runaway).c_str());
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err).substr(0, message.size()), message);
  o = e2e::runSource(
      (std::string(
           "try, g(1), catch e, disp(e.identifier), end\n"
           "old = recursionlimit(30); disp([old, recursionlimit])\n"
           "try, d(40), catch e, disp(e.message), end\n"
           "recursionlimit(0); disp(d(40))\n"
           "function r = d(n)\n  if n == 0, r = 0; else, r = 1 + d(n - 1); end\nendfunction\n") +
       runaway)
          .c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out,
            "Nuvex:recursionLimit\n     10000        30\n"
            "Recursion limit reached: calls nested deeper than recursionlimit\n        40\n");
}

}  // namespace e2e_functions_test
