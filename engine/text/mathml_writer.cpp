// The MathML writers: numbers, complex numbers, matrices and polynomials.
#include "engine/text/mathml_writer.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"

namespace {

// Room for the longest fixed form: 19 integer digits, a point, the largest
// digit count and a sign.
constexpr int NumberTextCapacity = 64;

constexpr char MinusOperator[] = "<mo>-</mo>";
constexpr char PlusOperator[] = "<mo>+</mo>";
constexpr char ImaginaryUnit[] = "<mi>&ImaginaryI;</mi>";
// The invisible multiplication sign joins a coefficient to the variable or to i, so the product is
// marked up without a visible glyph.
constexpr char InvisibleTimes[] = "<mo>&it;</mo>";

void put(char* buffer, int* position, const char* text, int capacity) {
  appendCString(buffer, position, text, capacity);
}

// For slices that carry no terminator of their own, such as the mantissa or exponent inside a
// formatted number.
void putBytes(char* buffer, int* position, const char* bytes, int count, int capacity) {
  appendBytes(buffer, position, bytes, count, capacity);
}

// "<mn>k</mn>", or an mrow with a minus for a negative exponent text.
void putExponent(char* buffer, int* position, const char* k, int length, int capacity) {
  // msup takes exactly two children, so the sign and digits of a negative exponent have to be
  // grouped into one mrow. The exponent text "-7" gives an mrow holding the minus operator and the
  // number 7.
  if (length > 0 && k[0] == '-') {
    put(buffer, position, "<mrow><mo>-</mo><mn>", capacity);
    putBytes(buffer, position, k + 1, length - 1, capacity);
    put(buffer, position, "</mn></mrow>", capacity);
  } else {
    put(buffer, position, "<mn>", capacity);
    putBytes(buffer, position, k, length, capacity);
    put(buffer, position, "</mn>", capacity);
  }
}

void putSign(char* buffer, int* position, bool negative, int capacity) {
  put(buffer, position, negative ? MinusOperator : PlusOperator, capacity);
}

}  // namespace

// Formats the value as text first and then takes that text apart: sign, mantissa up to an 'e',
// exponent after it. The result flag also comes from the text, not from the value, so a number
// that the chosen digits round to "1" counts as one. The polynomial writer relies on this to drop
// such coefficients.
bool writeMathmlNumber(char* buffer, int capacity, int* position, double value, char letter,
                       int digits) {
  if (std::isinf(value)) {
    put(buffer, position,
        value < 0 ? "<mrow><mo>-</mo><mn>&#x221E;</mn></mrow>" : "<mn>&#x221E;</mn>", capacity);
    return false;
  }
  // With digits clamped by readMathmlOptions to MathmlMaxDigits, the longest fixed form needs 1 +
  // 19 + 1 + 30 = 51 characters. Raising that clamp means checking this size again.
  char t[NumberTextCapacity];
  int n = 0;
  formatDoubleText(t, &n, value, {.precision = digits, .style = letter, .leftAlign = true},
                   NumberTextCapacity);
  const bool unit = matchByteStrings(t, n, "1", -1, 0) || matchByteStrings(t, n, "-1", -1, 0);
  int e = 0;
  while (e < n && t[e] != 'e') e++;
  // For the text "-2.5e-7", n is 7 and e is 4: k is "-7" with length 2, and m is "2.5" with length
  // 3. Without an 'e', e equals n, kLength is 0 and k must not be read.
  const char* k = t + e + 1;
  const int kLength = e < n ? n - e - 1 : 0;
  const bool negative = e > 0 && t[0] == '-';
  const char* m = negative ? t + 1 : t;
  const int mLength = negative ? e - 1 : e;
  // A zero exponent would multiply by one, so the mantissa is written alone, as for a text without
  // an exponent.
  if (e == n || matchByteStrings(k, kLength, "0", -1, 0)) {
    put(buffer, position, negative ? "<mrow><mo>-</mo><mn>" : "<mn>", capacity);
    putBytes(buffer, position, m, mLength, capacity);
    put(buffer, position, negative ? "</mn></mrow>" : "</mn>", capacity);
    return unit;
  }
  // A mantissa of exactly 1 is left out: "1e5" becomes 10 to the power 5, not 1 times it. This
  // positive case is the one form that opens no mrow, and the closing tags below depend on that.
  const bool one = matchByteStrings(m, mLength, "1", -1, 0);
  if (one) {
    put(buffer, position, negative ? "<mrow><mo>-</mo><msup><mn>10</mn>" : "<msup><mn>10</mn>",
        capacity);
  } else {
    put(buffer, position, negative ? "<mrow><mo>-</mo><mn>" : "<mrow><mn>", capacity);
    putBytes(buffer, position, m, mLength, capacity);
    put(buffer, position, "</mn><mo>&CenterDot;</mo><msup><mn>10</mn>", capacity);
  }
  putExponent(buffer, position, k, kLength, capacity);
  put(buffer, position, one && !negative ? "</msup>" : "</msup></mrow>", capacity);
  return unit;
}

// Handles a zero imaginary part first, then a purely imaginary value, then both parts. As a term,
// no mrow is opened around the value, because the caller's surrounding row already holds the sum.
bool writeMathmlComplex(char* buffer, int capacity, int* position, double re, double im,
                        char letter, int digits, bool asTerm) {
  if (im == 0) {
    if (!asTerm) return writeMathmlNumber(buffer, capacity, position, re, letter, digits);
    if (re == 0) return false;
    // The sign becomes the joining operator, so the number after it must be a magnitude: -3 as a
    // term is a minus operator followed by 3.
    putSign(buffer, position, re < 0, capacity);
    return writeMathmlNumber(buffer, capacity, position, std::fabs(re), letter, digits);
  }
  if (re == 0) {
    // Here 1 and -1 are tested on the value itself, unlike the text test of writeMathmlNumber; the
    // imaginary unit then stands without a factor.
    if (im == 1) {
      if (asTerm) put(buffer, position, PlusOperator, capacity);
      put(buffer, position, ImaginaryUnit, capacity);
    } else if (im == -1) {
      put(buffer, position,
          asTerm ? "<mo>-</mo><mi>&ImaginaryI;</mi>"
                 : "<mrow><mo>-</mo><mi>&ImaginaryI;</mi></mrow>",
          capacity);
    } else if (asTerm) {
      putSign(buffer, position, im < 0, capacity);
      writeMathmlNumber(buffer, capacity, position, std::fabs(im), letter, digits);
      put(buffer, position, InvisibleTimes, capacity);
      put(buffer, position, ImaginaryUnit, capacity);
    } else {
      put(buffer, position, "<mrow>", capacity);
      writeMathmlNumber(buffer, capacity, position, im, letter, digits);
      put(buffer, position, InvisibleTimes, capacity);
      put(buffer, position, "<mi>&ImaginaryI;</mi></mrow>", capacity);
    }
    return false;
  }
  if (asTerm) {
    putSign(buffer, position, re < 0, capacity);
    writeMathmlNumber(buffer, capacity, position, std::fabs(re), letter, digits);
  } else {
    put(buffer, position, "<mrow>", capacity);
    writeMathmlNumber(buffer, capacity, position, re, letter, digits);
  }
  // This differs from testing im < 0: a NaN fails every ordered comparison and therefore gets the
  // minus operator.
  putSign(buffer, position, !(im >= 0), capacity);
  if (std::fabs(im) == 1) {
    put(buffer, position, ImaginaryUnit, capacity);
  } else {
    writeMathmlNumber(buffer, capacity, position, std::fabs(im), letter, digits);
    put(buffer, position, InvisibleTimes, capacity);
    put(buffer, position, ImaginaryUnit, capacity);
  }
  if (!asTerm) put(buffer, position, "</mrow>", capacity);
  return false;
}

// The decision is made for the whole array: among 1 and 2.5, the 2.5 fails because floor(3.0) is
// 3, and both numbers keep their digits. Infinities fail the magnitude test and NaN fails the
// equality, so either one also keeps the digits.
int adjustDigitsForWholeNumbers(const double* re, const double* im, int64_t count, char letter,
                                int digits) {
  if (letter != 'f') return digits;
  auto whole = [](double x) { return std::floor(x + 0.5) == x && std::fabs(x) < 1e7; };
  for (int64_t i = 0; i < count; i++)
    if (!whole(re[i]) || (im && !whole(im[i]))) return digits;
  return 0;
}

// Returns StatusOk even when the text filled the buffer. The caller has to compare the length with
// the capacity to notice a cut, as writeReservedText does. If the matrix cannot be read, the
// length is left unset.
int writeMathmlMatrix(EngineContext* ctx, int position, bool withMathElement, char letter,
                      int digits, int maxSize, char* buffer, int capacity, int* length) {
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  if (getDoubleMatrix(ctx, position, &rows, &columns, &re, &im) != StatusOk) return ErrorWrongType;
  // The output length doubles as the append position, so it is current after each call below.
  int* p = length;
  *p = 0;
  if (withMathElement) put(buffer, p, "<math>\n", capacity);
  // Widened before multiplying, so that the product of two int dimensions cannot overflow.
  const int64_t count = int64_t(rows) * columns;
  digits = adjustDigitsForWholeNumbers(re, im, count, letter, digits);
  if (count == 0) {
    put(buffer, p, "<mrow>\n <mo>[</mo>\n <mo>]</mo>\n </mrow>", capacity);
  } else if (count == 1) {
    // Tested before the size limit, so a single number is written out even when maxSize is 0.
    writeMathmlComplex(buffer, capacity, p, re[0], im ? im[0] : 0.0, letter, digits, false);
  } else if (rows > maxSize || columns > maxSize) {
    char size[32];
    int n = 0;
    formatInt32Decimal(size, &n, rows, false, 0, false, false, false, 0, int(sizeof size));
    size[n++] = 'x';
    formatInt32Decimal(size, &n, columns, false, 0, false, false, false, 0, int(sizeof size));
    put(buffer, p, "<mrow>\n <mo>[</mo>\n <mtext>", capacity);
    putBytes(buffer, p, size, n, capacity);
    put(buffer, p, " matrix</mtext>\n <mo>]</mo>\n</mrow>", capacity);
  } else {
    put(buffer, p, "<mfenced open=\"[\" close=\"]\">\n <mtable>\n", capacity);
    // The index i runs on across rows and is not reset: elements are taken consecutively, row
    // after row. With 3 columns, the second row starts at i = 3.
    for (int64_t i = 0, r = 0; r < rows; r++) {
      put(buffer, p, "  <mtr>\n", capacity);
      for (int c = 0; c < columns; c++, i++) {
        put(buffer, p, "   <mtd>", capacity);
        writeMathmlComplex(buffer, capacity, p, re[i], im ? im[i] : 0.0, letter, digits, false);
        put(buffer, p, "</mtd>\n", capacity);
      }
      put(buffer, p, "  </mtr>\n", capacity);
    }
    put(buffer, p, " </mtable>\n</mfenced>", capacity);
  }
  if (withMathElement) put(buffer, p, "\n</math>", capacity);
  return StatusOk;
}

// Writes the nonzero terms into one mrow that the first of them opens. For the coefficients 3, 0,
// -1 in x, the powers are 2, 1, 0: the 3 is written with x squared, the 0 is skipped, and the -1
// becomes a minus operator and 1. Like the matrix writer, it does not report a full buffer.
void writeMathmlPolynomial(const double* re, const double* im, int count, const uint8_t* variable,
                           int variableLength, bool withMathElement, char letter, int digits,
                           char* buffer, int capacity, int* length) {
  int* p = length;
  *p = 0;
  if (withMathElement) put(buffer, p, "<math>\n", capacity);
  digits = adjustDigitsForWholeNumbers(re, im, count, letter, digits);
  // The units arrive as bytes; memcpy reads each one without requiring the pointer to be aligned
  // for uint16_t.
  auto unitAt = [variable](int u) {
    uint16_t unit;
    std::memcpy(&unit, variable + 2 * u, 2);
    return unit;
  };
  // The length test comes first so that an empty name is not read. The first unit decides for the
  // whole name whether it is escaped and wrapped in mi.
  const bool markup = variableLength > 0 && unitAt(0) == '<';
  bool first = true;
  for (int i = 0; i < count; i++) {
    const double a = re[i], b = im ? im[i] : 0.0;
    if (a == 0 && b == 0) continue;
    const int power = count - 1 - i;
    if (first) put(buffer, p, "<mrow>", capacity);
    if (power == 0) {
      writeMathmlComplex(buffer, capacity, p, a, b, letter, digits, !first);
    } else if (b != 0) {
      // A coefficient with both parts is a sum multiplied by the variable, so it needs
      // parentheses. The plus outside joins it to earlier terms, while the signs of its parts stay
      // inside.
      if (a != 0) {
        if (!first) put(buffer, p, PlusOperator, capacity);
        put(buffer, p, "<mrow><mo>(</mo>", capacity);
        writeMathmlComplex(buffer, capacity, p, a, b, letter, digits, false);
        put(buffer, p, "<mo>)</mo></mrow>", capacity);
      } else {
        // A purely imaginary coefficient needs no parentheses; after the first term it brings its
        // own operator.
        writeMathmlComplex(buffer, capacity, p, 0.0, b, letter, digits, !first);
      }
      put(buffer, p, InvisibleTimes, capacity);
    } else {
      // A coefficient of 1 or -1 is not written: only its sign stays.
      if (!first) putSign(buffer, p, a < 0, capacity);
      // The number is written first and withdrawn if its text turns out to be 1 or -1, by moving
      // the position back to this mark. A joining sign written before the mark survives. For a
      // first term the minus is withdrawn too, so it is written again below.
      const int mark = *p;
      if (writeMathmlNumber(buffer, capacity, p, first ? a : std::fabs(a), letter, digits)) {
        *p = mark;
        if (first && a < 0) put(buffer, p, MinusOperator, capacity);
      } else {
        put(buffer, p, InvisibleTimes, capacity);
      }
    }
    if (power >= 1) {
      // The msup opened here gets the variable as its base and the power as its second child; a
      // power of 1 is left implicit.
      if (power >= 2) put(buffer, p, "<msup>", capacity);
      if (!markup) put(buffer, p, "<mi>", capacity);
      for (int u = 0; u < variableLength; u++) {
        // A name is text: the characters that XML reads as markup are
        // written as entities (a name beginning with '<' is markup).
        const uint16_t unit = unitAt(u);
        const char* entity = markup        ? nullptr
                             : unit == '<' ? "&lt;"
                             : unit == '>' ? "&gt;"
                             : unit == '&' ? "&amp;"
                             : unit == '"' ? "&quot;"
                                           : nullptr;
        if (entity)
          put(buffer, p, entity, capacity);
        else
          appendUtf8Char(buffer, p, unit, capacity);
      }
      if (!markup) put(buffer, p, "</mi>", capacity);
      if (power >= 2) {
        writeMathmlNumber(buffer, capacity, p, power, 'g', 0);
        put(buffer, p, "</msup>", capacity);
      }
    }
    // Skipped zero coefficients do not reach this line, so the first nonzero one opens the mrow,
    // wherever it stands.
    first = false;
  }
  // If first is still true, no term was written and no mrow is open: the polynomial is zero or has
  // no coefficients.
  put(buffer, p, first ? "<mn>0</mn>" : "</mrow>", capacity);
  if (withMathElement) put(buffer, p, "\n</math>", capacity);
}
