// End-to-end: ordinary language paths that once ended a run without a
// word, lost a function, took a wrong value or named the wrong thing. Each
// case is a program, the exact text it writes to fd 1, a part of what it
// writes to fd 2 (empty: nothing) and its exit status.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_ordinary_paths_test {

struct RunCase {
  const char* source;
  const char* out;
  const char* err;  // a part of fd 2; "" when nothing may be written there
  int exit;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.source; }

class OrdinaryPaths : public ::testing::TestWithParam<RunCase> {};
TEST_P(OrdinaryPaths, WriteThisAndEndSo) {
  const RunCase& c = GetParam();
  e2e::Outcome o = e2e::runSource(c.source);
  EXPECT_EQ(o.out, c.out);
  std::string err = e2e::withoutGrowthMessages(o.err);
  if (*c.err == 0) {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
  EXPECT_EQ(o.exit, c.exit);
}

// Functions the programs call: one result, two results, none.
#define FUNCTIONS                                   \
  "\nfunction r = one(x)\n  r = x;\n"               \
  "function [p, q] = two(x)\n  p = x; q = 2 * x;\n" \
  "function zero(x)\n  x;\n"

// A call asked for more results than its function gives is asked for
// fewer, or fails with an error a try catches; either way the program goes
// on where it was.
INSTANTIATE_TEST_SUITE_P(
    FewerResults, OrdinaryPaths,
    ::testing::Values(
        RunCase{"x = apply(@one, {5}, 3)\ndisp(9)" FUNCTIONS, "x =\n {5}\n         9\n", "", 0},
        RunCase{"x = apply(@zero, {1})\ndisp(9)" FUNCTIONS, "x =\n {}\n         9\n", "", 0},
        RunCase{"try, x = apply(@(a, b) zero(a + b), {1, 2}); catch, disp('caught'); end; "
                "disp(9)" FUNCTIONS,
                "caught\n         9\n", "", 0},
        RunCase{
            "h = @(x) two(x); try, [a, b, c] = h(5); catch, disp('caught'); end; disp(9)" FUNCTIONS,
            "caught\n         9\n", "", 0},
        RunCase{"[a, b] = arrayfun(@(x) one(x), 1)\ndisp(9)" FUNCTIONS, "", "varargout", 1},
        RunCase{
            "try, [a, b] = arrayfun(@(x) one(x), 1); catch, disp('caught'); end; disp(9)" FUNCTIONS,
            "caught\n         9\n", "", 0},
        RunCase{
            "try, [a, b] = map(@(x) one(x), {1}); catch, disp('caught'); end; disp(9)" FUNCTIONS,
            "caught\n         9\n", "", 0},
        RunCase{
            "try, [a, b] = fevalx(@(x) one(x), 1); catch, disp('caught'); end; disp(9)" FUNCTIONS,
            "caught\n         9\n", "", 0},
        RunCase{"a = cellfun(@(x) zero(x), {1})\ndisp(9)" FUNCTIONS, "", "varargout", 1},
        RunCase{"try, a = arrayfun(@(x) zero(x), 1); catch, disp('caught'); end; disp(9)" FUNCTIONS,
                "caught\n         9\n", "", 0},
        RunCase{"try, a = map(@(x) zero(x), {1}); catch, disp('caught'); end; disp(9)" FUNCTIONS,
                "caught\n         9\n", "", 0},
        RunCase{"try, a = fzero(@(x) zero(x), 1); catch, disp('caught'); end; disp(9)" FUNCTIONS,
                "caught\n         9\n", "", 0},
        RunCase{"try, a = quad(@(x) zero(x), 0, 1); catch, disp('caught'); end; disp(9)" FUNCTIONS,
                "caught\n         9\n", "", 0}));

// rat takes tol= in a call with two outputs.
INSTANTIATE_TEST_SUITE_P(RatTolerance, OrdinaryPaths,
                         ::testing::Values(RunCase{"[n, d] = rat(pi, tol=0.01)",
                                                   "n =\n        22\nd =\n         7\n", "", 0},
                                           RunCase{"r = rat(0.333333, tol=1e-3)",
                                                   "r =\n    0.3333\n", "", 0},
                                           RunCase{"rat(1, 2, 3)", "", "rat", 1}));

// Creating a field is no error: the last error stays what it was.
INSTANTIATE_TEST_SUITE_P(
    FieldCreation, OrdinaryPaths,
    ::testing::Values(
        RunCase{"try, error('disk:full', 'Disk full'); catch, r.ok = 0; rethrow(lasterror()); end",
                "", "Disk full", 1},
        RunCase{"s.a = 1; t = struct(); t(1).b = 2; q.w.e = 3; c = {}; c{2}.f = 1;\n"
                "u = struct('a', {1, 2}); u(2).c = 5; disp(isempty(lasterr))",
                "true\n", "", 0},
        RunCase{"try, error('Disk full'); catch, end; s.a = 1; disp(lasterr)", "Disk full\n", "",
                0}));

// A function made with @() takes no inputs, and its hidden parameter (for
// inline texts without names) never takes a captured name.
INSTANTIATE_TEST_SUITE_P(
    NoParameters, OrdinaryPaths,
    ::testing::Values(RunCase{"x = 3; f = @() x + 1; disp(f())", "         4\n", "", 0},
                      RunCase{"x = 1; y = 2; f = @() x + y; disp(f())", "         3\n", "", 0},
                      RunCase{"f = @() 1; f(3)", "", "Too many input arguments", 1},
                      RunCase{"f = inline('x + 1'); disp(f(2))", "         3\n", "", 0},
                      RunCase{"x = 5; f = inline('x + 1', struct('x', 2)); disp(f(0))",
                              "         3\n", "", 0}));

// clear -f keeps a script's functions callable (compiled again from its
// text) and is refused inside any function call.
INSTANTIATE_TEST_SUITE_P(
    ClearFunctions, OrdinaryPaths,
    ::testing::Values(
        RunCase{"disp(g(1))\nclear -f\ndisp(g(3))\ndisp(h(2))\n"
                "function r = g(a)\n  r = a * 2;\nfunction r = h(a)\n  r = g(a) + 1;\n",
                "         2\n         6\n         5\n", "", 0},
        RunCase{"disp(g(1))\nclear -f\ndisp(g(3))\nfunction r = g(a)\n  r = a * 2;\nendfunction\n"
                "disp(7)\n",
                "         2\n         6\n         7\n", "", 0},
        // An error in the function compiled again names its own line.
        RunCase{"clear -f\ng(1)\nfunction r = g(a)\n  r = a + nothing_here;\n", "",
                "'nothing_here' (g;4)", 1},
        RunCase{"f()\nfunction f\n  clear -f\n", "", "Bad context (f;3) 'clear'", 1},
        RunCase{"f(1)\nfunction f(a)\n  clear -f\n", "", "Bad context (f;3) 'clear'", 1},
        RunCase{"k = @() eval('clear -f'); try, k(); catch, disp(lasterr); end\n"
                "eval('clear -f'); disp(1)",
                "Bad context 'clear'\n         1\n", "", 0}));

// A NaN or Inf count, size or offset is an error of its argument, never an
// empty array or the main diagonal.
INSTANTIATE_TEST_SUITE_P(
    NotIntegers, OrdinaryPaths,
    ::testing::Values(RunCase{"find([1 2], NaN)", "", "Non-integer argument 'find'", 1},
                      RunCase{"find([1 2], Inf)", "", "Non-integer argument 'find'", 1},
                      RunCase{"zeros(NaN)", "", "Non-integer argument 'zeros'", 1},
                      RunCase{"ones(2, NaN)", "", "Non-integer argument 'ones'", 1},
                      RunCase{"zeros([2 NaN])", "", "Non-integer argument 'zeros'", 1},
                      RunCase{"cell(NaN)", "", "Non-integer argument 'cell'", 1},
                      RunCase{"eye(NaN)", "", "Non-integer argument 'eye'", 1},
                      RunCase{"diag(magic(3), NaN)", "", "Non-integer argument 'diag'", 1},
                      RunCase{"diag(magic(3), 0.5)", "", "Non-integer argument 'diag'", 1},
                      RunCase{"rot90(magic(3), NaN)", "", "Non-integer argument 'rot90'", 1},
                      RunCase{"rot90(magic(3), Inf)", "", "Non-integer argument 'rot90'", 1},
                      RunCase{"try, zeros(NaN); catch, disp('caught'); end; disp(size(zeros(0)))",
                              "caught\n         0         0\n", "", 0}));

// Messages name the function and the option concerned.
INSTANTIATE_TEST_SUITE_P(
    Naming, OrdinaryPaths,
    ::testing::Values(
        RunCase{"x = cellfun(@(v) v, {1}, Foo=1)", "",
                "Named argument not accepted by function 'cellfun'", 1},
        RunCase{"sandbox('x = cellfun(@(v) v, {1}, Foo=1)')", "",
                "Named argument not accepted by function 'cellfun'", 1},
        RunCase{"x = sum(1, Foo=1)", "", "Named argument not accepted by function 'sum'", 1},
        RunCase{"optimset('Nope', 3)", "", "Unknown option 'Nope' for function 'optimset'", 1},
        RunCase{"odeset('RelTol', 1e-4, 'Nope', 3)", "",
                "Unknown option 'Nope' for function 'odeset'", 1}));

// Sandboxed code that returns early gives the struct of its variables.
INSTANTIATE_TEST_SUITE_P(
    SandboxReturn, OrdinaryPaths,
    ::testing::Values(
        RunCase{"r = sandbox('a = 3; return;', struct('b', 1))", "r =\nb: 1\na: 3\n", "", 0},
        RunCase{"r = sandbox('a = 3; if true, return, end; c = 4;', struct('b', 1))",
                "r =\nb: 1\na: 3\n", "", 0},
        RunCase{"r = sandbox('a = 3; if false, return, end; c = 4;')", "r =\na: 3\nc: 4\n", "", 0},
        RunCase{"r = sandbox('for k = 1:3, if k == 2, return, end, end')", "r =\nk: 2\n", "", 0},
        RunCase{"eval('disp(1); return; disp(2)'); disp(3)", "         1\n         3\n", "", 0}));

// Blanks inside the braces of a cell literal separate elements as inside
// [ ] (a sign before an operand begins an element, an operator between
// blanks stays infix); index braces are not literals.
INSTANTIATE_TEST_SUITE_P(
    CellLiteralBlanks, OrdinaryPaths,
    ::testing::Values(RunCase{"c = {1 -1}", "c =\n {1,-1}\n", "", 0},
                      RunCase{"c = {1 - 1}", "c =\n {0}\n", "", 0},
                      RunCase{"c = {'a' 'b'}", "c =\n {'a','b'}\n", "", 0},
                      RunCase{"c = {1 2\n3 4}; disp(size(c))", "         2         2\n", "", 0},
                      RunCase{"x = {5, 6}; c = {x{1} x{ 2 }}", "c =\n {5,6}\n", "", 0},
                      RunCase{"c = {@(v) v + 1 @() 7}; disp(c{1}(1) + c{2}())", "         9\n", "",
                              0}));

// Seeded cell literals written with blanks, signs, strings, nested
// brackets, line ends and comments equal the same literals written with
// commas and semicolons.
TEST(CellLiteralBlanks, SeededLiteralsEqualTheirCommaForms) {
  struct Piece {
    const char* blank;
    const char* comma;
  };
  const Piece pieces[] = {
      {"1", "1"},
      {"-1", "-1"},
      {"+2", "+2"},
      {"1 - 2", "1 - 2"},
      {"2*3", "2*3"},
      {"'a b'", "'a b'"},
      {"'it''s'", "'it''s'"},
      {"[1 -2]", "[1,-2]"},
      {"[1 - 2 3]", "[1 - 2,3]"},
      {"{4 'x'}", "{4,'x'}"},
      {"{-1 {2 3}}", "{-1,{2,3}}"},
      {"pi", "pi"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"(1 -1)", "(1 -1)"},
  };
  const char* const blanks[] = {" ", "  ", "\t", " \t "};
  const char* const rowEnds[] = {"\n", " % note\n", "; ", ";\n", " // note\n"};
  std::mt19937 random(20261216);
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  std::string program;
  for (int k = 0; k < 40; k++) {
    int rows = 1 + pick(3), columns = 1 + pick(4);
    std::string blank = "a = {", comma = "b = {";
    for (int r = 0; r < rows; r++) {
      if (r > 0) {
        blank += rowEnds[pick(5)];
        comma += ";";
      }
      for (int c = 0; c < columns; c++) {
        const Piece& p = pieces[pick(int(std::size(pieces)))];
        if (c > 0) {
          blank += blanks[pick(4)];
          comma += ",";
        }
        blank += p.blank;
        comma += p.comma;
      }
    }
    program += blank + "};\n" + comma + "};\n";
    program +=
        "if ~isequal(size(a), size(b)) || ~isequal(a, b), disp(" + std::to_string(k) + "), end\n";
  }
  program += "disp('done')\n";
  e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "") << program;
  EXPECT_EQ(o.out, "done\n") << program;
  EXPECT_EQ(o.exit, 0);
}

}  // namespace e2e_ordinary_paths_test
