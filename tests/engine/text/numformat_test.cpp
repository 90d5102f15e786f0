/*
 * Checks the text that the number formatters produce for doubles, complex numbers and integers,
 * and the parser that reads decimals back. The formatters write into a caller's buffer at a
 * position they advance, bounded by a capacity, so the tests take the final position as the
 * length. Small wrappers start that position at zero for doubles and complex numbers; the integer
 * and parser tests reset it by hand between calls.
 */
#include "engine/text/numformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace numformat_test {

// The defaults ask for no width and no flags, so a test sets only what it is about.
struct Flags {
  int width = 0;
  bool left = false, upper = false, plus = false, space = false, zero = false, alt = false;
};

// The capacity passed on is smaller than the buffer, and narrow-buffer tests lower it further.
std::string fmt(double v, char style, int precision, Flags f = {}, int capacity = 64) {
  char buf[128];
  int pos = 0;
  formatDoubleText(buf, &pos, v,
                   {.precision = precision,
                    .style = style,
                    .width = f.width,
                    .leftAlign = f.left,
                    .upperCase = f.upper,
                    .plusSign = f.plus,
                    .spaceSign = f.space,
                    .zeroPad = f.zero,
                    .alternate = f.alt},
                   capacity);
  return std::string(buf, size_t(pos));
}

struct Case {
  double value;
  char style;
  int precision;
  const char* text;
};

// In 'g' the precision counts decimals, not significant digits: 1234.5678 at 4 stays whole, and
// 1.23456789012e11 becomes 1.2346e11. Trailing zeros are dropped there but kept by 'e' and 'f'.
// Negative zero loses its sign.
TEST(NumberFormat, DoubleStyles) {
  // 'n' keeps the exponent a multiple of three. 'P' writes a prefix in its place and falls back to
  // an exponent for 1e30; 999.9999 at 2 rounds to 1000 without moving on to "k". 'k' picks a
  // compact form, so 120000 becomes 12e4.
  const Case cases[] = {
      {3.14159265, 'g', 4, "3.1416"},
      {1234.5678, 'g', 4, "1234.5678"},
      {100, 'g', 4, "100"},
      {0.1, 'g', 4, "0.1"},
      {0.05, 'g', 4, "5e-2"},
      {0.099, 'g', 4, "9.9e-2"},
      {2e9, 'g', 4, "2e9"},
      {2e9 - 1, 'g', 4, "1999999999"},
      {1.23456789012e11, 'g', 4, "1.2346e11"},
      {0, 'g', 4, "0"},
      {-0.0, 'g', 4, "0"},
      {-2.5, 'g', 4, "-2.5"},
      {1.0 / 3, 'g', 15, "0.333333333333333"},
      {1234.5, 'e', 4, "1.2345e3"},
      {2, 'e', 4, "2.0000e0"},
      {1234.5, 'f', 2, "1234.50"},
      {1e20, 'f', 2, "1.00e20"},
      {2.5, 'f', 0, "3"},
      {12345, 'n', 4, "12.3450e3"},
      {123, 'n', 4, "123.0000e0"},
      {0.00123, 'n', 3, "1.230e-3"},
      {12345, 'P', 4, "12.345 k"},
      {4700, 'P', 4, "4.7 k"},
      {0.00123, 'P', 4, "1.23 m"},
      {2.2e-7, 'P', 4, "220 n"},
      {1, 'P', 4, "1"},
      {1e30, 'P', 4, "1.0000e30"},
      {999.9999, 'P', 2, "1000"},
      {1e25, 'P', 4, "10 Y"},
      {1500, 'k', 4, "1500"},
      {0.5, 'k', 4, "0.5"},
      {0.001, 'k', 4, "1e-3"},
      {0.001, 'K', 4, "0.001"},
      {0.000123, 'k', 4, "123e-6"},
      {1e10, 'k', 4, "1e10"},
      {120000, 'k', 4, "12e4"},
      {2.5, 'd', 4, "3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fmt(c.value, c.style, c.precision), c.text) << c.value << " " << c.style;
}

TEST(NumberFormat, WidthSignsAndNonFinite) {
  Flags zero7;
  zero7.width = 7;
  zero7.zero = true;
  // The zeros go between the sign and the digits: the minus, three zeros and "3.5" fill the seven
  // places.
  EXPECT_EQ(fmt(-3.5, 'f', 1, zero7), "-0003.5");
  zero7.space = true;
  EXPECT_EQ(fmt(3.5, 'f', 1, zero7), "000 3.5");
  Flags left;
  left.width = 6;
  left.left = true;
  EXPECT_EQ(fmt(1.5, 'g', 4, left), "1.5   ");
  Flags plus;
  plus.plus = true;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(fmt(inf, 'g', 4, plus), "+inf");
  plus.upper = true;
  EXPECT_EQ(fmt(inf, 'g', 4, plus), "+Inf");
  EXPECT_EQ(fmt(-inf, 'g', 4), "-inf");
  // NaN takes no sign even with the plus flag; its capitals come from the upper-case flag set
  // above.
  EXPECT_EQ(fmt(std::nan(""), 'g', 4, plus), "NaN");
  Flags alt;
  alt.alt = true;
  EXPECT_EQ(fmt(3, 'g', 4, alt), "3.");
}

// With 12 units the exponent starts at 7, so the seven characters "1.23456" stay and "e-100" fills
// the rest.
TEST(NumberFormat, NarrowBufferTruncates) {
  // An exponent that does not fit is written from capacity - 5; a number
  // whose point lies there becomes a single 'x'.
  EXPECT_EQ(fmt(1.23456789e-100, 'e', 8, {}, 12), "1.23456e-100");
  EXPECT_EQ(fmt(123456789.0, 'e', 2, {}, 4), "x");
}

std::string complexText(double re, double im, int width, bool compact) {
  char buf[64];
  int pos = 0;
  formatComplexText(buf, &pos, re, im, {.precision = 4, .style = 'g', .width = width}, compact, 'i',
                    64);
  return std::string(buf, size_t(pos));
}

TEST(NumberFormat, Complex) {
  EXPECT_EQ(complexText(1, 2, 0, true), "1+2i");
  EXPECT_EQ(complexText(1, -2, 0, true), "1-2i");
  // An imaginary part this far below the real one leaves no digits, and the text is just the 1
  // among blanks, six characters wide.
  EXPECT_EQ(complexText(1, 1e-20, 6, false), " 1    ");
  EXPECT_EQ(complexText(1, std::nan(""), 0, true), "1+nani");
}

TEST(NumberFormat, Integers) {
  char buf[96];
  int pos = 0;
  formatInt32Hex(buf, &pos, 255, 8, false, false, true, 0, 96);
  EXPECT_EQ(std::string(buf, size_t(pos)), "    0xff");
  pos = 0;
  // Zero gets no "0x" even in the alternate form.
  formatInt32Hex(buf, &pos, 0, 0, false, false, true, 1, 96);
  EXPECT_EQ(std::string(buf, size_t(pos)), "0");
  pos = 0;
  formatInt32Octal(buf, &pos, 8, 0, false, true, 1, 96);
  EXPECT_EQ(std::string(buf, size_t(pos)), "010");
  pos = 0;
  formatInt32Octal(buf, &pos, 5, 0, false, true, 1, 96);
  EXPECT_EQ(std::string(buf, size_t(pos)), "5");
  pos = 0;
  // The smallest value has no positive counterpart in 64 signed bits, so its digits cannot come
  // from plain negation.
  formatInt64Decimal(buf, &pos, INT64_MIN, false, 0, false, false, false, 0, 96);
  EXPECT_EQ(std::string(buf, size_t(pos)), "-9223372036854775808");
  pos = 0;
  // Zero with a minimum of no digits writes nothing at all, so the position stays at 0.
  formatInt32Decimal(buf, &pos, 0, false, 0, false, false, false, 0, 96);
  EXPECT_EQ(pos, 0);
  pos = 0;
  // The minimum of three digits gives 042, the sign makes four characters, and left alignment adds
  // the blank up to five.
  formatInt32Decimal(buf, &pos, 42, false, 5, true, true, false, 3, 96);
  EXPECT_EQ(std::string(buf, size_t(pos)), "+042 ");
  pos = 0;
  formatInt32Binary(buf, &pos, 5, 0, false, true, 0, 96);
  EXPECT_EQ(std::string(buf, size_t(pos)), "0b101");
}

// Leading blanks are skipped, and the position stops at the first character that does not belong,
// the 'x' at 8. A number needs a digit or a point before any exponent, and an exponent without
// digits is ignored, so "2e" reads as 2.
TEST(NumberFormat, ParseDecimal) {
  double v = 0;
  int pos = 0;
  const char text[] = "  -1.5e3x";
  ASSERT_TRUE(parseDecimalNumber(text, 9, &pos, &v));
  EXPECT_EQ(v, -1500);
  EXPECT_EQ(pos, 8);
  pos = 0;
  EXPECT_FALSE(parseDecimalNumber("e5", 2, &pos, &v));
  ASSERT_TRUE(parseDecimalNumber(".", 1, nullptr, &v));
  EXPECT_EQ(v, 0);
  ASSERT_TRUE(parseDecimalNumber("2e", 2, nullptr, &v));
  EXPECT_EQ(v, 2);
}

}  // namespace numformat_test
