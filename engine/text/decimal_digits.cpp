// Decimal digits of a binary value, exactly. The integer part is converted
// by repeated division by 10^9; the fraction is multiplied by 10^9 and the
// carry out of its top limb gives the next nine digits. Digits are made only
// as far as a caller reads them, so a value of any size costs what its
// rounding place asks for.
#include <bit>
#include <cstring>

#include "engine/text/decimal.h"
#include "engine/text/decimal_internal.h"

namespace {

constexpr uint32_t Billion = 1000000000u;

// Writes the nine digits of a chunk (leading zeros included).
void writeChunk(uint32_t value, char* out) {
  for (int i = 8; i >= 0; i--) {
    out[i] = char('0' + value % 10);
    value /= 10;
  }
}

// The decimal digits of the big integer n (destroyed), most significant
// first, without leading zeros; returns their count.
int32_t bigIntegerDigits(uint32_t* n, int32_t used, char* out) {
  uint32_t chunks[ExpansionLimbs];
  int32_t count = 0;
  while (used > 0 && n[used - 1] == 0) used--;
  while (used > 0) {
    uint64_t rem = 0;
    for (int32_t i = used - 1; i >= 0; i--) {
      uint64_t cur = (rem << 32) | n[i];
      n[i] = uint32_t(cur / Billion);
      rem = cur % Billion;
    }
    chunks[count++] = uint32_t(rem);
    while (used > 0 && n[used - 1] == 0) used--;
  }
  if (count == 0) return 0;
  char top[9];
  writeChunk(chunks[count - 1], top);
  int32_t skip = 0;
  while (skip < 8 && top[skip] == '0') skip++;
  int32_t length = 9 - skip;
  std::memcpy(out, top + skip, size_t(length));
  for (int32_t c = count - 2; c >= 0; c--) {
    writeChunk(chunks[c], out + length);
    length += 9;
  }
  return length;
}

void trimFraction(DecimalExpansion* x) {
  while (x->lo < x->hi && x->frac[x->lo] == 0) x->lo++;
  while (x->hi > x->lo && x->frac[x->hi - 1] == 0) x->hi--;
}

// Moves the next nine fraction digits into the chunk; false when the
// fraction is zero (every further digit is 0).
bool nextChunk(DecimalExpansion* x) {
  if (x->lo >= x->hi) return false;
  uint64_t carry = 0;
  for (int32_t i = x->lo; i < x->hi; i++) {
    uint64_t t = uint64_t(x->frac[i]) * Billion + carry;
    x->frac[i] = uint32_t(t);
    carry = t >> 32;
  }
  uint32_t digits = 0;
  if (x->hi < x->fracLimbs) {
    if (carry != 0) x->frac[x->hi++] = uint32_t(carry);
  } else {
    digits = uint32_t(carry);  // below 10^9: the fraction was below 1
  }
  trimFraction(x);
  writeChunk(digits, x->chunk);
  x->chunkNext = 0;
  return true;
}

}  // namespace

void splitDouble(double a, uint64_t* mant, int32_t* exp2) {
  uint64_t bits = std::bit_cast<uint64_t>(a);
  int32_t biased = int32_t((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  int32_t e = -1074;
  if (biased != 0) {
    m |= uint64_t(1) << 52;
    e = biased - 1075;
  }
  int zeros = std::countr_zero(m);
  *mant = m >> zeros;
  *exp2 = e + zeros;
}

void startDecimalExpansion(DecimalExpansion* x, uint64_t mant, int32_t exp2) {
  x->wholeCount = x->wholeNext = 0;
  x->fracLimbs = x->lo = x->hi = 0;
  x->chunkNext = 9;
  if (exp2 >= 0) {
    uint32_t n[ExpansionLimbs] = {};
    int32_t word = exp2 / 32, bit = exp2 % 32;
    uint64_t low = mant << bit;
    n[word] = uint32_t(low);
    n[word + 1] = uint32_t(low >> 32);
    n[word + 2] = bit != 0 ? uint32_t(mant >> (64 - bit)) : 0;
    x->wholeCount = bigIntegerDigits(n, word + 3, x->whole);
  } else {
    int32_t k = -exp2;
    uint64_t whole = k >= 64 ? 0 : mant >> k;
    uint64_t f = k >= 64 ? mant : mant & ((uint64_t(1) << k) - 1);
    uint32_t w[2] = {uint32_t(whole), uint32_t(whole >> 32)};
    x->wholeCount = bigIntegerDigits(w, 2, x->whole);
    // f / 2^k as frac / 2^(32 L): f shifted left by s = 32 L - k.
    x->fracLimbs = (k + 31) / 32;
    int32_t s = 32 * x->fracLimbs - k;
    std::memset(x->frac, 0, sizeof x->frac);
    uint64_t low = f << s;
    x->frac[0] = uint32_t(low);
    x->frac[1] = uint32_t(low >> 32);
    x->frac[2] = s != 0 ? uint32_t(f >> (64 - s)) : 0;
    x->hi = x->fracLimbs < 3 ? x->fracLimbs : 3;
    trimFraction(x);
  }
  if (x->wholeCount > 0) {
    x->lead = x->wholeCount - 1;
    return;
  }
  // Below 1: skip the fraction's leading zeros, nine at a time.
  int32_t place = -1;
  while (nextChunk(x) && std::memcmp(x->chunk, "000000000", 9) == 0) place -= 9;
  while (x->chunkNext < 8 && x->chunk[x->chunkNext] == '0') {
    x->chunkNext++;
    place--;
  }
  x->lead = place;
}

int nextExpansionDigit(DecimalExpansion* x) {
  if (x->wholeNext < x->wholeCount) return x->whole[x->wholeNext++] - '0';
  if (x->chunkNext >= 9 && !nextChunk(x)) return -1;
  return x->chunk[x->chunkNext++] - '0';
}

namespace {

// The expansion's digits rounded half away from zero at 10^place.
void roundExpansion(DecimalExpansion* x, int64_t place, DecimalDigits* out) {
  const int32_t lead = x->lead;
  out->lead = lead;
  out->count = 0;
  if (place > int64_t(lead) + 1) return;  // below half a unit of the place
  const int64_t wanted = int64_t(lead) - place + 1;
  int32_t n = 0;
  bool exhausted = false;
  while (n < wanted && n < DecimalDigitsMax) {
    int digit = nextExpansionDigit(x);
    if (digit < 0) {
      exhausted = true;
      break;
    }
    out->digits[n++] = char('0' + digit);
  }
  // Half away from zero: only the first dropped digit decides.
  if (!exhausted && nextExpansionDigit(x) >= 5) {
    int32_t i = n - 1;
    while (i >= 0 && out->digits[i] == '9') out->digits[i--] = '0';
    if (i >= 0) {
      out->digits[i]++;
    } else {
      out->digits[0] = '1';
      n = 1;
      out->lead = lead + 1;
    }
  }
  while (n > 0 && out->digits[n - 1] == '0') n--;
  out->count = n;
}

void startForDouble(DecimalExpansion* x, double a) {
  uint64_t mant = 0;
  int32_t exp2 = 0;
  splitDouble(a, &mant, &exp2);
  startDecimalExpansion(x, mant, exp2);
}

}  // namespace

void roundDoubleAtPlace(double a, int64_t place, DecimalDigits* out) {
  DecimalExpansion x;
  startForDouble(&x, a);
  roundExpansion(&x, place, out);
}

void roundDoubleToDigits(double a, int64_t fractionDigits, DecimalDigits* out) {
  DecimalExpansion x;
  startForDouble(&x, a);
  roundExpansion(&x, int64_t(x.lead) - (fractionDigits < 0 ? 0 : fractionDigits), out);
}

int32_t decimalLeadPlace(double a) {
  DecimalExpansion x;
  startForDouble(&x, a);
  return x.lead;
}
