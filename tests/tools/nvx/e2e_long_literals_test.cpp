// End-to-end: row, list and string literals longer than one count operand
// of their instruction holds (32,767 values, 65,535 characters), written out
// in generated sources, have every element, equal to the same values built
// by computation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_long_literals_test {

// Sizes around the operand limits and well past them.
const int Sizes[] = {32767, 32768, 65535, 65536, 65537, 70000, 300000};

// "[0 1 2 ... 6 0 1 ...]" (list: "{0,1,...}"): element k is mod(k-1, 7).
std::string numbers(int n, bool list) {
  std::string s(1, list ? '{' : '[');
  s.reserve(size_t(n) * 2 + 2);
  for (int k = 0; k < n; k++) {
    if (k > 0) s += list ? ',' : ' ';
    s += char('0' + k % 7);
  }
  s += list ? '}' : ']';
  return s;
}

// A quoted text whose character k is 'a' + mod(k-1, 26), with an 'é'
// (UTF-8 in the source) every 10,000 characters and a doubled quote at the
// end, so that pieces of both widths and an escape are crossed.
std::string text(int n) {
  std::string s = "'";
  for (int k = 0; k < n - 1; k++) {
    if (k % 10000 == 9999)
      s += "\xc3\xa9";
    else
      s += char('a' + k % 26);
  }
  return s + "'''";
}

const char* TextExpected =
    "e = char(97 + mod(0:n-2, 26)); e(10000:10000:end) = char(233); e = [e ''''];\n";

// Runs "v = literal;" with n set, then the check, which shows the count
// and its findings; the output is the count and `expected`.
void expectLiteral(int n, const std::string& literal, const std::string& check,
                   std::vector<std::string> expected) {
  std::string program = "v = " + literal + ";\nn = " + std::to_string(n) + ";\n" + check + "\n";
  e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  expected.insert(expected.begin(), std::to_string(n));
  EXPECT_EQ(e2e::tokens(o.out), expected);
}

class LongLiterals : public testing::TestWithParam<int> {};

TEST_P(LongLiterals, RowsOfNumbersHaveEveryElement) {
  int n = GetParam();
  expectLiteral(n, numbers(n, false), "disp([numel(v), size(v, 1), same(v, mod(0:n-1, 7))])",
                {"1", "1"});
}

TEST_P(LongLiterals, ListsWithCommasHaveEveryElement) {
  int n = GetParam();
  expectLiteral(n, numbers(n, true),
                "disp([numel(v), same(v, num2list(mod(0:n-1, 7)))]); disp(class(v))",
                {"1", "list"});
}

TEST_P(LongLiterals, StringsHaveEveryCharacter) {
  int n = GetParam();
  expectLiteral(n, text(n), std::string(TextExpected) + "disp([numel(v), size(v, 1), same(v, e)])",
                {"1", "1"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongLiterals, testing::ValuesIn(Sizes));

// A long literal inside a larger expression and in a matrix of rows: the
// parts join into the one value the literal stands for.
TEST(LongLiterals, PartsJoinInsideExpressions) {
  std::string row = numbers(40000, false);
  std::string list = numbers(40000, true);
  std::string program = "a = 5 + sum(" + row + ");\nm = [" + row.substr(1, row.size() - 2) + "; " +
                        row.substr(1, row.size() - 2) + "];\nc = {" +
                        list.substr(1, list.size() - 2) + "; " + list.substr(1, list.size() - 2) +
                        "};\nx = [1 2]; x = [x " + row.substr(1, row.size() - 2) +
                        "];\n"
                        "s = ['<' " +
                        text(70000) +
                        " '>'];\n"
                        "disp([a - sum(mod(0:39999, 7)), size(m), size(c), numel(x), x(3:4), "
                        "numel(s), double(s([1 end]))])\n";
  e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(e2e::tokens(o.out), (std::vector<std::string>{"5", "2", "40000", "2", "40000", "40002",
                                                          "0", "1", "70002", "60", "62"}));
}

// name=value pairs make one struct, however many there are.
TEST(LongLiterals, ManyNamedPairsMakeOneStruct) {
  std::string program = "s = {";
  for (int k = 0; k < 3000; k++)
    program += (k > 0 ? ",f" : "f") + std::to_string(k) + "=" + std::to_string(k);
  program += "};\ndisp([numel(fieldnames(s)), s.f0, s.f2999]); disp(class(s))\n";
  e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(e2e::tokens(o.out), (std::vector<std::string>{"3000", "0", "2999", "struct"}));
  // More pairs than one count operand holds: an error, never a wrapped count.
  program = "s = {";
  for (int k = 0; k < 17000; k++) program += k > 0 ? ",f=1" : "f=1";
  program += "};\n";
  o = e2e::runSource(program.c_str());
  EXPECT_NE(o.err.find("Object too large"), std::string::npos) << o.err;
}

}  // namespace e2e_long_literals_test
