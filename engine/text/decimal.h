// Exact conversions between doubles and decimal digits. Writing rounds the
// exact binary value at any decimal place; reading gives the double nearest
// to a decimal number of any length. Both compare exact values with small
// fixed-size big integers, so nothing is lost either way and no memory is
// allocated.
#pragma once

#include <cstdint>

// Room for every significant digit of a double's exact expansion (at most
// 767) and for the digits a reader keeps before it only notes that more
// non-zero digits followed.
constexpr int DecimalDigitsMax = 800;

// A non-negative decimal number as its significant digits ('0' to '9'):
// digits[0] has the weight 10^lead and places below the last digit are 0.
// count 0 is zero (lead is then meaningless).
struct DecimalDigits {
  int32_t count;
  int32_t lead;
  char digits[DecimalDigitsMax];
};

// The digits of a (positive, finite) rounded half away from zero at the
// place 10^place: the digits of weight 10^place and above are kept. The
// result may be zero, or one place longer than a's own digits after a carry.
void roundDoubleAtPlace(double a, int64_t place, DecimalDigits* out);

// The first digit of a (positive, finite) and `fractionDigits` more,
// rounded half away from zero; a carry (9.96 to 10.0) moves lead up by one.
void roundDoubleToDigits(double a, int64_t fractionDigits, DecimalDigits* out);

// floor(log10(a)) for a positive, finite a, exactly.
int32_t decimalLeadPlace(double a);

// The reader: a syntax loop feeds the digits of a number one at a time,
// then gives its decimal exponent. The result is the nearest double (ties
// to even), infinity above the range and zero below it.
struct DecimalReader {
  DecimalDigits kept;     // significant digits, the first DecimalDigitsMax
  int64_t integerDigits;  // digits before the point from the first significant one
  int64_t leadingZeros;   // zeros after the point before the first significant digit
  bool dropped;           // a non-zero digit beyond the kept ones
};

void startDecimalReader(DecimalReader* r);
// A digit 0 to 9, before the point or after it (fraction).
void addDecimalDigit(DecimalReader* r, int digit, bool fraction);
// The value of the digits times 10^exponent, negated for `negative`.
double finishDecimalReader(const DecimalReader* r, int64_t exponent, bool negative);

// Exponents are accumulated up to this bound: beyond it every number with a
// significant digit is out of the double range whatever its length.
constexpr int64_t DecimalExponentLimit = 1000000000000;
// exponent * 10 + digit, held at the bound.
inline int64_t accumulateDecimalExponent(int64_t exponent, int digit) {
  return exponent >= DecimalExponentLimit ? exponent : exponent * 10 + digit;
}

// The value of a number text known to be well formed: an optional sign,
// digits with an optional '.', and an optional 'e' or 'E' with an optional
// sign and digits (none means 0).
double readDecimalText(const char* text, int64_t length);

// Digits of the radix 2, 8 or 16, most significant first: the nearest
// double to their value, however many (ties to even, infinity above the
// range).
struct RadixReader {
  uint64_t top;   // the leading digits, at least 60 significant bits once there are that many
  int64_t shift;  // bits of the digits beyond top
  int32_t bitsPerDigit;
  bool dropped;  // a non-zero digit beyond top
};

void startRadixReader(RadixReader* r, int radix);
void addRadixDigit(RadixReader* r, int digit);
double finishRadixReader(const RadixReader* r);

// Integer digits of the radix 2, 8, 10 or 16: the nearest double to their
// value, however many.
struct IntegerDigitsReader {
  int32_t radix;
  DecimalReader decimal;
  RadixReader binary;
};

void startIntegerDigits(IntegerDigitsReader* r, int radix);
void addIntegerDigit(IntegerDigitsReader* r, int digit);
double finishIntegerDigits(const IntegerDigitsReader* r);
