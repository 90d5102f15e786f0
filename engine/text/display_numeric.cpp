// Display of double and single matrices and scalars. Every element is
// formatted on its own into a field of digits + 5 characters (complex:
// 2 x digits + 8) after a blank; the letter of the format state chooses the
// style, and 'f' drops the fraction when every element is a small whole
// number.
#include <cmath>
#include <initializer_list>

#include "engine/core/value_stack.h"
#include "engine/text/display.h"
#include "engine/text/display_internal.h"
#include "engine/text/numformat.h"

namespace {

constexpr double DoubleWholeBound = 10000000;
constexpr double SingleWholeBound = 100000;
constexpr int SingleDigitsLimit = 7;

struct ElementStyle {
  char letter;  // the format state's letter
  char style;   // the formatter style it maps to
  int digits;
  char unit;
};

bool isIntegerLetter(char letter) {
  return letter == 'd' || letter == 'u' || letter == 'x' || letter == 'o' || letter == 'b';
}

bool isWhole(double x) { return x == std::floor(x); }

// True when every part is whole and below the bound in magnitude.
template <typename T>
bool allWholeBelow(const T* re, const T* im, int64_t count, double bound) {
  for (int64_t i = 0; i < count; i++) {
    double r = re[i];
    if (!isWhole(r) || !(std::fabs(r) < bound)) return false;
    if (!im) continue;
    double m = im[i];
    if (!isWhole(m) || !(std::fabs(m) < bound)) return false;
  }
  return true;
}

// True when the value has a finite non-zero part and every such part would
// round to zero with `digits` fraction digits (0.0000 for 5e-25): the fixed
// style would show a non-zero value as zero.
template <typename T>
bool onlyVanishingParts(const T* re, const T* im, int64_t count, int digits) {
  const double half = 0.5 * std::pow(10.0, -digits);
  bool any = false;
  for (int64_t i = 0; i < count; i++) {
    for (double x : {double(re[i]), im ? double(im[i]) : 0.0}) {
      if (x == 0 || !std::isfinite(x)) continue;  // NaN and Inf show as such
      if (!(std::fabs(x) < half)) return false;
      any = true;
    }
  }
  return any;
}

// The fixed style keeps its form unless it would show every non-zero value
// as zero; then the exponent form with the same digits shows them.
template <typename T>
void avoidVanishingFixed(ElementStyle* s, const T* re, const T* im, int64_t count) {
  if (s->letter == 'f' && s->digits > 0 && onlyVanishingParts(re, im, count, s->digits))
    s->style = 'e';
}

ElementStyle baseStyle(EngineContext* ctx, bool isSingle) {
  ElementStyle s;
  s.letter = ctx->format.letter;
  s.style = s.letter == 'F' ? 'f' : s.letter;
  s.digits = ctx->format.digits;
  if (isSingle && s.digits > SingleDigitsLimit) s.digits = SingleDigitsLimit;
  s.unit = ctx->format.imaginaryUnit;
  return s;
}

// Room to keep free in front of one element: its field and what a value
// wider than the field can add.
int elementRoom(const ElementStyle& s) {
  int w = 2 * s.digits + 8;
  return (w > 0 ? 2 * w : 0) + 80;
}

// A real element through the integer formatters (integer letters, double).
void putIntegerLetterField(DisplayOutput* out, double value, char letter, int width) {
  int64_t v = truncateToInt64(value);
  uint64_t u = uint64_t(v);
  char* b = out->buffer;
  int* p = &out->position;
  int cap = out->capacity;
  switch (letter) {
    case 'd':
      formatInt64Decimal(b, p, v, false, width, false, false, true, 1, cap);
      break;
    case 'u':
      formatInt64Decimal(b, p, v, true, width, false, false, true, 1, cap);
      break;
    case 'x':
      formatInt64Hex(b, p, u, width, false, false, true, 1, cap);
      break;
    case 'o':
      formatInt64Octal(b, p, u, width, false, true, 1, cap);
      break;
    default:
      formatInt64Binary(b, p, u, width, false, true, 1, cap);
      break;
  }
}

// One matrix element: a blank and a right-aligned field.
void putMatrixElement(DisplayOutput* out, double re, double im, bool isComplex,
                      const ElementStyle& s, bool integerFormatters) {
  reserveDisplayRoom(out, elementRoom(s));
  putDisplayChar(out, ' ');
  char* b = out->buffer;
  int* p = &out->position;
  int cap = out->capacity;
  if (isComplex)
    formatComplexText(b, p, re, im,
                      {.precision = s.digits, .style = s.style, .width = 2 * s.digits + 8}, false,
                      s.unit, cap);
  else if (integerFormatters && isIntegerLetter(s.letter))
    putIntegerLetterField(out, re, s.letter, s.digits + 5);
  else
    formatDoubleText(b, p, re, {.precision = s.digits, .style = s.style, .width = s.digits + 5},
                     cap);
}

// Letter '+': one character per element, no separators.
char signCharacter(double re, double im) {
  if (re > 0) return '+';
  if (re < 0) return '-';
  if (re == 0 && im != 0) return 'I';
  return ' ';
}

template <typename T>
double sumOfMagnitudes(const T* re, const T* im, int64_t count) {
  double sum = 0;
  for (int64_t i = 0; i < count; i++) {
    sum += std::fabs(double(re[i]));
    if (im) sum += std::fabs(double(im[i]));
  }
  return sum;
}

// The rows of a double or single page; the single tag follows a 1x1 value.
template <typename T>
void displayFloatMatrix(DisplayOutput* out, int rows, int columns, const T* re, const T* im,
                        bool isSingle) {
  int64_t count = int64_t(rows) * columns;
  if (count <= 0) {
    putDisplayText(out, " []", 3);
    endDisplayLine(out);
    return;
  }
  ElementStyle s = baseStyle(out->ctx, isSingle);
  bool wholeTest = isSingle ? s.letter != 'F' : s.letter == 'f';
  if (wholeTest && allWholeBelow(re, im, count, isSingle ? SingleWholeBound : DoubleWholeBound))
    s.digits = 0;
  avoidVanishingFixed(&s, re, im, count);
  double tol = 1e-6 * sumOfMagnitudes(re, im, count);
  for (int i = 0; i < rows && out->status == 0; i++) {
    for (int j = 0; j < columns; j++) {
      int64_t k = int64_t(i) * columns + j;
      double r = re[k], m = im ? double(im[k]) : 0;
      if (s.letter == '+') {
        putDisplayChar(out, signCharacter(r, m));
      } else if (s.letter == '/') {
        reserveDisplayRoom(out, 120);
        formatRationalText(out->buffer, &out->position, r, m, tol, true, s.unit, isSingle,
                           out->capacity);
        putDisplayChar(out, ' ');
      } else {
        putMatrixElement(out, r, m, im != nullptr, s, !isSingle);
      }
    }
    if (isSingle && count == 1) putDisplayText(out, im ? " (single)" : "single", -1);
    endDisplayLine(out);
  }
}

}  // namespace

void displayDoubleMatrix(DisplayOutput* out, int rows, int columns, const double* re,
                         const double* im) {
  displayFloatMatrix(out, rows, columns, re, im, false);
}

void displaySingleMatrix(DisplayOutput* out, int rows, int columns, const float* re,
                         const float* im) {
  displayFloatMatrix(out, rows, columns, re, im, true);
}

// A scalar inside a summary: formatted without blank or width, the whole
// test on the value alone.
static void putFloatScalarSummary(DisplayOutput* out, double re, double im, bool isComplex,
                                  bool isSingle) {
  ElementStyle s = baseStyle(out->ctx, isSingle);
  reserveDisplayRoom(out, elementRoom(s));
  char* b = out->buffer;
  int* p = &out->position;
  int cap = out->capacity;
  if (s.letter == '+') {
    putDisplayChar(out, (re != 0 || (isComplex && im != 0)) ? '+' : ' ');
  } else if (s.letter == '/') {
    formatRationalText(b, p, re, isComplex ? im : 0, -1, false, s.unit, isSingle, cap);
  } else {
    bool whole = isWhole(re) && (!isComplex || isWhole(im));
    if (isSingle)
      whole = whole && std::fabs(re) < SingleWholeBound &&
              (!isComplex || std::fabs(im) < SingleWholeBound);
    bool wholeTest = isSingle ? s.letter != 'F' : s.letter == 'f';
    if (wholeTest && whole) s.digits = 0;
    avoidVanishingFixed(&s, &re, isComplex ? &im : nullptr, 1);
    if (isComplex)
      formatComplexText(b, p, re, im, {.precision = s.digits, .style = s.style}, true, s.unit, cap);
    else
      formatDoubleText(b, p, re, {.precision = s.digits, .style = s.style, .leftAlign = true}, cap);
  }
  if (isSingle) putDisplayText(out, isComplex ? " (single)" : "single", -1);
}

void putDoubleScalarSummary(DisplayOutput* out, double re, double im, bool isComplex) {
  putFloatScalarSummary(out, re, im, isComplex, false);
}

void putSingleScalarSummary(DisplayOutput* out, float re, float im, bool isComplex) {
  putFloatScalarSummary(out, re, im, isComplex, true);
}
