#include "figures/rlocus_command.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/frequency_curves.h"
#include "figures/root_locus_trace.h"
#include "figures/root_locus_view.h"
#include "numerics/linalg/polynomial_roots.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

// Transfer-function kind 47, no state-space form, no frequency list or
// response options.
const ResponseCommand rlocusCommand{
    47, -1, recordRootLocus, ResponseFrequency, true, false, false, false, false, false, "rlocus"};

int rlocusBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return runResponseBuiltin(ctx, nargin, nargout, data, rlocusCommand);
}

namespace {

constexpr int32_t RlocusFixedCells = DisplayHeaderCells + DisplayStyleShortCells;

// The poles and (numerator degree above 0) the zeros widen the automatic
// limits, then the rest of the locus's default view (imaginary-axis
// crossings, break points, asymptotes); work holds 3d + 1 doubles for the
// larger degree d and the view's working space.
void widenWithLocusView(SubplotRecord* subplot, const ResponseSystem& s, bool stems, double* work) {
  const double* polynomials[2] = {s.den, s.num};
  const int degrees[2] = {s.denDegree, s.numDegree};
  for (int k = 0; k < 2; k++) {
    const int d = degrees[k];
    if (d <= 0) continue;
    std::memcpy(work, polynomials[k], sizeof(double) * size_t(d + 1));
    findRealPolynomialRootsLaguerre(work, d, work + d + 1, work + 2 * d + 1);
    extendSubplotLimits(subplot, work + d + 1, work + 2 * d + 1, nullptr, d);
  }
  widenWithRootLocusView(subplot, s.den, s.denDegree, s.num, s.numDegree, work);
  if (stems) includeOriginInLimits(subplot, true, true, false);
}

// The tracing window and the movement that halves a step; `shown` is the
// window before its margins.
struct LocusWindow {
  double xmin, xmax, ymin, ymax, tolerance;
  double shown[4];
};

// Room added beyond the limits at each edge (left, right, bottom, top)
// where a branch was found to leave the window and come back.
struct LocusExcursions {
  double edge[4] = {0, 0, 0, 0};
};

// An axis's limits: false without limits (or with a span of rounding size
// beside their values, which is no window either).
bool axisSpan(const SubplotRecord* subplot, int axis, double* lo, double* hi) {
  if (subplot == nullptr || subplot->axisModes[axis] <= 0) return false;
  *lo = subplot->limitMin[axis];
  *hi = subplot->limitMax[axis];
  if (!(*lo <= *hi) || !std::isfinite(*lo) || !std::isfinite(*hi)) return false;
  return *hi - *lo > 1e-9 * std::fmax(std::fabs(*lo), std::fabs(*hi));
}

// The middle of an axis's limits, 0 without limits.
double axisCentre(const SubplotRecord* subplot, int axis) {
  if (subplot == nullptr || subplot->axisModes[axis] <= 0) return 0;
  const double centre = subplot->limitMin[axis] / 2 + subplot->limitMax[axis] / 2;
  return std::isfinite(centre) ? centre : 0;
}

// Widens [lo, hi] about its centre to `span` at least.
void widenTo(double span, double* lo, double* hi) {
  if (*hi - *lo >= span) return;
  const double centre = *lo / 2 + *hi / 2;
  *lo = centre - span / 2;
  *hi = centre + span / 2;
}

// Under equal scales the axes show more than the limits along one axis, by
// the shape of the plot area (room for a 2:1 area while it is unknown: a
// figure without a window has a placeholder area of a pixel).
void widenToEqualScales(const SubplotRecord* s, LocusWindow* w) {
  const double width = std::fabs(s->plotRight - s->plotLeft);
  const double height = std::fabs(s->plotTop - s->plotBottom);
  const double sx = w->xmax - w->xmin, sy = w->ymax - w->ymin;
  constexpr double SmallestArea = 16;  // pixels each way
  if (width >= SmallestArea && height >= SmallestArea) {
    const double unit = std::fmax(sx / width, sy / height);
    widenTo(unit * width, &w->xmin, &w->xmax);
    widenTo(unit * height, &w->ymin, &w->ymax);
  } else {
    widenTo(2 * std::fmax(sx, sy), &w->xmin, &w->xmax);
    widenTo(2 * std::fmax(sx, sy), &w->ymin, &w->ymax);
  }
}

// The window the branches are traced in: the limits the axes show (set ones
// as they are, under equal scales as the axes widen them); automatic axes
// are made as wide as the other, since the branches' excursions off the
// real axis (circles about a zero) reach as far as its features along it,
// and take in the excursions found so far. Without a span: the scale of the
// limits' values, else [-2, 2]. Then 5% at each end, and a step halves
// where a root moves by a 200th of the size.
LocusWindow locusWindow(const SubplotRecord* subplot, const LocusExcursions& excursions) {
  LocusWindow w{-2, 2, -2, 2, 0, {}};
  const bool hasX = axisSpan(subplot, AxisX, &w.xmin, &w.xmax);
  const bool hasY = axisSpan(subplot, AxisY, &w.ymin, &w.ymax);
  const bool setX = isResponseAxisSet(subplot, AxisX), setY = isResponseAxisSet(subplot, AxisY);
  if (!(hasX && hasY && setX && setY)) {
    double size = std::fmax(hasX ? w.xmax - w.xmin : 0, hasY ? w.ymax - w.ymin : 0);
    if (!(size > 0) && subplot != nullptr) {
      for (int axis : {AxisX, AxisY})
        if (subplot->axisModes[axis] > 0 && subplot->limitMin[axis] <= subplot->limitMax[axis])
          size = std::fmax(size, 2 * std::fmax(std::fabs(subplot->limitMin[axis]),
                                               std::fabs(subplot->limitMax[axis])));
    }
    if (!(size > 0) || !std::isfinite(size)) size = 4;
    if (!hasX) w.xmin = w.xmax = axisCentre(subplot, AxisX);
    if (!hasY) w.ymin = w.ymax = axisCentre(subplot, AxisY);
    if (!hasX || !setX) widenTo(size, &w.xmin, &w.xmax);
    if (!hasY || !setY) widenTo(size, &w.ymin, &w.ymax);
  }
  if (!setX) w.xmin -= excursions.edge[0], w.xmax += excursions.edge[1];
  if (!setY) w.ymin -= excursions.edge[2], w.ymax += excursions.edge[3];
  // Under equal scales the axes show what the area's shape adds, set limits
  // or not, and the branches are drawn that far.
  if (subplot != nullptr && (subplot->scaleFlags & ScaleEqual)) widenToEqualScales(subplot, &w);
  w.shown[0] = w.xmin, w.shown[1] = w.xmax, w.shown[2] = w.ymin, w.shown[3] = w.ymax;
  const double sx = w.xmax - w.xmin, sy = w.ymax - w.ymin;
  w.xmax += 0.05 * sx, w.xmin -= 0.05 * sx;
  w.ymax += 0.05 * sy, w.ymin -= 0.05 * sy;
  w.tolerance = 0.005 * (sx + sy);
  return w;
}

// A branch that leaves the window through an edge of an automatic axis and
// comes back starts a segment at that edge (the poles and zeros lie inside
// such a window): the edge moves out by the window's span for the next
// trace. False when no segment starts so.
bool findExcursions(const SubplotRecord* subplot, const LocusWindow& w, const double* data,
                    LocusExcursions* excursions) {
  const double sx = w.xmax - w.xmin, sy = w.ymax - w.ymin;
  const bool setX = isResponseAxisSet(subplot, AxisX), setY = isResponseAxisSet(subplot, AxisY);
  const double edges[4] = {w.xmin, w.xmax, w.ymin, w.ymax};
  bool found = false;
  for (const double* p = data; *p >= 0; p += 1 + 2 * int64_t(*p)) {
    const int64_t k = int64_t(*p);
    if (k < 1) continue;
    const double x = p[1], y = p[1 + k];
    for (int e = 0; e < 4; e++) {
      const bool horizontal = e < 2;
      if (horizontal ? setX : setY) continue;
      const double span = horizontal ? sx : sy;
      // (The crossing is found to the gain's resolution: near the edge. The
      // poles lie at least the margins' 5% inside.)
      if (std::fabs((horizontal ? x : y) - edges[e]) > 0.02 * span) continue;
      excursions->edge[e] += span;
      found = true;
    }
  }
  return found;
}

// v put on the limits [lo, hi] when it lies within `tolerance` of them: the
// rounding noise of roots on one line does not make an axis of rounding.
double onLimits(double v, double lo, double hi, double tolerance) {
  if (!(lo <= hi) || v < lo - tolerance || v > hi + tolerance) return v;
  return std::fmin(std::fmax(v, lo), hi);
}

// The automatic limits take in the traced branches (their points lie inside
// the window), in batches of the points that reach beyond them.
void widenWithBranches(SubplotRecord* subplot, const double* data, double tolerance) {
  constexpr int Batch = 64;
  double xs[Batch], ys[Batch];
  int count = 0;
  auto flush = [&] {
    if (count > 0) extendSubplotLimits(subplot, xs, ys, nullptr, count);
    count = 0;
  };
  for (const double* p = data; *p >= 0; p += 1 + 2 * int64_t(*p)) {
    const int64_t k = int64_t(*p);
    for (int64_t i = 0; i < k; i++) {
      const double xlo = subplot->limitMin[AxisX], xhi = subplot->limitMax[AxisX];
      const double ylo = subplot->limitMin[AxisY], yhi = subplot->limitMax[AxisY];
      const double x = onLimits(p[1 + i], xlo, xhi, tolerance);
      const double y = onLimits(p[1 + k + i], ylo, yhi, tolerance);
      if (x >= xlo && x <= xhi && y >= ylo && y <= yhi) continue;
      xs[count] = x;
      ys[count] = y;
      if (++count == Batch) flush();
    }
  }
  flush();
}

// An automatic axis that the branches leave at a span of rounding size
// beside the other's (all on the real axis, or on one vertical line) shows
// the window the branches were traced in along it.
void giveReadableSpans(SubplotRecord* subplot, const LocusWindow& w) {
  const double spans[2] = {subplot->limitMax[AxisX] - subplot->limitMin[AxisX],
                           subplot->limitMax[AxisY] - subplot->limitMin[AxisY]};
  for (int k = 0; k < 2; k++) {
    const int axis = k == 0 ? AxisX : AxisY;
    if (isResponseAxisSet(subplot, axis) || !(spans[k] >= 0)) continue;
    if (spans[k] > 1e-6 * spans[1 - k]) continue;
    double lo = w.shown[2 * k], hi = w.shown[2 * k + 1];
    // About the branches' own line, as wide as the window.
    const double centre = subplot->limitMin[axis] / 2 + subplot->limitMax[axis] / 2;
    const double half = (hi - lo) / 2;
    lo = centre - half, hi = centre + half;
    // (The other axis, set or not, at its centre.)
    const double other = axisCentre(subplot, k == 0 ? AxisY : AxisX);
    double xs[2] = {other, other}, ys[2] = {other, other};
    (k == 0 ? xs : ys)[0] = lo;
    (k == 0 ? xs : ys)[1] = hi;
    extendSubplotLimits(subplot, xs, ys, nullptr, 2);
  }
}

// Whether pushing `cells` more cells of data would reach `unread`, branch
// data still to be read from the data stack's free space (outputs outside a
// draw handler); the driver then grows the block and runs the call again.
bool pushReaches(EngineContext* ctx, const double* unread, int64_t cells) {
  int bytes = 0;
  void* start = nullptr;
  getDataStackFreeSpace(ctx, &bytes, &start);
  const auto* free = static_cast<const char*>(start);
  const auto* at = reinterpret_cast<const char*>(unread);
  if (at < free || at >= free + bytes) return false;
  return at - free < 8 * (cells + 16);
}

// The branches as a list of 1 x k complex rows.
int pushBranchList(EngineContext* ctx, const double* data) {
  int st = buildListOrStruct(ctx, 0, false, nullptr, 0);
  for (const double* p = data; st == 0 && *p >= 0;) {
    const int32_t k = int32_t(*p);
    if (pushReaches(ctx, p, 2 * int64_t(k))) return ErrorDataOverflow;
    double *re = nullptr, *im = nullptr;
    st = pushDoubleMatrix(ctx, 1, k, &re, &im);
    if (st != 0) break;
    std::memcpy(re, p + 1, sizeof(double) * size_t(k));
    std::memcpy(im, p + 1 + k, sizeof(double) * size_t(k));
    st = buildListOrStruct(ctx, 1, true, nullptr, 0);
    p += 1 + 2 * int64_t(k);
  }
  return st;
}

}  // namespace

int recordRootLocus(ResponseCall* call) {
  const ResponseSystem& s = *call->system;
  const int64_t n = s.denDegree > s.numDegree ? s.denDegree : s.numDegree;
  const int32_t at = *call->fill;
  // Room for the header and 1000 doubles per branch, the point limit of 500
  // per branch included: a smaller list grows (10001, or 3 in the data
  // stack) rather than shorten or drop the branches, so the locus does not
  // depend on the memory's size.
  const int64_t room = int64_t(call->capacity) - at - RlocusFixedCells;
  if (room < 1000 * n || room < 1 || room < rootLocusViewWorkSize(s.denDegree, s.numDegree))
    return call->overflowStatus;
  const bool recording = call->nargout <= 0;
  SubplotRecord* subplot = call->subplot;
  const bool stems = call->styles.at(0).flags & StyleStems;
  double* work = call->list + at;
  if (recording && subplot != nullptr &&
      !(isResponseAxisSet(subplot, AxisX) && isResponseAxisSet(subplot, AxisY)))
    widenWithLocusView(subplot, s, stems, work);
  // Without a figure, or in a subplot without limits yet, the branches are
  // traced in the default view a figure would have.
  SubplotRecord view{};
  const SubplotRecord* window = subplot;
  if (subplot == nullptr || (subplot->axisModes[AxisX] <= 0 && subplot->axisModes[AxisY] <= 0)) {
    resetSubplotRecord(&view);
    widenWithLocusView(&view, s, stems, work);
    window = &view;
  }
  // Automatic axes hold the branches' excursions: where one leaves the
  // window and comes back, the window grows there and the branches are
  // traced again. Their view holds the poles and zeros only when it was
  // made for this locus.
  const bool ownView = window == &view || (recording && subplot != nullptr);
  LocusExcursions excursions;
  LocusWindow w = locusWindow(window, excursions);
  double* data = call->list + at + RlocusFixedCells;
  int64_t used = 0;
  constexpr int MaxWidenings = 8;
  for (int round = 0;; round++) {
    used = traceRootLocusBranches(s.den, s.denDegree, s.num, s.numDegree, w.tolerance, w.xmin,
                                  w.xmax, w.ymin, w.ymax, data, room, 500 * n);
    if (!ownView || round == MaxWidenings || !findExcursions(window, w, data, &excursions)) break;
    w = locusWindow(window, excursions);
  }
  if (!recording) return pushBranchList(call->ctx, data);
  if (subplot != nullptr) {
    widenWithBranches(subplot, data, 1e-9 * w.tolerance);
    // Under equal scales the window has the area's shape: automatic axes
    // show all of it, so that the equal scales add nothing beyond the
    // branches' ends.
    if (subplot->scaleFlags & ScaleEqual) {
      // (A set axis filters points by its range: they stand at its centre.)
      const double cx = axisCentre(subplot, AxisX), cy = axisCentre(subplot, AxisY);
      const bool setX = isResponseAxisSet(subplot, AxisX), setY = isResponseAxisSet(subplot, AxisY);
      double xs[2] = {setX ? cx : w.xmin, setX ? cx : w.xmax};
      double ys[2] = {setY ? cy : w.ymin, setY ? cy : w.ymax};
      extendSubplotLimits(subplot, xs, ys, nullptr, 2);
    }
    giveReadableSpans(subplot, w);
  }
  writeDisplayRecordHeader(call->list, at, DisplayItemKindRlocus, call->id, call->index,
                           int32_t(used + DisplayStyleShortCells));
  packPlotStyle(call->list, at, &call->styles.at(0), true);
  *call->fill = at + RlocusFixedCells + int32_t(used);
  return StatusOk;
}
