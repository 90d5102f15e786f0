/*
 * Fills a table of drawing callbacks with functions that draw nothing and write each call as text
 * into the log of the object passed as context. Small formatters turn the arguments into words,
 * and one function appends each finished line. The helpers for expected lines use the same
 * formatters, so a test can compare their results with the log directly. Two callbacks also answer
 * with fixed values, so what a caller computes from them is repeatable.
 */
#include "tests/support/recording_interface.h"

#include <charconv>
#include <cstdio>

namespace {

// This to_chars overload picks the shortest text that reads back as the same double: 450.0 gives
// 450, but 100000.0 gives 1e+05. It writes no terminator, so the string ends at result.ptr.
std::string number(double v) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", v);
  return buffer;
}

// A zero byte becomes a bare 0, distinct from the character '0', which gets quotes.
std::string character(char c) {
  if (c == 0) return "0";
  return std::string("'") + c + "'";
}

// The length decides how much is read, so the text needs no terminator. A null text gives null
// without quotes, and a negative length counts as zero.
std::string quoted(const char* text, int length) {
  if (!text) return "null";
  std::string q = "\"";
  q.append(text, size_t(length < 0 ? 0 : length));
  return q + "\"";
}

std::string array(const double* v, int n) {
  std::string s = "[";
  for (int i = 0; v && i < n; i++) {
    if (i) s += ' ';
    s += number(v[i]);
  }
  return s + "]";
}

// An address would change from run to run, so only its presence is logged.
std::string pointer(const void* p) { return p ? "ptr" : "null"; }

void add(void* context, const std::string& line) {
  // The context must be the pointer that context() returns, or this cast is invalid.
  static_cast<RecordingInterface*>(context)->log += line + "\n";
}

// The edges come as l, r, t, b here, while the other rectangle callbacks take l, t, r, b.
void pushClipRect(double l, double r, double t, double b, void* c) {
  add(c, "pushClipRect " + number(l) + " " + number(r) + " " + number(t) + " " + number(b));
}
void popClipRect(void* c) { add(c, "popClipRect"); }
// Shared by the callback and polylineCall, so recorded and expected lines cannot drift apart.
std::string polylineLine(const double* x, const double* y, int n, const PlotStyle& s) {
  return "drawPolyline " + array(x, n) + " " + array(y, n) + " " + std::to_string(n) + " " +
         describeStyle(s);
}
void drawPolyline(const double* x, const double* y, int n, const PlotStyle* s, void* c) {
  add(c, polylineLine(x, y, n, *s));
}
void drawEllipse(double x, double y, double rx, double ry, const PlotStyle* s, void* c) {
  add(c, "drawEllipse " + number(x) + " " + number(y) + " " + number(rx) + " " + number(ry) + " " +
             describeStyle(*s));
}
void drawText(double x, double y, const char* text, int length, int placement,
              const uint8_t* colour, void* c) {
  // Appended piece by piece: g++ 12 warns of a string literal + temporary.
  std::string rgb = "null";
  if (colour) {
    rgb = "(";
    rgb += std::to_string(colour[0]) + " " + std::to_string(colour[1]) + " ";
    rgb += std::to_string(colour[2]) + ")";
  }
  add(c, "drawText " + number(x) + " " + number(y) + " " + quoted(text, length) + " " +
             std::to_string(length) + " " + std::to_string(placement) + " " + rgb);
}
void measureText(const char* text, int length, double* w, double* h, double* d, double* a,
                 void* c) {
  add(c, "measureText " + quoted(text, length) + " " + std::to_string(length));
  // Made-up metrics that ignore the selected font: a length of 3 gives w = 30 and h = 12. Each
  // result pointer may be null.
  if (w) *w = 10.0 * length;
  if (h) *h = 12;
  if (d) *d = 0;
  if (a) *a = 6;
}
void selectFont(const char* face, double size, int style, const uint32_t* colour, void* c) {
  std::string name = "null";
  if (face) {
    name = "\"";
    name += face;
    name += "\"";
  }
  add(c, "selectFont " + name + " " + number(size) + " " + std::to_string(style) + " " +
             (colour ? hex(*colour) : "null"));
}
void drawFocusRect(double l, double t, double r, double b, int show, void* c) {
  add(c, "drawFocusRect " + number(l) + " " + number(t) + " " + number(r) + " " + number(b) + " " +
             std::to_string(show));
}
void drawFrameRect(double l, double t, double r, double b, void* c) {
  add(c, "drawFrameRect " + number(l) + " " + number(t) + " " + number(r) + " " + number(b));
}
void drawImage(int x, int y, int columns, int rows, int cw, int ch, const uint8_t* red,
               const uint8_t* green, const uint8_t* blue, void* c) {
  add(c, "drawImage " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(columns) + " " + std::to_string(rows) + " " + std::to_string(cw) + " " +
             std::to_string(ch) + " " + pointer(red) + " " + pointer(green) + " " + pointer(blue));
}
void getPixelScale(double* x, double* y, void* c) {
  add(c, "getPixelScale");
  if (x) *x = 1;
  if (y) *y = 1;
}
void fillRect(double l, double t, double r, double b, int mode, void* c) {
  add(c, "fillRect " + number(l) + " " + number(t) + " " + number(r) + " " + number(b) + " " +
             std::to_string(mode));
}

}  // namespace

std::string polylineCall(const std::vector<double>& x, const std::vector<double>& y,
                         const PlotStyle& style) {
  // The count comes from x alone, so y must hold at least as many values.
  return polylineLine(x.data(), y.data(), int(x.size()), style) + "\n";
}

std::string textCall(double x, double y, const std::string& text, int placement) {
  return "drawText " + number(x) + " " + number(y) + " " + quoted(text.data(), int(text.size())) +
         " " + std::to_string(text.size()) + " " + std::to_string(placement) + " null\n";
}

// Every argument is formatted as a double, while the callbacks write their integers with
// std::to_string: the two agree for 320 but not for 100000, which becomes 1e+05 here.
std::string call(const std::string& operation, std::initializer_list<double> arguments) {
  std::string line = operation;
  for (double v : arguments) {
    line += ' ';
    line += number(v);
  }
  return line + "\n";
}

int countCalls(const std::string& log, const std::string& operation) {
  int count = 0;
  for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
    // A space, a newline or the end of the log must follow the operation, so drawText lines are
    // not counted for draw.
    if (log.compare(at, operation.size(), operation) == 0 &&
        (at + operation.size() == log.size() || log[at + operation.size()] == ' ' ||
         log[at + operation.size()] == '\n'))
      count++;
    // Needed for a last line without a newline: npos + 1 wraps to 0, and the loop would start over
    // without end.
    if (log.find('\n', at) == std::string::npos) break;
  }
  return count;
}

std::string describeStyle(const PlotStyle& s) {
  return "{width=" + std::to_string(s.lineWidth) + " size=" + std::to_string(s.markerSize) +
         " line=" + character(s.lineStyle) + " marker=" + character(s.marker) +
         " flags=" + hex(s.flags) + " hint=" + std::to_string(s.hint) +
         " color=" + hex(s.lineColor) + " fill=" + hex(s.fillColor) + " edge=" + hex(s.edgeColor) +
         " face=" + hex(s.faceColor) + "}";
}

RecordingInterface::RecordingInterface() : interface {
} {
  interface.pushClipRect = pushClipRect;
  interface.popClipRect = popClipRect;
  interface.drawPolyline = drawPolyline;
  interface.drawEllipse = drawEllipse;
  interface.drawText = drawText;
  interface.measureText = measureText;
  interface.selectFont = selectFont;
  interface.drawFocusRect = drawFocusRect;
  interface.drawFrameRect = drawFrameRect;
  interface.drawImage = drawImage;
  interface.getPixelScale = getPixelScale;
  interface.fillRect = fillRect;
  interface.leftMarginFactor = 5.0;
  interface.rightMarginFactor = 0.5;
  interface.topMarginFactor = 2.0;
  interface.bottomMarginFactor = 2.0;
  interface.deviceScaleX = 1.0;
  interface.deviceScaleY = 1.0;
  interface.layoutUnitX = 8.0;
  interface.layoutUnitY = 8.0;
  interface.hitDistance = 20.0;
}

std::string withoutMeasures(const std::string& log) {
  std::string kept;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // The end takes in the newline if there is one, so kept lines are copied whole.
    end = end == std::string::npos ? log.size() : end + 1;
    if (log.compare(start, 12, "measureText ") != 0) kept.append(log, start, end - start);
    start = end;
  }
  return kept;
}
