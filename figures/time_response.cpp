#include "figures/time_response.h"

#include <algorithm>
#include <cmath>

#include "engine/core/status.h"
#include "engine/natives/matmul.h"
#include "figures/curve_records.h"
#include "figures/frequency_curves.h"
#include "figures/response_options.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/model_conversions.h"
#include "numerics/linalg/polynomial_roots.h"
#include "numerics/linalg/spectrum.h"
#include "records/subplot_scales.h"

namespace {

constexpr int64_t GridIntervals = 200;

int64_t square(int64_t x) { return x * x; }

// The instants of a continuous response: samples k0 .. k1 at k dt (plus the
// delay), after two leading points when the range starts at or before 0.
struct ContinuousGrid {
  double dt = 0;
  int64_t k0 = 0, k1 = 0;
  bool lead = false;
  int32_t count = 0;
};

// An oscillating mode still alive after one step of the grid that the plain
// grid samples fewer than 40 times a period is sampled 50 times a period,
// so that the curve reaches its peaks to within (pi/50)^2/2, 0.2% of the
// mode's amplitude. A mode is alive until its envelope has fallen to 1e-4
// (e^-9.21) of its start; the grid never grows past the interval limit.
constexpr double ModeFewestPoints = 40;
constexpr double ModePointsPerPeriod = 50;
constexpr double ModeLifetime = 9.2103;
constexpr int64_t ModeIntervalLimit = 200000;

// The grid step over [t0, t1] for the poles re + i im: the step of the
// plain grid, or shorter where an oscillating mode needs it.
double modeStep(const double* re, const double* im, int count, double t0, double t1) {
  const double plain = (t1 - t0) / GridIntervals;
  double step = plain;
  for (int i = 0; i < count; i++) {
    if (!(im[i] > 0) || !std::isfinite(im[i])) continue;
    const double alive = re[i] < 0 ? ModeLifetime / -re[i] : HUGE_VAL;
    if (!(std::fmin(alive, t1) - std::fmax(t0, 0.0) > plain)) continue;
    const double period = 6.283185307179586 / im[i];
    if (plain * ModeFewestPoints > period) step = std::fmin(step, period / ModePointsPerPeriod);
  }
  return std::fmax(step, (t1 - t0) / double(ModeIntervalLimit));
}

// Doubles of scratch that systemPoles needs.
int64_t systemPoleCells(const ResponseSystem& s) {
  if (s.stateSpace) return 2 * int64_t(s.n) + getRealEigenvalueWorkspaceSize(s.n);
  const int64_t d = s.denDegree;
  return 3 * d + 1 + d * d + d;
}

// The poles of the system into re and im (its denominator's roots, or A's
// eigenvalues): their count, 0 when they cannot be found.
int systemPoles(const ResponseSystem& s, double* re, double* im, double* work) {
  if (s.stateSpace) return computeRealEigenvalues(s.a, s.n, re, im, work) ? s.n : 0;
  const int d = s.denDegree;
  std::copy(s.den, s.den + d + 1, work);
  if (d > 0) findRealPolynomialRoots(work, d, re, im, work + d + 1);
  return d;
}

// Whole steps in a ratio of times: a ratio a few roundings above a whole
// number counts as that number, so that the same loop at another time
// scale (the ratio rounded the other way) gets the same grid.
double wholeStepsAbove(double ratio) { return std::ceil(ratio - ratio * 0x1p-40); }
double wholeStepsBelow(double ratio) { return std::floor(ratio + ratio * 0x1p-40); }

int continuousGrid(double t0, double t1, double step, ContinuousGrid* g) {
  int64_t intervals = GridIntervals;
  const double plain = (t1 - t0) / GridIntervals;
  if (step < plain) intervals = int64_t(wholeStepsAbove((t1 - t0) / step));
  g->dt = (t1 - t0) / double(intervals);
  double k0 = std::trunc(t0 / g->dt);
  // A grid that starts that far out would run the equation for ever.
  if (!(k0 < double(TimeResponseSampleLimit))) return ErrorObjTooLarge;
  g->k0 = k0 < 1 ? 0 : int64_t(k0);
  // t0 falls on the grid.
  if (g->k0 > 0) g->dt = t0 / double(g->k0);
  g->k1 = g->k0 + intervals;
  g->lead = t0 <= 0;
  g->count = int32_t(intervals + 1 + (g->lead ? 2 : 0));
  return 0;
}

// A fast mode that dies out within the grid's first steps (a well damped
// pair, or a real pole) can make a peak between samples. The start of the
// response is then also sampled finely, at a tenth of the fastest such
// mode's time constant (a 50th of its period) until the slowest of them
// has died, and these samples replace the grid's there when they show a
// peak the grid misses. At most FineIntervalLimit of them.
constexpr double FineStepPerTimeConstant = 0.1;
constexpr int64_t FineIntervalLimit = 4000;
// A peak the grid misses by more than this share of the curve's size.
constexpr double FinePeakShare = 1e-3;

struct FineStart {
  double dt = 0;
  int64_t count = 0;     // instants k dt for k = 0 .. count - 1
  int64_t mainFrom = 0;  // the grid's first sample after them
};

FineStart fineStart(const double* re, const double* im, int poles, const ContinuousGrid& g,
                    double t1) {
  FineStart f;
  if (g.k0 != 0) return f;
  double step = HUGE_VAL, end = 0;
  for (int i = 0; i < poles; i++) {
    const double m = std::hypot(re[i], im[i]);
    if (!(re[i] < 0) || !std::isfinite(m)) continue;
    double h = FineStepPerTimeConstant / m;
    if (im[i] != 0) h = std::fmin(h, 6.283185307179586 / std::fabs(im[i]) / ModePointsPerPeriod);
    if (!(h < g.dt)) continue;
    step = std::fmin(step, h);
    end = std::fmax(end, ModeLifetime / -re[i]);
  }
  end = std::fmin(end, t1);
  if (!(end > 2 * step)) return f;
  f.dt = std::fmax(step, end / double(FineIntervalLimit));
  f.count = int64_t(wholeStepsAbove(end / f.dt));
  const double last = double(f.count - 1) * f.dt;
  f.mainFrom = int64_t(wholeStepsBelow(last / g.dt)) + 1;
  if (f.mainFrom > g.k1) f.count = 0;
  return f;
}

// The samples of the fine start, or of the grid: whether the fine ones show
// a peak (of any curve) that the grid misses.
bool fineShowsPeak(const double* fine, int64_t fineCount, const double* grid, int64_t gridCount,
                   int curves, double offset) {
  for (int c = 0; c < curves; c++) {
    const double* v = grid + c * gridCount;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int64_t k = 0; k < gridCount; k++) lo = std::fmin(lo, v[k]), hi = std::fmax(hi, v[k]);
    const double margin = FinePeakShare * std::fmax(std::fabs(lo - offset), std::fabs(hi - offset));
    const double* w = fine + c * fineCount;
    for (int64_t k = 0; k < fineCount; k++)
      if (w[k] > hi + margin || w[k] < lo - margin) return true;
  }
  return false;
}

// The sampled recursion x' = Ad x + bd from x = 0, with the outputs
// y_r = offset + d_r + c_r x at the samples k0 .. k1 (output r at
// y + r stride). Orders from BlockOrder on run in blocks of Block samples:
// with W_j = C Ad^j and g_j = C (Ad^(j-1) + ... + I) bd taken once, sample
// k + j of a block is offset + d + g_j + W_j x_k, and the state jumps to
// x_(k+Block) = Ad^Block x_k + Gamma, so that a sample costs p n + n^2 /
// Block products in place of the n^2 of each step.
constexpr int Block = 16;
constexpr int BlockOrder = 8;
constexpr int64_t BlockSamples = 8 * Block;

int64_t recursionWorkspace(int n, int p) {
  return int64_t(Block) * p * n + int64_t(Block) * p + 2 * square(n) + 4 * int64_t(n);
}

void plainRecursion(const double* ad, const double* bd, int n, const double* c, const double* d,
                    int p, int64_t k0, int64_t k1, double offset, double* y, int64_t stride,
                    double* work) {
  double* x = work;
  double* next = x + n;
  std::fill(x, x + n, 0.0);
  for (int64_t k = 0; k <= k1; k++) {
    if (k >= k0) {
      for (int r = 0; r < p; r++) {
        double sum = offset + d[r];
        for (int j = 0; j < n; j++) sum += c[int64_t(r) * n + j] * x[j];
        y[r * stride + (k - k0)] = sum;
      }
    }
    for (int i = 0; i < n; i++) {
      double sum = bd[i];
      for (int j = 0; j < n; j++) sum += ad[int64_t(i) * n + j] * x[j];
      next[i] = sum;
    }
    std::swap(x, next);
  }
}

void runSampledRecursion(const double* ad, const double* bd, int n, const double* c,
                         const double* d, int p, int64_t k0, int64_t k1, double offset, double* y,
                         int64_t stride, double* work) {
  if (n < BlockOrder || k1 + 1 < BlockSamples) {
    plainRecursion(ad, bd, n, c, d, p, k0, k1, offset, y, stride, work);
    return;
  }
  const int64_t rowCells = int64_t(p) * n;
  double* w = work;                   // W_j, Block x p x n
  double* g = w + Block * rowCells;   // g_j, Block x p
  double* power = g + Block * p;      // Ad^Block
  double* other = power + square(n);  // the squarings' other area
  double* gamma = other + square(n);  // Gamma_j
  double* next = gamma + n;
  double* x = next + n;
  double* jumped = x + n;
  std::copy(c, c + rowCells, w);
  std::fill(gamma, gamma + n, 0.0);
  for (int j = 0; j < Block; j++) {
    const double* wj = w + j * rowCells;
    for (int r = 0; r < p; r++) {
      double sum = 0;
      for (int i = 0; i < n; i++) sum += c[int64_t(r) * n + i] * gamma[i];
      g[j * p + r] = sum;
    }
    if (j + 1 < Block) {
      double* wn = w + (j + 1) * rowCells;
      for (int r = 0; r < p; r++)
        for (int col = 0; col < n; col++) {
          double sum = 0;
          for (int i = 0; i < n; i++) sum += wj[int64_t(r) * n + i] * ad[int64_t(i) * n + col];
          wn[int64_t(r) * n + col] = sum;
        }
    }
    for (int i = 0; i < n; i++) {
      double sum = bd[i];
      for (int l = 0; l < n; l++) sum += ad[int64_t(i) * n + l] * gamma[l];
      next[i] = sum;
    }
    std::copy(next, next + n, gamma);
  }
  std::copy(ad, ad + square(n), power);
  for (int b = 1; b < Block; b *= 2) {
    multiplyRealMatrices(n, n, n, power, power, other);
    std::swap(power, other);
  }
  std::fill(x, x + n, 0.0);
  for (int64_t k = 0; k <= k1; k += Block) {
    for (int j = 0; j < Block && k + j <= k1; j++) {
      if (k + j < k0) continue;
      const double* wj = w + j * rowCells;
      for (int r = 0; r < p; r++) {
        double sum = 0;
        for (int i = 0; i < n; i++) sum += wj[int64_t(r) * n + i] * x[i];
        y[r * stride + (k + j - k0)] = offset + d[r] + (g[j * p + r] + sum);
      }
    }
    for (int i = 0; i < n; i++) {
      double sum = gamma[i];
      for (int l = 0; l < n; l++) sum += power[int64_t(i) * n + l] * x[l];
      jumped[i] = sum;
    }
    std::swap(x, jumped);
  }
}

int64_t continuousTransferWorkspace(int d) {
  return 2 * int64_t(d) + 3 + square(d) + 2 * int64_t(d) + 1 +
         std::max(sampledTransferWorkspace(d), recursionWorkspace(d, 1));
}

// Unit-step response of num/den at the instants k dt, k = k0 .. k1 (the
// impulse response as the step response of s G(s)), written to y. The
// sampled model runs as a state recursion of the balanced companion form:
// the difference equation of its sampled polynomials cannot hold poles
// that crowd at z = 1, and at order 7 and more it explodes.
void continuousTransferResponse(const ResponseSystem& s, bool impulse, double dt, int64_t k0,
                                int64_t k1, double offset, double* y, double* work) {
  int nd = s.numDegree, d = s.denDegree;
  double* num = work;
  double* den = num + d + 2;
  std::copy(s.num, s.num + nd + 1, num);
  std::copy(s.den, s.den + d + 1, den);
  if (impulse) {
    // Multiply by s, or take a pole at the origin out.
    if (den[d] != 0)
      num[++nd] = 0;
    else
      d--;
  }
  double* ad = den + s.denDegree + 1;
  double* bd = ad + square(d);
  double* c = bd + d;
  double* direct = c + d;
  double* rest = direct + 1;
  const SampledOutput out = sampleTransferFunctionStates(num, nd, den, d, dt, ad, bd, c, rest);
  for (int j = 0; j < d; j++) c[j] *= out.scale;
  *direct = out.direct;
  runSampledRecursion(ad, bd, d, c, direct, 1, k0, k1, offset, y, 0, rest);
}

int64_t continuousStateSpaceWorkspace(int n, int p) {
  return int64_t(p) * n + p + square(n) + 2 * int64_t(n) +
         std::max(stateSpaceZohWorkspace(n, 1), recursionWorkspace(n, p));
}

// The same from x = 0 through x' = Ad x + Bd (impulse: C A and C B in place
// of C and D), in the balanced coordinates of the sampling; output c's
// samples go to y + c stride.
void continuousStateSpaceResponse(const ResponseSystem& s, bool impulse, double dt, int64_t k0,
                                  int64_t k1, double offset, double* y, int64_t stride,
                                  double* work) {
  int n = s.n, p = s.p;
  double* c = work;
  double* d = c + int64_t(p) * n;
  double* ad = d + p;
  double* bd = ad + square(n);
  double* scale = bd + n;
  double* zoh = scale + n;
  discretizeStateSpaceZohBalanced(s.a, s.b, n, 1, dt, ad, bd, scale, zoh);
  for (int r = 0; r < p; r++) {
    const double* cr = s.c + int64_t(r) * n;
    for (int j = 0; j < n; j++) {
      double sum = cr[j];
      if (impulse) {
        sum = 0;
        for (int i = 0; i < n; i++) sum += cr[i] * s.a[int64_t(i) * n + j];
      }
      c[int64_t(r) * n + j] = sum * scale[j];
    }
    double dr = s.d != nullptr ? s.d[r] : 0;
    if (impulse) {
      dr = 0;
      for (int i = 0; i < n; i++) dr += cr[i] * s.b[i];
    }
    d[r] = dr;
  }
  runSampledRecursion(ad, bd, n, c, d, p, k0, k1, offset, y, stride, scale + n);
}

// Samples k0 .. k1 at the instants k dt of every curve, curve c at
// y + c (k1 - k0 + 1).
void sampleContinuous(const ResponseSystem& s, bool impulse, double dt, int64_t k0, int64_t k1,
                      double offset, double* y, double* work) {
  if (s.stateSpace)
    continuousStateSpaceResponse(s, impulse, dt, k0, k1, offset, y, k1 - k0 + 1, work);
  else
    continuousTransferResponse(s, impulse, dt, k0, k1, offset, y, work);
}

int recordContinuous(ResponseCall* call, const ResponseOptions& o, bool impulse, double t0,
                     double t1) {
  const ResponseSystem& s = *call->system;
  t0 -= o.delay, t1 -= o.delay;
  // The poles, in the list's free space, set the steps.
  int32_t at = *call->fill;
  const int count = s.stateSpace ? s.n : s.denDegree;
  if (at + 2 * int64_t(count) + systemPoleCells(s) > call->capacity) return call->overflowStatus;
  double* re = call->list + at;
  double* im = re + count;
  const int poles = systemPoles(s, re, im, im + count);
  ContinuousGrid g;
  int st = continuousGrid(t0, t1, modeStep(re, im, poles, t0, t1), &g);
  if (st != 0) return st;
  const FineStart f = fineStart(re, im, poles, g, t1);
  const int curves = s.stateSpace ? s.p : 1, slots = std::max(curves, 1);
  const int64_t gridCount = g.k1 - g.k0 + 1;
  // Room for the records at the larger count, then the samples of the grid
  // and of the fine start, then the workspace.
  const int64_t lead = g.lead ? 2 : 0;
  const int64_t largest = lead + std::max(gridCount, f.count + g.k1 - f.mainFrom + 1);
  const int64_t cells = slots * curveRecordCells(largest);
  const int64_t samples = slots * (gridCount + f.count);
  const int64_t work = s.stateSpace ? continuousStateSpaceWorkspace(s.n, s.p)
                                    : continuousTransferWorkspace(s.denDegree);
  if (at + cells + samples + work > call->capacity) return call->overflowStatus;
  double* records = call->list + at;
  double* grid = records + cells;
  double* fine = grid + slots * gridCount;
  if (curves > 0) {
    sampleContinuous(s, impulse, g.dt, g.k0, g.k1, o.offset, grid, fine + slots * f.count);
    if (f.count > 0)
      sampleContinuous(s, impulse, f.dt, 0, f.count - 1, o.offset, fine, fine + slots * f.count);
  }
  const bool useFine =
      f.count > 0 && fineShowsPeak(fine, f.count, grid, gridCount, curves, o.offset);
  const int64_t n = lead + (useFine ? f.count + g.k1 - f.mainFrom + 1 : gridCount);
  const int64_t stride = curveRecordCells(n);
  // A system without outputs still has its times, which a second output
  // returns. The records grow from the start while the samples wait beyond
  // the largest ones.
  for (int c = 0; c < slots; c++) {
    double* x = records + c * stride + CurveHeaderCells;
    double* y = x + n;
    int64_t j = 0;
    if (g.lead) {
      x[0] = t0 + o.delay, x[1] = o.delay;
      y[0] = y[1] = o.offset;
      j = 2;
    }
    const double* v = grid + c * gridCount;
    int64_t from = g.k0;
    if (useFine) {
      for (int64_t k = 0; k < f.count; k++, j++) {
        x[j] = double(k) * f.dt + o.delay;
        y[j] = curves > 0 ? fine[c * f.count + k] : 0;
      }
      from = f.mainFrom;
    }
    for (int64_t k = from; k <= g.k1; k++, j++) {
      x[j] = double(k) * g.dt + o.delay;
      y[j] = curves > 0 ? v[k - g.k0] : 0;
    }
  }
  const int32_t points = int32_t(n);
  if (call->nargout > 0) return pushCurveOutputs(call, records, points, curves);
  commitCurveRecords(call, at, points, curves, false);
  return 0;
}

// How a discrete response lays out its samples, by the first curve's style.
enum class DiscreteLayout { Stairs, Samples, Line };

struct DiscreteGrid {
  double ts = 1;
  int64_t k1 = 0;
  int64_t first = 0;  // Samples: the first sample (before 0: the offset)
  DiscreteLayout layout = DiscreteLayout::Line;
  int32_t count = 0;
};

int discreteGrid(const PlotStyle& style, double t0, double t1, double ts, DiscreteGrid* g) {
  g->ts = ts;
  double k1 = std::ceil(t1 / ts);
  if (!(k1 <= double(TimeResponseSampleLimit))) return ErrorObjTooLarge;
  g->k1 = k1 > 0 ? int64_t(k1) : 0;
  int64_t count;
  if (style.flags & StyleStairs) {
    g->layout = DiscreteLayout::Stairs;
    count = 2 * g->k1 + 1 + (t0 <= 0 ? 2 : 0);
  } else if (style.lineStyle == 0 || (style.flags & StyleStems)) {
    g->layout = DiscreteLayout::Samples;
    double first = t0 <= 0 ? std::floor(t0 / ts) : 0;
    if (!(first >= -double(TimeResponseSampleLimit))) return ErrorObjTooLarge;
    g->first = int64_t(first);
    count = g->k1 - g->first + 1;
  } else {
    g->layout = DiscreteLayout::Line;
    count = g->k1 + 1 + (t0 < -ts ? 2 : t0 <= 0 ? 1 : 0);
  }
  g->count = int32_t(count);
  return 0;
}

// One curve's points from its samples v[0..k1].
void layOutDiscrete(const DiscreteGrid& g, double t0, double offset, const double* v, double* x,
                    double* y) {
  int32_t j = 0;
  auto point = [&](double t, double value) { x[j] = t, y[j] = value, j++; };
  switch (g.layout) {
    case DiscreteLayout::Stairs:
      if (t0 <= 0) point(t0, offset), point(0, offset);
      for (int64_t k = 0; k < g.k1; k++) {
        point(double(k) * g.ts, v[k] + offset);
        point(double(k + 1) * g.ts, v[k] + offset);
      }
      point(double(g.k1) * g.ts, v[g.k1] + offset);
      break;
    case DiscreteLayout::Samples:
      for (int64_t k = g.first; k <= g.k1; k++)
        point(double(k) * g.ts, k < 0 ? offset : v[k] + offset);
      break;
    case DiscreteLayout::Line:
      if (t0 <= 0) point(t0, offset);
      if (t0 < -g.ts) point(-g.ts, offset);
      for (int64_t k = 0; k <= g.k1; k++) point(double(k) * g.ts, v[k] + offset);
      break;
  }
}

// Samples 0 .. k1 of every output of a discrete state-space system (curve c
// at v + c (k1 + 1)); a missing D counts as 0. work: 2n doubles.
void discreteStateSpaceSamples(const ResponseSystem& s, bool impulse, int64_t k1, double* v,
                               double* work) {
  int n = s.n;
  double* x = work;
  double* next = x + n;
  std::fill(x, x + n, 0.0);
  for (int64_t k = 0; k <= k1; k++) {
    double u = !impulse || k == 0 ? 1 : 0;
    for (int r = 0; r < s.p; r++) {
      double sum = s.d != nullptr ? u * s.d[r] : 0;
      for (int j = 0; j < n; j++) sum += s.c[int64_t(r) * n + j] * x[j];
      v[r * (k1 + 1) + k] = sum;
    }
    for (int i = 0; i < n; i++) {
      double sum = u * s.b[i];
      for (int j = 0; j < n; j++) sum += s.a[int64_t(i) * n + j] * x[j];
      next[i] = sum;
    }
    std::swap(x, next);
  }
}

// Samples of a discrete transfer function. work: 2(d + 1) doubles.
void discreteTransferSamples(const ResponseSystem& s, bool impulse, int64_t k1, double* v,
                             double* work) {
  runTransferDifferenceEquation(s.num, s.numDegree, s.den, s.denDegree, k1, impulse, v, work);
}

int recordDiscrete(ResponseCall* call, const ResponseOptions& o, bool impulse, double t0,
                   double t1) {
  const ResponseSystem& s = *call->system;
  DiscreteGrid g;
  int st = discreteGrid(call->styles.at(0), t0, t1, call->period, &g);
  if (st != 0) return st;
  int curves = s.stateSpace ? s.p : 1;
  int64_t stride = curveRecordCells(g.count);
  int64_t cells = std::max(curves, 1) * stride;
  int64_t samples = std::max(curves, 1) * (g.k1 + 1);
  int64_t work = samples + (s.stateSpace ? 2 * int64_t(s.n) : 2 * int64_t(s.denDegree) + 2);
  int32_t at = *call->fill;
  if (at + cells + work > call->capacity) return call->overflowStatus;
  double* records = call->list + at;
  double* v = records + cells;
  if (s.stateSpace)
    discreteStateSpaceSamples(s, impulse, g.k1, v, v + samples);
  else
    discreteTransferSamples(s, impulse, g.k1, v, v + samples);
  for (int c = 0; c < std::max(curves, 1); c++) {
    double* x = records + c * stride + CurveHeaderCells;
    layOutDiscrete(g, t0, o.offset, v + c * (g.k1 + 1), x, x + g.count);
  }
  if (call->nargout > 0) return pushCurveOutputs(call, records, g.count, curves);
  commitCurveRecords(call, at, g.count, curves, false);
  return 0;
}

}  // namespace

int64_t responseSpanWorkspace(const ResponseSystem& s) {
  return s.stateSpace ? int64_t(s.n) * (s.n + 3) : 3 * int64_t(s.denDegree) + 1;
}

double defaultResponseSpan(const ResponseSystem& s, bool discrete, double period, double* work) {
  double span = 0;
  if (s.stateSpace && discrete)
    estimateDiscreteTimeRangeFromStateMatrix(s.a, s.n, period, work, &span);
  else if (s.stateSpace)
    estimateTimeRangeFromStateMatrix(s.a, s.n, work, &span);
  else if (discrete)
    estimateDiscreteTimeRangeFromPolynomial(s.den, s.denDegree, period, work, &span);
  else
    estimateTimeRangeFromPolynomial(s.den, s.denDegree, work, &span);
  // Poles only at the origin: the zeros, where there are any, give the
  // loop its time scale.
  if (!(span > 0) && !s.stateSpace && s.numDegree > 0 && s.numDegree <= s.denDegree) {
    if (discrete)
      estimateDiscreteTimeRangeFromPolynomial(s.num, s.numDegree, period, work, &span);
    else
      estimateTimeRangeFromPolynomial(s.num, s.numDegree, work, &span);
  }
  if (!(span > 0) || !std::isfinite(span)) span = 10;
  // A default span never asks for more samples than a discrete response
  // may have.
  if (discrete) span = std::fmin(span, double(TimeResponseSampleLimit) * period);
  return span;
}

void runTransferDifferenceEquation(const double* num, int numDegree, const double* den,
                                   int denDegree, int64_t last, bool impulse, double* y,
                                   double* work) {
  const int d = denDegree, pad = d - numDegree;
  double* b = work;
  double* a = b + d + 1;
  for (int i = 0; i <= d; i++) {
    a[i] = den[i] / den[0];
    b[i] = i < pad ? 0 : num[i - pad] / den[0];
  }
  runDifferenceEquation(b, a, d, last, impulse, y);
}

void runDifferenceEquation(const double* b, const double* a, int d, int64_t last, bool impulse,
                           double* y) {
  double input = 0;
  for (int64_t k = 0; k <= last; k++) {
    // The step input sums the numerator's coefficients so far.
    double bk = k <= d ? b[k] : 0;
    input = impulse ? bk : input + bk;
    double sum = input;
    int64_t l = std::min<int64_t>(k, d);
    for (int64_t i = 1; i <= l; i++) sum -= a[i] * y[k - i];
    y[k] = sum;
  }
}

int recordTimeResponse(ResponseCall* call, bool impulse) {
  ResponseOptions o;
  int st =
      readResponseOptions(call->ctx, call->optionsPosition, call->discrete,
                          ResponseOptionDelay | ResponseOptionOffset | ResponseOptionRange, &o);
  if (st != 0) return st;
  // The period divides every instant.
  if (call->discrete && !(std::isfinite(call->period) && call->period > 0)) return ErrorBadArgument;
  double t0 = 0, t1 = 0;
  if (o.hasRange()) {
    t0 = o.rangeLow, t1 = o.rangeHigh;
  } else if (isResponseAxisSet(call->subplot, AxisX)) {
    getVisibleXRange(call->subplot, &t0, &t1);
  } else {
    if (*call->fill + responseSpanWorkspace(*call->system) > call->capacity)
      return call->overflowStatus;
    t1 = defaultResponseSpan(*call->system, call->discrete, call->period, call->list + *call->fill);
  }
  if (!(std::isfinite(t0) && std::isfinite(t1) && t1 > t0)) return ErrorBadArgument;
  return call->discrete ? recordDiscrete(call, o, impulse, t0, t1)
                        : recordContinuous(call, o, impulse, t0, t1);
}

int recordStepResponse(ResponseCall* call) { return recordTimeResponse(call, false); }

int recordImpulseResponse(ResponseCall* call) { return recordTimeResponse(call, true); }
