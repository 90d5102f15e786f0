// End-to-end: reading and assigning through indices and fields of variables,
// run by the script runner, with the exact text displayed or the error
// reported.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace {

using e2e::Case;
using e2e::Outcome;
using e2e::runSource;

class IndexedReads : public ::testing::TestWithParam<Case> {};

TEST_P(IndexedReads, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Arrays, IndexedReads,
    ::testing::Values(Case{"x = [1 2 3; 4 5 6]; y = x(2, end)", "y =\n         6\n"},
                      Case{"x = [1 2 3; 4 5 6]; y = x(2)", "y =\n         2\n"},
                      Case{"x = magic(4); y = x(2:3, [1 end])",
                           "y =\n         5         8\n         9        12\n"},
                      Case{"x = 5; y = x([1 1 1])", "y =\n         5\n         5\n         5\n"},
                      Case{"x = 'hello'; y = x([1 end])", "y =\nho\n"},
                      Case{"a = 1:5; y = a(a > 2)", "y =\n         3         4         5\n"},
                      Case{"A = magic(3); d = A(matrixrow == matrixcol)",
                           "d =\n         8\n         5\n         2\n"},
                      Case{"x = int8([1 2 3]); y = x(end:-1:1)",
                           "y =\n1x3 int8 array\n    3    2    1\n"}));

INSTANTIATE_TEST_SUITE_P(
    ContainersAndFields, IndexedReads,
    ::testing::Values(Case{"c = {1, 'ab', 3}; y = c{2}", "y =\nab\n"},
                      Case{"c = {1, 2; 3, 4}; y = c{end, 1}", "y =\n         3\n"},
                      Case{"s.a = 5; s.b = [1 2]; y = s.b(2)", "y =\n         2\n"},
                      Case{"z = {1, 2}; z{3} = 7; n = numel(z)", "n =\n         3\n"},
                      Case{"s.f = 1; s(3).f = 2; n = numel(s)", "n =\n         3\n"},
                      Case{"s.a.b = 4; s.a.c = 5; y = s.a.b + s.a.c", "y =\n         9\n"},
                      Case{"global g; g = [1 2 3]; y = g(2)", "y =\n         2\n"},
                      // A new global is []: assignments may still make it a struct.
                      Case{"global h; h.a = 1; h.b = 2; y = h.b", "y =\n         2\n"},
                      Case{"x = {1, {2, 3}}; y = x{2}{1}", "y =\n         2\n"},
                      Case{"c = {}; c{2} = 5; c", "c =\n {[],5}\n"},
                      Case{"s = {}; s{1}.a = 3; y = s{1}.a", "y =\n         3\n"}));

class IndexErrors : public ::testing::TestWithParam<Case> {};

TEST_P(IndexErrors, ReportTheVariable) {
  const Case& c = GetParam();
  Outcome r = runSource(c.source);
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, IndexErrors,
    ::testing::Values(Case{"x = 3; x(2)", "Index out of range for variable 'x'"},
                      Case{"x = [1 2 3]; x(0)", "Index out of range for variable 'x'"},
                      Case{"x = [1 2 3]; x(1.5)", "Non-integer index for variable 'x'"},
                      Case{"v = {1, 2, 3}; v{5}", "Index out of range for variable 'v'"},
                      Case{"x = 4; x.f", "Attempt to access field 'f' of non-struct variable 'x'"},
                      Case{"a = [1 2 3]; a(logical([1 0]))", "Incompatible size of selection"}));

}  // namespace
