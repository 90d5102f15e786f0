#include "render/plot_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"
#include "render/control_grids.h"
#include "render/depth_scene_drawing.h"
#include "render/face_bands.h"
#include "render/figure_text.h"
#include "render/line_bands.h"

namespace {

// Ellipses have no writer: the count is payload value 1 (which the full style
// also reads as its line width), the centres and radii follow from value 6.
constexpr int32_t DisplayItemKindEllipse = 7;
constexpr int32_t FaceMayBeConcave = 0x04;
constexpr int32_t ScaleLogBitsZ = 0x24;  // logarithmic or dB z axis

// One record being drawn.
struct Item {
  const PlotItemPass& g;
  int32_t at;
  const double* record;  // its kind cell: the style pointer of its scene primitives
  const double* p;       // payload; p[k - 1] is payload value k
  int64_t length;
  bool is3d;
  PlotStyle* style;
};

int32_t cellInt(double v) { return truncateToInt32(v); }

bool finitePoint(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

void noteShortOfRoom(const PlotItemPass& g) {
  if (g.shortOfRoom != nullptr) *g.shortOfRoom = true;
}

// Counts the points a pass of a banded scene projects.
void countProjected(const PlotItemPass& g, int64_t n) {
  if (g.scene != nullptr && (g.scene->clipOn || g.scene->tally != nullptr))
    bandedPointsProjected += n;
}

// The record's slot when the pass keeps projections and has room for it,
// else null; *ready when a pass before this one filled it.
double* takeSlot(const Item& it, int32_t kind, bool* ready) {
  ProjectionSlots* s = it.g.slots;
  *ready = false;
  if (s == nullptr) return nullptr;
  const int64_t cells = ProjectionSlotHeader + recordSlotCells(it.p, int32_t(it.length), kind);
  if (s->next + cells > s->cells) return nullptr;
  double* slot = s->room + s->next;
  s->next += cells;
  *ready = !s->first && slot[0] == double(it.at) && slot[1] == 1;
  if (!*ready) {
    slot[0] = it.at;
    slot[1] = 0;
  }
  return slot;
}

// The slot's cells, now holding what the record worked out.
double* filledSlot(double* slot) {
  slot[1] = 1;
  return slot + ProjectionSlotHeader;
}

// A count read from payload value k whose `per` values per unit follow from
// value `from` on, inside the record; -1 when they do not fit.
int64_t countAt(const Item& it, int64_t k, int64_t from, int64_t per) {
  if (k > it.length) return -1;
  double v = it.p[k - 1];
  if (!(v >= 0 && v <= double(it.length))) return -1;
  int64_t n = int64_t(v);
  return from - 1 + per * n <= it.length ? n : -1;
}

bool readStyle(const Item& it, bool shortForm, const PlotStyle* base = nullptr) {
  if (it.length < (shortForm ? DisplayStyleShortCells : DisplayStyleFullCells)) return false;
  PlotStyle from = base ? *base : *it.style;
  unpackPlotStyle(it.g.list, it.at, shortForm, &from, it.style);
  return true;
}

// Pulls a pixel point inside farLimit, toward the origin when both
// coordinates are beyond it.
void pullInside(double limit, double* x, double* y) {
  double ax = std::fabs(*x), ay = std::fabs(*y);
  if (ax > limit && ay > limit) {
    double k = limit / (ax + ay);
    *x *= k;
    *y *= k;
  } else if (ax > limit) {
    *x = std::copysign(limit, *x);
  } else if (ay > limit) {
    *y = std::copysign(limit, *y);
  }
}

// Calls run(start, count) for each maximal run of points with finite x and y.
template <class F>
void forEachFiniteRun(const double* x, const double* y, int64_t n, F run) {
  for (int64_t i = 0; i < n;) {
    if (!finitePoint(x[i], y[i])) {
      i++;
      continue;
    }
    int64_t start = i;
    while (i < n && finitePoint(x[i], y[i])) i++;
    run(start, i - start);
  }
}

// 2-D stems: a line from the base to each point of a run in the record's
// style without marker, then the run keeps only its markers.
void drawStems2d(const Item& it, const PlotStyle& stem, double* x, double* y, int64_t count) {
  const SubplotRecord* s = it.g.subplot;
  double bx = (s->scaleFlags & ScaleLogBitsX) ? 1 : 0, by = (s->scaleFlags & ScaleLogBitsY) ? 1 : 0;
  projectToPixels(s, &bx, &by, nullptr, 1, &bx, &by, nullptr);
  pullInside(it.g.farLimit, &bx, &by);
  for (int64_t i = 0; i < count; i++) {
    double sx[2] = {s->polar ? bx : x[i], x[i]}, sy[2] = {by, y[i]};
    if (finitePoint(sx[0], sy[0])) it.g.interface->drawPolyline(sx, sy, 2, &stem, it.g.context);
  }
  it.style->lineStyle = 0;
}

// Whether a polyline record's own style draws stems.
bool hasStems(const double* payload, int32_t length) {
  if (length < DisplayStyleFullCells) return false;
  PlotStyle style{};
  unpackPlotStyle(payload - DisplayHeaderCells, 0, false, nullptr, &style);
  return style.flags & StyleStems;
}

// The depth of the stems' feet: z = 0, or 1 on a logarithmic z axis.
double footDepth(const SubplotRecord* s) { return (s->scaleFlags & ScaleLogBitsZ) ? 1 : 0; }

// 3-D stems: from each point's foot at z = 0 (1 on a logarithmic z axis) to
// the point, solid, into the depth scene.
void addStems3d(const Item& it, const double* dx, const double* dy, const double* x,
                const double* y, const double* z, int64_t count) {
  const SubplotRecord* s = it.g.subplot;
  PlotStyle stem = *it.style;
  stem.lineStyle = '_';
  stem.marker = 0;
  for (int64_t i = 0; i < count; i++) {
    double fz = footDepth(s), sx[2], sy[2], sz[2];
    projectToPixels(s, dx + i, dy + i, &fz, 1, sx, sy, sz);
    sx[1] = x[i];
    sy[1] = y[i];
    sz[1] = z[i];
    addPolylineToDepthScene(it.record, sx, sy, sz, 2, &stem, nullptr, it.g.scene);
  }
  countProjected(it.g, count);
}

// Whether the subplot's y axis, as the drawing converts it now, is
// logarithmic or in dB.
bool logarithmicY(const SubplotRecord* s) {
  return (s->scaleFlags & (s->drawUsesAlternate ? ScaleLogBitsAltY : ScaleLogBitsY)) != 0;
}

// An area on a logarithmic y axis: the points at its base (0) and every
// value the axis cannot show (0 or below) lie on the axis's lower end, so
// that each band is filled down to it as a bar is; dropped, they would
// close the polygon by a chord from its first point to its last.
void lowerAreaBase(const SubplotRecord* s, const double* dx, const double* dy, int64_t n,
                   double* y) {
  if (s->polar || !logarithmicY(s)) return;
  double lowest = 0, highest = 0;
  getVisibleYRange(s, &lowest, &highest);
  lowest = std::fmin(lowest, highest);
  double px = 0, py = lowest;
  projectToPixels(s, &px, &py, nullptr, 1, &px, &py, nullptr);
  if (!std::isfinite(py)) return;
  for (int64_t i = 0; i < n; i++)
    if (std::isfinite(dx[i]) && !(dy[i] > 0) && !std::isnan(dy[i])) y[i] = py;
}

// Kinds 1, 2, 4 and 15: runs of finite points with markers, stems and arrow
// heads.
void drawPolylineItem(const Item& it, bool withZ, bool area = false) {
  const PlotItemPass& g = it.g;
  int dims = withZ ? 3 : 2;
  if (!readStyle(it, false)) return;
  int64_t n = countAt(it, 9, 10, dims);
  if (n < 0 || !g.interface->drawPolyline) return;
  bool ready = false;
  double* slot =
      it.is3d ? takeSlot(it, withZ ? DisplayItemKindPlot3 : DisplayItemKindPlot, &ready) : nullptr;
  // x and y of each point, and z in a 3-D subplot: a 2-D one never reads z.
  if (slot == nullptr && (it.is3d ? 3 : 2) * n > g.scratchLength) return noteShortOfRoom(g);
  const double *dx = it.p + 9, *dy = dx + n;
  double* x = slot != nullptr ? slot + ProjectionSlotHeader : g.scratch;
  double *y = x + n, *z = y + n;
  const bool stems = it.style->flags & StyleStems;
  // In a slot the index of the blocks follows the points, and the stems'
  // projected feet follow the index.
  double* feet = slot != nullptr && stems ? z + n + lineBlockCells(n) : nullptr;
  LineBlocks blocks{x, y, z, n, slot != nullptr ? z + n : nullptr};
  if (feet != nullptr) blocks.footX = feet, blocks.footY = feet + n, blocks.footZ = feet + 2 * n;
  if (!ready && it.is3d) {
    if (withZ)
      std::memcpy(z, dy + n, size_t(n) * sizeof(double));
    else
      std::fill(z, z + n, 0.0);
    projectToPixels(g.subplot, dx, dy, z, int32_t(n), x, y, z);
    countProjected(g, n);
    if (feet != nullptr) {
      std::fill(feet + 2 * n, feet + 3 * n, footDepth(g.subplot));
      projectToPixels(g.subplot, dx, dy, feet + 2 * n, int32_t(n), feet, feet + n, feet + 2 * n);
      countProjected(g, n);
    }
    if (slot != nullptr) {
      buildLineBlocks(blocks);
      filledSlot(slot);
    }
  } else if (!it.is3d) {
    projectToPixels(g.subplot, dx, dy, nullptr, int32_t(n), x, y, nullptr);
    if (area) lowerAreaBase(g.subplot, dx, dy, n, y);
  }
  // A band of a large scene: only the blocks of points that reach it.
  if (slot != nullptr && g.scene != nullptr && g.scene->tally == nullptr && g.scene->clipOn)
    return addLineBlocksToScene(blocks, it.record, it.style, g.scene);
  // Taken before the first run clears the line, so later runs keep their stems.
  PlotStyle stem = *it.style;
  stem.marker = 0;
  forEachFiniteRun(x, y, n, [&](int64_t start, int64_t count) {
    if (it.is3d) {
      if (stems && feet != nullptr)
        addLineStemsToScene(blocks, start, start + count, it.record, it.style, g.scene);
      else if (stems)
        addStems3d(it, dx + start, dy + start, x + start, y + start, z + start, count);
      addPolylineToDepthScene(it.record, x + start, y + start, z + start, int32_t(count), it.style,
                              nullptr, g.scene);
      return;
    }
    for (int64_t i = start; i < start + count; i++) pullInside(g.farLimit, &x[i], &y[i]);
    if (stems) drawStems2d(it, stem, x + start, y + start, count);
    drawStyledPolyline(x + start, y + start, int32_t(count), it.style, g.interface, g.context);
  });
  if (it.is3d || n < 2) return;
  if ((it.style->flags & StyleArrowStart) && finitePoint(x[0], y[0]) && finitePoint(x[1], y[1]))
    drawArrowHead(x[0], y[0], x[1], y[1], it.style, g.interface, g.context);
  if ((it.style->flags & StyleArrowEnd) && finitePoint(x[n - 1], y[n - 1]) &&
      finitePoint(x[n - 2], y[n - 2]))
    drawArrowHead(x[n - 1], y[n - 1], x[n - 2], y[n - 2], it.style, g.interface, g.context);
}

// Kind 5: the line a x + b y = c across the visible range, or the half-plane
// below it when the style fills.
void drawLineItem(const Item& it) {
  const SubplotRecord* s = it.g.subplot;
  if (!readStyle(it, true) || it.length < 7) return;
  double a = it.p[4], b = it.p[5], c = it.p[6], x[4], y[4];
  bool alongX = std::fabs(b) > std::fabs(a);
  if (alongX) {
    getVisibleXRange(s, &x[0], &x[1]);
    for (int i = 0; i < 2; i++) y[i] = (c - a * x[i]) / b;
  } else {
    getVisibleYRange(s, &y[0], &y[1]);
    for (int i = 0; i < 2; i++) x[i] = (c - b * y[i]) / a;
  }
  if ((s->scaleFlags & ScaleLogBitsX) && !(x[0] > 0 && x[1] > 0)) return;
  if ((s->scaleFlags & ScaleLogBitsY) && !(y[0] > 0 && y[1] > 0)) return;
  projectToPixels(s, x, y, nullptr, 2, x, y, nullptr);
  int n = 2;
  if (it.style->flags & StyleFill) {
    n = 4;
    if (alongX) {
      x[2] = x[1];
      x[3] = x[0];
      y[2] = y[3] = b > 0 ? s->plotBottom : s->plotTop;
    } else {
      y[2] = y[1];
      y[3] = y[0];
      x[2] = x[3] = a > 0 ? s->plotLeft : s->plotRight;
    }
  }
  // Both coefficients 0 (or not numbers) describe no line.
  for (int i = 0; i < n; i++)
    if (!finitePoint(x[i], y[i])) return;
  if (it.g.interface->drawPolyline) it.g.interface->drawPolyline(x, y, n, it.style, it.g.context);
}

// Kinds 6 and 7: circles of one radius, or ellipses of an x and a y radius,
// in data units.
void drawEllipseItem(const Item& it, bool circles) {
  const PlotItemPass& g = it.g;
  const SubplotRecord* s = g.subplot;
  if (it.is3d || (s->scaleFlags & (ScaleLogX | ScaleLogY)) || !g.interface->drawEllipse) return;
  if (!readStyle(it, circles)) return;
  int64_t n = circles ? countAt(it, 5, 6, 3) : countAt(it, 1, 6, 4);
  if (n < 0 || 4 * n > g.scratchLength) return;
  const double* cx = it.p + 5;
  const double *cy = cx + n, *rx = cy + n, *ry = circles ? rx : rx + n;
  double *px = g.scratch, *py = px + n, *qx = py + n, *qy = qx + n;
  projectToPixels(s, cx, cy, nullptr, int32_t(n), px, py, nullptr);
  projectPoints3d(s, rx, ry, nullptr, int32_t(n), qx, qy);
  for (int64_t i = 0; i < n; i++) {
    if (finitePoint(px[i], py[i]) && finitePoint(qx[i], qy[i]))
      g.interface->drawEllipse(px[i], py[i], std::fabs(qx[i]), std::fabs(qy[i]), it.style,
                               g.context);
  }
}

// A coordinate outside [lo, hi] moves one rectangle size beyond the nearer
// edge, so that a bar far taller than the view keeps a visible outline.
double foldOutside(double v, double a, double b) {
  double lo = std::fmin(a, b), hi = std::fmax(a, b);
  if (v < lo) return 2 * lo - hi;
  if (v > hi) return 2 * hi - lo;
  return v;
}

// Kind 8: each bar as a closed five-point path.
void drawBarItem(const Item& it) {
  const PlotItemPass& g = it.g;
  const SubplotRecord* s = g.subplot;
  if (it.is3d || !readStyle(it, true) || it.length < 7) return;
  int32_t flags = cellInt(it.p[4]);
  bool horizontal = flags & 1, bases = flags & 2;
  int64_t n = countAt(it, 7, 8, bases ? 3 : 2);
  if (n < 0 || !g.interface->drawPolyline) return;
  double half = it.p[5] * 0.5;
  const double *position = it.p + 7, *value = position + n, *base = value + n;
  // On a logarithmic value axis a bar from 0 (or below) starts at the
  // axis's lower end; a value that is not positive has no bar there.
  int32_t logBits = horizontal             ? ScaleLogBitsX
                    : s->drawUsesAlternate ? ScaleLogBitsAltY
                                           : ScaleLogBitsY;
  bool logValues = (s->scaleFlags & logBits) != 0;
  double lowest = 0, highest = 0;
  if (logValues && horizontal) getVisibleXRange(s, &lowest, &highest);
  if (logValues && !horizontal) getVisibleYRange(s, &lowest, &highest);
  lowest = std::fmin(lowest, highest);
  for (int64_t i = 0; i < n; i++) {
    double p = position[i], v = value[i], b = bases ? base[i] : 0;
    if (logValues && !(b > 0)) b = lowest;
    if (!finitePoint(p, v) || !std::isfinite(b)) continue;  // Inf is a gap like NaN
    double u[5] = {p - half, p + half, p + half, p - half, p - half};
    double w[5] = {b, b, v, v, b};
    double *x = horizontal ? w : u, *y = horizontal ? u : w;
    projectToPixels(s, x, y, nullptr, 5, x, y, nullptr);
    if (std::isnan(x[0]) || std::isnan(y[0]) || std::isnan(x[2]) || std::isnan(y[2])) continue;
    for (int k = 0; k < 5; k++) {
      x[k] = foldOutside(x[k], s->plotLeft, s->plotRight);
      y[k] = foldOutside(y[k], s->plotTop, s->plotBottom);
    }
    drawStyledPolyline(x, y, 5, it.style, g.interface, g.context);
  }
}

// Kind 9: branches m, x[m], y[m] until a negative count; each drawn without
// markers, in runs of finite points.
void drawRlocusItem(const Item& it) {
  const PlotItemPass& g = it.g;
  if (it.is3d || !readStyle(it, true) || !g.interface->drawPolyline) return;
  for (int64_t k = 5; k <= it.length;) {
    double m = it.p[k - 1];
    if (!(m >= 0)) return;
    int64_t n = countAt(it, k, k + 1, 2);
    if (n < 0 || 2 * n > g.scratchLength) return;
    double *x = g.scratch, *y = x + n;
    projectToPixels(g.subplot, it.p + k, it.p + k + n, nullptr, int32_t(n), x, y, nullptr);
    forEachFiniteRun(x, y, n, [&](int64_t start, int64_t count) {
      for (int64_t i = start; i < start + count; i++) pullInside(g.farLimit, &x[i], &y[i]);
      g.interface->drawPolyline(x + start, y + start, int32_t(count), it.style, g.context);
    });
    k += 1 + 2 * n;
  }
}

// Kind 16: the segment of the line where two planes meet, across the limits
// of the axis it runs most along.
void drawPlaneLineItem(const Item& it) {
  const PlotItemPass& g = it.g;
  const SubplotRecord* s = g.subplot;
  if (!readStyle(it, true) || it.length < 12) return;
  const double *n1 = it.p + 4, *n2 = it.p + 8;
  double d1 = n1[3], d2 = n2[3];
  double d[3] = {n1[1] * n2[2] - n1[2] * n2[1], n1[2] * n2[0] - n1[0] * n2[2],
                 n1[0] * n2[1] - n1[1] * n2[0]};
  int f = std::fabs(d[1]) >= std::fabs(d[0]) ? 1 : 0;
  if (std::fabs(d[2]) >= std::fabs(d[f])) f = 2;
  // Parallel or coinciding planes have no line to draw.
  if (!(d[f] != 0)) return;
  int u = (f + 1) % 3, v = (f + 2) % 3;
  double lo = s->limitMin[f], hi = s->limitMax[f];
  double r1 = d1 - n1[f] * lo, r2 = d2 - n2[f] * lo;
  double p[2][3];
  p[0][f] = lo;
  p[0][u] = (r1 * n2[v] - n1[v] * r2) / d[f];
  p[0][v] = (n1[u] * r2 - r1 * n2[u]) / d[f];
  p[1][f] = hi;
  p[1][u] = p[0][u] + (hi - lo) / d[f] * d[u];
  p[1][v] = p[0][v] + (hi - lo) / d[f] * d[v];
  double x[2] = {p[0][0], p[1][0]}, y[2] = {p[0][1], p[1][1]}, z[2] = {p[0][2], p[1][2]};
  projectToPixels(s, x, y, z, 2, x, y, z);
  for (int i = 0; i < 2; i++)
    if (!finitePoint(x[i], y[i]) || (it.is3d && !std::isfinite(z[i]))) return;
  if (it.is3d)
    addPolylineToDepthScene(it.record, x, y, z, 2, it.style, nullptr, g.scene);
  else if (g.interface->drawPolyline)
    g.interface->drawPolyline(x, y, 2, it.style, g.context);
}

// The projected points of the faces: vertex i at (x[i], y[i], z[i]).
struct FacePoints {
  const double *x, *y, *z;
  double* work;  // the ear clipping's lists (6v cells)
};

int addTriangle(const Item& it, const FacePoints& q, int32_t face, int32_t a, int32_t b, int32_t c,
                int32_t flags, int mask) {
  float x[3] = {float(q.x[a]), float(q.x[b]), float(q.x[c])};
  float y[3] = {float(q.y[a]), float(q.y[b]), float(q.y[c])};
  float z[3] = {float(q.z[a]), float(q.z[b]), float(q.z[c])};
  return addDepthSceneTriangle(it.g.scene, it.record, it.g.material, face, x, y, z, flags & 1,
                               flags & 2, mask);
}

// One face: its v vertex numbers from the layout's list, starting at `first`.
struct Face {
  const FaceLayout& layout;
  int32_t number;
  int64_t first;
  int32_t v;
  int32_t vertex(int64_t j) const { return faceVertex(layout, first + j); }
};

// The projected box of a face's vertices; a vertex that is not a number
// widens nothing (its triangles are dropped).
struct FaceBox {
  float xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
};
FaceBox faceBox(const FacePoints& q, const Face& f) {
  FaceBox b;
  for (int32_t j = 0; j < f.v; j++) {
    const int32_t k = f.vertex(j);
    const float x = float(q.x[k]), y = float(q.y[k]);
    if (x < b.xmin) b.xmin = x;
    if (x > b.xmax) b.xmax = x;
    if (y < b.ymin) b.ymin = y;
    if (y > b.ymax) b.ymax = y;
  }
  return b;
}

// A face whose every triangle the scene's clip box would drop: a band of a
// large scene skips the faces of other bands without cutting them up.
bool isBeyondClip(const FaceBox& b, const DepthScene* scene) {
  return isBeyondDepthSceneClip(scene, b.xmin, b.xmax, b.ymin, b.ymax);
}

// A face as a fan from its first vertex.
int addFan(const Item& it, const FacePoints& q, const Face& f) {
  for (int32_t k = 1; k <= f.v - 2; k++) {
    int mask = f.v == 3 ? 7 : k == 1 ? 3 : k == f.v - 2 ? 6 : 2;
    int r = addTriangle(it, q, f.number, f.vertex(0), f.vertex(k), f.vertex(k + 1), f.layout.flags,
                        mask);
    if (r != DepthAdded) return r;
  }
  return DepthAdded;
}

// The turning angle at remaining vertex i of a polygon's list.
double turningAngle(const FacePoints& q, const double* list, int32_t m, int32_t i) {
  int32_t prev = int32_t(list[(i + m - 1) % m]), cur = int32_t(list[i]),
          next = int32_t(list[(i + 1) % m]);
  double ix = q.x[cur] - q.x[prev], iy = q.y[cur] - q.y[prev];
  double ox = q.x[next] - q.x[cur], oy = q.y[next] - q.y[cur];
  return std::atan2(ix * oy - iy * ox, ix * ox + iy * oy);
}

// A polygon that may be concave, by ear clipping in the projected plane: the
// vertex that turns most in the polygon's winding is cut off first. The work
// lists (vertex, angle, outline flag of the edge it starts) take 3v cells.
int addEarClipped(const Item& it, const FacePoints& q, const Face& f, double* work) {
  int32_t m = f.v;
  double *list = work, *angle = list + m, *outline = angle + m;
  for (int32_t i = 0; i < m; i++) {
    list[i] = f.vertex(i);
    outline[i] = 1;
  }
  double winding = 0;
  for (int32_t i = 0; i < m; i++) winding += angle[i] = turningAngle(q, list, m, i);
  int32_t flags = f.layout.flags;
  while (m > 3) {
    int32_t best = -1;
    double bestValue = 0;
    for (int32_t i = 0; i < m; i++) {
      if (winding * angle[i] > bestValue) {
        best = i;
        bestValue = winding * angle[i];
      }
    }
    if (best < 0) break;
    int32_t prev = (best + m - 1) % m, next = (best + 1) % m;
    int mask = (outline[prev] != 0 ? 1 : 0) | (outline[best] != 0 ? 2 : 0);
    int r = addTriangle(it, q, f.number, int32_t(list[prev]), int32_t(list[best]),
                        int32_t(list[next]), flags, mask);
    if (r != DepthAdded) return r;
    for (double* a : {list, angle, outline})
      std::memmove(a + best, a + best + 1, size_t(m - best - 1) * sizeof(double));
    m--;
    if (prev > best) prev--;
    outline[prev] = 0;  // its new edge to the next vertex lies inside the face
    next = (prev + 1) % m;
    angle[prev] = turningAngle(q, list, m, prev);
    angle[next] = turningAngle(q, list, m, next);
  }
  int mask = (outline[0] != 0 ? 1 : 0) | (outline[1] != 0 ? 2 : 0) | (outline[2] != 0 ? 4 : 0);
  return addTriangle(it, q, f.number, int32_t(list[0]), int32_t(list[1]), int32_t(list[2]), flags,
                     mask);
}

bool namesItsPoints(const Face& f, int64_t n) {
  for (int64_t j = 0; j < f.v; j++)
    if (f.vertex(j) < 0 || f.vertex(j) >= n) return false;
  return true;
}

// One face's triangles, unless it names no point of the record or lies
// beyond the band being drawn; false when the scene refused one.
bool addFace(const Item& it, const FaceLayout& layout, const FacePoints& q, int32_t number,
             bool concave) {
  const PlotItemPass& g = it.g;
  const int64_t n = layout.points;
  Face f{layout, number, int64_t(number) * layout.perFace, layout.perFace};
  if (!namesItsPoints(f, n)) return true;
  if (g.scene != nullptr && g.scene->clipOn) {
    bandedFaceVisits++;
    if (isBeyondClip(faceBox(q, f), g.scene)) return true;
  }
  int r = concave ? addEarClipped(it, q, f, q.work) : addFan(it, q, f);
  return r == DepthAdded;
}

// While the bands are planned (the scene counts rows): the faces entered
// by their rows, so that each band visits only those that reach it.
void indexFaceRows(const Item& it, const FaceLayout& layout, const FacePoints& q, float reach) {
  const DepthSceneTally* t = it.g.scene->tally;
  FaceRowIndex* index = startFaceRows(it.g.faceBands, it.at, layout.faces, t->firstRow, t->rows);
  if (index == nullptr) return;
  for (int32_t number = 0; number < layout.faces; number++) {
    Face f{layout, number, int64_t(number) * layout.perFace, layout.perFace};
    if (!namesItsPoints(f, layout.points)) continue;
    const FaceBox b = faceBox(q, f);
    setFaceRows(index, number, b.ymin, b.ymax, reach);
  }
  finishFaceRows(index);
}

// Kind 17: faces cut into triangles for the depth scene.
void addFacesItem(const Item& it) {
  const PlotItemPass& g = it.g;
  FaceLayout layout;
  if (!it.is3d || !g.interface->drawPolyline || !readStyle(it, false) ||
      !readFaceLayout(it.p, int32_t(it.length), &layout))
    return;
  int64_t n = layout.points, v = layout.perFace;
  if (v < 3) return;
  bool concave = (layout.flags & FaceMayBeConcave) && v >= 4;
  bool ready = false;
  double* slot = takeSlot(it, DisplayItemKindPolygon3, &ready);
  if (slot == nullptr &&
      (3 * n > g.scratchLength || (concave && !(g.scratchLength > 3 * n + 6 * v))))
    return noteShortOfRoom(g);
  double* x = slot != nullptr ? slot + ProjectionSlotHeader : g.scratch;
  double *y = x + n, *z = y + n;
  if (!ready) {
    std::memcpy(z, layout.z, size_t(n) * sizeof(double));
    projectToPixels(g.subplot, layout.x, layout.y, z, int32_t(n), x, y, z);
    countProjected(g, n);
    if (slot != nullptr) filledSlot(slot);
  }
  // Fills stay within their vertices; edges take the pen's width.
  float reach = 0;
  if (layout.flags & FaceMeshLines) reach = 1;
  if (layout.flags & (FaceStyleLines | FaceStyleFill)) reach = lineReach(it.style);
  setDepthSceneReach(g.scene, reach);
  FacePoints q{x, y, z, z + n};
  const DepthScene* scene = g.scene;
  if (scene != nullptr && scene->clipOn && g.faceBands != nullptr) {
    if (scene->tally != nullptr) {
      indexFaceRows(it, layout, q, reach);
    } else if (FaceRowIndex* index = faceRowIndexOf(g.faceBands, it.at)) {
      // A band: its rows back from the clip box (whole rows, exact as floats).
      const int32_t* faces = nullptr;
      const int32_t count = facesOfRows(index, int32_t(scene->clipYmin),
                                        int32_t(std::floor(scene->clipYmax)), &faces);
      for (int32_t k = 0; k < count; k++)
        if (!addFace(it, layout, q, faces[k], concave)) return;
      return;
    }
  }
  for (int32_t number = 0; number < layout.faces; number++)
    if (!addFace(it, layout, q, number, concave)) return;
}

// Kinds 58 to 61: a text (58, 60) or a formula (59, 61) at a data point.
void drawPointTextItem(const Item& it, int32_t kind) {
  const PlotItemPass& g = it.g;
  bool math = kind == DisplayItemKindMathAt || kind == DisplayItemKindMathAt3;
  // A formula's lines are drawn even on a device without texts.
  if ((!math && !g.interface->drawText) || g.scratchLength < 3 ||
      pointTextBytes(it.p, it.length, math) < 0)
    return;
  double x = it.p[0], y = it.p[1], z = 0;
  if (kind == DisplayItemKindTextAt3 || kind == DisplayItemKindMathAt3) z = it.p[2];
  if (it.is3d) {
    projectToPixels(g.subplot, &x, &y, &z, 1, &x, &y, &z);
    setDepthSceneReach(g.scene, TextReach);
    addDepthScenePoint(g.scene, it.record, nullptr, 0, float(x), float(y), float(z));
    return;
  }
  projectToPixels(g.subplot, &x, &y, nullptr, 1, &x, &y, nullptr);
  if (!finitePoint(x, y)) return;
  int64_t scratchBytes = int64_t(g.scratchLength) * int64_t(sizeof(double));
  const double within[2] = {g.subplot->plotLeft, g.subplot->plotRight};
  drawPointText(it.p, it.length, math, x, y, g.scratch,
                int32_t(scratchBytes > INT32_MAX ? INT32_MAX : scratchBytes), g.interface,
                g.context, within);
}

// Kinds 49 to 56: whole control-design grids when the subplot shows a grid,
// single value lines always.
void drawControlGridItem(const Item& it, int32_t kind) {
  const PlotItemPass& g = it.g;
  const SubplotRecord* s = g.subplot;
  if (it.is3d) return;
  if (kind <= DisplayItemKindNgrid) {
    if (!(s->optionFlags & (OptionGridNormal | OptionGridFull))) return;
    if (!readStyle(it, true, g.controlGridStyle)) return;
    bool full = s->optionFlags & OptionGridFull;
    const DrawingInterface* di = g.interface;
    switch (kind) {
      case DisplayItemKindZgrid:
        return drawZgrid(s, 10, 10, it.style, full, di, g.context);
      case DisplayItemKindSgrid:
        return drawSgrid(s, 10, 10, it.style, full, di, g.context);
      case DisplayItemKindHgrid:
        return drawHgrid(s, it.style, full, di, g.context);
      default:
        return drawNgrid(s, it.style, full, di, g.context);
    }
  }
  // A value line is drawn in the style its command recorded (the grid
  // style, or the one given), as a whole grid is.
  if (it.length < 5 || !readStyle(it, true, g.controlGridStyle)) return;
  double value = it.p[4];
  switch (kind) {
    case DisplayItemKindZgridFrequency:
      return drawZgridFrequencyCurve(s, value, it.style, g.interface, g.context);
    case DisplayItemKindZgridDamping:
      return drawZgridDampingCurve(s, value, it.style, g.interface, g.context);
    case DisplayItemKindSgridFrequency:
      return drawSgridFrequencyCircle(s, value, it.style, g.interface, g.context);
    default:
      return drawSgridDampingLines(s, value, it.style, g.interface, g.context);
  }
}

}  // namespace

bool readFaceLayout(const double* payload, int32_t length, FaceLayout* layout) {
  const double* p = payload;
  if (length < 11) return false;
  auto count = [](double v, int64_t room) {
    return v >= 0 && v <= double(room) ? int64_t(v) : int64_t(-1);
  };
  int64_t n = count(p[10], length);
  if (n < 0) return false;
  int32_t flags = cellInt(p[8]);
  int64_t at = 11 + 3 * n;
  if (flags & 0x20) at += (flags & 0x80) ? 1 : n;
  if (flags & 0x40) at += (flags & 0x80) ? 3 : 3 * n;
  if (flags & 0x10) at += 2;
  if (at >= length) return false;
  int64_t perFace = count(p[9], int64_t(length) * 2), faces = count(p[at], int64_t(length) * 2);
  if (perFace < 0 || faces < 0) return false;
  // Two vertex numbers to a cell.
  if (perFace * faces > 2 * (int64_t(length) - at - 1)) return false;
  *layout = FaceLayout{flags,      int32_t(perFace), int32_t(n),     p + 11,
                       p + 11 + n, p + 11 + 2 * n,   int32_t(faces), p + at + 1};
  return true;
}

int64_t recordSlotCells(const double* payload, int32_t length, int32_t kind) {
  switch (kind) {
    case DisplayItemKindPlot:
    case DisplayItemKindCurve:
    case DisplayItemKindArea:
    case DisplayItemKindPlot3: {
      // Payload value 9 is the point count: x, y and z, and the blocks of
      // points that a band visits.
      const double v = length >= 9 ? payload[8] : -1;
      const int64_t n = v >= 0 && v <= double(length) ? int64_t(v) : 0;
      return 3 * n + lineBlockCells(n) + (hasStems(payload, length) ? 3 * n : 0);
    }
    case DisplayItemKindPolygon3: {
      // x, y and z, and the ear clipping's lists of one face.
      FaceLayout layout;
      if (!readFaceLayout(payload, length, &layout)) return 0;
      return 3 * int64_t(layout.points) + 6 * int64_t(layout.perFace) + 1;
    }
    default:
      return 0;
  }
}

int32_t pointTextBytes(const double* payload, int64_t length, bool math) {
  int64_t countValue = math ? 8 : 5;
  if (length < countValue) return -1;
  int32_t bytes = cellInt(payload[countValue - 1]);
  return bytes >= 0 && countValue + textCells(bytes) <= length ? bytes : -1;
}

void drawPointText(const double* payload, int64_t length, bool math, double x, double y,
                   void* scratch, int32_t scratchBytes, const DrawingInterface* interface,
                   void* context, const double* within) {
  int32_t bytes = pointTextBytes(payload, length, math);
  if (bytes < 0) return;
  const char* text = reinterpret_cast<const char*>(payload + (math ? 8 : 5));
  int32_t placement = cellInt(payload[3]);
  if (math) {
    // Size, colour word and debug flag precede the text; the formula's
    // memory is the lent scratch space.
    uint32_t colour = uint32_t(readDisplayCellInt32(payload + 5));
    drawMarkupLabel(x, y, placement, text, bytes, payload[4], &colour, payload[6] != 0, scratch,
                    scratchBytes, interface, context, within);
  } else if (interface->drawText) {
    interface->drawText(x, y, text, bytes, placement, nullptr, context);
  }
}

void drawPlotItem(const PlotItemPass& pass, int32_t at, int32_t kind, int32_t length,
                  PlotStyle* style) {
  const double* record = pass.list + at;
  Item it{pass, at, record, record + DisplayHeaderCells, length, isSubplot3d(pass.subplot), style};
  switch (kind) {
    case DisplayItemKindPlot:
    case DisplayItemKindCurve:
      return drawPolylineItem(it, false);
    case DisplayItemKindArea:
      return drawPolylineItem(it, false, true);
    case DisplayItemKindPlot3:
      return drawPolylineItem(it, true);
    case DisplayItemKindLine:
      return drawLineItem(it);
    case DisplayItemKindCircle:
      return drawEllipseItem(it, true);
    case DisplayItemKindEllipse:
      return drawEllipseItem(it, false);
    case DisplayItemKindBar:
      return drawBarItem(it);
    case DisplayItemKindRlocus:
      return drawRlocusItem(it);
    case DisplayItemKindLine3:
      return drawPlaneLineItem(it);
    case DisplayItemKindPolygon3:
      return addFacesItem(it);
    case DisplayItemKindTextAt:
    case DisplayItemKindMathAt:
    case DisplayItemKindTextAt3:
    case DisplayItemKindMathAt3:
      return drawPointTextItem(it, kind);
    default:
      if (kind >= DisplayItemKindGridFirst && kind <= DisplayItemKindGridLast)
        drawControlGridItem(it, kind);
      // The legend (62) and the erlocus image (48) are drawn by their own
      // modules.
      return;
  }
}
