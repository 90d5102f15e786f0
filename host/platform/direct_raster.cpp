#include "host/platform/direct_raster.h"

#include <climits>
#include <cstdlib>
#include <utility>

namespace {

void put(const DirectRaster& r, int64_t x, int64_t y, uint32_t colour) {
  reinterpret_cast<uint32_t*>(r.bits + y * r.bytesPerLine)[x] = colour;
}

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The fill. Row y samples at y + 0.5 (integer points never lie there); a
// crossing at X covers the centres i + 0.5 with X < i + 0.5 on the left of a
// span and i + 0.5 <= X on its right. Both bounds are x0 + floor((X - x0) -
// 0.5) in exact integers, the left one plus one.
int64_t crossing(const DevicePoint& a, const DevicePoint& b, int64_t y) {
  int64_t den = 2 * (int64_t(b.y) - a.y);
  int64_t num = (2 * (y - a.y) + 1) * (int64_t(b.x) - a.x);
  if (den < 0) den = -den, num = -num;
  return a.x + floorDiv(2 * num - den, 2 * den);
}

void fillEvenOdd(const DirectRaster& r, const DevicePoint* p, int32_t n, uint32_t colour) {
  int32_t top = p[0].y, bottom = p[0].y;
  for (int32_t i = 1; i < n; i++) top = std::min(top, p[i].y), bottom = std::max(bottom, p[i].y);
  int64_t xs[DirectPolygonPoints];
  for (int64_t y = top; y < bottom; y++) {
    int m = 0;
    for (int32_t i = 0; i < n; i++) {
      const DevicePoint& a = p[i];
      const DevicePoint& b = p[i + 1 < n ? i + 1 : 0];
      if (std::min(a.y, b.y) <= y && y < std::max(a.y, b.y)) {
        int64_t x = crossing(a, b, y);
        int k = m++;
        for (; k > 0 && xs[k - 1] > x; k--) xs[k] = xs[k - 1];
        xs[k] = x;
      }
    }
    for (int k = 0; k + 1 < m; k += 2) {
      for (int64_t x = xs[k] + 1; x <= xs[k + 1]; x++) put(r, x, y, colour);
    }
  }
}

// The painter's one-pixel stroker: 26.6 fixed-point ends, 16.16 stepping
// along the major axis from row (column) round(start) up to round(end),
// excluded, whichever way the segment runs. Where segments meet it drops a
// pixel drawn twice, adds one where the path would leave a gap and widens the
// start of a segment that turns back by half a pixel.
enum Direction {
  NoDirection = 0,
  Down = 1,
  Up = 2,
  Right = 4,
  Left = 8,
  Vertical = 3,
  Horizontal = 12
};
enum Caps { CapBegin = 1, CapEnd = 2 };

struct Stroker {
  const DirectRaster* raster;
  uint32_t colour;
  int64_t lastX = INT_MIN, lastY = INT_MIN;  // the last pixel of the previous segment
  int lastDirection = NoDirection;
  bool lastAxisAligned = false;

  static int64_t fixedDiv(int64_t a, int64_t b) { return a * 65536 / b; }

  // One segment along its major axis: `u` is the major coordinate, `v` the
  // minor; `plot` receives (u, v). False when the segment covers no pixel.
  template <typename Plot>
  bool segment(int64_t u1, int64_t v1, int64_t u2, int64_t v2, int forward, Plot plot) {
    int caps = 0, direction = forward;
    bool swapped = u1 > u2;
    if (swapped) {
      std::swap(u1, u2), std::swap(v1, v2);
      direction = forward == Down ? Up : Left;
    }
    int mask = forward == Down ? Vertical : Horizontal;
    int64_t vinc = fixedDiv(v2 - v1, u2 - u1);
    int64_t v = v1 * 1024;
    if ((lastDirection ^ mask) == direction) caps |= swapped ? CapEnd : CapBegin;
    if (caps & CapBegin) u1 -= 32, v -= vinc >> 1;
    if (caps & CapEnd) u2 += 32;
    int64_t u = (u1 + 32) >> 6, us = (u2 + 32) >> 6;
    if (u == us) {
      return false;
    }
    int64_t round = vinc > 0 ? 32 : 0;
    v += ((u * 64) + round - u1) * vinc >> 6;
    int64_t firstU = u, firstV = v >> 16;
    int64_t endU = us - 1, endV = (v + (us - u - 1) * vinc) >> 16;
    if (swapped) std::swap(firstU, endU), std::swap(firstV, endV);
    bool axisAligned = std::llabs(vinc) < (1 << 14);
    // The previous pixel, in this segment's axes.
    int64_t lastU = forward == Down ? lastY : lastX, lastV = forward == Down ? lastX : lastY;
    if (lastX > INT_MIN) {
      if (firstU == lastU && firstV == lastV) {
        if (swapped) {
          --us;
        } else {
          ++u, v += vinc;
        }
      } else if (lastDirection != direction &&
                 ((axisAligned && lastAxisAligned && lastU != firstU && lastV != firstV) ||
                  std::llabs(lastU - firstU) > 1 || std::llabs(lastV - firstV) > 1)) {
        if (swapped) {
          ++us;
        } else {
          --u, v -= vinc;
        }
      } else if (lastDirection == direction && std::llabs(lastV - firstV) <= 1 &&
                 std::llabs(lastU - firstU) > 1) {
        v += vinc >> 1;
        endV = swapped ? v >> 16 : (v + (us - u - 1) * vinc) >> 16;
      }
    }
    lastDirection = direction;
    lastAxisAligned = axisAligned;
    if (forward == Down) {
      lastX = endV, lastY = endU;
    } else {
      lastX = endU, lastY = endV;
    }
    do {
      plot(u, v >> 16);
      v += vinc;
    } while (++u < us);
    return true;
  }

  // A segment between integer points; `draw` false only records where it
  // ends, as the closing segment of a closed path does before the first.
  bool line(DevicePoint a, DevicePoint b, bool draw) {
    int64_t x1 = int64_t(a.x) * 64, y1 = int64_t(a.y) * 64;
    int64_t x2 = int64_t(b.x) * 64, y2 = int64_t(b.y) * 64;
    const DirectRaster& r = *raster;
    uint32_t c = colour;
    if (std::llabs(x2 - x1) < std::llabs(y2 - y1))
      return segment(y1, x1, y2, x2, Down, [&](int64_t y, int64_t x) {
        if (draw) put(r, x, y, c);
      });
    if (x1 == x2) return false;
    return segment(x1, y1, x2, y2, Right, [&](int64_t x, int64_t y) {
      if (draw) put(r, x, y, c);
    });
  }

  void path(const DevicePoint* p, int32_t n, bool closed) {
    bool ends = n > 1 && p[n - 1].x == p[0].x && p[n - 1].y == p[0].y;
    if (ends || closed) {
      // Where the closing segment ends: the one before the repeated start.
      const DevicePoint& from = ends && n > 2 ? p[n - 2] : p[n - 1];
      line(from, p[0], false);
    }
    // A segment covering no pixel leaves the next one starting where it began.
    DevicePoint at = p[0];
    for (int32_t i = 1; i < n; i++) {
      if (line(at, p[i], true)) at = p[i];
    }
    if (closed) line(at, p[0], true);
  }
};

}  // namespace

void directPolygon(const DirectRaster& raster, const DevicePoint* points, int32_t count,
                   uint32_t fill, uint32_t pen) {
  if (count < 2 || count > DirectPolygonPoints) return;
  fillEvenOdd(raster, points, count, fill);
  Stroker{&raster, pen}.path(points, count, true);
}

void directPolyline(const DirectRaster& raster, const DevicePoint* points, int32_t count,
                    uint32_t pen) {
  if (count < 2) return;
  Stroker{&raster, pen}.path(points, count, false);
}
