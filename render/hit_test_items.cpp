#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/value_stack.h"
#include "numerics/analysis/frequency_response.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"
#include "render/event_record_ops.h"
#include "render/hit_test_scan.h"

namespace {

constexpr uint32_t PointBits = EventHasX0 | EventHasY0 | EventHasId | EventHasNb | EventHasIx;
constexpr uint32_t LineBits = EventHasX0 | EventHasY0 | EventHasId | EventHasNb;

int32_t recordId(const SectionRecord& r) { return truncateToInt32(r.id); }

// A count read from payload cell `cell` whose `per` values per unit follow
// from cell `from`, inside the payload; -1 when they do not fit.
int64_t countAt(const SectionRecord& r, int32_t cell, int64_t from, int64_t per) {
  if (cell >= r.length) return -1;
  double v = r.p[cell];
  if (!(v >= 0 && v <= double(r.length))) return -1;
  int64_t n = int64_t(v);
  return from + per * n <= r.length ? n : -1;
}

void touch(HitScan* h, const SectionRecord& r, int32_t nb) {
  setTouchedRecord(h->event, recordId(r), nb, h->alternateScale);
}

// Areas that report only the id keep the earlier candidate's nb.
void touchId(HitScan* h, const SectionRecord& r) {
  h->event->id = recordId(r);
  h->event->alternateScale = h->alternateScale;
}

void candidate(HitScan* h, double distance, int candidateClass, uint32_t bits) {
  h->best = distance;
  h->candidateClass = candidateClass;
  h->event->validBits |= bits;
}

bool takesPoint(const HitScan* h, double d) {
  return d < h->hitDistance && (d < h->best || h->candidateClass > HitClassPoint);
}
bool takesLine(const HitScan* h, double d) {
  return h->candidateClass >= HitClassLine && d < h->hitDistance && d < h->best;
}

// Crossing parity of the polygon's edges (x[i], y[i]) to (x[i+1], y[i+1])
// for i < n - 1, and from the last point back to the first: an edge counts
// when the pointer's height lies in its half-open y range and the edge
// crosses it strictly left of the pointer.
bool insidePolygon(const double* x, const double* y, int64_t n, double px, double py) {
  bool inside = false;
  for (int64_t i = 0; i < n; i++) {
    int64_t j = i + 1 < n ? i + 1 : 0;
    double ya = y[i], yb = y[j];
    if (ya == yb || !((py >= ya && py < yb) || (py >= yb && py < ya))) continue;
    double xc = x[i] + (py - ya) * (x[j] - x[i]) / (yb - ya);
    if (xc < px) inside = !inside;
  }
  return inside;
}

// Lengths in data units as pixel lengths (no offset) on a 2-D subplot.
void scaleToPixels(const SubplotRecord* s, double dx, double dy, double* px, double* py) {
  projectPoints3d(s, &dx, &dy, nullptr, 1, px, py);
}

// Kinds 1, 2, 4, 15: count at payload cell 8, x, y and a third array.
void hitPolyline(HitScan* h, const SectionRecord& r) {
  bool third = r.kind == DisplayItemKindCurve || r.kind == DisplayItemKindPlot3;
  int64_t n = countAt(r, 8, 9, third ? 3 : 2);
  if (n < 0 || 2 * n > h->scratchCells) return;
  const double *dx = r.p + 9, *dy = dx + n, *dz = dy + n;
  double *px = h->scratch, *py = px + n;
  projectToPixels(h->subplot, dx, dy, r.kind == DisplayItemKindPlot3 ? dz : nullptr, int32_t(n), px,
                  py, nullptr);
  // A filled line's last two points close its area.
  int64_t last = r.kind == DisplayItemKindArea ? n - 2 : n;
  EventRecord* e = h->event;
  for (int64_t i = 0; i < last; i++) {
    double d = std::fabs(h->x - px[i]) + std::fabs(h->y - py[i]);
    if (!takesPoint(h, d)) continue;
    touch(h, r, r.index);
    e->ix = int32_t(i + 1);
    e->x0 = dx[i];
    e->y0 = dy[i];
    candidate(h, d, HitClassPoint, PointBits);
    if (r.kind == DisplayItemKindCurve) {
      e->q = dz[i];
      e->validBits |= EventHasQ;
    } else if (r.kind == DisplayItemKindPlot3) {
      e->z0 = dz[i];
      e->validBits |= EventHasZ0;
    }
  }
}

// Kind 5: a x + b y = c in payload cells 4 to 6. The touched point is the
// foot of the pointer on the line in pixels, so that it lies on the line.
void hitLine(HitScan* h, const SectionRecord& r) {
  if (r.length < 7) return;
  double A, B, C;
  projectHomogeneousPoint(h->subplot, r.p[4], r.p[5], r.p[6], &A, &B, &C);
  double N = A * A + B * B;
  double off = A * h->x + B * h->y - C;
  double d = std::fabs(off) / std::sqrt(N);
  if (!takesLine(h, d)) return;
  touch(h, r, r.index);
  pixelToData(h->subplot, h->x - A * off / N, h->y - B * off / N, &h->event->x0, &h->event->y0);
  candidate(h, d, HitClassLine, LineBits);
}

// Kind 6: count at cell 4, centres x and y and radii from cell 5. The
// nearest point of each circle (an ellipse in pixels) is on the ray from its
// centre through the pointer.
void hitCircles(HitScan* h, const SectionRecord& r) {
  int64_t n = countAt(r, 4, 5, 3);
  if (n < 0 || 4 * n > h->scratchCells) return;
  const double *cx = r.p + 5, *cy = cx + n, *radius = cy + n;
  double *px = h->scratch, *py = px + n, *rx = py + n, *ry = rx + n;
  projectToPixels(h->subplot, cx, cy, nullptr, int32_t(n), px, py, nullptr);
  projectPoints3d(h->subplot, radius, radius, nullptr, int32_t(n), rx, ry);
  for (int64_t i = 0; i < n; i++) {
    double ux = (h->x - px[i]) / rx[i], uy = (h->y - py[i]) / ry[i];
    double k = std::sqrt(ux * ux + uy * uy);
    double nx = px[i] + (h->x - px[i]) / k, ny = py[i] + (h->y - py[i]) / k;
    double d = std::fabs(h->x - nx) + std::fabs(h->y - ny);
    if (!takesLine(h, d)) continue;
    touch(h, r, int32_t(i + 1));
    h->event->ix = 1;
    pixelToData(h->subplot, nx, ny, &h->event->x0, &h->event->y0);
    candidate(h, d, HitClassLine, LineBits);
  }
}

// Kind 8: flags at cell 4 (1 horizontal, 2 with bases), width, count, then
// positions, values and bases. A bar is touched near its value end or its
// base, within its position band.
void hitBars(HitScan* h, const SectionRecord& r) {
  if (r.length < 7) return;
  int32_t flags = truncateToInt32(r.p[4]);
  bool horizontal = flags & 1, bases = flags & 2;
  int64_t n = countAt(r, 6, 7, bases ? 3 : 2);
  if (n < 0) return;
  const SubplotRecord* s = h->subplot;
  double hx, hy;
  scaleToPixels(s, std::fabs(r.p[5] / 2), std::fabs(r.p[5] / 2), &hx, &hy);
  double half = std::fabs(horizontal ? hy : hx);
  double along = horizontal ? h->y : h->x, across = horizontal ? h->x : h->y;
  const double *position = r.p + 7, *value = position + n, *base = value + n;
  EventRecord* e = h->event;
  for (int64_t i = 0; i < n; i++) {
    double ends[2] = {value[i], bases ? base[i] : 0}, p, q[2];
    double* positionPixel = &p;
    if (horizontal) {
      projectToPixels(s, ends, nullptr, nullptr, 2, q, nullptr, nullptr);
      projectToPixels(s, nullptr, position + i, nullptr, 1, nullptr, positionPixel, nullptr);
    } else {
      projectToPixels(s, nullptr, ends, nullptr, 2, nullptr, q, nullptr);
      projectToPixels(s, position + i, nullptr, nullptr, 1, positionPixel, nullptr, nullptr);
    }
    if (!(std::fabs(along - p) < half)) continue;
    double d1 = std::fabs(across - q[0]);
    double d2 = bases ? std::fabs(across - q[1]) : std::numeric_limits<double>::infinity();
    bool match = (d1 < h->hitDistance && d1 < h->best) || (d2 < h->hitDistance && d2 < h->best);
    if (!match) continue;
    bool valueEnd = !(d2 <= d1);
    touch(h, r, bases && valueEnd ? r.index + 1 : r.index);
    e->ix = int32_t(i + 1);
    double touched = valueEnd ? value[i] : base[i];
    e->x0 = horizontal ? touched : position[i];
    e->y0 = horizontal ? position[i] : touched;
    candidate(h, valueEnd ? d1 : d2, HitClassPoint, PointBits);
  }
}

// Kinds 10, 11: corner at cells 3 and 4, size at cells 5 and 6; the pointer
// strictly inside.
void hitImage(HitScan* h, const SectionRecord& r) {
  if (r.length < 7 || h->candidateClass != HitClassArea) return;
  double cx, cy, w, hh;
  projectToPixels(h->subplot, r.p + 3, r.p + 4, nullptr, 1, &cx, &cy, nullptr);
  scaleToPixels(h->subplot, r.p[5], r.p[6], &w, &hh);
  auto strictlyBetween = [](double v, double a, double b) {
    return v > std::min(a, b) && v < std::max(a, b);
  };
  if (!strictlyBetween(h->x, cx, cx + w) || !strictlyBetween(h->y, cy, cy + hh)) return;
  touch(h, r, r.index);
  h->event->x0 = h->event->x;
  h->event->y0 = h->event->y;
  candidate(h, 0, HitClassArea, LineBits);
}

// Kind 12: flags at cell 4, rows and columns, then the x samples (none, per
// column or per point), the y samples (none, per row or per point) and the
// values. The cell between columns i - 1, i and rows j - 1, j is number
// columns (j - 1) + i.
void hitCells(HitScan* h, const SectionRecord& r) {
  if (r.length < 7 || h->candidateClass != HitClassArea) return;
  int32_t flags = truncateToInt32(r.p[4]);
  double rowsCell = r.p[5], columnsCell = r.p[6];
  if (!(rowsCell >= 2 && columnsCell >= 2 && rowsCell <= r.length && columnsCell <= r.length))
    return;
  int64_t rows = int64_t(rowsCell), columns = int64_t(columnsCell), points = rows * columns;
  bool xPoint = flags & 2, yPoint = flags & 8;
  int64_t xs = flags & 3 ? (xPoint ? points : columns) : 0;
  int64_t ys = flags & 12 ? (yPoint ? points : rows) : 0;
  if (7 + xs + ys + points > r.length) return;
  const double *xSamples = r.p + 7, *ySamples = xSamples + xs;
  auto xAt = [&](int64_t row, int64_t column) {
    return xs == 0  ? double(column + 1)
           : xPoint ? xSamples[row * columns + column]
                    : xSamples[column];
  };
  auto yAt = [&](int64_t row, int64_t column) {
    return ys == 0 ? double(row + 1) : yPoint ? ySamples[row * columns + column] : ySamples[row];
  };
  int64_t cell = -1;
  if (xPoint || yPoint) {
    if (2 * points > h->scratchCells) return;
    double *px = h->scratch, *py = px + points;
    for (int64_t j = 0; j < rows; j++)
      for (int64_t i = 0; i < columns; i++) {
        px[j * columns + i] = xAt(j, i);
        py[j * columns + i] = yAt(j, i);
      }
    projectToPixels(h->subplot, px, py, nullptr, int32_t(points), px, py, nullptr);
    for (int64_t j = 1; j < rows && cell < 0; j++)
      for (int64_t i = 1; i < columns && cell < 0; i++) {
        int64_t c[4] = {(j - 1) * columns + i - 1, (j - 1) * columns + i, j * columns + i,
                        j * columns + i - 1};
        double qx[4], qy[4];
        for (int v = 0; v < 4; v++) qx[v] = px[c[v]], qy[v] = py[c[v]];
        if (insidePolygon(qx, qy, 4, h->x, h->y)) cell = columns * (j - 1) + i;
      }
  } else {
    if (rows + columns > h->scratchCells) return;
    double *px = h->scratch, *py = px + columns;
    for (int64_t i = 0; i < columns; i++) px[i] = xAt(0, i);
    for (int64_t j = 0; j < rows; j++) py[j] = yAt(j, 0);
    projectToPixels(h->subplot, px, nullptr, nullptr, int32_t(columns), px, nullptr, nullptr);
    projectToPixels(h->subplot, nullptr, py, nullptr, int32_t(rows), nullptr, py, nullptr);
    auto bracket = [](const double* v, int64_t n, double at) {
      for (int64_t k = 1; k < n; k++)
        if (at >= std::min(v[k - 1], v[k]) && at <= std::max(v[k - 1], v[k])) return k;
      return int64_t(-1);
    };
    int64_t i = bracket(px, columns, h->x), j = bracket(py, rows, h->y);
    if (i > 0 && j > 0) cell = columns * (j - 1) + i;
  }
  if (cell < 0 || cell > INT32_MAX) return;
  touchId(h, r);
  h->event->ix = int32_t(cell);
  candidate(h, 0, HitClassArea, EventHasId | EventHasIx);
}

// Kind 14: count at cell 0, then x and y of the polygon.
void hitRegion(HitScan* h, const SectionRecord& r) {
  int64_t n = countAt(r, 0, 1, 2);
  if (n < 0 || 2 * n > h->scratchCells || h->candidateClass != HitClassArea) return;
  double *px = h->scratch, *py = px + n;
  projectToPixels(h->subplot, r.p + 1, r.p + 1 + n, nullptr, int32_t(n), px, py, nullptr);
  if (!insidePolygon(px, py, n, h->x, h->y)) return;
  touchId(h, r);
  candidate(h, 0, HitClassArea, EventHasId);
}

// Kinds 21, 22 (continuous) and 25, 26 (discrete): the magnitude or phase
// of the record's transfer function at the pointer's frequency, touched
// within the hit distance in y.
void hitFrequencyResponse(HitScan* h, const SectionRecord& r) {
  if (!(h->event->validBits & EventHasX) || h->candidateClass == HitClassPoint) return;
  bool discrete = r.kind >= 25;
  int32_t at = discrete ? 1 : 0;
  if (r.length < at + 2) return;
  double m = r.p[at], dd = r.p[at + 1];
  if (!(m >= 0 && dd >= 0 && at + 2 + m + 1 + dd + 1 <= r.length)) return;
  const double* num = r.p + at + 2;
  const double* den = num + int64_t(m) + 1;
  double w = h->event->x, sRe = 0, sIm = w;
  if (discrete) {
    sRe = std::cos(w * r.p[0]);
    sIm = std::sin(w * r.p[0]);
  }
  double re, im;
  evaluateTransferFunctionAt(num, int(m), den, int(dd), sRe, sIm, &re, &im);
  bool magnitude = r.kind == 21 || r.kind == 25;
  double value = magnitude ? std::sqrt(re * re + im * im) : std::atan2(im, re), py;
  projectToPixels(h->subplot, nullptr, &value, nullptr, 1, nullptr, &py, nullptr);
  double d = std::fabs(h->y - py);
  if (!(d < h->hitDistance && d < h->best)) return;
  touch(h, r, r.index);
  h->event->x0 = w;
  h->event->y0 = value;
  candidate(h, d, HitClassLine, LineBits);
}

}  // namespace

void hitTestPlotItem(HitScan* h, const SectionRecord& r) {
  // Circles, bars, images, cells and responses are 2-D items: a 3-D
  // subplot does not draw them.
  bool flat = !isSubplot3d(h->subplot);
  switch (r.kind) {
    case DisplayItemKindPlot:
    case DisplayItemKindCurve:
    case DisplayItemKindArea:
    case DisplayItemKindPlot3:
      return hitPolyline(h, r);
    case DisplayItemKindLine:
      return hitLine(h, r);
    case DisplayItemKindCircle:
      if (flat) hitCircles(h, r);
      return;
    case DisplayItemKindBar:
      if (flat) hitBars(h, r);
      return;
    case DisplayItemKindImage8:
    case DisplayItemKindImage16:
      if (flat) hitImage(h, r);
      return;
    case DisplayItemKindPcolor:
      if (flat) hitCells(h, r);
      return;
    case DisplayItemKindActiveRegion:
      return hitRegion(h, r);
    case 21:
    case 22:
    case 25:
    case 26:
      if (flat) hitFrequencyResponse(h, r);
      return;
    default:
      return;
  }
}
