// End-to-end: arrayfun and fevalx, function values whose body gives no
// value, calls by name or value, and natives that call function values run
// from the smallest block over many element counts.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_arrayfun_test {

using e2e::Case;

class FunctionValuePrograms : public ::testing::TestWithParam<Case> {};
TEST_P(FunctionValuePrograms, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Arrayfun, FunctionValuePrograms,
    ::testing::Values(
        // Calls in storage order (row by row), results shaped like the array.
        Case{"arrayfun(@(x) disp(x), [1 2; 3 4]);",
             "         1\n         2\n         3\n         4\n"},
        Case{"r = arrayfun(@(x) 10*x, [1 2; 3 4])",
             "r =\n        10        20\n        30        40\n"},
        Case{"[p, q] = arrayfun(@(a, b) deal(a + b, a * b), [1 2 3; 4 5 6], [2 2 2; 3 3 3])",
             "p =\n         3         4         5\n         7         8         9\n"
             "q =\n         2         4         6\n        12        15        18\n"},
        Case{"e = arrayfun(@(x) disp(x), zeros(0, 3))", "e =\n []\n"},
        // Complex only when some result is.
        Case{"s = arrayfun(@sqrt, [4 -1])", "s =\n       2                0 +      1j\n"},
        Case{"s = arrayfun(@sqrt, [4 9])", "s =\n         2         3\n"},
        // Elements keep their class; results make arrays of theirs.
        Case{"c = arrayfun(@(c) c + 0, 'ab')", "c =\n        97        98\n"},
        Case{"k = arrayfun(@(x) x, int8([1 2 3]))", "k =\n1x3 int8 array\n    1    2    3\n"},
        Case{"t = arrayfun(@(x) x > 1, [1 2 3])", "t =\n F T T\n"}));

INSTANTIATE_TEST_SUITE_P(Fevalx, FunctionValuePrograms,
                         ::testing::Values(
                             // One call with both arguments expanded to 3 x 4.
                             Case{"f = fevalx(@plus, [1; 2; 3], [10 20 30 40])",
                                  "f =\n        11        21        31        41\n        12       "
                                  " 22        32        42\n"
                                  "        13        23        33        43\n"},
                             Case{"g = fevalx(@(a, b) size(a), [1; 2; 3], [10 20 30 40])",
                                  "g =\n         3         4\n"},
                             Case{"g = fevalx(@(a, b) [a b], 'x', 'ab')", "g =\nxxab\n"},
                             Case{"[m, i] = fevalx(@max, [3 1 2])",
                                  "m =\n         3\ni =\n         1\n"},
                             Case{"fevalx(@(x) disp(x), 5)", "         5\n"}));

INSTANTIATE_TEST_SUITE_P(
    FunctionValues, FunctionValuePrograms,
    ::testing::Values(
        // A body calling a function that gives no value makes a function
        // value that gives none and runs the call as a statement.
        Case{"h = @(x) disp(x); h(5)", "         5\n"}, Case{"h = @() disp('hi'); h()", "hi\n"},
        // x{:} passes its elements as the arguments, through every kind of
        // function value and through feval and builtin; an empty one none.
        Case{"x = {1, 2, 3}; f = @(a, b, c) c; disp([f(x{:}), feval(f, x{:}), f(x{2:3}, 7)])",
             "         3         3         7\n"},
        Case{"x = {4, 3}; g = @max; disp([g(x{:}), feval(@max, x{:}), feval('max', x{:}), "
             "builtin('max', x{:})])",
             "         4         4         4         4\n"},
        Case{"k = @(varargin) numel(varargin); p = {}; q = {1, 2}; "
             "disp([k(p{:}), k(q{:}), k(5, q{:}, p{:}), feval(k, p{:})])",
             "         0         2         3         0\n"},
        // The error of an anonymous function is placed at its caller's line.
        Case{"h = @(x) error('e'); try\n  h(1);\ncatch\n  disp(lasterr)\nend", "e (2)\n"},
        Case{"map(@(x) disp(x), {1, 2})", "         1\n         2\n"},
        Case{"a = 2; b = 3; s = fun2str(@(x) a*x+b)",
             "s =\nfunction y=f(_,x);(a,b)=deal(_{:});y=a*x+b;\n"},
        Case{"function y = abs(x)\n  y = 99;\nendfunction\nb = builtin('abs', -5)",
             "b =\n         5\n"},
        Case{"[a, b] = deal(1, 2, 3)", "a =\n         1\nb =\n         2\n"},
        Case{"c = cellfun(@(a, b) a + b, {1, 2}, 10)", "c =\n        11        12\n"}));

struct ErrorCase {
  const char* source;
  const char* err;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

class FunctionValueErrors : public ::testing::TestWithParam<ErrorCase> {};
TEST_P(FunctionValueErrors, FailWithThisMessage) {
  e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    All, FunctionValueErrors,
    ::testing::Values(
        ErrorCase{"z = arrayfun(@(x) [x x], [1 2])", "Bad size 'arrayfun'\n"},
        // No expansion: every array has the size of the last.
        ErrorCase{"z = arrayfun(@plus, 1, [1 2])", "Incompatible size 'arrayfun'\n"},
        // A double result, then an int8 one.
        ErrorCase{"function y = g(x)\n  if x > 1\n    y = int8(x);\n  else\n    y = x;\n  end\n"
                  "endfunction\nz = arrayfun(@g, [1 2])",
                  "Wrong type (8) 'arrayfun'\n"},
        ErrorCase{"z = arrayfun(@(x) x, {1})", "Wrong type 'arrayfun'\n"},
        // A value that is no function, also an integer one (retried on
        // doubles), fails at once instead of retrying with its state words.
        ErrorCase{"z = arrayfun(3, 'sin')", "Wrong type 'arrayfun'\n"},
        ErrorCase{"z = arrayfun(int8(3), 1)", "Wrong type 'arrayfun'\n"},
        ErrorCase{"z = fevalx(@plus, [1; 2; 3], [1; 2])", "Incompatible size 'fevalx'\n"},
        ErrorCase{"z = fevalx(5, 1)", "Wrong type 'fevalx'\n"}));

// The output of cellfun and map over n sevens, from the smallest block.
std::string sevens(int n) {
  std::string count = std::to_string(n);
  return "c = num2cell(ones(1, " + count + ") * 7); z = cellfun(@(x) x, c); disp(sum(z))\n" +
         "m = map(@(x) x, c); disp(numel(m))\n" + "r = arrayfun(@(x) x, ones(1, " + count +
         ") * 7); disp(sum(r))\n";
}

std::string sevensOutput(int n) {
  auto line = [](int64_t x) {
    std::string s = std::to_string(x);
    return std::string(10 - s.size(), ' ') + s + "\n";
  };
  return line(7 * int64_t(n)) + line(n) + line(7 * int64_t(n));
}

TEST(GrowthDuringCalls, EveryCountUpTo400AndOneLargeList) {
  for (int n = 1; n <= 400; n++) {
    e2e::Outcome o = e2e::runSource(sevens(n).c_str());
    ASSERT_EQ(o.err, "") << "n = " << n;
    ASSERT_EQ(o.out, sevensOutput(n)) << "n = " << n;
  }
  e2e::Outcome o = e2e::runSource(sevens(5000).c_str());
  EXPECT_EQ(o.out, sevensOutput(5000));
  EXPECT_EQ(e2e::runSource(sevens(170).c_str()).out.substr(0, 11), "      1190\n");
}

}  // namespace e2e_arrayfun_test
