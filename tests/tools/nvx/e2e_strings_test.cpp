// End-to-end: comparing, searching, replacing, tokenizing and trimming
// strings, run by the script runner.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_strings_test {

using e2e::Case;
using e2e::Outcome;
using e2e::runSource;

// Pairs short scripts with the text they must give. StringFunctions hands its cases to the
// harness, which compares the whole output, while StringErrors runs the script itself and takes
// the second field of a Case as a fragment of the error text. Results are shown by leaving off the
// semicolon, so expected texts include the name and the padding of numbers.
class StringFunctions : public ::testing::TestWithParam<Case> {};

TEST_P(StringFunctions, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// Matches may overlap: 'aa' starts at 1, 2 and 3 in 'aaaa'. Without 'exact', strmatch takes a
// prefix and gives the first hit, so 'abc' at 1 wins over 'ab' at 3.
INSTANTIATE_TEST_SUITE_P(
    CompareAndSearch, StringFunctions,
    ::testing::Values(Case{"t = strcmp('abcd', 'abce', 3)", "t =\ntrue\n"},
                      Case{"t = strcmp(['ab'; 'cd'], 'abcd')", "t =\ntrue\n"},
                      Case{"t = strcmpi(char(233), char(201))", "t =\nfalse\n"},
                      Case{"t = strcmpi('Hello', 'hELLO')", "t =\ntrue\n"},
                      Case{"p = strfind('aaaa', 'aa')", "p =\n         1         2         3\n"},
                      Case{"p = strfind('abc', 'd')", "p =\n []\n"},
                      Case{"k = strmatch('ab', {'abc', 'xab', 'ab'})", "k =\n         1\n"},
                      Case{"k = strmatch('ab', {'abc', 'xab', 'ab'}, 'exact')",
                           "k =\n         3\n"}));

// Displayed trailing blanks would be invisible, so numel proves that they are gone.
INSTANTIATE_TEST_SUITE_P(
    ReplaceTokenizeTrim, StringFunctions,
    ::testing::Values(Case{"r = strrep('aaa', 'aa', 'b')", "r =\nba\n"},
                      Case{"[t, r] = strtok('  hello world')", "t =\nhello\nr =\n world\n"},
                      Case{"[t, r] = strtok('a,b', ',')", "t =\na\nr =\n,b\n"},
                      Case{"d = deblank(['a ' char(9) char(0)]), n = numel(d)",
                           "d =\na\nn =\n         1\n"},
                      Case{"d = strtrim(' a '), n = numel(d)", "d =\na\nn =\n         1\n"}));

class StringErrors : public ::testing::TestWithParam<Case> {};

TEST_P(StringErrors, ReportThisMessage) {
  const Case& c = GetParam();
  Outcome r = runSource(c.source);
  EXPECT_EQ(r.exit, 1);
  // A substring search leaves any text around the message, such as a location, free to change.
  EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Codes, StringErrors,
                         ::testing::Values(Case{"t = strcmp({'a'}, 'a')", "Wrong type"},
                                           Case{"k = strmatch('ab', {'ab'}, 'xyz')",
                                                "Unknown option"},
                                           Case{"d = deblank(5)", "Wrong type"}));

}  // namespace e2e_strings_test
