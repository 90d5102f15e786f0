/*
 * Implements the operations of a DrawingInterface over a DeviceContext, turning coordinates in
 * doubles into integer pixels and plot styles into pens and brushes. The operations are plain
 * functions in a table, and the device reaches them as the void context. One constexpr function
 * builds both tables, which differ in layout unit and in whether focus frames are drawn.
 * Background colour and thick lines are shared statics read at each drawing, so a change takes
 * effect from the next operation on. Pixel conversions saturate, which gives even NaN and huge
 * coordinates a defined result.
 */
#include "host/drawing_driver.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "host/driver_internal.h"
#include "host/runtime_host.h"

namespace {

uint32_t backgroundColour = 0xE5E5E5;
int thickLines = 0;

// Segments whose two ends both lie beyond this on one side are not drawn.
constexpr double SegmentLimit = 20000.0;
// Ellipses with a larger radius are not drawn.
constexpr double RadiusLimit = 5000.0;
// Focus frames wholly outside 0 .. this in x or in y are not drawn.
constexpr double FocusLimit = 2000.0;

bool hasLine(const PlotStyle* style) { return style->lineStyle != 0; }
bool isFilled(const PlotStyle* style) { return (style->flags & StyleFill) != 0; }
// Drops the top byte of the word: 0xFF123456 becomes 0x123456.
uint32_t rgbOf(uint32_t colourWord) { return colourWord & 0xFFFFFF; }

// A NaN counts as below.
bool bothBelow(double a, double b, double limit) { return !(a >= limit) && !(b >= limit); }
// A NaN makes this false, unlike bothBelow, so a segment whose two ends are NaN is caught by the
// lower test alone.
bool bothAbove(double a, double b, double limit) { return a > limit && b > limit; }

struct Pen {
  DevicePenStyle style;
  int32_t width;
  uint32_t colour;
};

Pen penOfStyle(const PlotStyle* style) {
  int32_t width;
  if (style->lineWidth > 0) {
    // An explicit width wins over StyleThick and the thick lines setting. The division truncates:
    // 2500000 gives 2 pixels, and 500000 gives 0, which the device draws as one pixel.
    width = style->lineWidth / 1000000;
  } else if (style->flags & StyleThick) {
    width = thickLines ? 4 : 2;
  } else {
    width = thickLines ? 2 : 1;
  }
  // Dashes and dots at every width: Thick Lines keeps 'k:' dotted.
  DevicePenStyle pen = DevicePenSolid;
  switch (style->lineStyle) {
    case '!':
      pen = DevicePenDashDot;
      break;
    case '-':
      pen = DevicePenDash;
      break;
    case ':':
      pen = DevicePenDot;
      break;
    default:
      break;
  }
  if (hasLine(style)) return {pen, width, rgbOf(style->lineColor)};
  // Without a line style the switch has left the pen solid. The outline then takes the fill
  // colour, so the shape shows no separate border.
  return {pen, 1, rgbOf(style->fillColor)};
}

// The null brush is selected explicitly for unfilled styles; otherwise a brush left from earlier
// drawing would fill the shape.
void selectPenAndBrush(DeviceContext* dc, const PlotStyle* style, const Pen& pen) {
  dc->selectPen(pen.style, pen.width, pen.colour);
  if (isFilled(style)) {
    dc->selectSolidBrush(rgbOf(style->fillColor));
  } else {
    dc->selectNullBrush();
  }
}

struct DeviceRect {
  int32_t left, top, right, bottom;
};

// Swapping after the truncation lets callers give the edges in either order: left 10.7 and right
// 3.2 become 3 and 10.
DeviceRect normalisedRect(double left, double top, double right, double bottom) {
  DeviceRect r{truncateToDevicePixel(left), truncateToDevicePixel(top),
               truncateToDevicePixel(right), truncateToDevicePixel(bottom)};
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// The arguments come as left, right, top, bottom, unlike in the other rectangle operations. The
// state is saved before the clip shrinks, so each push needs one popClipRect, which also brings
// back the pen, brush, font and text colour of that moment.
void pushClipRect(double left, double right, double top, double bottom, void* context) {
  DeviceContext* dc = driver::device(context);
  dc->saveState();
  DeviceRect r = normalisedRect(left, top, right, bottom);
  dc->intersectClip(r.left, r.top, r.right, r.bottom);
}

void popClipRect(void* context) { driver::device(context)->restoreState(); }

void fillPolygon(DeviceContext* dc, const double* x, const double* y, int count,
                 const PlotStyle* style) {
  // Faces of surfaces, the bulk of the fills, are small: their points stay
  // on the stack.
  DevicePoint few[8];
  auto* points = count <= 8
                     ? few
                     : static_cast<DevicePoint*>(std::malloc(sizeof(DevicePoint) * size_t(count)));
  if (!points) return;  // the fill is skipped, the line is still drawn
  for (int i = 0; i < count; i++) {
    points[i] = {truncateToDevicePixel(x[i]), truncateToDevicePixel(y[i])};
  }
  // The outline is drawn with the pen the caller has selected. The null brush is put back
  // afterwards, so the brush does not leak into later shapes.
  dc->selectSolidBrush(rgbOf(style->fillColor));
  dc->polygon(points, count);
  dc->selectNullBrush();
  if (points != few) std::free(points);
}

// The fill goes first so that it cannot cover the line. A style with fill but no line ends after
// the polygon, whose outline already has the fill colour. A single point with a line style only
// moves the position and draws no segment.
void drawPolyline(const double* x, const double* y, int count, const PlotStyle* style,
                  void* context) {
  if (count <= 0 || !x || !y || !style || (!hasLine(style) && !isFilled(style))) return;
  DeviceContext* dc = driver::device(context);
  Pen pen = penOfStyle(style);
  dc->selectPen(pen.style, pen.width, pen.colour);
  dc->selectNullBrush();
  if (isFilled(style)) fillPolygon(dc, x, y, count, style);
  if (!hasLine(style)) return;
  dc->moveTo(truncateToDevicePixel(x[0]), truncateToDevicePixel(y[0]));
  for (int i = 1; i < count; i++) {
    int32_t px = truncateToDevicePixel(x[i]), py = truncateToDevicePixel(y[i]);
    // Both ends must lie beyond the same side: x from -30000 to -25000 is skipped, while -30000 to
    // 30000 is drawn because it may cross the device.
    bool offDevice =
        bothBelow(x[i - 1], x[i], -SegmentLimit) || bothAbove(x[i - 1], x[i], SegmentLimit) ||
        bothBelow(y[i - 1], y[i], -SegmentLimit) || bothAbove(y[i - 1], y[i], SegmentLimit);
    if (offDevice) {
      // The position still follows the skipped segment, so the next one starts at the right point.
      dc->moveTo(px, py);
    } else {
      dc->lineTo(px, py);
    }
  }
}

void drawEllipse(double x, double y, double rx, double ry, const PlotStyle* style, void* context) {
  // A NaN radius counts as too large.
  if (!(rx <= RadiusLimit) || !(ry <= RadiusLimit) || !style) return;
  if (!hasLine(style) && !isFilled(style)) return;
  DeviceContext* dc = driver::device(context);
  Pen pen = penOfStyle(style);
  selectPenAndBrush(dc, style, pen);
  int32_t cx = truncateToDevicePixel(x), cy = truncateToDevicePixel(y);
  // The shape depends on which radii reach a pixel. Around (10, 20), radii 3 and 0.4 give a line
  // from (7, 20) to (13, 20). Radii of 0.8 give a rectangle from 9 to 11 across, two pixels wide
  // since the right edge is excluded. Anything smaller becomes one pixel.
  if (rx >= 1 && ry >= 1) {
    dc->ellipse(truncateToDevicePixel(x - rx), truncateToDevicePixel(y - ry),
                truncateToDevicePixel(x + rx), truncateToDevicePixel(y + ry));
  } else if (rx >= 1) {
    dc->moveTo(truncateToDevicePixel(x - rx), cy);
    dc->lineTo(truncateToDevicePixel(x + rx), cy);
  } else if (ry >= 1) {
    dc->moveTo(cx, truncateToDevicePixel(y - ry));
    dc->lineTo(cx, truncateToDevicePixel(y + ry));
  } else if (rx > 0.6 && ry > 0.6) {
    dc->rectangle(truncateToDevicePixel(x - 1), truncateToDevicePixel(y - 1),
                  truncateToDevicePixel(x + 1), truncateToDevicePixel(y + 1));
  } else {
    // This is the line colour, or the fill colour when the style has no line.
    dc->setPixel(cx, cy, pen.colour);
  }
  dc->selectNullBrush();
}

void drawFocusRect(double left, double top, double right, double bottom, int, void* context) {
  // The tests use the untruncated edges. A pair of NaN edges counts as below 0, so such a frame is
  // dropped as well.
  if (bothBelow(left, right, 0) || bothAbove(left, right, FocusLimit)) return;
  if (bothBelow(top, bottom, 0) || bothAbove(top, bottom, FocusLimit)) return;
  DeviceRect r = normalisedRect(left, top, right, bottom);
  driver::device(context)->focusRect(r.left, r.top, r.right, r.bottom);
}

// Rows top down from (x, y); each value a cell of cellWidth by cellHeight
// pixels, coloured from the three planes or grey from the first alone.
void drawImage(int x, int y, int columns, int rows, int cellWidth, int cellHeight,
               const uint8_t* red, const uint8_t* green, const uint8_t* blue, void* context) {
  if (cellWidth < 1 || cellHeight < 1 || columns < 1 || rows < 1 || !red) return;
  int64_t width = int64_t(columns) * cellWidth;
  // The width is computed in 64 bits and refused when it does not fit the int32 that imageRow
  // takes.
  if (width > std::numeric_limits<int32_t>::max()) return;
  int64_t rowBytes = (width * 3 + 3) / 4 * 4;  // rows of 24-bit pixels are 4-byte aligned
  auto* row = static_cast<uint8_t*>(std::malloc(size_t(rowBytes)));
  if (!row) return;
  bool colour = green && blue;
  DeviceContext* dc = driver::device(context);
  for (int r = 0; r < rows; r++) {
    uint8_t* p = row;
    for (int c = 0; c < columns; c++) {
      uint8_t rr = red[c], gg = colour ? green[c] : rr, bb = colour ? blue[c] : rr;
      // Each value is repeated across the cell here, while imageRow repeats the finished row
      // downward. One row buffer therefore serves the whole image.
      for (int k = 0; k < cellWidth; k++, p += 3) {
        p[0] = bb;
        p[1] = gg;
        p[2] = rr;
      }
    }
    // Saturating keeps tall images from wrapping round to the top. With y 10 and cells 4 high, row
    // 3 starts at 22.
    dc->imageRow(x, driver::offsetPixel(y, int64_t(r) * cellHeight), row, int32_t(width),
                 cellHeight);
    // The planes hold their rows without padding, so each one advances by exactly columns.
    red += columns;
    if (green) green += columns;
    if (blue) blue += columns;
  }
  std::free(row);
}

void getPixelScale(double* x, double* y, void*) {
  if (x) *x = 1.0;
  if (y) *y = 1.0;
}

void fillRect(double left, double top, double right, double bottom, int mode, void* context) {
  DeviceRect r = normalisedRect(left, top, right, bottom);
  // Every mode other than FillModeWhite gets the background colour.
  uint32_t colour = mode == FillModeWhite ? 0xFFFFFF : backgroundColour;
  driver::device(context)->fillSolidRect(r.left, r.top, r.right, r.bottom, colour);
}

// A printed figure is the figure: selection, zoom and layout frames, which
// belong to the window, are not drawn (nor replaced by plain frames).
void skipFocusRect(double, double, double, double, int, void*) {}

// The initialisers are positional and must keep the member order of DrawingInterface. Being
// constexpr, the function lets both tables be initialised at compile time, before any dynamic
// initialiser could use them.
constexpr DrawingInterface driverInterface(double top, double bottom, double layoutUnit,
                                           decltype(&drawFocusRect) focus) {
  return DrawingInterface{
      pushClipRect,
      popClipRect,
      drawPolyline,
      drawEllipse,
      nullptr,
      driver::drawText,
      driver::measureText,
      driver::selectFont,
      focus,
      nullptr,  // no frame rectangles: callers draw them as polylines
      drawImage,
      getPixelScale,
      fillRect,
      5.0,
      0.5,
      top,
      bottom,
      1.0,
      1.0,
      layoutUnit,
      layoutUnit,
      20.0,
      0,
      0,
  };
}

}  // namespace

DrawingInterface screenDrawingInterface = driverInterface(1.5, 1.5, 8.0, drawFocusRect);
const DrawingInterface printerDrawingInterface = driverInterface(1.5, 1.5, 24.0, skipFocusRect);

// The table is built with top and bottom margin factors of 1.5, so the first reset changes them to
// 2.0. The operations themselves are left alone.
DrawingInterface* resetScreenDrawingParameters() {
  DrawingInterface& d = screenDrawingInterface;
  d.leftMarginFactor = 5.0;
  d.rightMarginFactor = 0.5;
  d.topMarginFactor = 2.0;
  d.bottomMarginFactor = 2.0;
  d.deviceScaleX = d.deviceScaleY = 1.0;
  d.layoutUnitX = d.layoutUnitY = 8.0;
  return &d;
}

void resetScreenDrawingInterface(RuntimeHost* host) {
  host->setDrawingDriver(resetScreenDrawingParameters());
}

// Returns the new colour, not the old one: a caller that wants to restore the old colour must read
// it first.
uint32_t setBackgroundColour(uint32_t colour) { return backgroundColour = colour; }
uint32_t getBackgroundColour() { return backgroundColour; }
int setThickLines(int on) { return thickLines = on; }

// The range is tested before the cast, because converting a NaN or an out-of-range double to an
// integer is undefined. 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
int32_t truncateToDevicePixel(double value) {
  if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

namespace driver {

int32_t offsetPixel(int32_t pixel, int64_t offset) {
  // The sum is formed in 64 bits, so 2147483640 plus 10 does not wrap but ends at 2147483647.
  int64_t v = int64_t(pixel) + offset;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

}  // namespace driver
