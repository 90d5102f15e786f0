#include "host/platform/painter_device.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QSvgGenerator>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/files/file_replacement.h"
#include "host/platform/direct_raster.h"
#include "host/platform/painter_device_image.h"
#include "host/platform/platform_application.h"
#include "host/platform/vector_text.h"

namespace {

// Coordinates are kept inside this range before they reach the painter,
// whose rasteriser works in fixed point.
constexpr int32_t Guard = 1 << 22;
constexpr int DefaultFontPixels = 13;
constexpr int MaxFontPixels = 2048;

int32_t guarded(int32_t v) { return std::clamp(v, -Guard, Guard); }
bool inGuard(int32_t x, int32_t y) {
  return x >= -Guard && x <= Guard && y >= -Guard && y <= Guard;
}
QColor qcolour(uint32_t c) {
  return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}
QString qtext(const char16_t* text, int64_t count) {
  return QString::fromUtf16(text, qsizetype(std::max<int64_t>(count, 0)));
}
// Figure text, as every picture (the SVG one above all) can hold it.
QString figureText(const char16_t* text, int64_t count) {
  std::u16string kept = textForVectorPicture(text, count);
  return QString::fromUtf16(kept.data(), qsizetype(kept.size()));
}

// The rectangle from left, top to right, bottom (edges excluded), with its
// corners kept in the guard range.
QRect deviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  left = guarded(left), top = guarded(top), right = guarded(right), bottom = guarded(bottom);
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Clips the segment to the guard square (Liang-Barsky); false when nothing is left.
bool clipSegment(double& x0, double& y0, double& x1, double& y1) {
  double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
  double p[4] = {-dx, dx, -dy, dy};
  double q[4] = {x0 + Guard, Guard - x0, y0 + Guard, Guard - y0};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return false;
  x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
  x0 = x0 + t0 * dx, y0 = y0 + t0 * dy;
  return true;
}

QFont baseFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(DefaultFontPixels);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// The pen and brush the caller selected.
struct PenKey {
  DevicePenStyle style;
  int32_t width;
  uint32_t colour;
  bool operator==(const PenKey&) const = default;
};
constexpr uint32_t NoBrush = UINT32_MAX;

struct SavedState {
  std::optional<QRect> clip;
  QColor textColour;
  std::optional<PenKey> pen;
  std::optional<uint32_t> brush;
};

QPen qpen(const PenKey& key) {
  QPen pen(qcolour(key.colour));
  pen.setWidth(std::clamp(key.width, 1, 4096));
  pen.setCapStyle(key.width > 1 ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(key.width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
  // The dash lengths of the usual one-pixel styled pens.
  DashPattern dashes = dashPatternOfPen(key.style);
  if (dashes.count > 0)
    pen.setDashPattern(QList<qreal>(dashes.lengths, dashes.lengths + dashes.count));
  return pen;
}

// A colour (0x00BBGGRR) as a 32-bit image stores it, opaque.
uint32_t storedColour(uint32_t c) {
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Direct painting is on unless NVX_DIRECT_RASTER is 0 (for comparing pictures).
bool directRasterWanted() {
  const char* v = std::getenv("NVX_DIRECT_RASTER");
  return v == nullptr || std::strcmp(v, "0") != 0;
}

}  // namespace

struct PainterDevice::Impl {
  Impl() : image(ownImage) {}
  // Painting on a caller's image, which outlives the device.
  explicit Impl(QImage* target) : image(*target) {}

  QImage ownImage;
  QImage& image;  // the raster painted on; null for a vector or printer device
  QSize size;
  QByteArray svgBytes;  // the SVG picture, written as it is painted
  QBuffer svgBuffer{&svgBytes};
  std::unique_ptr<QSvgGenerator> svg;  // writes into svgBuffer, which outlives it
  QPainter painter;
  bool painting = false;
  int64_t textFailuresBefore = countTextFailures();  // glyphs lost before this device
  std::optional<QRect> clip;  // the painter's clip, kept for pixel operations
  QColor textColour{Qt::black};
  std::vector<SavedState> saved;
  QPoint current;
  // Consecutive lines drawn as one polyline, painted directly from here,
  // with the box of its points; `path` holds them for the painter.
  std::vector<DevicePoint> pending;
  int32_t pendingLeft = 0, pendingTop = 0, pendingRight = 0, pendingBottom = 0;
  QPolygon path;
  QPolygon corners;  // the points of the last polygon, kept for its room
  // The pen and brush selected, and those the painter holds: a selection
  // reaches the painter only when an operation of the painter uses it, so
  // that the fills and edges of surface faces, painted directly, change no
  // painter state. Unknown after a restore.
  std::optional<PenKey> pen, painterPen;
  std::optional<uint32_t> brush, painterBrush;  // NoBrush: none
  // The pixels the painter paints on, when they can be painted directly.
  DirectRaster direct{nullptr, 0};
  // Its size, when painted directly: below the fast path's limit.
  int32_t directWidth = 0, directHeight = 0;

  bool begin(QPaintDevice* device) {
    painting = painter.begin(device);
    if (!painting) return false;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setFont(baseFont());
    painter.setBrush(Qt::NoBrush);
    painterBrush = NoBrush;
    if (device == &image && image.format() == QImage::Format_RGB32 && directRasterWanted()) {
      // The buffer the painter took when it began (constBits never copies a
      // shared image, so both write to the same pixels).
      direct = {const_cast<uint8_t*>(image.constBits()), image.bytesPerLine()};
      directWidth = std::min(image.width(), DirectRasterLimit);
      directHeight = std::min(image.height(), DirectRasterLimit);
    }
    return true;
  }

  void applyPen() {
    if (!pen || painterPen == pen) return;
    painter.setPen(qpen(*pen));
    painterPen = pen;
  }

  void applyBrush() {
    if (!brush || painterBrush == brush) return;
    if (*brush == NoBrush) {
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.setBrush(qcolour(*brush));
    }
    painterBrush = brush;
  }

  // The colour of the selected pen when it is a one-pixel solid pen and
  // every pixel a stroke within `bounds` can reach lies inside the raster and
  // its clip; 0 when the painter must paint.
  uint32_t directPen(const QRect& bounds) const {
    if (direct.bits == nullptr || !pen || pen->style != DevicePenSolid || pen->width > 1) return 0;
    QRect reach = bounds.adjusted(-1, -1, 1, 1);
    if (reach.right() >= DirectRasterLimit || reach.bottom() >= DirectRasterLimit) return 0;
    if (!image.rect().contains(reach) || (clip && !clip->contains(reach))) return 0;
    return storedColour(pen->colour);
  }

  // The raster clipped as the painter clips, for a polygon within left ..
  // right, top .. bottom that may cross the clip (the bands of a large
  // surface cut faces); false when the painter must paint: a pen the fast
  // path does not draw, or pixels beyond the raster, where the painter cuts
  // the outline itself. Plain comparisons: every face of a surface asks.
  bool clippedRaster(int32_t left, int32_t top, int32_t right, int32_t bottom,
                     DirectRaster* out) const {
    if (direct.bits == nullptr || !pen || pen->style != DevicePenSolid || pen->width > 1)
      return false;
    // The reach: the bounds widened by one.
    if (left < 1 || top < 1 || right + 1 >= directWidth || bottom + 1 >= directHeight) return false;
    *out = direct;
    if (clip && !(clip->left() < left && clip->top() < top && clip->right() > right &&
                  clip->bottom() > bottom)) {
      out->clipLeft = clip->left(), out->clipTop = clip->top();
      out->clipRight = clip->right(), out->clipBottom = clip->bottom();
    }
    return true;
  }

  // A solid polygon painted directly; false when the painter must paint it.
  bool paintPolygon(const DevicePoint* p, int32_t count) {
    if (count < 3 || count > DirectPolygonPoints || !brush || *brush == NoBrush) return false;
    int32_t left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
    for (int32_t i = 1; i < count; i++) {
      left = std::min(left, p[i].x), right = std::max(right, p[i].x);
      top = std::min(top, p[i].y), bottom = std::max(bottom, p[i].y);
    }
    if (int64_t(right) - left > DirectPolygonReach || int64_t(bottom) - top > DirectPolygonReach)
      return false;
    DirectRaster raster;
    if (!clippedRaster(left, top, right, bottom, &raster)) return false;
    return directPolygon(raster, p, count, storedColour(*brush), storedColour(pen->colour));
  }

  void flush() {
    if (pending.size() > 1) {
      const QRect bounds(QPoint(pendingLeft, pendingTop), QPoint(pendingRight, pendingBottom));
      if (uint32_t colour = directPen(bounds)) {
        directPolyline(direct, pending.data(), int32_t(pending.size()), colour);
      } else {
        path.resize(qsizetype(pending.size()));
        for (size_t i = 0; i < pending.size(); i++)
          path[qsizetype(i)] = QPoint(pending[i].x, pending[i].y);
        applyPen();
        painter.drawPolyline(path);
      }
    }
    pending.clear();
  }

  void extendPending(int32_t x, int32_t y) {
    if (pending.empty()) {
      pendingLeft = pendingRight = x;
      pendingTop = pendingBottom = y;
    } else {
      pendingLeft = std::min(pendingLeft, x), pendingRight = std::max(pendingRight, x);
      pendingTop = std::min(pendingTop, y), pendingBottom = std::max(pendingBottom, y);
    }
    pending.push_back({x, y});
  }

  // Ready for an operation: pending lines drawn; false after finish.
  bool ready() {
    if (!painting) return false;
    if (!pending.empty()) flush();
    return true;
  }

  void setFont(QFont font) {
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
  }

  bool visible(const QRect& r) const {
    return r.intersects(QRect(0, 0, painter.device()->width(), painter.device()->height()));
  }

  void invert(int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    if (clip && !clip->contains(x, y)) return;
    if ((x + y) & 1) return;  // dotted: every other pixel
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    line[x] ^= 0x00FFFFFF;
  }
};

PainterDevice::PainterDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PainterDevice::~PainterDevice() { finish(); }

std::unique_ptr<PainterDevice> PainterDevice::createImage(int32_t width, int32_t height,
                                                          uint32_t background) {
  if (width < 1 || height < 1) return nullptr;
  ensurePlatformApplication();
  auto impl = std::make_unique<Impl>();
  impl->image = QImage(width, height, QImage::Format_RGB32);
  if (impl->image.isNull()) return nullptr;
  impl->image.fill(qcolour(background));
  impl->size = impl->image.size();
  if (!impl->begin(&impl->image)) return nullptr;
  return std::unique_ptr<PainterDevice>(new PainterDevice(std::move(impl)));
}

std::unique_ptr<PainterDevice> PainterDevice::createSvg(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  ensurePlatformApplication();
  auto impl = std::make_unique<Impl>();
  if (!impl->svgBuffer.open(QIODevice::WriteOnly)) return nullptr;
  impl->svg = std::make_unique<QSvgGenerator>();
  impl->svg->setOutputDevice(&impl->svgBuffer);
  impl->svg->setSize(QSize(width, height));
  impl->svg->setViewBox(QRect(0, 0, width, height));
  impl->size = QSize(width, height);
  if (!impl->begin(impl->svg.get())) return nullptr;
  return std::unique_ptr<PainterDevice>(new PainterDevice(std::move(impl)));
}

std::unique_ptr<PainterDevice> PainterDeviceImage::onImage(QImage* image) {
  if (image == nullptr || image->isNull()) return nullptr;
  auto impl = std::make_unique<PainterDevice::Impl>(image);
  impl->size = image->size();
  if (!impl->begin(image)) return nullptr;
  return std::unique_ptr<PainterDevice>(new PainterDevice(std::move(impl)));
}

std::unique_ptr<PainterDevice> PainterDeviceImage::onPaintDevice(QPaintDevice* device) {
  if (device == nullptr) return nullptr;
  auto impl = std::make_unique<PainterDevice::Impl>();
  impl->size = QSize(device->width(), device->height());
  if (!impl->begin(device)) return nullptr;
  return std::unique_ptr<PainterDevice>(new PainterDevice(std::move(impl)));
}

int32_t PainterDevice::width() const { return impl_->size.width(); }

int32_t PainterDevice::height() const { return impl_->size.height(); }

bool PainterDevice::finish() {
  if (!impl_->painting) return !textFailed();
  impl_->flush();
  impl_->painting = false;
  return impl_->painter.end() && !textFailed();
}

bool PainterDevice::textFailed() const { return countTextFailures() > impl_->textFailuresBefore; }

uint32_t PainterDevice::pixel(int32_t x, int32_t y) {
  impl_->ready();
  const QImage& image = impl_->image;
  if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
  QRgb rgb = image.pixel(x, y);
  return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16;
}

const QImage* PainterDeviceImage::of(PainterDevice& device) {
  device.impl_->ready();
  return device.impl_->image.isNull() ? nullptr : &device.impl_->image;
}

bool PainterDevice::savePicture(const char* path, std::string* why) {
  QByteArray bytes;
  if (impl_->svg != nullptr) {
    if (!finish()) {
      *why = "the SVG picture could not be completed";
      return false;
    }
    bytes = impl_->svgBytes;
  } else {
    impl_->ready();
    QBuffer buffer(&bytes);
    if (impl_->image.isNull() || !buffer.open(QIODevice::WriteOnly) ||
        !impl_->image.save(&buffer, "PNG")) {
      *why = "the PNG picture could not be encoded";
      return false;
    }
  }
  return replaceFileContents(path, bytes.constData(), size_t(bytes.size()), why);
}

void PainterDevice::saveState() {
  if (!impl_->ready()) return;
  impl_->painter.save();
  impl_->saved.push_back({impl_->clip, impl_->textColour, impl_->pen, impl_->brush});
}

void PainterDevice::restoreState() {
  if (!impl_->ready() || impl_->saved.empty()) return;
  impl_->painter.restore();
  impl_->painterPen.reset();
  impl_->painterBrush.reset();
  const SavedState& saved = impl_->saved.back();
  impl_->clip = saved.clip;
  impl_->textColour = saved.textColour;
  impl_->pen = saved.pen;
  impl_->brush = saved.brush;
  impl_->saved.pop_back();
}

void PainterDevice::intersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!impl_->ready()) return;
  QRect r = right > left && bottom > top ? deviceRect(left, top, right, bottom) : QRect();
  impl_->clip = impl_->clip ? (*impl_->clip & r) : r;
  impl_->painter.setClipRect(r, Qt::IntersectClip);
}

// Selections end the pending polyline, as every operation does.
void PainterDevice::selectPen(DevicePenStyle style, int32_t width, uint32_t colour) {
  if (impl_->ready()) impl_->pen = PenKey{style, width, colour};
}

void PainterDevice::selectSolidBrush(uint32_t colour) {
  if (impl_->ready()) impl_->brush = colour & 0xFFFFFF;
}

void PainterDevice::selectNullBrush() {
  if (impl_->ready()) impl_->brush = NoBrush;
}

void PainterDevice::polygon(const DevicePoint* points, int32_t count) {
  if (!impl_->ready() || !points || count < 2 || impl_->paintPolygon(points, count)) return;
  QPolygon& polygon = impl_->corners;
  polygon.resize(count);
  for (int32_t i = 0; i < count; i++)
    polygon[i] = QPoint(guarded(points[i].x), guarded(points[i].y));
  impl_->applyPen();
  impl_->applyBrush();
  impl_->painter.drawPolygon(polygon, Qt::OddEvenFill);
}

void PainterDevice::moveTo(int32_t x, int32_t y) {
  if (!impl_->ready()) return;
  impl_->current = QPoint(x, y);
}

void PainterDevice::lineTo(int32_t x, int32_t y) {
  if (!impl_->painting) return;
  QPoint from = impl_->current, to(x, y);
  impl_->current = to;
  if (inGuard(from.x(), from.y()) && inGuard(x, y)) {
    if (impl_->pending.empty()) impl_->extendPending(from.x(), from.y());
    impl_->extendPending(x, y);
    return;
  }
  impl_->flush();
  double x0 = from.x(), y0 = from.y(), x1 = x, y1 = y;
  if (clipSegment(x0, y0, x1, y1)) {
    impl_->applyPen();
    impl_->painter.drawLine(QPoint(int(x0), int(y0)), QPoint(int(x1), int(y1)));
  }
}

void PainterDevice::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!impl_->ready()) return;
  QRect r = deviceRect(left, top, right, bottom);
  if (r.width() < 1 || r.height() < 1 || !impl_->visible(r)) return;
  impl_->applyPen();
  impl_->applyBrush();
  // The outline runs inside the rectangle, as the painter draws one pixel wider.
  impl_->painter.drawEllipse(r.adjusted(0, 0, -1, -1));
}

void PainterDevice::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!impl_->ready()) return;
  QRect r = deviceRect(left, top, right, bottom);
  if (r.width() < 1 || r.height() < 1 || !impl_->visible(r)) return;
  impl_->applyPen();
  impl_->applyBrush();
  impl_->painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void PainterDevice::setPixel(int32_t x, int32_t y, uint32_t colour) {
  if (!impl_->ready() || !inGuard(x, y)) return;
  impl_->painter.save();
  impl_->painter.setPen(QPen(qcolour(colour), 1));
  impl_->painter.drawPoint(x, y);
  impl_->painter.restore();
}

bool PainterDevice::selectFont(const DeviceFont& font) {
  if (!impl_->ready()) return false;
  QFont f = baseFont();
  if (!font.face.empty()) f.setFamily(qtext(font.face.data(), int64_t(font.face.size())));
  int pixels = font.height == 0
                   ? DefaultFontPixels
                   : int(std::min<int64_t>(std::abs(int64_t(font.height)), MaxFontPixels));
  f.setPixelSize(pixels);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  impl_->setFont(f);
  return true;
}

bool PainterDevice::selectPointFont(const std::u16string& face, int32_t tenthsOfPoint) {
  if (!impl_->ready() || tenthsOfPoint <= 0) return false;
  QFont f = baseFont();
  if (!face.empty()) f.setFamily(qtext(face.data(), int64_t(face.size())));
  f.setPointSizeF(std::min(tenthsOfPoint / 10.0, double(MaxFontPixels)));
  impl_->setFont(f);
  return true;
}

void PainterDevice::selectDefaultFont() {
  if (impl_->ready()) impl_->setFont(baseFont());
}

void PainterDevice::textExtent(const char16_t* text, int64_t count, int32_t* width,
                               int32_t* height) {
  QFontMetrics metrics = impl_->painter.fontMetrics();
  if (width) *width = impl_->painting ? metrics.horizontalAdvance(figureText(text, count)) : 0;
  if (height) *height = impl_->painting ? metrics.height() : 0;
}

bool PainterDevice::textMetrics(DeviceTextMetrics* metrics) {
  if (!impl_->painting || !metrics) return false;
  QFontMetrics fm = impl_->painter.fontMetrics();
  *metrics = {fm.height(), fm.ascent(), fm.descent(), std::max(fm.leading(), 0)};
  return true;
}

void PainterDevice::setTextColour(uint32_t colour) {
  if (impl_->ready()) impl_->textColour = qcolour(colour);
}

void PainterDevice::textOut(int32_t x, int32_t y, const char16_t* text, int64_t count) {
  if (!impl_->ready() || !inGuard(x, y) || count <= 0) return;
  QPainter& p = impl_->painter;
  QPen pen = p.pen();
  p.setPen(impl_->textColour);
  p.drawText(QPoint(x, y - p.fontMetrics().descent()), figureText(text, count));
  p.setPen(pen);
}

void PainterDevice::focusRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Inverting pixels needs a raster; a vector picture has no frames to remove.
  if (!impl_->ready() || impl_->image.isNull()) return;
  QRect r = deviceRect(left, top, right, bottom);
  if (r.width() < 1 || r.height() < 1 || !impl_->visible(r)) return;
  QRect inside = r & impl_->image.rect();
  for (int x = inside.left(); x <= inside.right(); x++) {
    impl_->invert(x, r.top());
    if (r.bottom() != r.top()) impl_->invert(x, r.bottom());
  }
  for (int y = std::max(r.top() + 1, inside.top()); y <= std::min(r.bottom() - 1, inside.bottom());
       y++) {
    impl_->invert(r.left(), y);
    if (r.right() != r.left()) impl_->invert(r.right(), y);
  }
}

void PainterDevice::imageRow(int32_t x, int32_t y, const uint8_t* bgr, int32_t width,
                             int32_t copies) {
  if (!impl_->ready() || !bgr || width < 1 || copies < 1) return;
  QRect target(guarded(x), guarded(y), std::min(width, Guard), std::min(copies, Guard));
  if (!impl_->visible(target)) return;
  qsizetype stride = (qsizetype(width) * 3 + 3) / 4 * 4;
  QImage row(bgr, width, 1, stride, QImage::Format_BGR888);
  impl_->painter.drawImage(target, row);
}

void PainterDevice::fillSolidRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  uint32_t colour) {
  if (!impl_->ready()) return;
  QRect r = deviceRect(left, top, right, bottom);
  if (r.width() < 1 || r.height() < 1) return;
  impl_->painter.fillRect(r, qcolour(colour));
}
