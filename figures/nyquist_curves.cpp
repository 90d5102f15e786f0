// recordNyquistCurve and recordNicholsCurve: a transfer function evaluated
// at a frequency list, or traced adaptively against the visible rectangle.
#include <algorithm>
#include <cmath>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/frequency_curves.h"
#include "figures/nyquist_trace.h"
#include "figures/response_options.h"
#include "numerics/analysis/frequency_response.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr int32_t CurveHeaderCells = DisplayHeaderCells + DisplayStyleFullCells;

// The list's values: Nyquist (re, im) turned by the delay, without mirror;
// Nichols (phase unwrapped as the Bode phase, delay taken off after the
// unwrapping; magnitude).
void evaluateList(const ResponseCall* call, bool nichols, double delay, double* x, double* y,
                  double* w) {
  const ResponseSystem& s = *call->system;
  if (call->discrete) delay = 0;
  for (int32_t k = 0; k < call->frequencyCount; k++) {
    double f = call->frequencies[k];
    double re, im;
    if (call->discrete)
      evaluateTransferFunctionAt(s.num, s.numDegree, s.den, s.denDegree, std::cos(f * call->period),
                                 std::sin(f * call->period), &re, &im);
    else
      evaluateTransferFunctionOnAxis(s.num, s.numDegree, s.den, s.denDegree, f, &re, &im);
    if (nichols) {
      double angle = std::atan2(im, re);
      if (f == 0) {
        const double limit =
            zeroFrequencyAngle(s.num, s.numDegree, s.den, s.denDegree, call->discrete);
        if (!std::isnan(limit)) angle = limit;
      }
      x[k] = delayedCurvePhase(angle, f, delay, k == 0, k == 0 ? 0 : x[k - 1],
                               k == 0 ? 0 : call->frequencies[k - 1]);
      y[k] = std::sqrt(re * re + im * im);
    } else if (delay != 0) {
      // G e^(-j f T).
      const double c = std::cos(f * delay), sn = std::sin(f * delay);
      x[k] = re * c + im * sn, y[k] = im * c - re * sn;
    } else {
      x[k] = re, y[k] = im;
    }
    if (w != nullptr) w[k] = f;
  }
}

// The rectangle, tolerances and point limit of a traced curve.
void prepareTrace(const ResponseCall* call, bool nichols, UnitCircleTrace* t) {
  const SubplotRecord* subplot = call->subplot;
  double range = nichols ? 1e18 : 50;
  t->xMin = t->yMin = -range;
  t->xMax = t->yMax = range;
  if (isResponseAxisSet(subplot, AxisX)) getVisibleXRange(subplot, &t->xMin, &t->xMax);
  if (isResponseAxisSet(subplot, AxisY)) getVisibleYRange(subplot, &t->yMin, &t->yMax);
  t->xTolerance = t->yTolerance = 0.05;
  if (!nichols && isResponseAxisSet(subplot, AxisX))
    t->xTolerance = std::fabs(subplot->limitMax[AxisX] - subplot->limitMin[AxisX]) / 500;
  if (nichols && isResponseAxisSet(subplot, AxisX)) t->xTolerance = 2 / std::fabs(subplot->xScale);
  if (nichols && isResponseAxisSet(subplot, AxisY)) t->yTolerance = 2 / std::fabs(subplot->yScale);
  t->decibel = nichols && subplot != nullptr && (subplot->scaleFlags & (ScaleLogY | ScaleDbY));
  t->limit = int64_t(nichols ? 100 : 400) * call->system->denDegree;
}

// Pushes w (1 or 3 outputs; discrete frequencies per time unit), then y,
// then x on top (2 or 3 outputs).
int pushCurveOutputs(ResponseCall* call, const double* out) {
  int32_t n = int32_t(out[0]);
  const double* x = out + 1;
  int st = 0;
  if (call->nargout != 2) {
    double* w = nullptr;
    st = pushDoubleMatrix(call->ctx, n, 1, &w, nullptr);
    for (int32_t k = 0; st == 0 && k < n; k++)
      w[k] = call->discrete && call->period != 1 ? x[2 * n + k] / call->period : x[2 * n + k];
  }
  if (st == 0 && call->nargout >= 2) st = pushResponseColumn(call->ctx, x + n, n);
  if (st == 0 && call->nargout >= 2) st = pushResponseColumn(call->ctx, x, n);
  return st;
}

// Limits: Nyquist the square of +-5; Nichols the box of the curve's finite
// frequencies (the point at infinite frequency has no phase with a delay
// and a magnitude of 0 or rounding), its magnitudes from the smallest one
// but not below 1e-5 (-100 dB), and with an integrator only up to 5.
void widenLimits(const ResponseCall* call, bool nichols, const double* out) {
  int32_t n = int32_t(out[0]);
  const double *x = out + 1, *y = out + 1 + n, *w = out + 1 + 2 * n;
  SubplotRecord* subplot = call->subplot;
  if (!nichols) {
    const double xs[2] = {-5, 5}, ys[2] = {-5, 5};
    extendSubplotLimits(subplot, xs, ys, nullptr, 2);
    return;
  }
  const ResponseSystem& s = *call->system;
  bool integrator = false;
  if (call->discrete) {
    // den(1) at rounding level of its terms, whatever their size.
    double sum = 0, size = 0;
    for (int k = 0; k <= s.denDegree; k++) sum += s.den[k], size += std::fabs(s.den[k]);
    integrator = std::fabs(sum) < 1e-9 * size;
  } else {
    integrator = s.den[s.denDegree] == 0;
  }
  constexpr double Floor = 1e-5;
  double xs[2] = {INFINITY, -INFINITY}, ys[2] = {INFINITY, -INFINITY};
  for (int32_t k = 0; k < n; k++) {
    if (std::isinf(w[k]) && n > 1) continue;
    if (std::isfinite(x[k])) xs[0] = std::min(xs[0], x[k]), xs[1] = std::max(xs[1], x[k]);
    if (std::isfinite(y[k])) ys[0] = std::min(ys[0], y[k]), ys[1] = std::max(ys[1], y[k]);
  }
  if (!(xs[0] <= xs[1]) || !(ys[0] <= ys[1])) return;
  ys[0] = std::max(ys[0], std::min(Floor, ys[1]));
  if (integrator) ys[1] = 5;
  extendSubplotLimits(subplot, xs, ys, nullptr, 2);
}

int recordUnitCircleCurve(ResponseCall* call, bool nichols) {
  const ResponseSystem& s = *call->system;
  ResponseOptions options;
  int st = readResponseOptions(call->ctx, call->optionsPosition, call->discrete,
                               ResponseOptionDelay | ResponseOptionNegFreq | ResponseOptionRange,
                               &options);
  if (st != 0) return st;
  bool wantFrequencies = call->nargout != 2;
  int32_t at = *call->fill;
  double* out = call->list + at + CurveHeaderCells;
  int64_t room = int64_t(call->capacity) - at - CurveHeaderCells;
  int64_t size = 0;
  if (call->frequencies != nullptr) {
    int64_t k = call->frequencyCount;
    size = (wantFrequencies ? 3 : 2) * k + 1;
    if (size > room) return call->overflowStatus;
    out[0] = double(k);
    evaluateList(call, nichols, options.delay, out + 1, out + 1 + k,
                 wantFrequencies ? out + 1 + 2 * k : nullptr);
  } else {
    if (!nichols && room < 800 * int64_t(s.denDegree) + 10) return call->overflowStatus;
    if (room < 1) return call->overflowStatus;
    UnitCircleTrace t;
    t.num = s.num, t.numDegree = s.numDegree, t.den = s.den, t.denDegree = s.denDegree;
    prepareTrace(call, nichols, &t);
    t.wantFrequencies = wantFrequencies;
    t.negative = options.negativeFrequencies;
    t.delay = options.delay;
    t.out = out;
    t.room = room;
    // A range is in force only when its high end lies above its low end.
    double low = options.hasRange() ? options.rangeLow : 0;
    double high = options.hasRange() ? options.rangeHigh : 0;
    if (call->discrete) {
      t.thetaLow = low;
      t.thetaHigh = options.hasRange() ? high : Pi;
      size = nichols ? traceNicholsCurveDiscrete(t) : traceNyquistCurveDiscrete(t);
    } else {
      size = nichols ? traceNicholsCurveContinuous(t, low, high)
                     : traceNyquistCurveContinuous(t, low, high);
    }
  }
  if (call->nargout > 0) return pushCurveOutputs(call, out);
  writeDisplayRecordHeader(call->list, at, DisplayItemKindCurve, call->id, call->index,
                           int32_t(size + DisplayStyleFullCells));
  packPlotStyle(call->list, at, &call->styles.at(0), false);
  widenLimits(call, nichols, out);
  if (call->styles.at(0).flags & StyleStems)
    includeOriginInLimits(call->subplot, false, true, false);
  *call->fill = at + CurveHeaderCells + int32_t(size);
  return 0;
}

}  // namespace

int recordNyquistCurve(ResponseCall* call) { return recordUnitCircleCurve(call, false); }

int recordNicholsCurve(ResponseCall* call) { return recordUnitCircleCurve(call, true); }
