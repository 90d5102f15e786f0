/*
 * Draws the controls of a subplot (tabbed text, sliders, button groups, pop-up menus, text fields)
 * through the callbacks of a DrawingInterface. placeControlStack finds where a stack of rows
 * begins, and rowColumnX turns the tab columns of a ControlRow into positions. The slider, button,
 * menu and field functions put their geometry in out before drawing the control itself, and a
 * layout-only canvas stops them there, so layout and picture come from the same arithmetic. Frames
 * and thumbs are built of small images, or of plain outlines where the interface has no drawImage.
 */
#include "render/figure_controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "render/control_stack.h"
#include "render/frame_rectangles.h"
#include "render/subplot_metrics.h"

namespace {

// Grey levels of the three-dimensional look.
struct BevelGreys {
  uint8_t upper, face, lower;
};
// Raised frames are light above and dark below; sunken ones swap the two edges and have a darker
// face, which is how a pressed button differs from a free one.
constexpr BevelGreys RaisedGreys{250, 220, 127};
constexpr BevelGreys SunkenGreys{127, 200, 250};
constexpr int ImageChunk = 64;
constexpr double MaxBevelPixels = 1e5;

// The red, green and blue bytes of a colour word 0xAABBGGRR.
void colourBytes(uint32_t colour, uint8_t* rgb) {
  rgb[0] = uint8_t(colour);
  rgb[1] = uint8_t(colour >> 8);
  rgb[2] = uint8_t(colour >> 16);
}

int pixel(double v) { return truncateToInt32(v); }

// A row of n one-pixel cells of one grey from x, in chunks of 64.
void drawGreyRow(int x, int y, int n, uint8_t level, const DrawingInterface* di, void* context) {
  uint8_t grey[ImageChunk];
  std::memset(grey, level, sizeof grey);
  for (int done = 0; done < n; done += ImageChunk)
    di->drawImage(x + done, y, std::min(ImageChunk, n - done), 1, 1, 1, grey, grey, grey, context);
}

void drawText(const DrawingInterface* di, double x, double y, const char* text, int32_t bytes,
              int placement, const uint8_t* colour, void* context) {
  if (di->drawText) di->drawText(x, y, text, bytes, placement, colour, context);
}

double measuredWidth(const DrawingInterface* di, const char* text, int32_t bytes, void* context) {
  double w = 0;
  di->measureText(text, bytes, &w, nullptr, nullptr, nullptr, context);
  return w;
}

// The slider's thumb at p along the track; the vertical form swaps x and y.
void drawThumb(bool vertical, double p, double y, double h, uint32_t colour, const PlotStyle* style,
               const DrawingInterface* di, void* context) {
  if (!di->drawImage) {
    double px[5] = {p, p + 1, p + 1, p, p};
    double py[5] = {y + h + 1, y + h + 1, y - h - 1, y - h - 1, y + h + 1};
    di->drawPolyline(vertical ? py : px, vertical ? px : py, 5, style, context);
    return;
  }
  uint8_t rgb[3];
  colourBytes(colour, rgb);
  uint8_t red[4] = {250, rgb[0], rgb[0], 150}, green[4] = {250, rgb[1], rgb[1], 150},
          blue[4] = {250, rgb[2], rgb[2], 150};
  uint8_t light[3] = {250, 250, 250}, dark[3] = {150, 150, 150};
  int bodyHeight = pixel(2 * h + 3);
  auto image = [&](double along, double across, int length, int thickness, const uint8_t* r,
                   const uint8_t* g, const uint8_t* b) {
    // length cells along the track, each one pixel wide and thickness tall.
    if (vertical)
      di->drawImage(pixel(across), pixel(along), 1, length, thickness, 1, r, g, b, context);
    else
      di->drawImage(pixel(along), pixel(across), length, 1, 1, thickness, r, g, b, context);
  };
  // The body covers 2h + 3 pixels from y - h - 1, 13 for h = 5, so its last row is the one at y +
  // h + 1. The dark row must come after it to show there, and starts a pixel further along so that
  // the light edge keeps its corner.
  image(p - 1, y - h - 2, 3, 1, light, light, light);
  image(p - 1, y - h - 1, 4, bodyHeight, red, green, blue);
  image(p, y + h + 1, 3, 1, dark, dark, dark);
}

// Where a value lies along the track (0 to 1), or false when the slider has
// no usable range or the value lies outside it.
bool sliderFraction(const SliderValues& v, double value, double* t) {
  // A NaN value or limit fails the comparison below. From 1 to 100, the value 10 lies at 0.5 on a
  // logarithmic track; from 0 to 10, 2.5 lies at 0.25 on a linear one. t counts only when the
  // result is true.
  double lo = v.minimum, hi = v.maximum;
  if (!(lo <= value && value <= hi)) return false;
  if (v.logarithmic) {
    if (!(lo > 0 && hi > lo)) return false;
    *t = std::log(value / lo) / std::log(hi / lo);
  } else {
    if (!(hi > lo)) return false;
    *t = (value - lo) / (hi - lo);
  }
  return std::isfinite(*t);
}

// Item i of a pop-up menu's NUL-terminated strings, bounded by the buffer.
const char* popupItem(const PopupItems& m, int32_t i, int32_t* length) {
  // Each call walks from the first string. With the bytes A, NUL, B, c, NUL and i = 1, the first
  // string is passed and the item starts at 2 with length 2.
  int32_t at = 0;
  for (int32_t k = 0; k < i && at < m.itemsLength; k++) {
    while (at < m.itemsLength && m.items[at]) at++;
    at++;
  }
  // Skipping an unterminated last string leaves at one past the buffer's end, so an absent item is
  // given as length 0 at the end itself, not at that position.
  if (at >= m.itemsLength) {
    *length = 0;
    return m.items + m.itemsLength;
  }
  int32_t end = at;
  while (end < m.itemsLength && m.items[end]) end++;
  *length = end - at;
  return m.items + at;
}

}  // namespace

const PlotStyle* whiteFillStyle() {
  static const PlotStyle style{0, 0, 0, 0, StyleFill, 0, ColorWhite, ColorWhite, 0, 0};
  return &style;
}

const PlotStyle* selectionFillStyle() {
  static const PlotStyle style{0, 0, 0, 0, StyleFill, 0, ColorWhite, 0xFF00FFFFu, 0, 0};
  return &style;
}

double rowColumnX(const ControlRow& row, int32_t column) {
  return getTabColumnPosition(row.x0, row.x1, row.columns, row.stops, row.stopCount, column);
}

void drawTabbedText(const ControlRow& row, double lineStep, const char* text, int32_t bytes,
                    const DrawingInterface* di, void* context) {
  if (!di || !di->drawText) return;
  int32_t column = 0, line = 0, start = 0;
  // Draws the bytes since the last separator at the current column and line, then steps over the
  // separator. It sees both by reference, so it must run before they change: a, tab, b, newline, c
  // puts a in column 0, b in column 1, and c in column 0 a line further.
  auto segment = [&](int32_t end) {
    di->drawText(rowColumnX(row, column), row.y + line * lineStep, text + start, end - start,
                 TextPlacementLeft, nullptr, context);
    start = end + 1;
  };
  for (int32_t i = 0; i < bytes; i++) {
    if (text[i] == '\t') {
      segment(i);
      column++;
    } else if (text[i] == '\n') {
      segment(i);
      column = 0;
      line++;
    }
  }
  segment(bytes);
}

// Rows run along x when vertical, otherwise down the screen, and d is the sign of that direction.
// c centres the stack: 3 rows of 20 in a rectangle from 0 to 100 lie at 30, 50 and 70. They fit
// when the first row has half a line before it. The axis mode then goes to 0, which makes a later
// overflow start unscrolled.
void placeControlStack(bool vertical, SubplotRecord* s, double lineHeight, int64_t rows,
                       double* cursor) {
  double d = vertical || s->plotTop <= s->plotBottom ? 1 : -1;
  double start = vertical ? s->plotLeft : s->plotTop;
  double extent = vertical ? s->plotRight - s->plotLeft : s->plotBottom - s->plotTop;
  double c = start + (extent - d * double(rows - 1) * lineHeight) / 2;
  bool fits = d > 0 ? start + lineHeight / 2 <= c : c <= start - lineHeight / 2;
  int32_t* mode = &s->axisModes[vertical ? AxisX : AxisY];
  if (fits) {
    *mode = 0;
    *cursor = c;
    return;
  }
  // The stack scrolls by the text scroll position, between 0 and the
  // stack's extent beyond the rectangle.
  if (*mode == 0) {
    *mode = SubplotAxisSet;
    s->textScrollOffset = 0;
  }
  // For 8 rows of 20 from 0 to 100, c is -20 and the range 2 x 20 + 20 = 60, the stack's 160 less
  // 100. Scrolled by 60, the last row sits at 90, half a line from the end.
  double range = 2 * std::fabs(start - c) + lineHeight;
  s->limitMax[vertical ? AxisX : AxisY] = range;
  if (s->textScrollOffset > range) s->textScrollOffset = range;
  *cursor = start + d * (lineHeight / 2 - s->textScrollOffset);
}

void drawBevelFrame(double left, double right, double lower, double upper, const PlotStyle* style,
                    bool sunken, const ControlCanvas& canvas) {
  const DrawingInterface* di = canvas.interface;
  void* context = canvas.context;
  if (!di) return;
  if (!di->drawImage) {
    if (!di->drawPolyline) return;
    double x[5] = {left, right, right, left, left};
    double y[5] = {lower, lower, upper, upper, lower};
    di->drawPolyline(x, y, 5, whiteFillStyle(), context);
    di->drawPolyline(x, y, 5, style, context);
    return;
  }
  if (left > right) std::swap(left, right);
  double y0 = std::min(lower, upper), y1 = std::max(lower, upper);
  // Far beyond any device (or not a number): nothing to draw, and the pixel
  // arithmetic below stays well inside the integers.
  if (!(std::fabs(left) < MaxBevelPixels && std::fabs(right) < MaxBevelPixels &&
        std::fabs(y0) < MaxBevelPixels && std::fabs(y1) < MaxBevelPixels))
    return;
  // From 10 to 29, n is 20: the upper edge spans 10 to 29, the body 10 to 30 and the lower edge 11
  // to 30, so the frame reaches one pixel past right.
  int n = pixel(right - left) + 1;
  if (n < 3) return;
  if (!sunken) y1 += 1;
  const BevelGreys& g = sunken ? SunkenGreys : RaisedGreys;
  // Where y grows downward the lesser y is the upper edge on screen; otherwise the light and dark
  // rows change places.
  bool down = canvas.subplot->plotTop <= canvas.subplot->plotBottom;
  int x = pixel(left);
  drawGreyRow(x, pixel(down ? y0 : y1), n, g.upper, di, context);
  int height = pixel(y1 - y0 - 1);
  if (height >= 1) {
    // The body: n + 1 columns one pixel wide, the first in the upper-edge
    // grey, the last in the lower-edge grey.
    uint8_t grey[ImageChunk];
    // Runs to n inclusive because there are n + 1 columns: with n = 64 a second chunk of one cell
    // carries the closing grey.
    for (int done = 0; done <= n; done += ImageChunk) {
      int count = std::min(ImageChunk, n + 1 - done);
      for (int k = 0; k < count; k++) {
        int column = done + k;
        grey[k] = column == 0 ? g.upper : column == n ? g.lower : g.face;
      }
      di->drawImage(x + done, pixel(y0 + 1), count, 1, 1, height, grey, grey, grey, context);
    }
  }
  drawGreyRow(x + 1, pixel(down ? y1 : y0), n, g.lower, di, context);
}

void drawSlider(const ControlRow& row, const SliderPlacement& at, const SliderValues& v,
                const ControlText& labelText, const PlotStyle* style, double* out,
                const ControlCanvas& canvas) {
  const DrawingInterface* di = canvas.interface;
  void* context = canvas.context;
  const bool vertical = at.vertical, layoutOnly = canvas.layoutOnly;
  const int32_t labelColumn = at.labelColumn, labelLength = labelText.bytes;
  const char* label = labelText.text;
  if (!di || !di->drawPolyline) return;
  double h = at.halfHeight, y = row.y;
  if (std::fabs(at.lineHeight) < 12) h = std::fabs(at.lineHeight) / 2 - 1;
  double labelX = labelColumn < 1 ? row.x0 : rowColumnX(row, labelColumn);
  if (!layoutOnly) {
    if (vertical)
      drawText(di, y, labelX, label, labelLength, TextPlacementAbove, nullptr, context);
    else
      drawText(di, labelX, y, label, labelLength, TextPlacementLeft, nullptr, context);
  }
  // The track takes the column after the label's. With label column 0 it runs from column 1 to
  // column 2; with -1 it also starts at column 1 but runs to the end of the row.
  double start = rowColumnX(row, labelColumn < 1 ? 1 : labelColumn + 1);
  double end = labelColumn < 0 ? row.x1 : rowColumnX(row, labelColumn + 2);
  // A label wider than its column (a large figure font) pushes the track
  // along, keeping a track of at least four thumb heights; only a label
  // that may reach the track is measured.
  if (!vertical && labelLength > 0 && di->measureText && start < end &&
      labelX + roughTextWidth(label, labelLength, canvas.subplot->charWidth) + h > start) {
    // With the label at 0, h = 5 and a track from 80 to 200, a label 90 wide moves the start to
    // 95. One 190 wide asks for 195 but gets 160, which leaves 8h = 40. The outer max keeps a
    // short label from pulling the start back.
    double clear = labelX + measuredWidth(di, label, labelLength, context) + h;
    start = std::max(start, std::min(clear, end - 8 * h));
  }
  // Positions along the track come first, then those across it, so for a vertical slider the first
  // pair is y and the second x.
  out[0] = start;
  out[1] = end;
  out[2] = y - h;
  out[3] = y + h;
  if (layoutOnly) return;
  if (vertical)
    drawBevelFrame(y - h, y + h, start, end, style, true, canvas);
  else
    drawBevelFrame(start, end, y - h, y + h, style, true, canvas);
  for (int32_t k = 0; k < v.count; k++) {
    double t;
    if (!sliderFraction(v, v.values[k], &t)) continue;
    double p = start + (end - start) * t - 0.5;
    drawThumb(vertical, p, y, h, uint32_t(readDisplayCellInt32(v.colours + k)), style, di, context);
  }
}

// labels holds fields parted by tabs: the first is the group's label, the rest are buttons
// numbered from 1. selection is the number of the chosen button, except for check boxes, where it
// is a mask.
void drawButtonGroup(const ControlRow& row, double r, char kind, int32_t selection,
                     const ControlText& labels, const PlotStyle* style, double* out,
                     const ControlCanvas& canvas) {
  const DrawingInterface* di = canvas.interface;
  void* context = canvas.context;
  const bool layoutOnly = canvas.layoutOnly;
  const char* text = labels.text;
  const int32_t bytes = labels.bytes;
  if (!di || (kind == ButtonKindRadio ? !di->drawEllipse : !di->drawPolyline)) return;
  double y = row.y;
  int32_t k = 0, start = 0;
  uint8_t colour[3];
  colourBytes(style->lineColor, colour);
  for (int32_t i = 0; i <= bytes; i++) {
    if (i < bytes && text[i] != '\t') continue;
    const char* field = text + start;
    int32_t length = i - start;
    start = i + 1;
    if (k++ == 0) {
      if (!layoutOnly) drawText(di, row.x0, y, field, length, TextPlacementLeft, nullptr, context);
      continue;
    }
    int32_t button = k - 1;
    // These are the same for each button of the group, so layout can stop at the first; a group
    // with a label alone leaves out untouched.
    out[0] = row.columns;
    out[1] = y - r;
    out[2] = y + r;
    if (layoutOnly) return;
    double x = rowColumnX(row, button);
    if (kind == ButtonKindRadio) {
      di->drawEllipse(x + r, y, r, r, whiteFillStyle(), context);
      di->drawEllipse(x + r, y, r, r, style, context);
      if (selection == button) {
        PlotStyle disc = *style;
        disc.flags |= StyleFill;
        disc.fillColor = style->lineColor;
        di->drawEllipse(x + r, y, r - 2, r - 2, &disc, context);
      }
      drawText(di, x + 3 * r, y, field, length, TextPlacementLeft, nullptr, context);
    } else if (kind == ButtonKindCheck) {
      double bx[5] = {x, x + 2 * r, x + 2 * r, x, x}, by[5] = {y + r, y + r, y - r, y - r, y + r};
      di->drawPolyline(bx, by, 5, whiteFillStyle(), context);
      di->drawPolyline(bx, by, 5, style, context);
      // Bit button - 1 holds a box's state: selection 5 ticks buttons 1 and 3. A shift of 32 or
      // more would be undefined, so later buttons stay unticked.
      if (button <= 32 && (uint32_t(selection) >> (button - 1)) & 1) {
        double dx[2] = {x, x + 2 * r}, up[2] = {y + r, y - r}, down[2] = {y - r, y + r};
        di->drawPolyline(dx, up, 2, style, context);
        di->drawPolyline(dx, down, 2, style, context);
      }
      drawText(di, x + 3 * r, y, field, length, TextPlacementLeft, nullptr, context);
    } else {
      double w = di->measureText ? measuredWidth(di, field, length, context) : 10.0 * length;
      bool pressed = selection == button;
      double q = pressed ? 1 : 0;
      // The frame leaves r on each side of the text: with x = 100, r = 8 and w = 40 it runs from
      // 99 to 156 and the text is placed at 128, moved by one pixel both ways when pressed.
      drawBevelFrame(x - 1, x + 2 * r + w, y - r, y + r, style, pressed, canvas);
      drawText(di, x + r + w / 2 + q, y + q, field, length, 0, colour, context);
    }
  }
}

void drawPopupMenu(const ControlRow& row, double menuX, double halfHeight, const PopupItems& m,
                   const PlotStyle* style, double* out, const ControlCanvas& canvas) {
  const SubplotRecord* s = canvas.subplot;
  const DrawingInterface* di = canvas.interface;
  void* context = canvas.context;
  if (!di) return;
  double y = row.y, widest = 0, itemHeight = 0;
  const char* selectedText = m.items;
  int32_t selectedLength = 0;
  for (int32_t i = 0; i < m.count; i++) {
    int32_t length;
    const char* item = popupItem(m, i, &length);
    double w = length * s->charWidth, h = std::fabs(s->lineHeight);
    if (di->measureText) di->measureText(item, length, &w, &h, nullptr, nullptr, context);
    widest = std::max(widest, w);
    itemHeight = h;
    if (i == m.selected) {
      selectedText = item;
      selectedLength = length;
    }
  }
  double left = menuX, right = menuX + 2 * halfHeight + widest;
  double lower = y - itemHeight / 2, upper = y + itemHeight / 2;
  out[0] = left;
  out[1] = right;
  out[2] = lower;
  out[3] = upper;
  if (canvas.layoutOnly) return;
  bool open = m.open >= 0;
  double below = 0, above = 0;  // items before and after the selected one
  // An open menu keeps the selected item at the row's own y and grows around it. With 5 items of
  // 16, selected = 1 and y = 100 growing downward, the closed box from 92 to 108 becomes 76 to
  // 156.
  if (open) {
    below = m.selected;
    above = double(m.count) - m.selected - 1;
  }
  if (s->plotTop <= s->plotBottom)
    drawBevelFrame(left, right, lower - below * itemHeight, upper + above * itemHeight, style,
                   false, canvas);
  else
    drawBevelFrame(left, right, lower - above * itemHeight, upper + below * itemHeight, style,
                   false, canvas);
  if (!di->drawText) return;
  drawText(di, row.x0, y, m.label, m.labelLength, TextPlacementLeft, nullptr, context);
  if (!open) {
    drawText(di, menuX + halfHeight, y, selectedText, selectedLength, TextPlacementLeft, nullptr,
             context);
    return;
  }
  // The sign follows the axis, so that item 0 is the topmost on screen whichever way y grows.
  double step = s->plotBottom < s->plotTop ? -itemHeight : itemHeight;
  static const uint8_t white[3] = {255, 255, 255};
  for (int32_t k = 0; k < m.count; k++) {
    int32_t length;
    const char* item = popupItem(m, k, &length);
    double offset = double(k) - m.selected;
    const uint8_t* colour = nullptr;
    if (k == m.open) {
      if (di->drawPolyline) {
        PlotStyle band = *style;
        band.flags |= StyleFill;
        drawRectangleOutline(menuX, right, y + (offset - 0.5) * step, y + (offset + 0.5) * step,
                             &band, di, context);
      }
      colour = white;
    }
    drawText(di, menuX + halfHeight, y + offset * step, item, length, TextPlacementLeft, colour,
             context);
  }
}

void drawTextField(const ControlRow& row, int32_t labelColumn, double lineHeight,
                   const FieldText& field, const PlotStyle* style, double* out[4],
                   const ControlCanvas& canvas) {
  const DrawingInterface* di = canvas.interface;
  void* context = canvas.context;
  const char* text = field.text;
  const int32_t bytes = field.bytes, selectionStart = field.selectionStart;
  int32_t selectionEnd = field.selectionEnd;
  // A field alone on its row comes with column -1, which would put its label
  // a column before the row's start, out of sight: it starts the row.
  if (labelColumn < 0) labelColumn = 0;
  double labelX = rowColumnX(row, labelColumn);
  double left = rowColumnX(row, labelColumn + 1), right = rowColumnX(row, labelColumn + 2);
  // A field tabbed after another starts its label a little after the
  // other's box, which ends at this label's column with its value.
  if (labelColumn > 0) labelX += std::min(0.4 * lineHeight, 0.25 * (left - labelX));
  double y = row.y, lower = y - 0.4 * lineHeight, upper = y + 0.4 * lineHeight;
  double values[4] = {left, right, lower, upper};
  for (int i = 0; i < 4; i++)
    if (out[i]) *out[i] = values[i];
  if (canvas.layoutOnly || !di || !di->drawText) return;
  // The text holds the label and the value with a NUL between them. Gain, NUL, 2.5 makes 8 bytes:
  // the label has length 4, the value starts at 5 with length 3. Without a NUL the value is empty.
  int32_t labelLength = 0;
  while (labelLength < bytes && text[labelLength]) labelLength++;
  int32_t valueAt = std::min(labelLength + 1, bytes), valueLength = 0;
  const char* value = text + valueAt;
  while (valueAt + valueLength < bytes && value[valueLength]) valueLength++;
  di->drawText(labelX, y, text, labelLength, TextPlacementLeft, nullptr, context);
  // An end past the value is cut to the value's length; a start past it then exceeds the end, and
  // neither selection nor caret is drawn.
  if (selectionEnd > valueLength) selectionEnd = valueLength;
  // Box, selection and value go in this order, each over the one before.
  drawRectangleOutline(left, right, lower, upper, whiteFillStyle(), di, context);
  // The value is aligned right, so a position is found from the width of what follows it. With 2.5
  // in characters 8 wide ending at 200, position 1 lies at 200 - 16 = 184. measureText must be
  // there, which both uses check first.
  auto widthFrom = [&](int32_t at) {
    return measuredWidth(di, value + at, valueLength - at, context);
  };
  if (0 <= selectionStart && selectionStart < selectionEnd && di->measureText) {
    double a = right - widthFrom(selectionStart), b = right - widthFrom(selectionEnd);
    drawRectangleOutline(a, b, lower, upper, selectionFillStyle(), di, context);
  }
  uint8_t colour[3];
  colourBytes(style->lineColor, colour);
  di->drawText(right, y, value, valueLength, TextPlacementRight, colour, context);
  // A selection without length is a caret; a negative start means neither.
  if (0 <= selectionStart && selectionStart == selectionEnd && di->drawPolyline &&
      di->measureText) {
    double x = right - widthFrom(selectionStart);
    double cx[2] = {x, x}, cy[2] = {upper, lower};
    di->drawPolyline(cx, cy, 2, style, context);
  }
}
