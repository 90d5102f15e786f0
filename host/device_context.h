// The device context the drawing driver paints through: the small set of
// raster operations the driver's rules are written in (state save and
// restore with clip intersection, pens and brushes, polygons, lines,
// ellipses, rectangles, pixels, text, fonts, inverting focus frames, image
// rows, solid fills). host/platform implements it over an image or a vector
// file; tests use a recording fake. Integer device pixels, x to the right and
// y downward; colours are 0x00BBGGRR; rectangles exclude their right and
// bottom edges.
#pragma once

#include <cstdint>
#include <string>

#include "records/line_dashes.h"

struct DevicePoint {
  int32_t x;
  int32_t y;
};

enum DevicePenStyle : int32_t {
  DevicePenSolid = 0,
  DevicePenDash = 1,
  DevicePenDot = 2,
  DevicePenDashDot = 3,
};

// The lengths a styled one-pixel pen dashes with.
inline DashPattern dashPatternOfPen(DevicePenStyle style) {
  return dashPatternOf(style == DevicePenDash      ? '-'
                       : style == DevicePenDot     ? ':'
                       : style == DevicePenDashDot ? '!'
                                                   : '_');
}

struct DeviceTextMetrics {
  int32_t height;  // ascent plus descent
  int32_t ascent;
  int32_t descent;
  int32_t externalLeading;
};

// A font request: `height` below 0 is a character height in pixels, above 0
// a cell height, 0 the device's default size.
struct DeviceFont {
  std::u16string face;
  int32_t height = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

class DeviceContext {
 public:
  virtual ~DeviceContext() = default;

  // Saves pen, brush, font, text colour and clip; restore without a matching
  // save does nothing.
  virtual void saveState() = 0;
  virtual void restoreState() = 0;
  virtual void intersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;

  // A width of 0 or 1 is one pixel; styles other than solid apply there only.
  virtual void selectPen(DevicePenStyle style, int32_t width, uint32_t colour) = 0;
  virtual void selectSolidBrush(uint32_t colour) = 0;
  virtual void selectNullBrush() = 0;

  // Outlined with the pen and filled with the brush, alternate (even-odd) fill.
  virtual void polygon(const DevicePoint* points, int32_t count) = 0;
  virtual void moveTo(int32_t x, int32_t y) = 0;
  virtual void lineTo(int32_t x, int32_t y) = 0;
  virtual void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void setPixel(int32_t x, int32_t y, uint32_t colour) = 0;

  // False when the device cannot make the font; the current font stays.
  virtual bool selectFont(const DeviceFont& font) = 0;
  // A font of `tenthsOfPoint` tenths of a point, the fallback when a font of
  // a pixel height cannot be made.
  virtual bool selectPointFont(const std::u16string& face, int32_t tenthsOfPoint) = 0;
  // The font the device started with.
  virtual void selectDefaultFont() = 0;
  virtual void textExtent(const char16_t* text, int64_t count, int32_t* width, int32_t* height) = 0;
  // False when the device has no metrics for its font.
  virtual bool textMetrics(DeviceTextMetrics* metrics) = 0;
  virtual void setTextColour(uint32_t colour) = 0;
  // Text whose bottom edge lies at y.
  virtual void textOut(int32_t x, int32_t y, const char16_t* text, int64_t count) = 0;

  // A dotted outline drawn by inverting pixels, so that drawing it twice
  // leaves the picture as it was.
  virtual void focusRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // One row of `width` pixels (blue, green, red bytes) painted `copies`
  // times from (x, y) downward.
  virtual void imageRow(int32_t x, int32_t y, const uint8_t* bgr, int32_t width,
                        int32_t copies) = 0;
  virtual void fillSolidRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                             uint32_t colour) = 0;
};
