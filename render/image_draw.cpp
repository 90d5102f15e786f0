#include "render/image_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"
#include "render/colour_map.h"

namespace {

enum ImageFlags { ImageColour = 0x1, ImageIntegerScaling = 0x2 };
enum Resampling { Nearest, Bilinear, Bicubic };

// The sample planes, from the first kept column on.
struct Planes {
  const uint8_t* bytes;
  bool wide;              // 16-bit samples
  int64_t rows, columns;  // R, and C after the left clip
  int64_t stride;         // samples per row as stored
  int64_t planeSize;      // samples per plane
  int64_t firstColumn;
  int32_t sampleMax;  // 255 or 65535
  int32_t sample(int plane, int64_t i, int64_t j) const {
    int64_t k = plane * planeSize + i * stride + firstColumn + j;
    if (!wide) return bytes[k];
    uint16_t v;
    std::memcpy(&v, bytes + 2 * k, 2);
    return v;
  }
};

// The source samples one device row or column reads and their weights.
struct Taps {
  int count;
  int64_t index[4];
  double weight[4];
};

int64_t clampIndex(int64_t i, int64_t n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// Device position k of `device` positions over `source` samples. Every
// neighbour index is clamped into the planes (edge samples repeat), a drawn
// size of one reads position 0 and a single sample reads only itself.
Taps tapsAt(Resampling mode, int64_t k, int64_t device, int64_t source) {
  Taps t{};
  if (mode == Nearest) {
    t.count = 1;
    t.index[0] =
        clampIndex(int64_t(std::floor(double(k) * double(source) / double(device))), source);
    t.weight[0] = 1;
    return t;
  }
  double position = device > 1 ? double(source - 1) / double(device - 1) * double(k) : 0;
  double whole = std::floor(position), f = position - whole;
  int64_t i = int64_t(whole);
  if (mode == Bilinear) {
    t.count = 2;
    t.index[0] = clampIndex(i, source);
    t.index[1] = clampIndex(i + 1, source);
    t.weight[0] = 1 - f;
    t.weight[1] = f;
    return t;
  }
  // Catmull-Rom over i - 1 .. i + 2.
  double f2 = f * f, f3 = f2 * f;
  t.count = 4;
  t.weight[0] = -0.5 * f3 + f2 - 0.5 * f;
  t.weight[1] = 1.5 * f3 - 2.5 * f2 + 1;
  t.weight[2] = -1.5 * f3 + 2 * f2 + 0.5 * f;
  t.weight[3] = 0.5 * f3 - 0.5 * f2;
  for (int m = 0; m < 4; m++) t.index[m] = clampIndex(i - 1 + m, source);
  return t;
}

// The resampled sample of one plane, limited to 0 .. the sample maximum
// and rounded to a whole sample.
int32_t resample(const Planes& p, int plane, const Taps& row, const Taps& column) {
  if (row.count == 1 && column.count == 1) return p.sample(plane, row.index[0], column.index[0]);
  double v = 0;
  for (int a = 0; a < row.count; a++) {
    double line = 0;
    for (int b = 0; b < column.count; b++)
      line += column.weight[b] * p.sample(plane, row.index[a], column.index[b]);
    v += row.weight[a] * line;
  }
  if (!(v > 0)) return 0;
  return v >= p.sampleMax ? p.sampleMax : int32_t(std::floor(v + 0.5));
}

// Where and how large the image is drawn, in device pixels.
struct Placement {
  double x;         // left edge of the first drawn column
  int64_t columns;  // device columns W (after the left clip)
  int64_t rows;     // device rows H
  int64_t skipped;  // device columns wholly left of the plot, not drawn
  int64_t drawn;    // columns drawn from there
  double start;     // pixel y of device row 0
  int direction;    // +1: rows go toward increasing y
};

// Where the image goes: its corner and size in pixels, clipped to the plot
// area and fitted to whole device pixels; false when nothing shows.
bool placeImage(const RasterPass& g, const double* p, int32_t flags, Planes* planes,
                Placement* out) {
  const SubplotRecord* s = g.subplot;
  double x = p[3], y = p[4], w = p[5], h = p[6];
  projectToPixels(s, &x, &y, nullptr, 1, &x, &y, nullptr);
  projectPoints3d(s, &w, &h, nullptr, 1, &w, &h);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
    return false;
  if (x > s->plotRight || x + w < s->plotLeft) return false;
  if (s->plotBottom < s->plotTop ? (y > s->plotTop || y + h < s->plotBottom)
                                 : (y + h > s->plotBottom || y < s->plotTop))
    return false;
  double sx, sy;
  readPixelScale(g.interface, g.context, &sx, &sy);
  // Sizes beyond 2^52 device pixels are not images any device shows.
  double fw = std::trunc(std::fabs(w) / sx), fh = std::trunc(std::fabs(h) / sy);
  if (!(fw >= 1 && fh >= 1 && fw < 0x1p52 && fh < 0x1p52)) return false;
  int64_t W = int64_t(fw), H = int64_t(fh), C = planes->columns, R = planes->rows;
  double sign = h < 0 ? -1 : 1;
  if (flags & ImageIntegerScaling) {
    if (C < W) {
      int64_t kept = W / C * C;
      x += double(W - kept) / 2 * sx;
      W = kept;
    }
    if (R < H) {
      // The kept rows are centred in the image's height.
      int64_t kept = H / R * R;
      y += sign * double(H - kept) / 2 * sy;
      h = sign * double(kept) * sy;
      H = kept;
    }
  }
  if (x < s->plotLeft) {
    // Source columns wholly left of the plot are skipped; drawing starts at
    // the first kept one.
    double skip = std::floor((s->plotLeft - x) / sx * double(C) / double(W));
    skip = std::clamp(skip, 0.0, double(C - 1));
    int64_t removed = int64_t(std::floor(skip * double(W) / double(C)));
    planes->firstColumn = int64_t(skip);
    planes->columns = C - int64_t(skip);
    x += double(removed) * sx;
    W -= removed;
    if (W < 1) return false;
  }
  // Device columns still wholly left of the plot (a deeply zoomed sample
  // spans many) are not sent.
  double left = std::clamp(std::floor((s->plotLeft - x) / sx), 0.0, double(W));
  double right = std::clamp(std::trunc((s->plotRight - x + sx) / sx), 0.0, double(W));
  if (!(right > left)) return false;
  int64_t skipped = int64_t(left), drawn = int64_t(right) - skipped;
  double start = y + h;
  if (start - std::floor(start - 1e-6) > 0.999998) start += 2e-6;
  if (std::floor(sy + 0.5) == sy) start = std::floor(start + 0.5);
  *out = Placement{x + double(skipped) * sx, W, H, skipped, drawn, start, h >= 0 ? -1 : 1};
  return true;
}

// The rows of scratch bytes: one or three planes of `drawn` bytes, then the
// colour table of a grey image in a section with a colour map when it fits.
struct RowBuffers {
  uint8_t* plane[3];
  const uint8_t* table;  // entries of red, green, blue; null: grey
};

bool layRowBuffers(const RasterPass& g, const Planes& planes, bool colour, int64_t drawn,
                   RowBuffers* out) {
  int64_t bytes = int64_t(g.scratchLength) * 8;
  auto* base = reinterpret_cast<uint8_t*>(g.scratch);
  int64_t entries = int64_t(planes.sampleMax) + 1;
  bool table = !colour && g.colourMap && g.colourMapRows >= 1 && 3 * drawn + 3 * entries <= bytes;
  int count = colour || table ? 3 : 1;
  if (drawn / 2 >= g.scratchLength || count * drawn > bytes || drawn > INT32_MAX) return false;
  for (int c = 0; c < 3; c++) out->plane[c] = base + (c < count ? c : 0) * drawn;
  out->table = nullptr;
  if (table) {
    uint8_t* t = base + 3 * drawn;
    uint8_t rgba[4];
    for (int64_t k = 0; k < entries; k++) {
      colourMapLookup(g.colourMap, g.colourMapRows, double(k) / double(planes.sampleMax), rgba);
      std::memcpy(t + 3 * k, rgba, 3);
    }
    out->table = t;
  }
  return true;
}

// The bytes of one device row from the source row taps.
void fillRow(const Planes& p, bool colour, Resampling mode, const Taps& row, const Placement& at,
             const RowBuffers& b) {
  for (int64_t m = 0; m < at.drawn; m++) {
    Taps column = tapsAt(mode, at.skipped + m, at.columns, p.columns);
    if (colour) {
      for (int c = 0; c < 3; c++) {
        int32_t v = resample(p, c, row, column);
        b.plane[c][m] = uint8_t(p.wide ? v / 257 : v);
      }
    } else if (b.table) {
      const uint8_t* e = b.table + 3 * resample(p, 0, row, column);
      b.plane[0][m] = e[0], b.plane[1][m] = e[1], b.plane[2][m] = e[2];
    } else {
      int32_t v = resample(p, 0, row, column);
      b.plane[0][m] = uint8_t(p.wide ? v / 257 : v);
    }
  }
}

}  // namespace

void drawImageRecord(const RasterPass& g, const double* record, int32_t kind, int32_t length) {
  if (!g.interface->drawImage || length < 7) return;
  const double* p = record + DisplayHeaderCells;
  int32_t flags = p[0] >= 0 ? truncateToInt32(p[0]) : 0;
  bool colour = (flags & ImageColour) != 0, wide = kind == DisplayItemKindImage16;
  int mode = (flags >> 2) & 3;
  Resampling resampling = mode == 1 ? Bilinear : mode == 3 ? Bicubic : Nearest;
  double rows = std::trunc(p[1]), columns = std::trunc(p[2]);
  // The planes must lie inside the record (checked in doubles: the counts
  // are not trusted).
  double bytes = (colour ? 3 : 1) * (wide ? 2 : 1) * rows * columns;
  if (!(rows >= 1 && columns >= 1 && bytes <= 8 * (double(length) - 7))) return;
  int64_t R = int64_t(rows), C = int64_t(columns);
  Planes planes{
      reinterpret_cast<const uint8_t*>(p + 7), wide, R, C, C, R * C, 0, wide ? 65535 : 255};
  Placement at;
  if (!placeImage(g, p, flags, &planes, &at)) return;
  RowBuffers buffers;
  if (!layRowBuffers(g, planes, colour, at.drawn, &buffers)) return;
  const SubplotRecord* s = g.subplot;
  bool up = s->plotTop > s->plotBottom;
  double lo = std::min(s->plotTop, s->plotBottom), hi = std::max(s->plotTop, s->plotBottom);
  // A row at pixel y covers [y, y + 1), or [y - 1, y) on a device whose y
  // axis points up.
  auto inside = [&](double y) { return up ? y > lo && y <= hi : y >= lo && y < hi; };
  // Only the rows near the plot rectangle are visited.
  double a = (lo - at.start) * at.direction, b = (hi - at.start) * at.direction;
  double rowCount = double(at.rows);
  int64_t first = int64_t(std::clamp(std::floor(std::min(a, b)) - 1, 0.0, rowCount));
  double last = std::clamp(std::ceil(std::max(a, b)) + 1, -1.0, rowCount - 1);
  bool grey = !colour && !buffers.table;
  int32_t x = truncateToInt32(at.x);
  for (int64_t k = first; double(k) <= last;) {
    double y = at.start + double(at.direction * k);
    if (!inside(y)) {
      k++;
      continue;
    }
    Taps row = tapsAt(resampling, k, at.rows, R);
    int64_t run = 1;
    if (resampling == Nearest) {
      while (double(k + run) <= last && inside(y + double(at.direction * run)) &&
             tapsAt(Nearest, k + run, at.rows, R).index[0] == row.index[0])
        run++;
    }
    fillRow(planes, colour, resampling, row, at, buffers);
    // The run's cells start at its numerically lowest pixel row.
    double top = (at.direction > 0 ? y : y - double(run) + 1) - (up ? 1 : 0);
    g.interface->drawImage(x, truncateToInt32(top), int(at.drawn), 1, 1, int(run), buffers.plane[0],
                           grey ? nullptr : buffers.plane[1], grey ? nullptr : buffers.plane[2],
                           g.context);
    k += run;
  }
}
