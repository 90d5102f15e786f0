// End-to-end: apply, map and cellfun calling function values from Nuvex
// source, with the exact text they display or the error they report.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_apply_test {

using e2e::Case;

// Functions with two results and with none, defined before each program.
const char* const Prelude =
    "function [p,q] = two(v)\n  p = v; q = 2*v;\nendfunction\n"
    "function nothing(v)\n  disp(v)\nendfunction\n";

e2e::Outcome runWithPrelude(const char* source) {
  std::string text = std::string(Prelude) + source;
  return e2e::runSource(text.c_str());
}

class ApplyMapCellfun : public ::testing::TestWithParam<Case> {};
TEST_P(ApplyMapCellfun, DisplayExactlyThisText) {
  e2e::Outcome o = runWithPrelude(GetParam().source);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Apply, ApplyMapCellfun,
    ::testing::Values(Case{"a = apply(@plus, {1, 2})", "a =\n {3}\n"},
                      // Without a count the declared results are asked for, first first.
                      Case{"x = apply(@max, {[1 3 2]})", "x =\n {3,2}\n"},
                      Case{"x = apply(@max, {[1 3 2]}, 0)", "x =\n {}\n"},
                      // Anonymous functions pass all their outputs on through apply.
                      Case{"q = @(v) max(v); [m, i] = q([1 3 2])",
                           "m =\n         3\ni =\n         2\n"}));

INSTANTIATE_TEST_SUITE_P(
    Cellfun, ApplyMapCellfun,
    ::testing::Values(
        Case{"n = cellfun(@numel, {'ab', 'cde', ''})", "n =\n         2         3         0\n"},
        Case{"c = cellfun(@(s) s(1), {'xy', 'z'})", "c =\nxz\n"},
        Case{"c = cellfun(@(x) x > 1, {1, 2})", "c =\n F T\n"},
        // Further arguments go whole to every call.
        Case{"c = cellfun(@(a, b) a + b, {1, 2}, 10)", "c =\n        11        12\n"},
        Case{"c = cellfun(@numel, {})", "c =\n []\n"},
        Case{"c = cellfun(@(x) sqrt(x), {4, -1})", "c =\n       2                0 +      1j\n"},
        Case{"c = cellfun(@numel, {1, 2; 3, 4}); size(c)", "ans =\n         2         2\n"}));

INSTANTIATE_TEST_SUITE_P(
    Map, ApplyMapCellfun,
    ::testing::Values(Case{"m = map(@(x) 2*x, {1, 2, 3})", "m =\n {2,4,6}\n"},
                      // A cell array gives cell arrays of its shape, in storage order.
                      Case{"m = map(@(x) 2*x, {1, 2; 3, 4}); size(m), m{2, 1}",
                           "ans =\n         2         2\nans =\n         6\n"},
                      // A container of one element serves every call.
                      Case{"m = map(@plus, {1, 2, 3}, {10})", "m =\n {11,12,13}\n"},
                      Case{"[a, b] = map(@(v) max(v), {[1 3], [4 2]})",
                           "a =\n {3,4}\nb =\n {2,1}\n"},
                      Case{"[a, b] = map(@two, {1, 2})", "a =\n {1,2}\nb =\n {2,4}\n"},
                      Case{"map(@nothing, {1, 2})", "         1\n         2\n"},
                      Case{"map(@two, {1, 2})", "ans =\n {1,2}\n"}));

struct ErrorCase {
  const char* source;
  const char* err;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

class ApplyMapCellfunErrors : public ::testing::TestWithParam<ErrorCase> {};
TEST_P(ApplyMapCellfunErrors, FailWithThisMessage) {
  e2e::Outcome o = runWithPrelude(GetParam().source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    All, ApplyMapCellfunErrors,
    ::testing::Values(
        ErrorCase{"x = apply(@plus, 5)", "Wrong type (7) 'apply'\n"},
        ErrorCase{"x = apply(@plus, {1}, 65537)", "Argument out of range (7) 'apply'\n"},
        ErrorCase{"c = cellfun(@(x) [x x], {1})", "Bad size (7) 'cellfun'\n"},
        ErrorCase{"c = cellfun(@(x) {x}, {1})", "Wrong type (7) 'cellfun'\n"},
        ErrorCase{"c = cellfun(@(x) x, {1, 'a'})", "Wrong type (7) 'cellfun'\n"},
        ErrorCase{"m = map(@plus, {1, 2}, {1, 2, 3})", "Incompatible size (7) 'map'\n"},
        ErrorCase{"x = map(@nothing, {1, 2})",
                  "Too many output arguments (1) for function 'nothing': expects 0 (7)\n"},
        ErrorCase{"m = map(@(x) 2*x, 5)", "Wrong type (7) 'map'\n"}));

}  // namespace e2e_apply_test
