// End-to-end: numbers written as text keep their digits and numbers read
// from text are the nearest double. Doubles written to a file with %.17g
// and %.16e read back bit for bit; literals and sscanf of any length equal
// the C library's reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/random_doubles.h"
#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_number_text_test {

using e2e::Case;

// Fewer values under the sanitizers.
int scale() { return testsupport::cutDownUnderSanitizers() ? 10 : 1; }

std::string zeros(int n) { return std::string(size_t(n), '0'); }

class ExactNumberText : public ::testing::TestWithParam<Case> {};
TEST_P(ExactNumberText, WritesExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Reproducers, ExactNumberText,
    ::testing::Values(Case{"disp(sprintf('%.17g', 0.9999999999999999))", "0.99999999999999989\n"},
                      Case{"x = tanh(1e-10); disp(sscanf(sprintf('%.17g', x), '%f') == x)",
                           "true\n"},
                      Case{"disp(sprintf('%.16e|%.14e|%.10f', 1e23, 2/3, 1/3))",
                           "9.9999999999999992e22|6.66666666666667e-1|0.3333333333\n"},
                      Case{"disp(sprintf('%.2f %.0f %.3g', 0.125, 0.5, 2.0005))", "0.13 1 2.001\n"},
                      Case{"format long\nx = 1.0000001\nformat long g\ny = 1.0000001\nz = 1/3",
                           "x =\n    1.000000100000000\ny =\n            1.0000001\nz =\n    "
                           "0.333333333333333\n"}));

// Literals and scanned numbers of any length: a value below the least
// subnormal is 0 and one above the range Inf, whatever the exponent's sign.
const std::string TinyLiteral = "disp(0." + zeros(330) + "1 == 0)";
const std::string HugeLiteral = "disp(1" + zeros(400) + "e-5 == Inf)";
const std::string ScannedExtremes =
    "disp(same(sscanf('0." + zeros(400) + "1 1" + zeros(400) + "e-5', '%f'), [0; Inf]))";
const std::string ShiftedTenth = "disp(0." + zeros(30) + "1" + zeros(300) + "e30 == 0.1)";

INSTANTIATE_TEST_SUITE_P(
    LongDigits, ExactNumberText,
    ::testing::Values(Case{TinyLiteral.c_str(), "true\n"}, Case{HugeLiteral.c_str(), "true\n"},
                      Case{ScannedExtremes.c_str(), "true\n"}, Case{ShiftedTenth.c_str(), "true\n"},
                      Case{"disp(0x200000000000010000000001 == 2^93 + 2^41)", "true\n"},
                      Case{"disp(sscanf('200000000000010000000001', '%x') == 2^93 + 2^41)",
                           "true\n"},
                      Case{"disp(sscanf('123456789012345678901234567890', '%d') == "
                           "123456789012345678901234567890)",
                           "true\n"}));

// A double's bits as a literal of the language.
std::string bitsLiteral(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llxuint64",
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
  return text;
}

// Random doubles of every exponent written to a text file, one a line, and
// read back line by line: every value comes back bit for bit.
TEST(NumberTextFiles, SeventeenDigitsReadBackFromAFile) {
  std::mt19937_64 random(90210);
  std::string bits;
  const int count = 4000 / scale();
  for (int i = 0; i < count; i++)
    bits += (i > 0 ? "; " : "") + bitsLiteral(testsupport::anyFiniteDouble(random));
  const std::string file = testsupport::tempPath("number_text.txt");
  for (const char* format : {"%.17g", "%.16e"}) {
    std::string program = "b = [" + bits + "]; x = typecast(b, 'double');\nf = fopen('" + file +
                          "', 'w'); fprintf(f, '" + format +
                          "\\n', x); fclose(f);\n"
                          "f = fopen('" +
                          file +
                          "'); y = zeros(0, 1);\n"
                          "while ~feof(f)\n  l = fgetl(f);\n"
                          "  if ~isempty(l), y(end + 1, 1) = sscanf(l, '%f'); end\nend\n"
                          "fclose(f);\ndisp([numel(y), same(typecast(y, 'uint64'), b)])\n";
    e2e::Outcome o = e2e::runSource(program.c_str());
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "") << format;
    EXPECT_EQ(e2e::tokens(o.out), (std::vector<std::string>{std::to_string(count), "1"})) << format;
  }
  std::remove(file.c_str());
}

// The C library's text of v with `format`, its exponent written as the
// display writes it ("e-5", "e12").
std::string cText(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  std::string s = text;
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  return s.substr(0, e + 1) + std::to_string(std::atoi(s.c_str() + e + 1));
}

// Displayed values show the exact value's digits: format long e and format
// long over random doubles, each line the C library's rounding.
TEST(NumberTextDisplay, LongFormatsShowTheCLibrarysDigits) {
  std::mt19937_64 random(6174);
  std::vector<double> values;
  for (int i = 0; i < 300; i++) {
    double v = testsupport::anyFiniteDouble(random);
    // Half of them where format long shows fixed digits.
    int exponent = 0;
    values.push_back(i % 2 == 0 ? v : std::ldexp(std::frexp(v, &exponent), int(random() % 31)));
  }
  for (const char* command : {"format long e", "format long"}) {
    std::string program = std::string(command) + "\n";
    for (double v : values) program += "disp(typecast(" + bitsLiteral(v) + ", 'double'))\n";
    e2e::Outcome o = e2e::runSource(program.c_str());
    ASSERT_EQ(o.exit, 0) << o.err;
    std::vector<std::string> lines = e2e::lines(o.out);
    ASSERT_EQ(lines.size(), values.size()) << command;
    for (size_t k = 0; k < values.size(); k++) {
      double v = values[k];
      // Style f writes exponent form above 1e18, and for a value that its 15
      // fraction digits would show as zero.
      const bool vanishes = v != 0 && std::fabs(v) < 0.5e-15;
      bool fixed = std::strcmp(command, "format long") == 0 && std::fabs(v) <= 1e18 && !vanishes;
      const char* format = fixed ? "%.15f" : "%.15e";
      std::vector<std::string> tokens = e2e::tokens(lines[k]);
      ASSERT_EQ(tokens.size(), 1u) << lines[k];
      EXPECT_EQ(tokens[0], cText(format, v)) << command << " " << std::hexfloat << v;
    }
  }
}

// A decimal text of 1 to 800 digits, with runs of zeros, a point anywhere
// and an exponent that puts it anywhere from far below the subnormals to
// far above the range.
std::string randomLiteral(std::mt19937_64& random) {
  int digits = 1 + int(random() % (random() % 3 == 0 ? 800 : 20));
  std::string s;
  while (int(s.size()) < digits) {
    if (random() % 20 == 0) s += zeros(int(random() % 100));
    s += char('0' + random() % 10);
  }
  s.resize(size_t(digits));
  // A leading 0 before another digit would make an octal literal.
  s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
  size_t point = random() % (s.size() + 1);
  s.insert(point, ".");
  if (s == ".") s = "0.";
  int lead = int(random() % 680) - 350;
  return s + "e" + std::to_string(lead - int(point));
}

// The hexadecimal bits of each line of a run's output.
std::vector<uint64_t> hexLines(const std::string& out) {
  std::vector<uint64_t> values;
  for (const std::string& line : e2e::lines(out))
    values.push_back(std::strtoull(line.c_str(), nullptr, 16));
  return values;
}

// Literals compiled in a matrix and the same texts read by sscanf equal
// the C library's strtod, bit for bit.
TEST(NumberTextLiterals, RandomLiteralsReadAsTheCLibraryReadsThem) {
  std::mt19937_64 random(31337);
  for (int batch = 0, n = 20 / scale(); batch < n; batch++) {
    std::string matrix, text;
    std::vector<uint64_t> expected;
    for (int i = 0; i < 500; i++) {
      std::string literal = random() % 4 == 0 ? "-" : "";
      literal += randomLiteral(random);
      matrix += (i > 0 ? "; " : "") + literal;
      text += " " + literal;
      expected.push_back(std::bit_cast<uint64_t>(std::strtod(literal.c_str(), nullptr)));
    }
    for (bool scanned : {false, true}) {
      std::string program =
          (scanned ? "x = sscanf('" + text + "', '%f');\n" : "x = [" + matrix + "];\n") +
          "fprintf('%x\\n', typecast(x, 'uint64'));\n";
      e2e::Outcome o = e2e::runSource(program.c_str());
      ASSERT_EQ(e2e::withoutGrowthMessages(o.err), "") << scanned;
      std::vector<uint64_t> got = hexLines(o.out);
      ASSERT_EQ(got.size(), expected.size()) << scanned;
      for (size_t k = 0; k < got.size(); k++)
        ASSERT_EQ(got[k], expected[k]) << (scanned ? "sscanf " : "literal ") << k;
    }
  }
}

}  // namespace e2e_number_text_test
