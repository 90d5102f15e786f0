/*
 * Turns drawing calls into lines of text in log, so a test can compare what was drawn with plain
 * strings. The overrides format their arguments and hand them to add, which builds the line; calls
 * picks lines back out by operation name, in the order they were made. textExtent and textMetrics
 * are queries: they answer from fields the test sets and leave no line.
 */
#include "tests/host/recording_device.h"

#include <cstdio>

#include "host/text_conversions.h"

namespace {

// Pads to six digits and widens for larger values: 0xFF gives 0x0000FF, and eight digits still fit
// the buffer.
std::string hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%06X", v);
  return buffer;
}

std::string utf8(const char16_t* text, int64_t count) {
  // A UTF-16 unit takes at most three UTF-8 bytes, so this is the upper bound plus one spare byte;
  // the returned length then cuts the string to the text.
  std::string s(size_t(count) * 3 + 1, '\0');
  s.resize(size_t(encodeUtf16AsUtf8(text, count, s.data())));
  return s;
}

}  // namespace

std::vector<std::string> RecordingDevice::calls(
    std::initializer_list<const char*> operations) const {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    // A line without arguments has no space; find then gives npos and substr takes the whole line.
    // Whole names are compared, so selectFont does not bring selectPointFont lines.
    std::string op = line.substr(0, line.find(' '));
    for (const char* o : operations) {
      if (op == o) out.push_back(line);
    }
  }
  return out;
}

void RecordingDevice::add(const std::string& op, std::initializer_list<int64_t> values,
                          const std::string& tail) {
  std::string line = op;
  for (int64_t v : values) {
    line += ' ';  // appended piece by piece: g++ 12 warns of " " + a temporary
    line += std::to_string(v);
  }
  // An empty tail adds no trailing space.
  if (!tail.empty()) line += " " + tail;
  log.push_back(line);
}

void RecordingDevice::saveState() { add("saveState", {}); }
void RecordingDevice::restoreState() { add("restoreState", {}); }
void RecordingDevice::intersectClip(int32_t l, int32_t t, int32_t r, int32_t b) {
  add("intersectClip", {l, t, r, b});
}
void RecordingDevice::selectPen(DevicePenStyle style, int32_t width, uint32_t colour) {
  add("selectPen", {style, width}, hex(colour));
}
void RecordingDevice::selectSolidBrush(uint32_t colour) {
  add("selectSolidBrush", {}, hex(colour));
}
void RecordingDevice::selectNullBrush() { add("selectNullBrush", {}); }
// Points (1,2) and (3,4) are logged as: polygon 2 (1,2) (3,4).
void RecordingDevice::polygon(const DevicePoint* points, int32_t count) {
  std::string tail;
  for (int32_t i = 0; i < count; i++) {
    tail +=
        (i ? " (" : "(") + std::to_string(points[i].x) + "," + std::to_string(points[i].y) + ")";
  }
  add("polygon", {count}, tail);
}
void RecordingDevice::moveTo(int32_t x, int32_t y) { add("moveTo", {x, y}); }
void RecordingDevice::lineTo(int32_t x, int32_t y) { add("lineTo", {x, y}); }
void RecordingDevice::ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
  add("ellipse", {l, t, r, b});
}
void RecordingDevice::rectangle(int32_t l, int32_t t, int32_t r, int32_t b) {
  add("rectangle", {l, t, r, b});
}
void RecordingDevice::setPixel(int32_t x, int32_t y, uint32_t colour) {
  add("setPixel", {x, y}, hex(colour));
}
bool RecordingDevice::selectFont(const DeviceFont& f) {
  std::string quoted = "\"";
  quoted += utf8(f.face.data(), int64_t(f.face.size())) + "\"";
  // The flags become numbers, and the line is added before the answer, so a refused font is logged
  // too.
  add("selectFont", {f.height, f.bold, f.italic, f.underline}, quoted);
  return !fontsFail;
}
// Succeeds whatever fontsFail says.
bool RecordingDevice::selectPointFont(const std::u16string& face, int32_t tenths) {
  std::string quoted = "\"";
  quoted += utf8(face.data(), int64_t(face.size())) + "\"";
  add("selectPointFont", {tenths}, quoted);
  return true;
}
void RecordingDevice::selectDefaultFont() { add("selectDefaultFont", {}); }
void RecordingDevice::textExtent(const char16_t*, int64_t, int32_t* w, int32_t* h) {
  *w = extentWidth;
  *h = extentHeight;
}
bool RecordingDevice::textMetrics(DeviceTextMetrics* m) {
  // Without metrics the caller's struct stays untouched.
  if (hasMetrics) *m = metrics;
  return hasMetrics;
}
void RecordingDevice::setTextColour(uint32_t colour) { add("setTextColour", {}, hex(colour)); }
void RecordingDevice::textOut(int32_t x, int32_t y, const char16_t* text, int64_t count) {
  add("textOut", {x, y}, utf8(text, count));
}
void RecordingDevice::focusRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  add("focusRect", {l, t, r, b});
}
void RecordingDevice::imageRow(int32_t x, int32_t y, const uint8_t* bgr, int32_t width,
                               int32_t copies) {
  std::string tail;
  // Three bytes per pixel, for one row only: copies is logged as a number and does not repeat the
  // bytes.
  for (int32_t i = 0; i < width * 3; i++) {
    if (i) tail += ' ';
    tail += std::to_string(bgr[i]);
  }
  add("imageRow", {x, y, width, copies}, tail);
}
void RecordingDevice::fillSolidRect(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour) {
  add("fillSolidRect", {l, t, r, b}, hex(colour));
}
