/*
 * Converts between a subplot record and rows of doubles that describe its layout and its 3-D view.
 * The write functions fill a row from the record; the decode functions turn a flag word back into
 * scale and option bits, and applyLayoutViewValues puts a view row back into a record. The two
 * directions share cell positions and flag meanings, so a change to one needs the same change in
 * the other.
 */
#include "records/layout_rows.h"

#include <cmath>

#include "records/scale_lock.h"
#include "records/subplot_scales.h"
#include "records/subplot_view.h"

int32_t encodeLayoutFlagWord(const SubplotRecord* subplot, bool selected) {
  int32_t scale = 0;
  getSubplotScaleFlags(subplot, &scale);
  int32_t option = getSubplotOptionFlags(subplot);
  // bits are looked up in the scale flags when fromScale is set, otherwise in the option flags.
  // whenClear inverts the test: with OptionFrame clear, LayoutFlagNoFrame is set.
  struct Rule {
    int32_t word;
    int32_t bits;
    bool fromScale;
    bool whenClear;
  };
  static const Rule rules[] = {
      {LayoutFlagLogX, ScaleLogX, true, false},
      {LayoutFlagGridX, OptionGridX, false, false},
      {LayoutFlagLogY, ScaleLogY, true, false},
      {LayoutFlagDbY, ScaleDbY, true, false},
      {LayoutFlagGridY, OptionGridY, false, false},
      {LayoutFlagEqual, ScaleEqual, true, false},
      {LayoutFlagGridNormal, OptionGridNormal, false, false},
      {LayoutFlagGridFull, OptionGridFull, false, false},
      {LayoutFlagNoFrame, OptionFrame, false, true},
      {LayoutFlagNoTitle, OptionTitle, false, true},
      {LayoutFlagLegend, OptionLegend, false, false},
      {LayoutFlagNoMargins, OptionMargins, false, true},
      {LayoutFlagLegendLeft, OptionLegendLeft, false, false},
      {LayoutFlagLegendBottom, OptionLegendBottom, false, false},
      {LayoutFlagUnit, ScaleUnit, true, false},
  };
  int32_t word = selected ? LayoutFlagSelected : 0;
  for (const Rule& r : rules) {
    bool has = ((r.fromScale ? scale : option) & r.bits) != 0;
    if (has != r.whenClear) word |= r.word;
  }
  return word;
}

void writeLayoutValues(const SubplotRecord* subplot, bool selected, bool freeLayout, double* out) {
  out[0] = subplot->plotRef;
  out[1] = encodeLayoutFlagWord(subplot, selected);
  getSubplotLockedRanges(subplot, &out[2], &out[3], &out[4], &out[5]);
  // A free layout fills 10 cells; otherwise cells 6 to 9 are left untouched.
  if (freeLayout) getSubplotRect(subplot, &out[6], &out[7], &out[8], &out[9]);
}

void writeLayoutViewValues(const SubplotRecord* subplot, int32_t index, double* out) {
  out[0] = index;
  out[1] = subplot->cameraFlags & SubplotDefaultCameraFlags;
  out[2] = subplot->orthographic;
  out[3] = subplot->autoAspect;
  // Position takes cells 4 to 6, target 7 to 9, up 10 to 12 and aspect 14 to 16; cell 13 between
  // them is the zoom, so out needs 17 cells.
  for (int i = 0; i < 3; i++) {
    out[4 + i] = subplot->cameraPosition[i];
    out[7 + i] = subplot->cameraTarget[i];
    out[10 + i] = subplot->cameraUp[i];
    out[14 + i] = subplot->aspect[i];
  }
  out[13] = subplot->zoomFactor;
}

int32_t layoutWordOf(double x) {
  // Casting NaN or a value outside int32 is undefined in C++, so these become 0; the strict bound
  // sends -2147483648 to 0 as well. Fractions are cut: 2.9 gives 2.
  return std::isfinite(x) && std::fabs(x) < 2147483648.0 ? int32_t(x) : 0;
}

int32_t decodeLayoutScaleBits(int32_t word) {
  int32_t bits = 0;
  if (word & LayoutFlagLogX) bits |= ScaleLogX;
  // The logarithmic axis wins when a word carries both Y flags.
  if (word & LayoutFlagLogY)
    bits |= ScaleLogY;
  else if (word & LayoutFlagDbY)
    bits |= ScaleDbY;
  if (word & LayoutFlagEqual) bits |= ScaleEqual;
  if (word & LayoutFlagUnit) bits |= ScaleUnit;
  return bits;
}

int32_t decodeLayoutOptionBits(int32_t word) {
  // Just one of the full, normal and none grid bits comes out, full before normal. Word 0 gives
  // OptionGridNone with frame, margins and title.
  int32_t bits = 0;
  if (word & LayoutFlagGridX) bits |= OptionGridX;
  if (word & LayoutFlagGridFull)
    bits |= OptionGridFull;
  else if (word & LayoutFlagGridNormal)
    bits |= OptionGridNormal;
  else
    bits |= OptionGridNone;
  if (word & LayoutFlagGridY) bits |= OptionGridY;
  if (!(word & LayoutFlagNoFrame)) bits |= OptionFrame;
  if (!(word & LayoutFlagNoMargins)) bits |= OptionMargins;
  if (!(word & LayoutFlagNoTitle)) bits |= OptionTitle;
  if (word & LayoutFlagLegend) bits |= OptionLegend;
  if (word & LayoutFlagLegendLeft) bits |= OptionLegendLeft;
  if (word & LayoutFlagLegendBottom) bits |= OptionLegendBottom;
  return bits;
}

void applyLayoutViewValues(SubplotRecord* s, const double* w) {
  // Camera flags outside the mask keep their value; w[0], the index, is not read.
  s->cameraFlags = (s->cameraFlags & ~SubplotDefaultCameraFlags) |
                   (layoutWordOf(w[1]) & SubplotDefaultCameraFlags);
  s->orthographic = layoutWordOf(w[2]) != 0;
  s->autoAspect = layoutWordOf(w[3]) != 0;
  for (int i = 0; i < 3; i++) {
    s->cameraPosition[i] = w[4 + i];
    s->cameraTarget[i] = w[7 + i];
    s->cameraUp[i] = w[10 + i];
    s->aspect[i] = w[14 + i];
  }
  s->zoomFactor = w[13];
  // Comes last so that it works from the new camera, aspect and zoom values.
  update3dViewTransform(s);
}
