// Painting straight into the raster against the platform painter: random
// polygons and polylines of every shape a picture holds (small faces, large
// ones, slivers, repeated and collinear points, axis-parallel edges) must
// cover exactly the painter's pixels, and a device painting directly must
// leave the same picture as one that never does, whatever the clip, the
// pens and the points.
#include "host/platform/direct_raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/platform/painter_device.h"
#include "host/platform/painter_device_image.h"
#include "host/platform/platform_application.h"

namespace direct_raster_test {

constexpr int Width = 96, Height = 72;
constexpr QRgb Background = 0xFFFFFFFF, Pen = 0xFF102030, Fill = 0xFFC08040;

// Points of one of the shapes pictures hold, within a square of `spread`
// pixels and one pixel inside a `width` by `height` image.
struct Shapes {
  int width, height, spread;
  std::mt19937 random{20261215};
  int below(int n) { return int(random() % unsigned(n)); }
  std::vector<DevicePoint> next(int count) {
    std::vector<DevicePoint> p(static_cast<size_t>(count));
    int kind = below(5), left = below(std::max(width - spread, 1)),
        top = below(std::max(height - spread, 1));
    int x = left + below(spread), y = top + below(spread);
    for (size_t i = 0; i < p.size(); i++) {
      DevicePoint& q = p[i];
      switch (kind) {
        case 0:  // a surface face: a few pixels across
          q = {x + below(9) - 4, y + below(9) - 4};
          break;
        case 1:  // anywhere in the square
          q = {left + below(spread), top + below(spread)};
          break;
        case 2:  // a sliver: points in pairs a pixel apart, far from each other
          if (i % 2 == 0) x = left + below(spread), y = top + below(spread);
          q = {x + below(3) - 1, y + below(3) - 1};
          break;
        case 3:  // repeated and collinear points
          q = {x + 3 * (below(3) - 1), y + 2 * (below(3) - 1)};
          break;
        default:  // edges along the axes
          q = below(2) ? DevicePoint{x, top + below(spread)} : DevicePoint{left + below(spread), y};
          break;
      }
      q = {std::clamp(q.x, 1, width - 2), std::clamp(q.y, 1, height - 2)};
    }
    return p;
  }
};

QPolygon qpolygon(const std::vector<DevicePoint>& p) {
  QPolygon q;
  for (const DevicePoint& d : p) q << QPoint(d.x, d.y);
  return q;
}

std::string text(const std::vector<DevicePoint>& p) {
  std::string s;
  for (const DevicePoint& d : p) s += " (" + std::to_string(d.x) + "," + std::to_string(d.y) + ")";
  return s;
}

// The pixels a drawing of `p` can reach, and a margin.
QRect around(const std::vector<DevicePoint>& p) {
  QRect r;
  for (const DevicePoint& d : p) r |= QRect(d.x, d.y, 1, 1);
  return r.adjusted(-2, -2, 2, 2);
}

// Background within `r`, so that large images cost only what is drawn.
void clear(QImage& image, const QRect& r) {
  QRect in = r & image.rect();
  for (int y = in.top(); y <= in.bottom(); y++) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line + in.left(), line + in.right() + 1, Background);
  }
}

// Where two images of one size differ: empty when they are the same, else
// how many pixels differ, the box around them and the first one's colours.
std::string difference(const QImage& a, const QImage& b) {
  // Both are RGB32 images of one size, whose rows follow each other.
  if (std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0) return "";
  int count = 0;
  QRect box;
  std::string first;
  for (int y = 0; y < a.height(); y++) {
    auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); x++) {
      if (p[x] == q[x]) continue;
      if (count++ == 0) {
        char text[80];
        std::snprintf(text, sizeof text, " first (%d, %d): %08X direct, %08X painter", x, y, p[x],
                      q[x]);
        first = text;
      }
      box |= QRect(x, y, 1, 1);
    }
  }
  return std::to_string(count) + " pixels differ in x " + std::to_string(box.left()) + ".." +
         std::to_string(box.right()) + ", y " + std::to_string(box.top()) + ".." +
         std::to_string(box.bottom()) + ";" + first;
}

// The painter as painter devices set it up: no antialiasing, a one-pixel pen
// with flat ends.
class Reference {
 public:
  Reference(int width, int height) : image(width, height, QImage::Format_RGB32) {
    image.fill(Background);
  }
  // The painter's picture of p, within clip when one is given.
  QImage& paint(const std::vector<DevicePoint>& p, bool polygon, const QRect* clip = nullptr) {
    clear(image, around(p));
    QPainter painter(&image);
    if (clip != nullptr) painter.setClipRect(*clip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen{QColor(Pen)};
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    if (polygon) {
      painter.setBrush(QColor(Fill));
      painter.drawPolygon(qpolygon(p), Qt::OddEvenFill);
    } else {
      painter.drawPolyline(qpolygon(p));
    }
    return image;
  }
  QImage image;
};

class DirectRasterTest : public testing::Test {
 protected:
  void SetUp() override {
    ensurePlatformApplication();
    sized(Width, Height);
  }
  QImage& paintDirect(const std::vector<DevicePoint>& p, bool polygon) {
    clear(direct, around(p));
    DirectRaster raster{direct.bits(), direct.bytesPerLine()};
    if (polygon) {
      directPolygon(raster, p.data(), int32_t(p.size()), Fill, Pen);
    } else {
      directPolyline(raster, p.data(), int32_t(p.size()), Pen);
    }
    return direct;
  }
  // Images of that size for the next comparisons.
  void sized(int width, int height) {
    direct = QImage(width, height, QImage::Format_RGB32);
    direct.fill(Background);
    reference = Reference(width, height);
  }
  // Both whole images alike after painting `p` into them (they were alike
  // before), so that a stray pixel anywhere shows: empty when they are,
  // else where they differ.
  std::string mismatch(const std::vector<DevicePoint>& p, bool polygon) {
    return difference(paintDirect(p, polygon), reference.paint(p, polygon));
  }
  QImage direct;
  Reference reference{Width, Height};
};

// Fill and outline in different colours, so a pixel the fill covers and the
// outline does not is checked as well as the outline's own. Small images
// (mostly faces) and a large one, where the painter's fixed-point fill is
// farthest from exact centres for the largest polygons the fast path takes.
TEST_F(DirectRasterTest, PolygonsCoverThePaintersPixels) {
  struct Case {
    int width, height, spread, count;
  };
  for (Case c :
       {Case{Width, Height, Height, 20000}, Case{1500, 1100, DirectPolygonReach + 1, 1500}}) {
    sized(c.width, c.height);
    Shapes shapes{c.width, c.height, c.spread};
    int failures = 0;
    for (int t = 0; t < c.count && failures < 5; t++) {
      auto p = shapes.next(t % 10 < 6 ? 3 : 3 + t % 4);
      const std::string why = mismatch(p, true);
      if (!why.empty()) {
        ADD_FAILURE() << c.width << " x " << c.height << " polygon" << text(p) << ": " << why;
        failures++;
      }
    }
    // The most points the fast path takes.
    auto many = shapes.next(DirectPolygonPoints);
    EXPECT_EQ(mismatch(many, true), "") << text(many);
  }
}

// Polygons cut by a clip, as the bands of a large surface and the plot's
// box cut faces: the pixels the painter leaves inside the clip, whatever
// side of the polygon the clip's edges cross.
TEST_F(DirectRasterTest, ClippedPolygonsCoverThePaintersPixels) {
  Shapes shapes{Width, Height, 24};
  int failures = 0;
  for (int t = 0; t < 20000 && failures < 5; t++) {
    auto p = shapes.next(t % 10 < 6 ? 3 : 3 + t % 4);
    QRect box = around(p).adjusted(2, 2, -2, -2);
    // Each edge of the clip inside the polygon's box, on its edge or beyond.
    auto cut = [&](int low, int high) { return low - 1 + shapes.below(high - low + 3); };
    QRect clip(QPoint(cut(box.left(), box.right()), cut(box.top(), box.bottom())),
               QPoint(cut(box.left(), box.right()), cut(box.top(), box.bottom())));
    clip = clip.normalized();
    clear(direct, around(p));
    DirectRaster raster{direct.bits(), direct.bytesPerLine(), clip.left(),
                        clip.top(),    clip.right(),          clip.bottom()};
    directPolygon(raster, p.data(), int32_t(p.size()), Fill, Pen);
    reference.paint(p, true, &clip);
    const std::string why = difference(direct, reference.image);
    if (!why.empty()) {
      ADD_FAILURE() << "polygon" << text(p) << " clip " << clip.left() << "," << clip.top() << ".."
                    << clip.right() << "," << clip.bottom() << ": " << why;
      failures++;
    }
  }
}

// Lines of any length are stroked exactly.
TEST_F(DirectRasterTest, PolylinesCoverThePaintersPixels) {
  struct Case {
    int width, height, count;
  };
  for (Case c : {Case{Width, Height, 20000}, Case{1500, 1100, 1500}}) {
    sized(c.width, c.height);
    Shapes shapes{c.width, c.height, c.height};
    int failures = 0;
    for (int t = 0; t < c.count && failures < 5; t++) {
      auto p = shapes.next(2 + t % 7);
      // Every third one ends where it starts, which the painter strokes closed.
      if (t % 3 == 0) p.push_back(p.front());
      const std::string why = mismatch(p, false);
      if (!why.empty()) {
        ADD_FAILURE() << c.width << " x " << c.height << " polyline" << text(p) << ": " << why;
        failures++;
      }
    }
  }
  // A long polyline, as a plotted curve makes: a walk of short steps.
  std::mt19937 random(3);
  std::vector<DevicePoint> walk{{750, 550}};
  for (int i = 0; i < 5000; i++) {
    DevicePoint q = walk.back();
    q = {std::clamp(q.x + int(random() % 21) - 10, 1, 1498),
         std::clamp(q.y + int(random() % 21) - 10, 1, 1098)};
    walk.push_back(q);
  }
  EXPECT_EQ(mismatch(walk, false), "");
}

// A device painting directly and one that never does, driven alike through
// random operations: points off the image and the clip, huge ones, pens the
// fast path refuses, brushes, nested clips.
class DeviceMatch : public DirectRasterTest {
 protected:
  static std::unique_ptr<PainterDevice> device(bool direct) {
    if (!direct) setenv("NVX_DIRECT_RASTER", "0", 1);
    auto d = PainterDevice::createImage(Width, Height, 0xFFFFFF);
    unsetenv("NVX_DIRECT_RASTER");
    return d;
  }
  static bool same(PainterDevice& a, PainterDevice& b) {
    for (int y = 0; y < Height; y++)
      for (int x = 0; x < Width; x++)
        if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
  }
};

TEST_F(DeviceMatch, RandomOperationsLeaveTheSamePicture) {
  std::mt19937 random(7);
  auto below = [&](int n) { return int(random() % unsigned(n)); };
  auto coordinate = [&](int size) {
    int k = below(20);
    if (k == 0) return below(2) ? 3000000 : -3000000;
    if (k < 4) return below(size + 40) - 20;  // near and beyond the edges
    return below(size);
  };
  for (int round = 0; round < 100; round++) {
    auto fast = device(true), slow = device(false);
    ASSERT_TRUE(fast && slow);
    auto both = [&](auto f) {
      f(*fast);
      f(*slow);
    };
    int depth = 0;
    for (int op = 0; op < 400; op++) {
      int kind = below(12);
      uint32_t colour = random() & 0xFFFFFF;
      if (kind == 0) {
        auto style = DevicePenStyle(below(6) < 4 ? 0 : below(4));
        int width = below(5) < 4 ? below(2) : 2;
        both([&](PainterDevice& d) { d.selectPen(style, width, colour); });
      } else if (kind == 1) {
        both([&](PainterDevice& d) { d.selectSolidBrush(colour); });
      } else if (kind == 2) {
        both([&](PainterDevice& d) { d.selectNullBrush(); });
      } else if (kind <= 6) {
        // A face: small and near one point, or anywhere.
        std::vector<DevicePoint> p(size_t(3 + below(3) / 2));
        int x = coordinate(Width), y = coordinate(Height), spread = below(2) ? 8 : 200;
        for (DevicePoint& q : p)
          q = {x + below(spread) - spread / 2, y + below(spread) - spread / 2};
        if (below(8) == 0) p[0] = {coordinate(Width), coordinate(Height)};
        both([&](PainterDevice& d) { d.polygon(p.data(), int32_t(p.size())); });
      } else if (kind <= 9) {
        int n = 1 + below(4), x = coordinate(Width), y = coordinate(Height);
        std::vector<DevicePoint> p;
        for (int i = 0; i < n; i++) p.push_back({x + below(30) - 15, y + below(30) - 15});
        if (below(6) == 0) p.push_back({coordinate(Width), coordinate(Height)});
        both([&](PainterDevice& d) {
          d.moveTo(x, y);
          for (const DevicePoint& q : p) d.lineTo(q.x, q.y);
        });
      } else if (kind == 10 && depth < 3) {
        int l = coordinate(Width), t = coordinate(Height);
        int r = l + below(Width), b = t + below(Height);
        depth++;
        both([&](PainterDevice& d) {
          d.saveState();
          d.intersectClip(l, t, r, b);
        });
      } else if (depth > 0) {
        depth--;
        both([&](PainterDevice& d) { d.restoreState(); });
      }
    }
    for (; depth > 0; depth--) both([](PainterDevice& d) { d.restoreState(); });
    ASSERT_TRUE(same(*fast, *slow)) << "round " << round;
  }
}

// An image shared with a copy before painting: the painter copies it when it
// begins, and direct pixels land in the painter's buffer, not in the copy.
TEST_F(DeviceMatch, SharedImageKeepsItsCopyAndOnePicture) {
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(Background);
  QImage copy = image;
  auto device = PainterDeviceImage::onImage(&image);
  ASSERT_NE(device, nullptr);
  auto slow = DeviceMatch::device(false);
  DevicePoint face[] = {{10, 10}, {40, 12}, {20, 40}};
  for (PainterDevice* d : {device.get(), slow.get()}) {
    d->selectPen(DevicePenSolid, 1, 0x0000FF);
    d->selectSolidBrush(0x00FF00);
    d->polygon(face, 3);  // painted directly
    d->selectPen(DevicePenDash, 1, 0xFF0000);
    d->moveTo(5, 20);
    d->lineTo(90, 25);  // painted by the painter, over the face
  }
  EXPECT_TRUE(same(*device, *slow));
  EXPECT_EQ(device->pixel(20, 30), 0x00FF00u);
  const QImage* painted = PainterDeviceImage::of(*device);
  ASSERT_NE(painted, nullptr);
  EXPECT_EQ(painted->pixel(20, 30), 0xFF00FF00);
  for (int y = 0; y < Height; y++)
    for (int x = 0; x < Width; x++) ASSERT_EQ(copy.pixel(x, y), Background);
}

}  // namespace direct_raster_test
