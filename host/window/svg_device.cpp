/*
 * Turns drawing calls into SVG text in memory, holding output back in three stages: line segments
 * gather into a polyline, elements with equal attributes into a run, and runs into a group for the
 * current clip. Methods that change the pen or clip, or add an element, first flush the polyline,
 * because its attributes are read only when it is written. Text sizes come from the metrics
 * device, which is not owned and must outlive this one; font selections here are not passed on to
 * it. finish() empties the stages in order and closes the document.
 */
#include "host/window/svg_device.h"

#include <QBuffer>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "host/platform/vector_text.h"

namespace {

constexpr int DefaultFontPixels = 13;

// Red is in the lowest byte, so 0x0000FF gives "#ff0000". Bits above the lowest 24 are ignored.
std::string colourText(uint32_t c) {
  // Exactly one '#', six digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(c & 0xFF), unsigned(c >> 8 & 0xFF),
                unsigned(c >> 16 & 0xFF));
  return text;
}

void appendInt(std::string* out, int32_t v) { *out += std::to_string(v); }

// Text as XML character data or attribute value: markup characters escaped,
// control characters (not allowed in XML) left out.
std::string escaped(const std::string& utf8) {
  // Going byte by byte is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or above
  // and pass unchanged. The loop variable is unsigned so that they do not compare as negative and
  // get dropped.
  std::string out;
  for (unsigned char c : utf8) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else if (c >= 0x20 || c == '\t')
      out += char(c);
  }
  return out;
}

// A negative count becomes 0, since Qt would take it to mean text that ends at a zero.
std::string utf8Of(const char16_t* text, int64_t count) {
  return QString::fromUtf16(text, qsizetype(std::max<int64_t>(count, 0))).toUtf8().toStdString();
}

}  // namespace

SvgDevice::SvgDevice(int32_t width, int32_t height, DeviceContext* metrics) : metrics_(metrics) {
  out_ =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"";
  appendInt(&out_, width);
  out_ += "\" height=\"";
  appendInt(&out_, height);
  out_ += "\" viewBox=\"0 0 ";
  appendInt(&out_, width);
  out_ += ' ';
  appendInt(&out_, height);
  out_ += "\">\n<title>Orvane</title>\n<desc>Figures</desc>\n";
  // Text drawn before any font is selected needs font attributes too.
  selectDefaultFont();
}

// May be called again: the closing tags are added once and the same picture is returned.
std::string SvgDevice::finish() {
  if (!finished_) {
    // The line goes first, because it becomes an element of the run that closeGroup() writes.
    flushLine();
    closeGroup();
    out_ += "</svg>\n";
    finished_ = true;
  }
  return out_;
}

// A single element carries the attributes itself; several are wrapped in a group that states them
// once. The second half of each pair ends the tag, so attributes have to go in before it.
void SvgDevice::flushRun() {
  if (run_.size() == 1) {
    out_ += '<' + run_[0].first + ' ' + runAttributes_ + run_[0].second + '\n';
  } else if (!run_.empty()) {
    out_ += "<g " + runAttributes_ + ">\n";
    for (const auto& e : run_) out_ += '<' + e.first + e.second + '\n';
    out_ += "</g>\n";
  }
  run_.clear();
}

// The waiting run belongs to the open group and is written before its end tag.
void SvgDevice::closeGroup() {
  flushRun();
  if (groupOpen_) out_ += "</g>\n";
  groupOpen_ = false;
}

void SvgDevice::element(const std::string& attributes, const std::string& open,
                        const std::string& tail) {
  // The clip is checked before the attributes: closing the group writes the old run while
  // runAttributes_ still describes it.
  if (!groupOpen_ || groupClip_ != state_.clipId) {
    closeGroup();
    // The shapes of a clip share its group; fills are even-odd.
    out_ += "<g fill-rule=\"evenodd\"";
    if (state_.clipId >= 0) out_ += " clip-path=\"url(#c" + std::to_string(state_.clipId) + ")\"";
    out_ += ">\n";
    groupOpen_ = true;
    groupClip_ = state_.clipId;
  }
  if (!run_.empty() && attributes != runAttributes_) flushRun();
  runAttributes_ = attributes;
  run_.emplace_back(open, tail);
}

std::string SvgDevice::penAttributes() const {
  std::string a = "stroke=\"" + colourText(state_.penColour) + "\"";
  // Widths of 0 and below draw as 1, which is SVG's default and needs no attribute.
  int32_t width = std::max(state_.penWidth, 1);
  if (width > 1) {
    a += " stroke-width=\"" + std::to_string(width) +
         "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
  }
  // Dash lengths in pen widths, as the screen's pens have them.
  DashPattern dashes = dashPatternOfPen(state_.penStyle);
  if (dashes.count > 0) {
    a += " stroke-dasharray=\"";
    for (int i = 0; i < dashes.count; i++) {
      if (i > 0) a += ' ';
      // SVG measures dashes in user units, so lengths 3 and 1 with a pen of width 2 become "6 2".
      a += std::to_string(int(dashes.lengths[i]) * width);
    }
    a += "\"";
  }
  return a;
}

// "none" has to be written out, since SVG fills shapes with black by default.
std::string SvgDevice::shapeAttributes() const {
  std::string fill = state_.brush ? colourText(*state_.brush) : std::string("none");
  return "fill=\"" + fill + "\" " + penAttributes();
}

void SvgDevice::flushLine() {
  if (line_.size() < 2) {
    line_.clear();
    return;
  }
  std::vector<DevicePoint> points;
  // Leaves line_ empty for the next polyline.
  points.swap(line_);
  std::string d = "path d=\"M";
  for (size_t k = 0; k < points.size(); k++) {
    // One 'L' serves all later points: (0,0), (5,0), (5,5) gives "M0 0L5 0 5 5".
    if (k > 0) d += k == 1 ? 'L' : ' ';
    appendInt(&d, points[k].x);
    d += ' ';
    appendInt(&d, points[k].y);
  }
  element("fill=\"none\" " + penAttributes(), d + '"', "/>");
}

void SvgDevice::saveState() {
  flushLine();
  saved_.push_back(state_);
}

// The waiting line must be written with the pen and clip it was drawn under. Without a matching
// save the state stays as it is. The current point is not part of the state.
void SvgDevice::restoreState() {
  flushLine();
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

// A clip can only shrink here; restoreState() is the way back to a wider one. Rectangles that do
// not meet give an empty clip, not a negative size: 0 to 10 cut with 20 to 30 becomes 20 to 20.
void SvgDevice::intersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  flushLine();
  Rect r{left, top, std::max(left, right), std::max(top, bottom)};
  if (state_.clip) {
    const Rect& c = *state_.clip;
    r = {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
         std::min(r.bottom, c.bottom)};
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
  }
  state_.clip = r;
  // An equal rectangle keeps its earlier id, so its definition is written once and an open group
  // with that id can go on.
  for (size_t i = 0; i < clips_.size(); i++) {
    const Rect& c = clips_[i];
    if (c.left == r.left && c.top == r.top && c.right == r.right && c.bottom == r.bottom) {
      state_.clipId = int32_t(i);
      return;
    }
  }
  // Ends the group so that the definition stands at the top level, ahead of the first element that
  // refers to it.
  closeGroup();
  state_.clipId = int32_t(clips_.size());
  clips_.push_back(r);
  out_ += "<clipPath id=\"c" + std::to_string(state_.clipId) + "\"><rect x=\"" +
          std::to_string(r.left) + "\" y=\"" + std::to_string(r.top) + "\" width=\"" +
          std::to_string(r.right - r.left) + "\" height=\"" + std::to_string(r.bottom - r.top) +
          "\"/></clipPath>\n";
}

void SvgDevice::selectPen(DevicePenStyle style, int32_t width, uint32_t colour) {
  flushLine();
  state_.penStyle = style;
  state_.penWidth = width;
  state_.penColour = colour & 0xFFFFFF;
}

// Needs no flush: a polyline has no fill, and shapes already added hold their colours as text.
void SvgDevice::selectSolidBrush(uint32_t colour) { state_.brush = colour & 0xFFFFFF; }

void SvgDevice::selectNullBrush() { state_.brush.reset(); }

void SvgDevice::polygon(const DevicePoint* points, int32_t count) {
  flushLine();
  if (points == nullptr || count < 2) return;
  std::string d = "path d=\"M";
  for (int32_t k = 0; k < count; k++) {
    if (k > 0) d += k == 1 ? 'L' : ' ';
    appendInt(&d, points[k].x);
    d += ' ';
    appendInt(&d, points[k].y);
  }
  // 'Z' closes the outline, so callers need not repeat the first point.
  element(shapeAttributes(), d + "Z\"", "/>");
}

void SvgDevice::moveTo(int32_t x, int32_t y) {
  flushLine();
  current_ = {x, y};
}

// Connected segments become one path, so joins and dashes run through. current_ survives a flush,
// which lets a line continue from the same point after a pen change.
void SvgDevice::lineTo(int32_t x, int32_t y) {
  if (line_.empty()) line_.push_back(current_);
  line_.push_back({x, y});
  current_ = {x, y};
}

void SvgDevice::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  flushLine();
  if (right - left < 1 || bottom - top < 1) return;
  // The outline runs inside the rectangle, as on the raster.
  const double w = right - left - 1, h = bottom - top - 1;
  char text[160];
  // The rectangle 0, 0, 11, 21 gives centre (5, 10) and radii 5 and 10.
  std::snprintf(text, sizeof text, "ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\"", left + w / 2,
                top + h / 2, w / 2, h / 2);
  element(shapeAttributes(), text, "/>");
}

void SvgDevice::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  flushLine();
  if (right - left < 1 || bottom - top < 1) return;
  element(shapeAttributes(),
          "rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
              std::to_string(right - left - 1) + "\" height=\"" + std::to_string(bottom - top - 1) +
              '"',
          "/>");
}

void SvgDevice::setPixel(int32_t x, int32_t y, uint32_t colour) {
  fillSolidRect(x, y, x + 1, y + 1, colour);
}

void SvgDevice::fillSolidRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                              uint32_t colour) {
  flushLine();
  if (right - left < 1 || bottom - top < 1) return;
  // With no outline the full extent is filled: 0 to 10 gives width 10, where rectangle() writes 9.
  element("fill=\"" + colourText(colour) + "\" stroke=\"none\"",
          "rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
              std::to_string(right - left) + "\" height=\"" + std::to_string(bottom - top) + '"',
          "/>");
}

void SvgDevice::setFont(const std::u16string& face, double pixels, bool bold, bool italic,
                        bool underline) {
  std::string family = face.empty() ? std::string("DejaVu Sans") : utf8Of(face.data(), face.size());
  char size[32];
  std::snprintf(size, sizeof size, "%g", pixels);
  state_.fontAttributes = "font-family=\"" + escaped(family) + "\" font-size=\"" + size + "\"";
  if (bold) state_.fontAttributes += " font-weight=\"bold\"";
  if (italic) state_.fontAttributes += " font-style=\"italic\"";
  if (underline) state_.fontAttributes += " text-decoration=\"underline\"";
}

// The sign of the height is ignored: -16 and 16 both give 16 pixels. The value becomes a double
// before abs(), so the lowest integer has a magnitude too.
bool SvgDevice::selectFont(const DeviceFont& font) {
  double pixels =
      font.height == 0 ? DefaultFontPixels : std::min(std::abs(double(font.height)), 2048.0);
  setFont(font.face, pixels, font.bold, font.italic, font.underline);
  return true;
}

// 90 tenths are 9 points, which make 12 pixels. The limit of 2048 applies to the points, before
// the conversion.
bool SvgDevice::selectPointFont(const std::u16string& face, int32_t tenthsOfPoint) {
  if (tenthsOfPoint <= 0) return false;
  // Points at 96 pixels to the inch.
  setFont(face, std::min(tenthsOfPoint / 10.0, 2048.0) * 96.0 / 72.0, false, false, false);
  return true;
}

void SvgDevice::selectDefaultFont() { setFont(u"", DefaultFontPixels, false, false, false); }

void SvgDevice::textExtent(const char16_t* text, int64_t count, int32_t* width, int32_t* height) {
  metrics_->textExtent(text, count, width, height);
}

bool SvgDevice::textMetrics(DeviceTextMetrics* metrics) { return metrics_->textMetrics(metrics); }

void SvgDevice::setTextColour(uint32_t colour) { state_.textColour = colour & 0xFFFFFF; }

void SvgDevice::textOut(int32_t x, int32_t y, const char16_t* text, int64_t count) {
  flushLine();
  std::u16string kept = textForVectorPicture(text, count);
  if (kept.empty()) return;
  // With y = 100 and a descent of 4 the baseline is 96; without metrics y itself is used.
  DeviceTextMetrics m{};
  // The text's bottom edge lies at y: its baseline the descent above.
  int32_t baseline = metrics_->textMetrics(&m) ? y - m.descent : y;
  // The tail starts with the end of the opening tag, because element() puts the attributes in
  // front of it.
  std::string body = ">";
  body += escaped(utf8Of(kept.data(), int64_t(kept.size())));
  body += "</text>";
  element("fill=\"" + colourText(state_.textColour) + "\" stroke=\"none\" " + state_.fontAttributes,
          "text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(baseline) +
              "\" xml:space=\"preserve\"",
          body);
}

// Inverting frames belong to a window; a picture has none.
void SvgDevice::focusRect(int32_t, int32_t, int32_t, int32_t) {}

// Draws one row of pixels stretched to a height of copies, which needs the aspect ratio switched
// off. A row that cannot be encoded is left out.
void SvgDevice::imageRow(int32_t x, int32_t y, const uint8_t* bgr, int32_t width, int32_t copies) {
  flushLine();
  if (bgr == nullptr || width < 1 || copies < 1) return;
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, so the stride is 16. QImage
  // reads the caller's bytes in place, which is enough as the row is encoded before returning.
  qsizetype stride = (qsizetype(width) * 3 + 3) / 4 * 4;
  QImage row(bgr, width, 1, stride, QImage::Format_BGR888);
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !row.save(&buffer, "PNG")) return;
  element("preserveAspectRatio=\"none\"",
          "image x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
              std::to_string(width) + "\" height=\"" + std::to_string(copies) +
              "\" xlink:href=\"data:image/png;base64," + png.toBase64().toStdString() + '"',
          "/>");
}
