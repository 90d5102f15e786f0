// fplot: a function of one variable sampled with an adaptive step, one call
// per point through the engine's call re-entry. The accepted points wait in
// the list's free part behind the record header (x from cell 13, y from cell
// 13 + P) until the curve is complete; the record is then written in place.
// The step halves where the curve bends by half a pixel of the y axis; a
// plot whose y axis has no limits yet has no pixels to count in, so the
// function is first surveyed on the coarsest grid and the bends are counted
// in the pixels that the values found so far would span.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "figures/polylines.h"
#include "figures/style_arguments.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

// The state row kept on the stack between calls.
enum FplotState : int {
  StatePoints = 0,     // P, the points that fit
  StateCount = 1,      // points accepted so far
  StateXMax = 2,       // end of the range
  StateX = 3,          // the x being evaluated
  StateMinStep = 4,    // smallest step
  StateMaxStep = 5,    // largest step
  StateStep = 6,       // current step
  StateArgCount = 7,   // arguments of the call
  StateNamed = 8,      // 1 when an argument is named
  StateRecord = 9,     // where the record begins (the fill at the start)
  StateXMin = 10,      // start of the range
  StateSurvey = 11,    // the next point of the survey, -1 once it is done
  StateOwnScale = 12,  // 1 when the y scale comes from the values
  StateScale = 13,     // that scale, pixels per unit of y
  StateLow = 14,       // smallest and largest finite values seen
  StateHigh = 15,
  StateCells = 16,
};

// The largest step is a hundredth of the range: the survey takes those
// steps. The smallest is fine enough for features far narrower than it
// (a peak of a thousandth of the range, the last periods of sin(1/x)).
constexpr int SurveySteps = 100;
constexpr double SmallestStepDivisor = 1024;
// The least plot height counted in: a subplot not laid out yet (its plot
// area a pixel high) or a small one samples as a usual figure would.
constexpr double AssumedPlotHeight = 400;

// Positional argument k (0-based from the first) among n, named pairs skipped;
// -1 when there is none.
int positionalArgument(EngineContext* ctx, int n, int k) {
  for (int q = n - 1; q >= 0; q--) {
    if (q >= 1 && isNamedArgMarker(ctx, q)) {
      q--;
      continue;
    }
    if (k-- == 0) return q;
  }
  return -1;
}

// Set or locked (the hold bit counts as fixed too).
bool isAxisFixed(const SubplotRecord* s) { return s->axisModes[AxisX] >= SubplotAxisSet; }

// The x range: the visible range of a fixed x axis intersected with the
// limits argument; *empty when the intersection is empty.
int findRange(EngineContext* ctx, int n, const SubplotRecord* s, double* lo, double* hi,
              bool* empty) {
  bool defined = isAxisFixed(s);
  if (defined) getVisibleXRange(s, lo, hi);
  *empty = false;
  int p = positionalArgument(ctx, n, 1);
  if (p >= 0) {
    PlotMatrix m;
    int st = getPlotMatrix(ctx, p, &m);
    if (st != 0) return st;
    int64_t count = int64_t(m.rows) * m.columns;
    if (count != 0 && count != 2) return ErrorBadSize;
    if (count == 2) {
      double a = std::min(m.re[0], m.re[1]), b = std::max(m.re[0], m.re[1]);
      if (defined) {
        *lo = std::max(*lo, a);
        *hi = std::min(*hi, b);
        if (*hi < *lo) *empty = true;
      } else {
        *lo = a;
        *hi = b;
        defined = true;
      }
    }
  }
  if (!defined || !(*lo < *hi)) {
    *lo = -5;
    *hi = 5;
  }
  return 0;
}

// Extra arguments of the function: the fifth on, when nothing is named.
int extraArguments(const double* state) {
  int n = int(state[StateArgCount]);
  return state[StateNamed] == 0 && n > 4 ? n - 4 : 0;
}

// Pushes x and the extra arguments and prepares the call; the state lies on
// top of the n arguments, the function under them. Nothing stays on failure.
int nextCall(EngineContext* ctx, const double* state) {
  int n = int(state[StateArgCount]);
  int extras = extraArguments(state);
  double* slot = nullptr;
  int st = pushDoubleMatrix(ctx, 1, 1, &slot, nullptr);
  if (st != 0) return st;
  *slot = state[StateX];
  // Arguments 5 onwards lie at positions n-3 .. 2 above the state and x.
  st = copyValuesToTop(ctx, 2, extras);
  if (st == 0) {
    st = prepareFunctionValueCall(ctx, n + 1 + extras, 1 + extras, 1, 1);
    if (st == 0) return 0;
    popValues(ctx, extras);
  }
  popValues(ctx, 1);
  return st;
}

// The state row at a stack position, or null.
double* stateRow(EngineContext* ctx, int position) {
  PlotMatrix m;
  if (getPlotMatrix(ctx, position, &m) != 0 || m.rows != 1 || m.columns != StateCells)
    return nullptr;
  return const_cast<double*>(m.re);
}

// Whether the y axis maps values to pixels already: it is set, or it has
// limits from data (not the unit square of an empty plot).
bool hasYScale(const SubplotRecord* s) {
  int axis = s->rangeUsesAlternate ? AxisAltY : AxisY;
  if (s->axisModes[axis] >= SubplotAxisSet) return true;
  return s->limitMin[axis] <= s->limitMax[axis] && !(s->placeholderLimits & 2);
}

// Pixels per unit of y that the subplot would have with the values from
// low to high as its only data: its own fitting applied to a copy.
double scaleOfValues(const SubplotRecord* s, const double* state) {
  double low = state[StateLow], high = state[StateHigh];
  if (!(low <= high)) return 0;
  SubplotRecord probe = *s;
  if (!(std::fabs(probe.plotTop - probe.plotBottom) >= 1)) {
    probe.plotTop = 0;
    probe.plotBottom = 1;
  }
  double x[2] = {state[StateXMin], state[StateXMax]}, y[2] = {low, high};
  extendSubplotLimits(&probe, x, y, nullptr, 2);
  return probe.drawUsesAlternate ? probe.altScale : probe.yScale;
}

// How many times the plot area's height falls short of the least height.
double heightRatio(const SubplotRecord* s) {
  double h = std::fabs(s->plotTop - s->plotBottom);
  return h >= AssumedPlotHeight ? 1 : AssumedPlotHeight / std::fmax(h, 1);
}

// Widens the range of values seen with y; the scale of the values follows.
void noteValue(const SubplotRecord* s, double* state, double y) {
  if (!std::isfinite(y) || (y >= state[StateLow] && y <= state[StateHigh])) return;
  state[StateLow] = std::min(state[StateLow], y);
  state[StateHigh] = std::max(state[StateHigh], y);
  if (state[StateOwnScale] != 0 && state[StateSurvey] < 0)
    state[StateScale] = scaleOfValues(s, state);
}

// The change of y in pixels of the subplot's y axis (data units in 3-D).
double pixelError(const SubplotRecord* s, const double* state, double d) {
  d = std::fabs(d);
  if (isSubplot3d(s)) return d;
  bool alternate = s->drawUsesAlternate != 0;
  double scale = state[StateOwnScale] != 0 ? state[StateScale]
                 : alternate               ? s->altScale
                                           : s->yScale;
  int32_t logBits = alternate ? ScaleLogBitsAltY : ScaleLogBitsY;
  scale *= heightRatio(s);
  return std::fabs(scale * ((s->scaleFlags & logBits) ? std::log(d) : d));
}

// One value of the survey taken: the next x of the survey, or, after its
// last, the start of the curve in the scale of the values found.
void surveyStep(const SubplotRecord* s, double* state, double y) {
  noteValue(s, state, y);
  double k = state[StateSurvey] + 1;
  double lo = state[StateXMin], hi = state[StateXMax];
  if (k <= SurveySteps) {
    state[StateSurvey] = k;
    state[StateX] = k == SurveySteps ? hi : lo + (hi - lo) * (k / SurveySteps);
    return;
  }
  state[StateSurvey] = -1;
  state[StateScale] = scaleOfValues(s, state);
  state[StateX] = lo;
}

// The accepted points become the record whose header and style were written
// at the start; the result, the state and the arguments leave the stack.
int finish(EngineContext* ctx, PlotTarget* t, const double* state) {
  int32_t at = int32_t(state[StateRecord]);
  int32_t points = int32_t(state[StatePoints]);
  int32_t m = int32_t(state[StateCount]);
  int n = int(state[StateArgCount]);
  double* x = t->list + at + DisplayPointCells;
  std::memmove(x + m, x + points, size_t(m) * 8);
  t->list[at + DisplayCellLength] = double(polylineRecordCells(m, 2) - DisplayHeaderCells);
  t->list[at + DisplayPointCountCell] = m;
  *t->fill = at + int32_t(polylineRecordCells(m, 2));
  extendSubplotLimits(t->subplot, x, x + m, nullptr, m);
  PlotStyle style;
  unpackPlotStyle(t->list, at, false, nullptr, &style);
  if (style.flags & StyleStems) includeOriginInLimits(t->subplot, false, true, false);
  popValues(ctx, n + 2);
  return 0;
}

// The id and the style: named, or the fourth and third arguments. Named
// arguments are taken out and the named style options gathered first.
int readIdAndStyle(EngineContext* ctx, int* n, const PlotTarget* t, double* id, PlotStyle* style) {
  *style = *t->currentStyle;
  if (hasNamedArgs(ctx, *n)) {
    int st = takeNamedPlotId(ctx, n, id);
    if (st == 0) st = collectPlotOptions(ctx, n);
    if (st != 0) return st;
  }
  if (*n >= 4 && *id == -1) {
    int st = getRealScalar(ctx, *n - 4, id);
    if (st != 0) return st;
  }
  if (*n >= 3) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    int st = getStyleArgument(ctx, *n - 3, t->currentStyle, &parsed, &count);
    if (st != 0) return st;
    if (count > 0) *style = parsed[0];
  }
  return 0;
}

int start(EngineContext* ctx, int nargin, PlotTarget* t) {
  int st = checkArgumentSignature(ctx, nargin, "$f*");
  if (st != 0) return st;
  double lo = 0, hi = 0;
  bool empty = false;
  st = findRange(ctx, nargin, t->subplot, &lo, &hi, &empty);
  if (st != 0) return st;
  bool named = hasNamedArgs(ctx, nargin);
  int n = nargin;
  double id = -1;
  PlotStyle style;
  st = readIdAndStyle(ctx, &n, t, &id, &style);
  // Room for a record of two points.
  if (st == 0) st = reservePlotRecords(t, polylineRecordCells(2, 2));
  if (st != 0) return st;
  if (empty) {
    popValues(ctx, n);
    return 0;
  }
  double* state = nullptr;
  st = pushDoubleMatrix(ctx, 1, StateCells, &state, nullptr);
  if (st != 0) return st;
  // Room for the marker of a call that cannot be prepared.
  if (!hasDescriptorRoom(ctx)) {
    popValues(ctx, 1);
    return ErrorStackOverflow;
  }
  int32_t at = *t->fill;
  double largest = (hi - lo) / SurveySteps;
  bool survey = !isSubplot3d(t->subplot) && !hasYScale(t->subplot);
  state[StatePoints] = double((int64_t(t->capacity) - at - DisplayPointCells) / 2);
  state[StateCount] = 0;
  state[StateXMax] = hi;
  state[StateX] = lo;
  state[StateMinStep] = largest / SmallestStepDivisor;
  state[StateMaxStep] = largest;
  state[StateStep] = largest / SmallestStepDivisor;
  state[StateArgCount] = n;
  state[StateNamed] = named ? 1 : 0;
  state[StateRecord] = at;
  state[StateXMin] = lo;
  state[StateSurvey] = survey ? 0 : -1;
  state[StateOwnScale] = survey ? 1 : 0;
  state[StateScale] = 0;
  state[StateLow] = INFINITY;
  state[StateHigh] = -INFINITY;
  // Header and style now; the points follow from cell 13 as they come.
  writeDisplayRecordHeader(t->list, at, DisplayItemKindPlot, id, 1, 0);
  packPlotStyle(t->list, at, &style, false);
  st = nextCall(ctx, state);
  if (st != 0) popValues(ctx, 1);
  return st;
}

// Takes the value of f(x) on top: 1 when the next x is to be evaluated, else
// the status that ends the call (0 when the curve was recorded).
int step(EngineContext* ctx, PlotTarget* t, double* state) {
  int32_t at = int32_t(state[StateRecord]);
  if (*t->fill != at) return ErrorBadContext;  // the function recorded over the points
  double y = 0;
  int st = getRealScalar(ctx, 0, &y);
  if (st != 0) return st;
  if (state[StateSurvey] >= 0) {
    surveyStep(t->subplot, state, y);
    popValues(ctx, 1);
    return 1;
  }
  int32_t points = int32_t(state[StatePoints]);
  int32_t k = int32_t(state[StateCount]);
  double* xs = t->list + at + DisplayPointCells;
  double* ys = xs + points;
  double x = state[StateX];
  double stepSize = state[StateStep];
  double error = 0;
  if (k >= 2) {
    double slope = (ys[k - 1] - ys[k - 2]) / (xs[k - 1] - xs[k - 2]);
    error = pixelError(t->subplot, state, ys[k - 1] + slope * stepSize - y);
  }
  if (stepSize > state[StateMinStep] && error >= 0.5) {
    stepSize = std::max(stepSize / 2, state[StateMinStep]);
  } else {
    xs[k] = x;
    ys[k] = y;
    state[StateCount] = ++k;
    noteValue(t->subplot, state, y);
    if (x >= state[StateXMax] || k >= points) return finish(ctx, t, state);
    if (k >= 2 && stepSize < state[StateMaxStep] && error < 0.2)
      stepSize = std::min(stepSize * 2, state[StateMaxStep]);
  }
  popValues(ctx, 1);
  state[StateStep] = stepSize;
  double last = xs[k - 1];
  double next = std::min(last + stepSize, state[StateXMax]);
  // A step too small to move x ends the curve at the end of the range.
  state[StateX] = next > last ? next : state[StateXMax];
  return 1;
}

}  // namespace

int fplotWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  if (nargin >= 0) return start(ctx, nargin, target);
  int results = ~nargin;
  int32_t progress = 0;
  bool deferred = takeDeferredCallMarker(ctx, results, &progress);
  if (!deferred) {
    // The result on top of the state; room for a marker if the next call
    // cannot be prepared.
    if (results != 1 || !hasDescriptorRoom(ctx))
      return results != 1 ? ErrorIllegal : ErrorStackOverflow;
    double* state = stateRow(ctx, 1);
    if (state == nullptr) return ErrorIllegal;
    int st = step(ctx, target, state);
    if (st != 1) return st;
  }
  double* state = stateRow(ctx, 0);
  if (state == nullptr) return ErrorIllegal;
  int st = nextCall(ctx, state);
  return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
}
