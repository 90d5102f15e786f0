// The double nearest to a decimal number. Short numbers with small
// exponents are one exact multiplication or division, or a 128-bit product
// or quotient rounded by hand; every other number starts from a close
// estimate that is then moved one step at a time until
// the number lies between the halfway points around it, each comparison
// made digit by digit against the exact expansion of the halfway point.
// A halfway point has at most 768 significant digits, so the first
// DecimalDigitsMax digits and the note that a non-zero one followed decide
// every comparison.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/text/decimal.h"
#include "engine/text/decimal_internal.h"

void startDecimalReader(DecimalReader* r) {
  r->kept.count = 0;
  r->kept.lead = 0;
  r->integerDigits = 0;
  r->leadingZeros = 0;
  r->dropped = false;
}

void addDecimalDigit(DecimalReader* r, int digit, bool fraction) {
  if (r->kept.count == 0 && digit == 0) {
    if (fraction) r->leadingZeros++;
    return;
  }
  if (!fraction) r->integerDigits++;
  if (r->kept.count < DecimalDigitsMax)
    r->kept.digits[r->kept.count++] = char('0' + digit);
  else if (digit != 0)
    r->dropped = true;
}

namespace {

constexpr uint64_t Bit52 = uint64_t(1) << 52;

// The value of up to 19 decimal digits.
uint64_t digitsValue(const char* digits, int32_t count) {
  uint64_t w = 0;
  for (int32_t i = 0; i < count; i++) w = w * 10 + uint64_t(digits[i] - '0');
  return w;
}

// The sign of (the reader's number) - mant * 2^exp2.
int compareWithBinary(const DecimalDigits* d, bool dropped, uint64_t mant, int32_t exp2) {
  DecimalExpansion x;
  startDecimalExpansion(&x, mant, exp2);
  if (x.lead != d->lead) return d->lead > x.lead ? 1 : -1;
  for (int32_t i = 0; i < d->count; i++) {
    int b = nextExpansionDigit(&x);
    int a = d->digits[i] - '0';
    if (b < 0) b = 0;
    if (a != b) return a > b ? 1 : -1;
  }
  for (;;) {
    int b = nextExpansionDigit(&x);
    if (b < 0) return dropped ? 1 : 0;
    // Never with dropped digits: the expansion ends within the kept ones.
    if (b > 0) return -1;
  }
}

// z as m * 2^k with the mantissa of its format (k = -1074 for subnormals).
void splitFormat(double z, uint64_t* m, int32_t* k) {
  uint64_t bits = std::bit_cast<uint64_t>(z);
  int32_t biased = int32_t(bits >> 52);
  *m = bits & (Bit52 - 1);
  *k = -1074;
  if (biased != 0) {
    *m |= Bit52;
    *k = biased - 1075;
  }
}

double stepUp(double z) { return std::bit_cast<double>(std::bit_cast<uint64_t>(z) + 1); }
double stepDown(double z) { return std::bit_cast<double>(std::bit_cast<uint64_t>(z) - 1); }

// 10^q times w, within a few units in the last place (no overflow or
// underflow on the way for the exponents the reader passes).
double estimate(uint64_t w, int64_t q) {
  double z = double(w);
  if (q > 300) return z * std::pow(10.0, double(q - 300)) * 1e300;
  if (q < -300) return z * std::pow(10.0, double(q + 300)) * 1e-300;
  return z * std::pow(10.0, double(q));
}

// The nearest double to the positive number d (lead within the range).
double nearestDouble(const DecimalDigits* d, bool dropped) {
  int32_t n = d->count < 19 ? d->count : 19;
  double z = estimate(digitsValue(d->digits, n), int64_t(d->lead) - n + 1);
  if (std::isinf(z)) z = DBL_MAX;
  for (int step = 0; step < 64; step++) {
    uint64_t m = 0;
    int32_t k = 0;
    splitFormat(z, &m, &k);
    // Above the halfway point to the next double: up one.
    int c = compareWithBinary(d, dropped, 2 * m + 1, k - 1);
    if (c > 0) {
      if (z == DBL_MAX) return HUGE_VAL;
      z = stepUp(z);
      continue;
    }
    if (c == 0) return (m & 1) != 0 ? stepUp(z) : z;  // a tie goes to the even mantissa
    if (z == 0) return z;
    // Below the halfway point to the previous double (closer below a power
    // of two, where the spacing halves): down one.
    bool narrow = m == Bit52 && k > -1074;
    c = narrow ? compareWithBinary(d, dropped, 4 * m - 1, k - 2)
               : compareWithBinary(d, dropped, 2 * m - 1, k - 1);
    if (c < 0) {
      z = stepDown(z);
      continue;
    }
    if (c == 0) return (m & 1) != 0 ? stepDown(z) : z;
    return z;
  }
  return z;
}

// The nearest double to n * 2^shift for a non-zero 128-bit n (sticky: a
// non-zero part below n was cut off), ties to even; normal results only.
double roundWide(unsigned __int128 n, bool sticky, int shift) {
  uint64_t high = uint64_t(n >> 64);
  int bits = high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(uint64_t(n));
  int excess = bits - 53;
  uint64_t m = 0;
  if (excess <= 0) {
    m = uint64_t(n) << -excess;
  } else {
    unsigned __int128 rest = n & ((static_cast<unsigned __int128>(1) << excess) - 1);
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (excess - 1);
    m = uint64_t(n >> excess);
    if (rest > half || (rest == half && (sticky || (m & 1) != 0))) m++;
  }
  return std::ldexp(double(m), shift + excess);
}

// w * 10^q exactly rounded for w below 10^19 and |q| at most 19: the
// product, or the quotient of w scaled up by 2^s and its remainder, fits
// 128 bits.
double nearestShort(uint64_t w, int64_t q) {
  uint64_t power = 1;
  for (int64_t i = 0; i < (q < 0 ? -q : q); i++) power *= 10;
  if (q >= 0) return roundWide(static_cast<unsigned __int128>(w) * power, false, 0);
  int s = 127 - (64 - std::countl_zero(w));
  unsigned __int128 n = static_cast<unsigned __int128>(w) << s;
  return roundWide(n / power, n % power != 0, -s);
}

const double ExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

double finishDecimalReader(const DecimalReader* r, int64_t exponent, bool negative) {
  DecimalDigits d;
  d.count = r->kept.count;
  // Trailing zeros say nothing unless a non-zero digit was dropped after them.
  if (!r->dropped)
    while (d.count > 0 && r->kept.digits[d.count - 1] == '0') d.count--;
  double v = 0;
  if (d.count > 0) {
    if (exponent > DecimalExponentLimit) exponent = DecimalExponentLimit;
    if (exponent < -DecimalExponentLimit) exponent = -DecimalExponentLimit;
    int64_t lead =
        (r->integerDigits > 0 ? r->integerDigits - 1 : -(r->leadingZeros + 1)) + exponent;
    int64_t last = lead - d.count + 1;
    if (lead > 308) {
      v = HUGE_VAL;
    } else if (lead < -324) {
      v = 0;  // below 10^-324, less than half the least subnormal
    } else if (d.count <= 15 && !r->dropped && last >= -22 && last <= 22) {
      // Both operands exact: one correctly rounded operation.
      double w = double(digitsValue(r->kept.digits, d.count));
      v = last >= 0 ? w * ExactPowers[last] : w / ExactPowers[-last];
    } else if (d.count <= 19 && !r->dropped && last >= -19 && last <= 19) {
      v = nearestShort(digitsValue(r->kept.digits, d.count), last);
    } else {
      std::memcpy(d.digits, r->kept.digits, size_t(d.count));
      d.lead = int32_t(lead);
      v = nearestDouble(&d, r->dropped);
    }
  }
  return negative ? -v : v;
}

double readDecimalText(const char* text, int64_t length) {
  int64_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  DecimalReader r;
  startDecimalReader(&r);
  bool fraction = false;
  for (; i < length && text[i] != 'e' && text[i] != 'E'; i++) {
    if (text[i] == '.')
      fraction = true;
    else
      addDecimalDigit(&r, text[i] - '0', fraction);
  }
  int64_t exponent = 0;
  bool negativeExponent = false;
  if (i < length) i++;  // 'e'
  if (i < length && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
  for (; i < length; i++) exponent = accumulateDecimalExponent(exponent, text[i] - '0');
  return finishDecimalReader(&r, negativeExponent ? -exponent : exponent, negative);
}

void startRadixReader(RadixReader* r, int radix) {
  r->top = 0;
  r->shift = 0;
  r->bitsPerDigit = radix == 2 ? 1 : radix == 8 ? 3 : 4;
  r->dropped = false;
}

void addRadixDigit(RadixReader* r, int digit) {
  if (r->top < (uint64_t(1) << 60)) {
    r->top = (r->top << r->bitsPerDigit) | uint64_t(digit);
  } else {
    r->shift += r->bitsPerDigit;
    if (digit != 0) r->dropped = true;
  }
}

double finishRadixReader(const RadixReader* r) {
  uint64_t m = r->top;
  int64_t shift = r->shift;
  int excess = m == 0 ? 0 : 64 - std::countl_zero(m) - 53;
  if (excess > 0) {
    // Round the low `excess` bits (and any dropped ones) to nearest, ties to even.
    uint64_t rest = m & ((uint64_t(1) << excess) - 1);
    uint64_t half = uint64_t(1) << (excess - 1);
    m >>= excess;
    shift += excess;
    if (rest > half || (rest == half && (r->dropped || (m & 1) != 0))) m++;
  }
  if (shift > 2000) return m == 0 ? 0.0 : HUGE_VAL;
  return std::ldexp(double(m), int(shift));
}

void startIntegerDigits(IntegerDigitsReader* r, int radix) {
  r->radix = radix;
  if (radix == 10)
    startDecimalReader(&r->decimal);
  else
    startRadixReader(&r->binary, radix);
}

void addIntegerDigit(IntegerDigitsReader* r, int digit) {
  if (r->radix == 10)
    addDecimalDigit(&r->decimal, digit, false);
  else
    addRadixDigit(&r->binary, digit);
}

double finishIntegerDigits(const IntegerDigitsReader* r) {
  return r->radix == 10 ? finishDecimalReader(&r->decimal, 0, false)
                        : finishRadixReader(&r->binary);
}
