// Numbers as text, exactly: every double formatted with enough digits reads
// back bit for bit; the digits of every precision are the C library's
// correctly rounded ones (ties away from zero, as the formatter rounds);
// and decimal texts of any length read to the C library's nearest double.
#include "engine/text/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/text/numformat.h"
#include "tests/support/random_doubles.h"
#include "tests/support/sanitizer_share.h"

namespace decimal_test {

// Fewer values under the sanitizers.
int scale() { return testsupport::cutDownUnderSanitizers() ? 10 : 1; }

std::string format(double v, char style, int precision) {
  static char buffer[2048];
  int position = 0;
  formatDoubleText(buffer, &position, v, {.precision = precision, .style = style},
                   int(sizeof buffer));
  return std::string(buffer, size_t(position));
}

uint64_t bitsOf(double v) { return std::bit_cast<uint64_t>(v); }

using testsupport::anyFiniteDouble;

// Doubles as data holds them: any exponent, moderate magnitudes, and short
// binary fractions (k / 2^j), whose exact decimal digits often end in a 5
// right where a precision rounds.
double sampleDouble(std::mt19937_64& random) {
  double sign = random() % 2 != 0 ? -1 : 1;
  switch (random() % 4) {
    case 0:
    case 1:
      return anyFiniteDouble(random);
    case 2:
      return sign * std::pow(10.0, double(random() % 2200) / 100 - 6) *
             (1 + double(random() % 1000000) / 1000000);
    default:
      return sign * std::ldexp(double(random() % (uint64_t(1) << 40)), -int(random() % 40));
  }
}

TEST(ExactDigits, SeventeenDigitsReadBackForEveryDouble) {
  std::mt19937_64 random(20240611);
  for (int i = 0, n = 100000 / scale(); i < n; i++) {
    double v = anyFiniteDouble(random);
    for (const auto& [style, precision] : {std::pair{'g', 17}, std::pair{'e', 16}}) {
      std::string text = format(v, style, precision);
      ASSERT_EQ(bitsOf(std::strtod(text.c_str(), nullptr)), bitsOf(v))
          << "%." << precision << style << " of " << std::hexfloat << v << " gave " << text;
    }
  }
}

// The C library's "%.Ne" text in the formatter's form: the exponent without
// '+' and leading zeros; with `trim`, without trailing zeros and point.
std::string cExponentForm(double v, int n, bool trim) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", n, v);
  std::string s = text;
  size_t e = s.find('e');
  std::string mantissa = s.substr(0, e);
  if (trim && mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  int exponent = std::atoi(s.c_str() + e + 1);
  return mantissa + "e" + std::to_string(exponent);
}

std::string cFixedForm(double v, int n, bool trim) {
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", n, v);
  std::string s = text;
  if (trim && s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// The formatter's text as the C library would write it: %e, %f (fixed up
// to 1e18) and the general style (fixed from 0.1 to 2e9, trailing zeros
// dropped).
std::string cReference(double v, char style, int n) {
  double a = std::fabs(v);
  bool fixed = style == 'f' ? a <= 1e18 : style == 'g' && a >= 0.1 && a < 2e9;
  bool trim = style == 'g';
  return fixed ? cFixedForm(v, n, trim) : cExponentForm(v, n, trim);
}

// Whether the exact value of v lies halfway between two texts of the
// reference, where the C library rounds to even and the formatter away from
// zero: its exact digits end in a 5 right after the last shown one.
bool isTie(double v, char style, int n) {
  char text[1200];
  double a = std::fabs(v);
  bool fixed = style == 'f' ? a <= 1e18 : style == 'g' && a >= 0.1 && a < 2e9;
  std::snprintf(text, sizeof text, fixed ? "%.1100f" : "%.1100e", a);
  std::string s = text;
  size_t point = s.find('.');
  std::string rest = s.substr(point + 1 + size_t(n), fixed ? std::string::npos : 1100 - size_t(n));
  return rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
}

TEST(ExactDigits, EveryPrecisionMatchesTheCLibrary) {
  std::mt19937_64 random(77001);
  for (int i = 0, n = 20000 / scale(); i < n; i++) {
    double v = sampleDouble(random);
    for (char style : {'e', 'f', 'g'}) {
      for (int n = 0; n <= 20; n++) {
        std::string expected = cReference(v, style, n);
        std::string text = format(v, style, n);
        if (text == expected) continue;
        // A tie: the C library rounds it away from zero when rounding
        // towards the value's infinity.
        ASSERT_TRUE(isTie(v, style, n)) << "%." << n << style << " of " << std::hexfloat << v
                                        << ": " << text << " for " << expected;
        std::fesetround(v > 0 ? FE_UPWARD : FE_DOWNWARD);
        expected = cReference(v, style, n);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(text, expected);
      }
    }
  }
}

TEST(ExactDigits, DigitsTheOldArithmeticLost) {
  const struct {
    double value;
    char style;
    int precision;
    const char* text;
  } cases[] = {
      {0.9999999999999999, 'g', 17, "0.99999999999999989"},
      {0.1 + 0.2, 'g', 17, "0.30000000000000004"},
      {1.0000001, 'g', 15, "1.0000001"},
      {1e23, 'g', 4, "1e23"},
      {1e23, 'g', 16, "9.9999999999999992e22"},
      {1e23, 'e', 20, "9.99999999999999916114e22"},
      {5e-324, 'e', 3, "4.941e-324"},
      {DBL_MAX, 'f', 2, "1.80e308"},
      {0.125, 'f', 2, "0.13"},
      {0.375, 'g', 2, "0.38"},
      {2.5, 'f', 0, "3"},
      {999999.5, 'n', 3, "1.000e6"},
      {9.9999999, 'e', 4, "1.0000e1"},
      {0.09999999, 'g', 4, "1e-1"},
      {123456789.0, 'k', 1, "12e7"},
      {1234.5678, 'k', 1, "1235"},
      {0.1, 'f', 30, "0.100000000000000005551115123126"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format(c.value, c.style, c.precision), c.text)
        << std::hexfloat << c.value << " " << c.style;
}

// Decimal texts as people and programs write them, and long ones: 1 to 800
// digits with a point anywhere, runs of zeros, and an exponent that puts the
// number anywhere from far below the subnormals to far above the range.
std::string randomDecimal(std::mt19937_64& random) {
  int digits = 1 + int(random() % (random() % 4 == 0 ? 800 : 25));
  std::string s;
  for (int i = 0; i < digits; i++) {
    if (random() % 16 == 0) {
      int zeros = int(random() % 400);
      s.append(size_t(zeros), '0');
      i += zeros;
    }
    s += char('0' + random() % 10);
  }
  int point = int(random() % (s.size() + 1));
  s.insert(s.begin() + point, '.');
  // Half of them near 1, where short numbers take the exact paths.
  int lead = random() % 2 == 0 ? int(random() % 50) - 25 : int(random() % 700) - 360;
  s += 'e';
  s += std::to_string(lead - point);
  return s;
}

// The exact decimal text of the point halfway between a double and the next
// one up, and texts a hair above and below it.
std::string halfway(std::mt19937_64& random, int nudge) {
  // Some whole numbers from 2^53 to 2^64, whose halfway points are short.
  double v = random() % 4 == 0
                 ? std::ldexp(double(random() | (uint64_t(1) << 63)), -int(random() % 11))
                 : std::fabs(anyFiniteDouble(random));
  if (v == DBL_MAX) v = 1;
  char low[1200], high[1200];
  std::snprintf(low, sizeof low, "%.1100e", v);
  std::snprintf(high, sizeof high, "%.1100e", std::nextafter(v, INFINITY));
  // Both as digit strings scaled to v's exponent; their mean.
  int e = std::atoi(std::strchr(low, 'e') + 1);
  int eh = std::atoi(std::strchr(high, 'e') + 1);
  auto digitsOf = [](const char* t, int shift) {
    std::string d(size_t(shift), '0');
    for (const char* p = t; *p != 'e'; p++)
      if (*p != '.') d += *p;
    return d;
  };
  std::string a = digitsOf(low, 1), b = digitsOf(high, 1 - (eh - e));
  size_t n = std::max(a.size(), b.size()) + 1;
  a.resize(n, '0');
  b.resize(n, '0');
  std::string sum(n, '0');
  int carry = 0;
  for (size_t i = n; i-- > 0;) {
    int d = (a[i] - '0') + (b[i] - '0') + carry;
    sum[i] = char('0' + d % 10);
    carry = d / 10;
  }
  // Halve (the sum's leading digit was left room by the extra '0' of a).
  std::string half;
  int rem = 0;
  for (char c : sum) {
    int d = rem * 10 + (c - '0');
    half += char('0' + d / 2);
    rem = d % 2;
  }
  if (rem) half += '5';
  if (nudge > 0) half += std::string(size_t(random() % 300), '0') + "1";
  if (nudge < 0) {
    // Down by one unit of a place far below: ...d000 becomes ...(d-1)999.
    size_t last = half.find_last_not_of('0');
    half[last]--;
    half.resize(last + 1);
    half += std::string(size_t(random() % 300), '9');
  }
  return "0." + half + "e" + std::to_string(e + 2);  // half[0] has the weight 10^(e+1)
}

TEST(ExactDigits, ReaderMatchesTheCLibrary) {
  std::mt19937_64 random(5150);
  for (int i = 0, n = 20000 / scale(); i < n; i++) {
    std::string text = i % 4 == 0 ? halfway(random, int(random() % 3) - 1) : randomDecimal(random);
    double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(bitsOf(readDecimalText(text.data(), int64_t(text.size()))), bitsOf(expected)) << text;
    double parsed = 0;
    ASSERT_TRUE(parseDecimalNumber(text.data(), int(text.size()), nullptr, &parsed));
    ASSERT_EQ(bitsOf(parsed), bitsOf(expected)) << text;
  }
}

TEST(ExactDigits, ReaderEdges) {
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {std::string("0.").append(330, '0') + "1", 0.0},
      {std::string("1").append(400, '0') + "e-5", HUGE_VAL},
      {"0e400", 0.0},
      {std::string("0.").append(1000, '0') + "e999999999999999", 0.0},
      {"1e999999999999999999", HUGE_VAL},
      {"1e-999999999999999999", 0.0},
      {"2.4703282292062327e-324", 0.0},  // just below half the least subnormal
      {"2.4703282292062328e-324", 5e-324},
      {"1.7976931348623158e308", DBL_MAX},
      {"1.7976931348623159e308", HUGE_VAL},  // above halfway to 2^1024
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"0.3", 0.3},
      {"9007199254740993", 9007199254740992.0},  // a tie: to even
      {std::string("9007199254740993.").append(700, '0') + "1", 9007199254740994.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bitsOf(readDecimalText(c.text.data(), int64_t(c.text.size()))), bitsOf(c.value))
        << c.text.substr(0, 60);
}

TEST(ExactDigits, RadixDigitsRoundToNearest) {
  const struct {
    const char* hex;
    double value;
  } cases[] = {
      {"20000000000001", 9007199254740992.0},               // 2^53 + 1: a tie, to even
      {"20000000000003", 9007199254740996.0},               // 2^53 + 3: a tie, to even (up)
      {"200000000000010000000001", 0x1.0000000000001p+93},  // above the tie
      {"fffffffffffffc00", 0x1p64},
  };
  for (const auto& c : cases) {
    RadixReader r;
    startRadixReader(&r, 16);
    for (const char* p = c.hex; *p; p++) addRadixDigit(&r, *p <= '9' ? *p - '0' : *p - 'a' + 10);
    EXPECT_EQ(finishRadixReader(&r), c.value) << c.hex;
  }
}

}  // namespace decimal_test
