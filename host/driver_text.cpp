// Text, measuring and fonts of the drawing driver.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "host/drawing_driver.h"
#include "host/driver_internal.h"
#include "host/text_conversions.h"

namespace {

// Holds a copy, so the font passed to setFigureFont need not outlive the call. Empty means the
// device's default font.
std::optional<DeviceFont> figureFont;
// The colour of texts drawn without one, when selectFont was given one.
bool hasDefaultTextColour = false;
uint32_t defaultTextColour = 0;

// Face names are cut to what a font record holds (32 units with the NUL).
constexpr size_t FaceNameUnits = 31;

struct MeasuredText {
  std::u16string units;
  int32_t width = 0;
  int32_t height = 0;
};

// The size depends on the font selected in dc at this moment. The decoded units are returned with
// it, so drawText need not decode the text twice.
MeasuredText measure(DeviceContext* dc, const char* text, int length) {
  MeasuredText m;
  decodeUtf8ToCString(text, length, &m.units);
  dc->textExtent(m.units.data(), int64_t(m.units.size()), &m.width, &m.height);
  return m;
}

// A pixel size from a double, kept where its negation still fits.
int32_t fontPixels(double size) {
  int32_t pixels = truncateToDevicePixel(size);
  return pixels == std::numeric_limits<int32_t>::min() ? -std::numeric_limits<int32_t>::max()
                                                       : pixels;
}

}  // namespace

void setFigureFont(const DeviceFont* font) {
  if (font) {
    figureFont = *font;
  } else {
    figureFont.reset();
  }
}

namespace driver {

void drawText(double x, double y, const char* text, int length, int placement,
              const uint8_t* colour, void* context) {
  DeviceContext* dc = device(context);
  MeasuredText m = measure(dc, text, length);
  if (m.units.empty()) return;
  // textOut takes the bottom edge of the text. For a height of 12, below moves it 13 down, above 1
  // up, and centring 6 down.
  int64_t dy = (placement & TextPlacementBelow)   ? int64_t(m.height) + 1
               : (placement & TextPlacementAbove) ? -1
                                                  : m.height / 2;
  // For a width of 41 the shift is 0, -42 or, centred, -20, as the division truncates toward zero.
  int64_t dx = (placement & TextPlacementLeft)    ? 0
               : (placement & TextPlacementRight) ? -int64_t(m.width) - 1
                                                  : -int64_t(m.width) / 2;
  bool coloured = colour || hasDefaultTextColour;
  if (coloured) dc->setTextColour(colour ? colourOfBytes(colour) : defaultTextColour);
  dc->textOut(offsetPixel(truncateToDevicePixel(x), dx), offsetPixel(truncateToDevicePixel(y), dy),
              m.units.data(), int64_t(m.units.size()));
  // Black again, so that a later text without a colour does not inherit this one.
  if (coloured) dc->setTextColour(0);
}

void measureText(const char* text, int length, double* width, double* height, double* descent,
                 double* axis, void* context) {
  DeviceContext* dc = device(context);
  MeasuredText m = measure(dc, text, length);
  if (width) *width = m.width;
  if (height) *height = m.height;
  if (!descent && !axis) return;
  DeviceTextMetrics tm{};
  double cell = 0;
  if (dc->textMetrics(&tm)) cell = double(tm.height) + tm.externalLeading;
  // Without metrics (or with a font of no height) the text's own height serves.
  double d = 0, a = m.height / 2.0;
  if (cell > 0) {
    // Scales the font's metrics to the measured height. With height 30, ascent 12, descent 3 and
    // no leading, the cell is 15 and k is 2, so the descent is -6 and the axis 9.6.
    double k = m.height / cell;
    d = -k * tm.descent;
    a = 0.4 * tm.ascent * k;
  }
  if (descent) *descent = d;
  if (axis) *axis = a;
}

void selectFont(const char* face, double size, int style, const uint32_t* defaultColor,
                void* context) {
  DeviceContext* dc = device(context);
  // A null face asks for the figure's own font and also ends the default colour set by an earlier
  // call.
  if (!face) {
    if (figureFont) {
      dc->selectFont(*figureFont);
    } else {
      dc->selectDefaultFont();
    }
    hasDefaultTextColour = false;
    return;
  }
  DeviceFont font;
  decodeNulTerminatedUtf8(face, &font.face);
  if (font.face.size() > FaceNameUnits) font.face.resize(FaceNameUnits);
  // Negative asks for a character height rather than a cell height: size 12.5 gives -12.
  font.height = -fontPixels(size);
  font.bold = (style & FontStyleBold) != 0;
  font.italic = (style & FontStyleItalic) != 0;
  font.underline = (style & FontStyleUnderline) != 0;
  // The fallback takes tenths, so the same 12.5 is passed as 125.
  if (!dc->selectFont(font)) dc->selectPointFont(font.face, truncateToDevicePixel(size * 10));
  hasDefaultTextColour = defaultColor != nullptr;
  // The colour is read as bytes in memory order, red first, whatever the machine's byte order.
  if (defaultColor)
    defaultTextColour = colourOfBytes(reinterpret_cast<const uint8_t*>(defaultColor));
}

}  // namespace driver
