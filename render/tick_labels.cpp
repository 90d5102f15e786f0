#include "render/tick_labels.h"

#include <cmath>
#include <cstring>

#include "engine/text/numformat.h"
#include "render/axis_ticks.h"

namespace {

// Labels that would need more digits than this (beyond the leading ones
// that all labels share) show their distance from a round offset instead.
constexpr int OffsetDigits = 6;

int clampDigits(int digits) { return digits < 0 ? 0 : digits > 15 ? 15 : digits; }

// The decade exponent of a step, robust to steps a rounding below a power;
// a step of 0 (a span below the doubles' spacing), Inf or NaN is held to
// the doubles' range of exponents.
int stepExponent(double step) {
  double e = std::floor(std::log10(step) + 1e-9);
  return e > -400 && e < 400 ? int(e) : e >= 400 ? 400 : -400;
}

// v in exponent form with a one-digit mantissa and the fraction digits that
// tell apart labels a step of decade exponent stepExp apart; trailing zeros
// of the mantissa dropped.
int scientificText(char* buffer, double v, int stepExp) {
  if (v == 0) {
    buffer[0] = '0';
    return 1;
  }
  if (!std::isfinite(v)) return tickNumberText(buffer, v, 0);  // no exponent to take
  int lead = int(std::floor(std::log10(std::fabs(v))));
  char text[LabelBufferBytes];
  int length = 0;
  formatDoubleText(text, &length, v, {.precision = clampDigits(lead - stepExp), .style = 'e'},
                   LabelBufferBytes);
  const char* e = static_cast<const char*>(std::memchr(text, 'e', size_t(length)));
  if (!e) {
    std::memcpy(buffer, text, size_t(length));
    return length;
  }
  int mantissa = int(e - text);
  if (std::memchr(text, '.', size_t(mantissa))) {
    while (text[mantissa - 1] == '0') mantissa--;
    if (text[mantissa - 1] == '.') mantissa--;
  }
  int tail = length - int(e - text);
  std::memcpy(buffer, text, size_t(mantissa));
  std::memcpy(buffer + mantissa, e, size_t(tail));
  return mantissa + tail;
}

bool hasExponent(const char* text, int length) {
  return std::memchr(text, 'e', size_t(length)) != nullptr;
}

}  // namespace

int tickNumberText(char* buffer, double value, int digits) {
  int length = 0;
  formatDoubleText(buffer, &length, value, {.precision = digits, .style = 'K', .leftAlign = true},
                   LabelBufferBytes);
  return length;
}

int labelDigits(int base, double first, double step, double bound) {
  double big = std::fmax(std::fabs(first), std::fabs(bound));
  if (!(step > 0) || !(big > step) || !std::isfinite(big)) return base;
  int need = int(std::floor(std::log10(big)) - std::floor(std::log10(step) + 1e-9));
  return need < base ? base : need > 15 ? 15 : need;
}

double shiftedLabel(double v, double offset, double step) {
  if (offset == 0) return std::fabs(v / step) < 0.01 ? 0 : v;
  double unit = std::pow(10.0, stepExponent(step));
  return std::round((v - offset) / unit) * unit;
}

bool chooseLabelOffset(double lo, double hi, int base, AxisLabels* a) {
  a->offset = 0;
  a->noteLength = 0;
  if (labelDigits(base, a->firstLabel, a->labelStep, a->bound) <= OffsetDigits) return false;
  double e = std::floor(std::log10(std::fmax(std::fabs(lo), std::fabs(hi)))) + 1;
  double offset = 0, p = 0;
  for (int k = 0; k < 20 && !(offset != 0); k++) {
    p = std::pow(10.0, e - k);
    double round = std::ceil(lo / p) * p;
    if (round <= hi) offset = round;
  }
  if (!(offset != 0) || !std::isfinite(offset)) return false;
  int digits = int(std::floor(std::log10(std::fabs(offset))) - std::round(std::log10(p)));
  a->offset = offset;
  a->note[0] = offset > 0 ? '+' : '-';
  a->noteLength = 1 + tickNumberText(a->note + 1, std::fabs(offset), clampDigits(digits));
  return true;
}

void chooseLabelForm(int base, AxisLabels* a) {
  a->digits = labelDigits(base, a->firstLabel - a->offset, a->labelStep, a->bound - a->offset);
  // One label in exponent form puts every label in it: "1.5e20" beside
  // "2e20", never "15e19".
  a->scientific = false;
  char text[LabelBufferBytes];
  forEachTickStep(a->firstLabel, a->labelStep, a->bound, [&](double v) {
    if (!a->scientific)
      a->scientific = hasExponent(
          text, tickNumberText(text, shiftedLabel(v, a->offset, a->labelStep), a->digits));
  });
}

int logLabelText(char* buffer, double v) {
  int length = tickNumberText(buffer, v, 3);
  if (!hasExponent(buffer, length) || !(v != 0)) return length;
  // Three digits after the leading one (|v| * 1e-3 as a step would
  // underflow to 0 near the smallest doubles).
  return scientificText(buffer, v, stepExponent(std::fabs(v)) - 3);
}

int axisLabelText(const AxisLabels& a, double v, char* buffer) {
  double shown = shiftedLabel(v, a.offset, a.labelStep);
  if (a.scientific) return scientificText(buffer, shown, stepExponent(a.labelStep));
  return tickNumberText(buffer, shown, a.digits);
}
