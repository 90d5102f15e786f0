// Painting small solid polygons and one-pixel solid lines straight into a
// 32-bit raster, covering exactly the pixels the platform painter covers for
// integer points without antialiasing: polygons filled even-odd and then
// outlined with the closed path, polylines stroked with flat ends. Callers
// keep every pixel reached (the points' bounds widened by one) inside the
// raster, or clip to it, and take the painter's own path otherwise.
#pragma once

#include <cstdint>

#include "host/device_context.h"

struct DirectRaster {
  uint8_t* bits;  // the first row
  int64_t bytesPerLine;
  // Pixels painted, inclusive: those outside are left as they are, as the
  // painter's rectangular clip leaves them.
  int32_t clipLeft = INT32_MIN, clipTop = INT32_MIN, clipRight = INT32_MAX, clipBottom = INT32_MAX;
};

// Points at most this far from the origin keep the painter's fixed-point
// stepping within 32 bits; the fast path takes nothing beyond.
constexpr int32_t DirectRasterLimit = 1 << 14;
// Polygons with more points, or wider or taller than the reach, take the
// painter's path: the painter fills in fixed point, and along longer edges
// its crossings depart from the exact ones far enough to move a pixel.
constexpr int32_t DirectPolygonPoints = 16;
constexpr int32_t DirectPolygonReach = 200;

// Fills the polygon with `fill` (even-odd, pixel centres, ties to the right)
// and outlines it with `pen`; colours are 0xAARRGGBB as stored. False, with
// nothing painted, for more points or a wider or taller polygon than the
// fast path takes.
bool directPolygon(const DirectRaster& raster, const DevicePoint* points, int32_t count,
                   uint32_t fill, uint32_t pen);
// Strokes the polyline; a polyline ending where it starts is stroked as a
// closed path, as the painter does.
void directPolyline(const DirectRaster& raster, const DevicePoint* points, int32_t count,
                    uint32_t pen);
