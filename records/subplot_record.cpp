/*
 * Gives a subplot record its defaults and stores the flags, options and texts that drawing and
 * layout read later. A reset zeroes the whole record, then fills in options, a provisional
 * rectangle and the contents; a clear redoes only the contents and, if asked, the options. Most
 * setters just store a value. Those whose value affects the geometry mark the layout stale, lay
 * the rectangle out again or update the transform.
 */
#include "records/subplot_record.h"

#include <cmath>
#include <cstring>

#include "records/subplot_scales.h"
#include "records/subplot_view.h"

namespace {

// A minimum above the maximum marks an axis without data; the first value then replaces both.
constexpr double EmptyMin = 1e30;
constexpr double EmptyMax = -1e30;

void clearLimits(SubplotRecord* s) {
  for (int i = 0; i < 4; i++) {
    s->limitMin[i] = EmptyMin;
    s->limitMax[i] = EmptyMax;
    s->initialMin[i] = EmptyMin;
    s->initialMax[i] = EmptyMax;
  }
}

// Contents shared by the reset and the clear of a subplot.
void clearContents(SubplotRecord* s) {
  // Pixel rectangles, margins, text metrics and handler items are left alone, so a cleared subplot
  // keeps its place.
  s->used = 0;
  for (int32_t& mode : s->axisModes) mode = SubplotAxisUnset;
  s->scaleSet = 0;
  s->firstDrawingDone = 0;
  s->zoomValidX = 0;
  s->zoomValidY = 0;
  clearLimits(s);
  s->xOffset = 0;
  s->xScale = 1;
  s->yOffset = 0;
  s->yScale = 1;
  s->secondaryScale = 0;
  s->scaleFlags = 0;
  s->is3d = 0;
  s->polar = 0;
  s->rangeUsesAlternate = 0;
  s->drawUsesAlternate = 0;
  s->hasAlternateScale = 0;
  s->categoryAxes = 0;
  s->placeholderLimits = 0;
  for (double& f : s->tickLabelFactors) f = 1;
  s->minTickSpacing = 10;
  s->majorTickLength = 4;
  s->minorTickLength = 2;
  std::memset(s->title, 0, sizeof s->title);
  std::memset(s->axisLabels, 0, sizeof s->axisLabels);
  resetSubplotCamera(s);
  computeSubplotViewMatrix(s);
}

void clearOptions(SubplotRecord* s) {
  s->optionsSet = 0;
  s->applicableOptions = 0;
  s->optionFlags = SubplotDefaultOptions;
}

void copyText(char* field, int capacity, const char* text, int32_t length) {
  std::memset(field, 0, size_t(capacity));
  if (!text) return;
  // A negative length means zero-terminated text. Text that fills the field is cut there and
  // leaves no final zero, so readers must stop at the capacity, as titleBreaks does.
  int32_t n = length < 0 ? int32_t(strnlen(text, size_t(capacity))) : length;
  if (n > capacity) n = capacity;
  std::memcpy(field, text, size_t(n));
}

bool hasTitle(const SubplotRecord* s) { return s->title[0] != 0; }

}  // namespace

void resetSubplotRecord(SubplotRecord* subplot) {
  // Has to come first: it wipes everything, and the lines below set only what must not be zero.
  std::memset(subplot, 0, sizeof *subplot);
  clearOptions(subplot);
  // A provisional square with top 0 and bottom 1000, which agrees with the positive lineHeight
  // below; setSubplotPixelRect takes its first extent ratios from it.
  subplot->plotRight = 1000;
  subplot->plotBottom = 1000;
  subplot->outerRight = 1000;
  subplot->outerBottom = 1000;
  subplot->layoutStale = 1;
  subplot->charWidth = 12;
  subplot->lineHeight = 20;
  subplot->altScale = 1;
  subplot->plotRef = -3;
  subplot->drawHandler = -2;
  for (int32_t& h : subplot->mouseHandlers) h = -2;
  clearContents(subplot);
}

void clearSubplotContents(SubplotRecord* subplot, bool clearOptionsToo) {
  clearContents(subplot);
  // When the options are kept, optionsSet stays too, so the next content options do not replace
  // the grid style.
  if (clearOptionsToo) clearOptions(subplot);
}

void resetSubplotCamera(SubplotRecord* subplot) {
  static const double position[3] = {-3, -2, 1};
  // 15 is the four automatic bits (1 + 2 + 4 + 8); CameraFill stays off.
  subplot->cameraFlags = SubplotDefaultCameraFlags;
  for (int i = 0; i < 3; i++) {
    subplot->cameraPosition[i] = position[i];
    subplot->cameraTarget[i] = 0;
    subplot->cameraUp[i] = i == 2 ? 1 : 0;
    subplot->aspect[i] = 1;
  }
  subplot->orthographic = 1;
  subplot->zoomFactor = 1;
  subplot->autoAspect = 1;
}

void markSubplotLayoutStale(SubplotRecord* subplot) { subplot->layoutStale = 1; }

bool isSubplotLayoutValid(const SubplotRecord* subplot) { return subplot->layoutStale == 0; }

void setSubplotTextMetrics(SubplotRecord* subplot, double horizontal, double vertical) {
  subplot->charWidth = horizontal;
  double v = std::fabs(vertical);
  // The sign points from top to bottom: with top 1000, bottom 0 and a height of 20 it is -20, so
  // adding a top margin to the top edge moves into the rectangle.
  subplot->lineHeight = subplot->plotTop > subplot->plotBottom ? -v : v;
}

void setSubplotAltAxisShown(SubplotRecord* subplot, bool flag) {
  // With the alternate axis shown, the right margin takes the left one's width, so a change needs
  // a new layout.
  if (subplot->hasAlternateScale != uint8_t(flag)) subplot->layoutStale = 1;
  subplot->hasAlternateScale = flag;
}

bool setSubplotScaleOptions(SubplotRecord* subplot, int32_t secondary, int32_t bits) {
  // The first scale command decides the logarithmic x and y axes.
  constexpr int32_t firstOnly = ScaleLogX | ScaleLogY | ScaleDbY;
  // Bit 1 of the set flag: a later call asking for other axes was told.
  constexpr uint8_t conflictTold = 2;
  bool tell = false;
  subplot->secondaryScale = secondary;
  if (!subplot->scaleSet) {
    subplot->scaleFlags = bits;
    subplot->scaleSet = 1;
  } else {
    // After a first call with 0x1, a call with 0x42 keeps logarithmic x, drops logarithmic y and
    // takes ScaleEqual: the flags become 0x41, scaleSet goes from 1 to 3 and the result is true.
    // Asking again returns false.
    tell = (bits & firstOnly) != (subplot->scaleFlags & firstOnly) &&
           !(subplot->scaleSet & conflictTold);
    if (tell) subplot->scaleSet |= conflictTold;
    subplot->scaleFlags = (bits & ~firstOnly) | (subplot->scaleFlags & firstOnly);
  }
  // The fraction 0.04 leaves 2 percent free at each end of a fitted 2-D axis: on a plot area from
  // 0 to 1000 the limits fall on 20 and 980.
  updateSubplotTransform(subplot, 1, 0.04);
  return tell;
}

void setSubplotScaleFlags(SubplotRecord* subplot, int32_t bits, int32_t mask) {
  // Offsets and scales still belong to the old flags until the next updateSubplotTransform.
  subplot->scaleFlags = (bits & mask) | (subplot->scaleFlags & ~mask);
}

void getSubplotScaleFlags(const SubplotRecord* subplot, int32_t* bits) {
  if (bits) *bits = subplot->scaleFlags;
}

// Storing a bool also drops the told bit, so a conflict can be reported again; false makes the
// next setSubplotScaleOptions count as the first.
void markSubplotScaleSet(SubplotRecord* subplot, bool flag) { subplot->scaleSet = flag; }

void setSubplotContentOptions(SubplotRecord* subplot, int32_t mask, int32_t bits) {
  subplot->applicableOptions = mask;
  // The content chooses the grid style once; later calls change only the applicable mask, until
  // the options are cleared.
  if (!subplot->optionsSet) {
    subplot->optionFlags =
        (subplot->optionFlags & ~OptionGridStyleMask) | (bits & OptionGridStyleMask);
    subplot->optionsSet = 1;
  }
}

void setSubplotApplicableOptions(SubplotRecord* subplot, int32_t mask) {
  subplot->applicableOptions = mask;
}

void markSubplotOptionsSet(SubplotRecord* subplot) { subplot->optionsSet = 1; }

int32_t getSubplotMenuFlags(const SubplotRecord* subplot) {
  int32_t bits = 0;
  // Frame and grid bits, with the z grid (0x400) added in 3-D.
  if (subplot->used) bits = subplot->is3d ? 0x8444 : 0x8044;
  // The mask covers the three grid style bits and the three legend bits.
  bits |= subplot->applicableOptions & 0xE7000;
  if (hasTitle(subplot) && (subplot->optionFlags & OptionMargins)) bits |= OptionTitle;
  return bits | OptionMargins;
}

int32_t getSubplotOptionFlags(const SubplotRecord* subplot) {
  int32_t bits = subplot->optionFlags;
  // Only the returned copy is masked; the stored choice shows again once the subplot is used or
  // has a title.
  if (!subplot->used) bits &= ~OptionFrame;
  if (!hasTitle(subplot)) bits &= ~OptionTitle;
  return bits;
}

void changeSubplotOptionFlags(SubplotRecord* subplot, int32_t bits, int32_t mask) {
  int32_t old = subplot->optionFlags;
  subplot->optionFlags = (bits & mask) | (old & ~mask);
  // The xor leaves the bits that really changed, so setting a bit to its present value lays
  // nothing out.
  if ((old ^ subplot->optionFlags) & (OptionFrame | OptionMargins)) {
    setSubplotPixelRect(subplot, subplot->outerLeft, subplot->outerRight, subplot->outerTop,
                        subplot->outerBottom);
  }
}

namespace {
// Line feeds of a title that start a line (a final one does not).
int titleBreaks(const char* title) {
  int n = 0;
  // "a\nb" counts 1 and "a\n" counts 0, because a line feed needs a character after it.
  for (int i = 0; i + 1 < SubplotTitleBytes && title[i] && title[i + 1]; i++) n += title[i] == '\n';
  return n;
}
}  // namespace

void setSubplotTitle(SubplotRecord* subplot, const char* text, int32_t length) {
  // Counted before copyText overwrites the old title.
  int before = titleBreaks(subplot->title);
  copyText(subplot->title, SubplotTitleBytes, text, length);
  // The top margin holds the title's lines: a new count lays it out again.
  if (titleBreaks(subplot->title) != before) subplot->layoutStale = 1;
}

void setSubplotAxisLabels(SubplotRecord* subplot, const char* x, int32_t xLength, const char* y,
                          int32_t yLength, const char* z, int32_t zLength) {
  const char* texts[3] = {x, y, z};
  int32_t lengths[3] = {xLength, yLength, zLength};
  for (int i = 0; i < 3; i++) {
    // A null text keeps the present label; an empty one erases it.
    if (texts[i]) copyText(subplot->axisLabels[i], SubplotLabelBytes, texts[i], lengths[i]);
  }
}

void setSubplotLabelScaleFactors(SubplotRecord* subplot, double fx, double fy, double fz) {
  subplot->tickLabelFactors[0] = fx;
  subplot->tickLabelFactors[1] = fy;
  subplot->tickLabelFactors[2] = fz;
}

void getSubplotLabelScaleFactors(const SubplotRecord* subplot, double* fx, double* fy, double* fz) {
  if (fx) *fx = subplot->tickLabelFactors[0];
  if (fy) *fy = subplot->tickLabelFactors[1];
  if (fz) *fz = subplot->tickLabelFactors[2];
}

int32_t getSubplotSecondaryScaleOptions(const SubplotRecord* subplot) {
  return subplot->secondaryScale;
}

// Projection branches on the flag at once, but the transform follows only with its next update.
void setSubplot3d(SubplotRecord* subplot, bool flag) { subplot->is3d = flag; }

bool isSubplot3d(const SubplotRecord* subplot) { return subplot->is3d != 0; }

void setSubplotAltScaleActive(SubplotRecord* subplot, bool flag) {
  // Selects the y axis whose limits are widened and whose visible range is read; projection and
  // pixelToData follow drawUsesAlternate, so switching both takes two calls.
  subplot->rangeUsesAlternate = flag;
}

void selectAlternateScale(SubplotRecord* subplot, bool flag) { subplot->drawUsesAlternate = flag; }
