#include "host/platform/direct_raster.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace {

void put(const DirectRaster& r, int64_t x, int64_t y, uint32_t colour) {
  if (x < r.clipLeft || x > r.clipRight || y < r.clipTop || y > r.clipBottom) return;
  reinterpret_cast<uint32_t*>(r.bits + y * r.bytesPerLine)[x] = colour;
}

// The floor of a / b and the remainder, 0 <= r < b.
void floorDivide(int32_t a, int32_t b, int32_t* q, int32_t* r) {
  *q = a / b, *r = a % b;
  if (*r < 0) --*q, *r += b;
}

// The fill. Row y samples at y + 0.5 (integer points never lie there); a
// crossing at X covers the centres i + 0.5 with X < i + 0.5 on the left of a
// span and i + 0.5 <= X on its right, so both bounds are floor(X - 0.5), the
// left one plus one. Along an edge from (x0, y0) down to (x1, y1), row
// y0 + k has floor(X - 0.5) = x0 + floor(((2k + 1) dx - dy) / (2 dy)),
// stepped in exact integers (a quotient and a remainder) that fit 32 bits
// within the reach.
struct EdgeStep {
  int32_t x, remainder, divisor, stepX, stepRemainder;
  EdgeStep(const DevicePoint& a, const DevicePoint& b) {
    int32_t dx = b.x - a.x, dy = b.y - a.y;
    divisor = 2 * dy;
    floorDivide(dx - dy, divisor, &x, &remainder);
    x += a.x;
    // An edge within one row never steps (most edges of small faces).
    stepX = stepRemainder = 0;
    if (dy > 1) floorDivide(2 * dx, divisor, &stepX, &stepRemainder);
  }
  void next() {
    x += stepX, remainder += stepRemainder;
    if (remainder >= divisor) x++, remainder -= divisor;
  }
};

// Rows of crossings, each edge stepped down its rows.
struct Crossings {
  int count;
  int32_t x[DirectPolygonPoints];
};

// Row y of the raster, from `first` to `last` inclusive, within the clip.
void fillSpan(const DirectRaster& r, int64_t y, int32_t first, int32_t last, uint32_t colour) {
  first = std::max(first, r.clipLeft), last = std::min(last, r.clipRight);
  auto* line = reinterpret_cast<uint32_t*>(r.bits + y * r.bytesPerLine);
  for (int32_t x = first; x <= last; x++) line[x] = colour;
}

// A triangle's rows cross two edges each: the one from its top to its
// bottom and one of the other two (any edge along a row crosses none). The
// same spans as the even-odd fill of its three edges.
void fillTriangle(const DirectRaster& r, const DevicePoint* p, uint32_t colour) {
  DevicePoint a = p[0], b = p[1], c = p[2];
  if (a.y > b.y) std::swap(a, b);
  if (b.y > c.y) std::swap(b, c);
  if (a.y > b.y) std::swap(a, b);
  if (a.y == c.y) return;
  EdgeStep longEdge(a, c);
  int32_t y = a.y;
  auto rows = [&](const DevicePoint& top, const DevicePoint& bottom) {
    if (top.y == bottom.y) return;
    EdgeStep edge(top, bottom);
    for (; y < bottom.y; y++, edge.next(), longEdge.next()) {
      if (y < r.clipTop || y > r.clipBottom) continue;
      fillSpan(r, y, std::min(longEdge.x, edge.x) + 1, std::max(longEdge.x, edge.x), colour);
    }
  };
  rows(a, b);
  rows(b, c);
}

void fillEvenOdd(const DirectRaster& r, const DevicePoint* p, int32_t n, uint32_t colour) {
  int32_t top = p[0].y, bottom = p[0].y;
  for (int32_t i = 1; i < n; i++) top = std::min(top, p[i].y), bottom = std::max(bottom, p[i].y);
  Crossings rows[DirectPolygonReach];
  const int32_t height = bottom - top;
  for (int32_t y = 0; y < height; y++) rows[y].count = 0;
  for (int32_t i = 0; i < n; i++) {
    DevicePoint a = p[i], b = p[i + 1 < n ? i + 1 : 0];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    EdgeStep edge(a, b);
    for (int32_t y = a.y - top; y < b.y - top; y++, edge.next()) {
      Crossings& row = rows[y];
      int k = row.count++;
      for (; k > 0 && row.x[k - 1] > edge.x; k--) row.x[k] = row.x[k - 1];
      row.x[k] = edge.x;
    }
  }
  const int32_t from = int32_t(std::max<int64_t>(0, int64_t(r.clipTop) - top));
  const int32_t to = int32_t(std::min<int64_t>(height, int64_t(r.clipBottom) - top + 1));
  for (int32_t y = from; y < to; y++) {
    auto* line = reinterpret_cast<uint32_t*>(r.bits + (int64_t(top) + y) * r.bytesPerLine);
    const Crossings& row = rows[y];
    for (int k = 0; k + 1 < row.count; k += 2) {
      const int32_t first = std::max(row.x[k] + 1, r.clipLeft);
      const int32_t last = std::min(row.x[k + 1], r.clipRight);
      for (int32_t x = first; x <= last; x++) line[x] = colour;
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

  // a * 65536 / b truncated; in 32 bits when it fits, as for every face,
  // since a wide division costs several narrow ones.
  static int64_t fixedDiv(int64_t a, int64_t b) {
    const int64_t n = a * 65536;
    if (n >= INT32_MIN && n <= INT32_MAX && b >= INT32_MIN && b <= INT32_MAX && b != -1)
      return int32_t(n) / int32_t(b);
    return n / b;
  }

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

bool directPolygon(const DirectRaster& raster, const DevicePoint* points, int32_t count,
                   uint32_t fill, uint32_t pen) {
  if (count < 2 || count > DirectPolygonPoints) return false;
  int32_t left = points[0].x, right = left, top = points[0].y, bottom = top;
  for (int32_t i = 1; i < count; i++) {
    left = std::min(left, points[i].x), right = std::max(right, points[i].x);
    top = std::min(top, points[i].y), bottom = std::max(bottom, points[i].y);
  }
  if (int64_t(right) - left > DirectPolygonReach || int64_t(bottom) - top > DirectPolygonReach)
    return false;
  if (count == 3) {
    fillTriangle(raster, points, fill);
  } else {
    fillEvenOdd(raster, points, count, fill);
  }
  Stroker{&raster, pen}.path(points, count, true);
  return true;
}

void directPolyline(const DirectRaster& raster, const DevicePoint* points, int32_t count,
                    uint32_t pen) {
  if (count < 2) return;
  Stroker{&raster, pen}.path(points, count, false);
}
