// End-to-end: doubles displayed in every display format, for random values
// across the whole range and values just below powers of ten, whose
// mantissa rounds up and must carry into the exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_number_display_test {

using e2e::Case;

class CarriedMantissa : public ::testing::TestWithParam<Case> {};

TEST_P(CarriedMantissa, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Formats, CarriedMantissa,
    ::testing::Values(Case{"log1p(1e-10)", "ans =\n     1e-10\n"},
                      Case{"x = 9.99996e-11", "x =\n     1e-10\n"},
                      Case{"format short e; x = 9.99996e-11", "x =\n 1.0000e-10\n"},
                      Case{"format short e; x = -9.99996e200", "x =\n -1.0000e201\n"},
                      Case{"format short e; x = 0.099999", "x =\n 9.9999e-2\n"},
                      Case{"format short e; x = 0.0999999", "x =\n 1.0000e-1\n"},
                      Case{"format short eng; x = 999.99999e-12", "x =\n 1.0000e-9\n"},
                      Case{"disp(sprintf('%.2e', 9.999))", "1.00e1\n"}));

// A value written so that the runner reads back the same double.
std::string sourceText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Values over the whole range, values just below powers of ten (which
// round up in every format) and a few fixed ones, with both signs.
std::vector<double> sampleValues() {
  std::mt19937_64 random(151226);
  std::uniform_real_distribution<double> exponent(-300, 300), unit(1, 10);
  std::vector<double> values = {1e-10,    std::log1p(1e-10), 9.99999e-11, 0.99995, 99999.5,
                                0.099999, 9.9999999,         999.99999,   1e23,    1e-300};
  for (int k = 0; k < 120; k++) values.push_back(unit(random) * std::pow(10, exponent(random)));
  for (int k = 0; k < 120; k++) {
    const int e = int(random() % 601) - 300;
    const double below = 1 - std::pow(10, -double(2 + random() % 14));
    values.push_back(below * std::pow(10, e));
  }
  const size_t n = values.size();
  for (size_t k = 0; k < n; k += 2) values.push_back(-values[k]);
  return values;
}

// Digits after the point of a number's text (its mantissa's, in e-form).
int fractionDigits(const std::string& token) {
  const size_t point = token.find('.');
  if (point == std::string::npos) return 0;
  size_t end = token.find_first_of("eE", point);
  if (end == std::string::npos) end = token.size();
  return int(end - point - 1);
}

struct Format {
  const char* command;
  double mantissaLimit;  // 10, or 1000 for engineering exponents
  double units;          // the read-back tolerance in units of the last digit
};

// In each format every shown mantissa lies below its limit, and the text
// read back is the value within half a unit of its last shown digit.
TEST(NumberDisplayProperty, MantissaBelowLimitAndTextReadsBack) {
  const std::vector<double> values = sampleValues();
  const Format formats[] = {{"", 10, 0.5},
                            {"format short", 10, 0.5},
                            {"format long", 10, 0.5},
                            {"format short e", 10, 0.5},
                            {"format long e", 10, 0.5},
                            {"format short g", 10, 0.5},
                            {"format long g", 10, 0.5},
                            {"format short eng", 1000, 0.5}};
  for (const Format& f : formats) {
    std::string source = std::string(f.command) + "\n";
    for (double v : values) source += "x = " + sourceText(v) + "\n";
    e2e::Outcome o = e2e::runSource(source.c_str());
    ASSERT_EQ(o.exit, 0) << f.command << "\n" << o.err;
    std::vector<std::string> lines = e2e::lines(o.out);
    ASSERT_EQ(lines.size(), 2 * values.size()) << f.command;
    for (size_t k = 0; k < values.size(); k++) {
      const double v = values[k];
      std::vector<std::string> tokens = e2e::tokens(lines[2 * k + 1]);
      ASSERT_EQ(tokens.size(), 1u) << f.command << ": " << lines[2 * k + 1];
      const std::string& t = tokens[0];
      const size_t e = t.find_first_of("eE");
      const double shown = std::strtod(t.c_str(), nullptr);
      double unit = std::pow(10, -fractionDigits(t));
      if (e != std::string::npos) {
        const double mantissa = std::fabs(std::strtod(t.substr(0, e).c_str(), nullptr));
        EXPECT_LT(mantissa, f.mantissaLimit) << f.command << ": " << sourceText(v) << " as " << t;
        EXPECT_GE(mantissa, 1) << f.command << ": " << sourceText(v) << " as " << t;
        unit *= std::pow(10, std::atoi(t.c_str() + e + 1));
      }
      // Half a unit of the last digit, and what the double itself can hold.
      const double tolerance = f.units * unit * (1 + 1e-9) + 4e-16 * std::fabs(v);
      EXPECT_LE(std::fabs(shown - v), tolerance)
          << f.command << ": " << sourceText(v) << " as " << t;
    }
  }
}

}  // namespace e2e_number_display_test
