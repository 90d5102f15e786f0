// The texts of the labels of a linear axis, shared by the 2-D and 3-D axes:
// enough digits that neighbouring labels read differently, an offset noted
// once where the labels would need too many digits, and one written form
// for every label of the axis.
#pragma once

constexpr int LabelBufferBytes = 24;

// The labels in label units: at firstLabel + k labelStep below bound, each
// shown as its distance from offset (0 without a note) with the given
// fraction digits, in exponent form on every label once one needs it.
struct AxisLabels {
  double firstLabel, labelStep, bound, offset;
  int digits;
  bool scientific;
  char note[LabelBufferBytes];
  int noteLength;
};

// The text of a number with `digits` fraction digits at most ('K' form).
int tickNumberText(char* buffer, double value, int digits);

// Fraction digits of the labels: at least base, more when the step is small
// against the values, so that neighbouring labels always read differently.
int labelDigits(int base, double first, double step, double bound);

// A label's value as shown: its distance from the offset, rounded to the
// decade of the step (a value within a hundredth of a step of the offset
// is 0).
double shiftedLabel(double v, double offset, double step);

// Chooses the offset of labels that would need too many digits: the
// roundest number of the range [lo, hi]; its note reads "+offset" or
// "-offset". False (offset 0, no note) where the labels need none.
bool chooseLabelOffset(double lo, double hi, int base, AxisLabels* a);

// Sets the digits (at least base) and the written form of the labels.
void chooseLabelForm(int base, AxisLabels* a);

// The text of the label of value v (in label units, before the offset).
int axisLabelText(const AxisLabels& a, double v, char* buffer);

// The text of a label of a logarithmic axis: as tickNumberText with three
// digits, an exponent form written with a one-digit mantissa ("1.2e15").
int logLabelText(char* buffer, double v);
