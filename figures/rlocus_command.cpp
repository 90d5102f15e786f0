#include "figures/rlocus_command.h"

#include <cmath>
#include <cstring>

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
    47, -1, recordRootLocus, ResponseFrequency, true, false, false, false, false, false};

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

// The window along one axis: the limits (a single value widened to plus
// and minus 1, as the axis shows it) widened by 5% at each end, with a
// fiftieth of their width (ten pixels of a usual plot) added to the
// tolerance; [-2, 2] on an axis without limits. The limits, not the pixels,
// decide, so that the first drawing and every redrawing trace alike.
void axisWindow(const SubplotRecord* subplot, int axis, double* lo, double* hi, double* tolerance) {
  *lo = -2;
  *hi = 2;
  if (subplot == nullptr || subplot->axisModes[axis] <= 0) return;
  const double min = subplot->limitMin[axis], max = subplot->limitMax[axis];
  if (!(min <= max)) return;
  *lo = min < max ? min : min - 1;
  *hi = min < max ? max : max + 1;
  *tolerance += 0.02 * (*hi - *lo);
  *hi += 0.05 * (*hi - *lo);
  *lo -= 0.05 * (*hi - *lo);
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
  double tolerance = 0.1, xmin, xmax, ymin, ymax;
  axisWindow(window, AxisX, &xmin, &xmax, &tolerance);
  axisWindow(window, AxisY, &ymin, &ymax, &tolerance);
  tolerance *= 0.2;
  double* data = call->list + at + RlocusFixedCells;
  const int64_t used = traceRootLocusBranches(s.den, s.denDegree, s.num, s.numDegree, tolerance,
                                              xmin, xmax, ymin, ymax, data, room, 500 * n);
  if (!recording) return pushBranchList(call->ctx, data);
  writeDisplayRecordHeader(call->list, at, DisplayItemKindRlocus, call->id, call->index,
                           int32_t(used + DisplayStyleShortCells));
  packPlotStyle(call->list, at, &call->styles.at(0), true);
  *call->fill = at + RlocusFixedCells + int32_t(used);
  return StatusOk;
}
