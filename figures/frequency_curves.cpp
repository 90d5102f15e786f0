#include "figures/frequency_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/curve_records.h"
#include "figures/nyquist_trace.h"
#include "figures/response_options.h"
#include "numerics/analysis/balance.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/hessenberg_eigen.h"
#include "numerics/analysis/resonances.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr int32_t BodePoints = 200;

bool logarithmicX(const SubplotRecord* subplot) {
  return subplot != nullptr && (subplot->scaleFlags & ScaleLogX) != 0;
}

// The point where the system is evaluated at frequency w.
void evaluationPoint(const ResponseCall* call, double w, double* re, double* im) {
  if (call->discrete) {
    *re = std::cos(w * call->period);
    *im = std::sin(w * call->period);
  } else {
    *re = 0;
    *im = w;
  }
}

// The frequency range of a Bode curve without a frequency list. True when
// it came from the roots of the denominator, which then stay in work (real
// parts at work + degree + 1, imaginary parts after them).
bool bodeRange(const ResponseCall* call, const ResponseOptions& options, double* work, double* lo,
               double* hi) {
  const ResponseSystem& s = *call->system;
  bool logarithmic = logarithmicX(call->subplot);
  if (options.hasRange()) {
    *lo = options.rangeLow, *hi = options.rangeHigh;
  } else if (isResponseAxisSet(call->subplot, AxisX)) {
    getVisibleXRange(call->subplot, lo, hi);
    if (*lo < 0 && *hi > 0 && -10 * *lo < *hi) *lo = 0;
  } else if (call->discrete) {
    *lo = logarithmic ? Pi / (1000 * call->period) : 0;
    *hi = Pi / call->period;
  } else if (s.stateSpace) {
    estimateFrequencyRangeFromStateMatrix(s.a, s.n, logarithmic, work, lo, hi);
  } else {
    estimateFrequencyRangeFromPolynomial(s.den, s.denDegree, logarithmic, work, lo, hi);
    return s.denDegree >= 1;
  }
  return false;
}

// N frequencies from lo to hi, the last exactly hi: geometric on a
// logarithmic axis (when both ends are positive), else linear.
void fillFrequencies(double* x, int32_t n, double lo, double hi, bool geometric) {
  if (n <= 0) return;
  x[0] = lo;
  if (geometric && lo > 0 && hi > 0) {
    double r = std::pow(hi / lo, 1.0 / (n - 1));
    for (int32_t k = 1; k < n; k++) x[k] = x[k - 1] * r;
  } else {
    for (int32_t k = 1; k < n; k++) x[k] = lo + k * (hi - lo) / (n - 1);
  }
  if (n > 1) x[n - 1] = hi;
}

// Antiresonances of a state-space system: the zeros of each output, for a
// single input and where their characteristic polynomials (p + 1 of order
// n) cost little beside the curve.
bool zerosInView(const ResponseSystem& s) {
  const int64_t n = s.n;
  return s.m == 1 && (s.p + 1) * n * n * n <= 4000000;
}

// Roots whose resonances the grid is refined about: the poles and zeros of a
// transfer function, the eigenvalues of a state matrix and the zeros in
// view.
int resonanceRoots(const ResponseSystem& s) {
  return s.stateSpace ? s.n * (zerosInView(s) ? 1 + s.p : 1) : s.denDegree + s.numDegree;
}

// Scratch before the records are written: the range estimate (whose roots
// are kept), then the resonances, the work finding them and their ladders
// of frequencies.
int64_t bodeRangeCells(const ResponseSystem& s) {
  const int64_t n = s.n;
  return s.stateSpace ? n * n + 3 * n : 3 * int64_t(s.denDegree) + 1;
}

// The magnitude of a transfer function has at most as many peaks as poles
// and zeros; that of each output of a single-input state-space system at
// most as many as its states and their zeros.
bool peaksInView(const ResponseSystem& s) { return !s.stateSpace || s.m == 1; }
int peakRoom(const ResponseSystem& s) {
  if (!peaksInView(s)) return 0;
  return s.stateSpace ? s.p * (2 * s.n + 1) : s.denDegree + s.numDegree + 1;
}

// Doubles of work of the peak search: the magnitudes of three frequencies
// and of the refinement's, and one evaluation of a state-space system's
// outputs.
int64_t peakWorkCells(const ResponseSystem& s) {
  const int64_t n = s.n, p = s.p;
  return s.stateSpace ? 2 * n * n + 2 * n * p + n + 6 * p : 8;
}

int64_t bodeScratch(const ResponseSystem& s) {
  const int64_t roots = resonanceRoots(s);
  const int64_t n = s.n;
  const int64_t find =
      s.stateSpace
          ? std::max({n * n + 3 * n, stateSpaceZeroWorkCells(s.n), peakWorkCells(s)})
          : std::max(resonanceWorkCells(std::max(s.denDegree, s.numDegree)), peakWorkCells(s));
  return bodeRangeCells(s) + 2 * roots + find + roots * ResonanceLadderPoints + peakRoom(s);
}

// The magnitudes of the curves at w: the transfer function's, or each
// output's of a single-input state-space system (work: peakWorkCells).
void magnitudesAt(const ResponseCall* call, double w, double* out, double* work) {
  const ResponseSystem& s = *call->system;
  double zr, zi, re, im;
  evaluationPoint(call, w, &zr, &zi);
  if (!s.stateSpace) {
    evaluateTransferFunctionAt(s.num, s.numDegree, s.den, s.denDegree, zr, zi, &re, &im);
    out[0] = std::hypot(re, im);
    return;
  }
  double* outRe = work;
  double* outIm = work + s.p;
  evaluateStateSpaceResponseAt(s.a, s.b, s.c, s.d, s.n, s.p, zr, zi, outRe, outIm, work + 2 * s.p);
  for (int c = 0; c < s.p; c++) out[c] = std::hypot(outRe[c], outIm[c]);
}

// The maximum of curve c's magnitude between a and b (in log w on a
// geometric grid) by Brent's search: parabolas through the best three
// points where they step inside the bracket by less than half the step
// before, golden sections otherwise. The top of a peak is flat to second
// order, so a frequency to 1e-10 of itself gives its height to rounding,
// in about a dozen evaluations where golden sections alone took 64 (each
// a solve of order n for a state-space model).
double refinePeak(const ResponseCall* call, int c, double a, double b, bool geometric,
                  double* work) {
  constexpr int MaxSteps = 100;
  constexpr double Relative = 1e-10;
  const double g = 0.3819660112501051;  // 2 minus the golden ratio
  double* values = work;
  double* more = work + call->system->p;
  auto negated = [&](double u) {
    magnitudesAt(call, geometric ? std::exp(u) : u, values, more);
    const double m = values[c];
    return std::isnan(m) ? HUGE_VAL : -m;
  };
  double lo = geometric ? std::log(a) : a, hi = geometric ? std::log(b) : b;
  double x = lo + g * (hi - lo), w = x, v = x;
  double fx = negated(x), fw = fx, fv = fx;
  double step = 0, before = 0;
  const double floor = Relative * std::fmax(std::fabs(lo), std::fabs(hi)) + 1e-300;
  for (int k = 0; k < MaxSteps; k++) {
    const double mid = (lo + hi) / 2;
    const double tol = Relative * std::fabs(x) + floor, tol2 = 2 * tol;
    if (std::fabs(x - mid) <= tol2 - (hi - lo) / 2) break;
    bool golden = true;
    if (std::fabs(before) > tol) {
      double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw), p = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0) p = -p;
      q = std::fabs(q);
      if (std::fabs(p) < std::fabs(q * before / 2) && p > q * (lo - x) && p < q * (hi - x)) {
        before = step;
        step = p / q;
        const double u = x + step;
        if (u - lo < tol2 || hi - u < tol2) step = x < mid ? tol : -tol;
        golden = false;
      }
    }
    if (golden) {
      before = x >= mid ? lo - x : hi - x;
      step = g * before;
    }
    const double u = std::fabs(step) >= tol ? x + step : x + (step > 0 ? tol : -tol);
    const double fu = negated(u);
    if (fu <= fx) {
      (u >= x ? lo : hi) = x;
      v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
    } else {
      (u < x ? lo : hi) = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw, w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  return geometric ? std::exp(x) : x;
}

// The frequencies of the curves' magnitude peaks that fall between the
// points the curve will have, whatever their width: each interior local
// maximum over the grid and the resonance frequencies (`extra`, sorted)
// refined between its neighbours, so that the curve reaches the peak's
// height. At most `room` into out; their count. work: peakWorkCells.
int magnitudePeaks(const ResponseCall* call, double lo, double hi, bool geometric,
                   const double* extra, int extras, double* out, int room, double* work) {
  const ResponseSystem& s = *call->system;
  const int curves = s.stateSpace ? s.p : 1;
  geometric = geometric && lo > 0 && hi > 0;
  auto grid = [&](int k) {
    const double f = double(k) / (BodePoints - 1);
    return k == BodePoints - 1 ? hi : geometric ? lo * std::pow(hi / lo, f) : lo + f * (hi - lo);
  };
  // The merged frequencies one by one, and the last three of each curve.
  int gi = 0, ei = 0;
  auto next = [&]() {
    if (ei < extras && (gi >= BodePoints || extra[ei] < grid(gi))) return extra[ei++];
    return grid(gi++);
  };
  const int total = BodePoints + extras;
  double* m0 = work;
  double* m1 = m0 + curves;
  double* m2 = m1 + curves;
  double* more = work + 3 * curves;
  double w0 = next(), w1 = next();
  int k0 = 1;
  while (!(w1 > w0) && k0 + 1 < total) w1 = next(), k0++;
  magnitudesAt(call, w0, m0, more);
  magnitudesAt(call, w1, m1, more);
  int count = 0;
  for (int k = k0; k + 1 < total && count < room; k++) {
    const double w2 = next();
    if (!(w2 > w1)) continue;  // a frequency met twice
    magnitudesAt(call, w2, m2, more);
    for (int c = 0; c < curves && count < room; c++)
      if (m1[c] >= m0[c] && m1[c] > m2[c] && std::isfinite(m1[c]) && w0 < w2)
        out[count++] = refinePeak(call, c, w0, w2, geometric, more);
    std::swap(m0, m1);
    std::swap(m1, m2);
    w0 = w1;
    w1 = w2;
  }
  return count;
}

// Frequencies about the system's resonances inside (lo, hi) that the grid is
// too coarse to show (a peak or dip narrower than eight grid steps),
// sorted, at the end of the scratch. Their count; *at their place.
int resonanceFrequencies(const ResponseCall* call, double lo, double hi, bool geometric,
                         bool denRoots, double* scratch, double** at) {
  const ResponseSystem& s = *call->system;
  const int roots = resonanceRoots(s);
  auto* found = reinterpret_cast<Resonance*>(scratch + bodeRangeCells(s));
  double* work = scratch + bodeRangeCells(s) + 2 * int64_t(roots);
  double* ladder = scratch + bodeScratch(s) - int64_t(roots) * ResonanceLadderPoints - peakRoom(s);
  *at = ladder;
  const double inf = std::numeric_limits<double>::infinity();
  int count = 0;
  if (!s.stateSpace) {
    // The range estimate's roots of the denominator serve again.
    const double* re = scratch + s.denDegree + 1;
    count = denRoots ? selectResonances(re, re + s.denDegree, s.denDegree, false, inf, false, found)
                     : findResonances(s.den, s.denDegree, call->discrete, inf, false, found, work);
    count += findResonances(s.num, s.numDegree, call->discrete, inf, false, found + count, work);
  } else if (s.n > 0) {
    const int64_t n = s.n;
    double* re = work + n * n;
    double* im = re + n;
    std::copy(s.a, s.a + n * n, work);
    if (computeEigenvaluesReal(work, s.n, reinterpret_cast<int32_t*>(im + n), re, im))
      count = selectResonances(re, im, s.n, call->discrete, inf, false, found);
    if (zerosInView(s))
      count += findStateSpaceZeroResonances(s.a, s.b, s.c, s.d, s.n, s.p, call->discrete, inf,
                                            found + count, work);
  }
  const bool logarithmic = geometric;
  geometric = geometric && lo > 0 && hi > 0;
  const double ratio = geometric ? std::pow(hi / lo, 1.0 / (BodePoints - 1)) : 0;
  int n = 0;
  for (int k = 0; k < count; k++) {
    Resonance r = found[k];
    if (call->discrete) r = Resonance{r.center / call->period, r.width / call->period};
    const double spacing = geometric ? r.center * (ratio - 1) : (hi - lo) / (BodePoints - 1);
    if (r.width < 8 * spacing) n = appendResonanceLadder(r, spacing, lo, hi, ladder, n);
  }
  std::sort(ladder, ladder + n);
  if (peaksInView(s) && lo < hi) {
    const int peaks =
        magnitudePeaks(call, lo, hi, logarithmic, ladder, n, ladder + n, peakRoom(s), work);
    n += peaks;
    std::sort(ladder, ladder + n);
  }
  return n;
}

// The grid x[0..grid) and the sorted extra frequencies merged in place into
// x[0..grid + count).
void mergeFrequencies(double* x, int32_t grid, const double* extra, int32_t count) {
  int32_t i = grid - 1, j = count - 1;
  for (int32_t k = grid + count - 1; j >= 0; k--)
    x[k] = i >= 0 && x[i] > extra[j] ? x[i--] : extra[j--];
}

// Workspace of one state-space evaluation of the p outputs (beside them).
int64_t stateSpaceEvaluationCells(const ResponseSystem& s) {
  const int64_t n = s.n, p = s.p;
  return 2 * n * n + 2 * n * p + n;
}

// Workspace of the evaluations (and of the range estimate before them); the
// phase takes the limits at w = 0 and two probes besides.
int64_t bodeWorkspace(const ResponseSystem& s, char selector) {
  if (!s.stateSpace) return 3 * int64_t(s.denDegree) + 1;
  int64_t n = s.n, p = s.p;
  int64_t range = n * n + 3 * n;
  // The outputs and their evaluation; the limits at w = 0 (phases and
  // magnitudes) and their probes with an evaluation of their own.
  int64_t evaluation = selector == 's' ? stateSpaceSingularValueWorkspace(s.n, s.m, s.p) + s.m
                                       : 2 * stateSpaceEvaluationCells(s) + 8 * p;
  return std::max(range, n + evaluation);
}

// The phase of each output of a state-space system as the frequency falls
// to 0, the limit from above that the transfer function gives: with G ~ K
// s^r near s = 0 (z - 1 in place of s for discrete time), angle(K), 0 or
// pi, plus r pi/2, so that each integrator turns it by -pi/2 and each zero
// at the origin by pi/2. r is read from the slope of |G| between two
// frequencies far below the system's own (1e-8 and 1e-10 of the size of A,
// in radians per sample for discrete time), where G is still computed to
// many digits. An output whose probes are zero or not finite gets NaN.
// The magnitude's limit follows from r: infinite below 0 (an integrator),
// |G| at the lower probe at 0, zero above. limits, magnitudes: p doubles
// each; work: 4p doubles and stateSpaceEvaluationCells.
void stateSpaceZeroFrequencyLimits(const ResponseSystem& s, bool discrete, double* limits,
                                   double* magnitudes, double* work) {
  double size = 0;
  for (int i = 0; i < s.n; i++) {
    double row = 0;
    for (int j = 0; j < s.n; j++) row += std::fabs(s.a[int64_t(i) * s.n + j]);
    size = std::fmax(size, row);
  }
  if (discrete || !(size > 0) || !std::isfinite(size)) size = 1;
  constexpr double Ratio = 1e-2;
  const double w1 = 1e-8 * size, w2 = w1 * Ratio;
  double *re1 = work, *im1 = re1 + s.p, *re2 = im1 + s.p, *im2 = re2 + s.p;
  double* more = im2 + s.p;
  const auto probe = [&](double w, double* re, double* im) {
    const double zr = discrete ? std::cos(w) : 0, zi = discrete ? std::sin(w) : w;
    evaluateStateSpaceResponseAt(s.a, s.b, s.c, s.d, s.n, s.p, zr, zi, re, im, more);
  };
  probe(w1, re1, im1);
  probe(w2, re2, im2);
  for (int c = 0; c < s.p; c++) {
    const double m1 = std::hypot(re1[c], im1[c]), m2 = std::hypot(re2[c], im2[c]);
    limits[c] = magnitudes[c] = std::nan("");
    if (!(m1 > 0 && m2 > 0 && std::isfinite(m1) && std::isfinite(m2))) continue;
    const double r = std::round(std::log(m2 / m1) / std::log(Ratio));
    magnitudes[c] = r < 0 ? std::numeric_limits<double>::infinity() : r > 0 ? 0 : m2;
    // angle(K), brought within pi of 0: 0 or pi.
    const double k = std::remainder(std::atan2(im2[c], re2[c]) - r * (Pi / 2), 2 * Pi);
    limits[c] = (std::fabs(k) > Pi / 2 ? Pi : 0) + r * (Pi / 2);
  }
}

}  // namespace

bool isResponseAxisSet(const SubplotRecord* subplot, int axis) {
  return subplot != nullptr && subplot->axisModes[axis] >= SubplotAxisSet;
}

void scaleStateSpaceForResponse(const ResponseSystem& s, double* scale) {
  if (!s.stateSpace || s.n <= 0) return;
  balanceMatrix(s.a, nullptr, s.n, scale);
  for (int i = 0; i < s.n; i++) {
    for (int j = 0; j < s.m; j++) s.b[int64_t(i) * s.m + j] /= scale[i];
    for (int r = 0; r < s.p; r++) s.c[int64_t(r) * s.n + i] *= scale[i];
  }
}

int recordFrequencyResponseCurves(ResponseCall* call, char selector) {
  const ResponseSystem& s = *call->system;
  ResponseOptions options;
  int st = readResponseOptions(call->ctx, call->optionsPosition, call->discrete,
                               ResponseOptionDelay | ResponseOptionRange, &options);
  if (st != 0) return st;
  // A p x m response has min(p, m) singular values: the rest that the
  // routine gives are rounding noise.
  int curves = !s.stateSpace ? 1 : selector == 's' ? std::min(s.m, s.p) : s.p;
  int32_t at = *call->fill;
  // Without a list: the grid of 200 and the frequencies about resonances,
  // which wait at the capacity's end until the records have their place.
  double lo = 0, hi = 0;
  int32_t extras = 0;
  double* extra = nullptr;
  if (call->frequencies == nullptr) {
    if (at + bodeScratch(s) > call->capacity) return call->overflowStatus;
    double* scratch = call->list + at;
    const bool denRoots = bodeRange(call, options, scratch, &lo, &hi);
    double* ladder = nullptr;
    extras =
        resonanceFrequencies(call, lo, hi, logarithmicX(call->subplot), denRoots, scratch, &ladder);
    extra = call->list + call->capacity - extras;
    std::memmove(extra, ladder, size_t(extras) * sizeof(double));
  }
  int32_t n = call->frequencies != nullptr ? call->frequencyCount : BodePoints + extras;
  int64_t stride = CurveHeaderCells + 2 * int64_t(n);
  int64_t cells = curves * stride;
  if (at + cells + bodeWorkspace(s, selector) + extras > call->capacity)
    return call->overflowStatus;
  double* records = call->list + at;
  double* work = records + cells;

  double* x0 = records + CurveHeaderCells;
  if (call->frequencies != nullptr) {
    std::copy(call->frequencies, call->frequencies + n, x0);
  } else {
    fillFrequencies(x0, BodePoints, lo, hi, logarithmicX(call->subplot));
    mergeFrequencies(x0, BodePoints, extra, extras);
  }
  for (int c = 1; c < curves; c++) std::copy(x0, x0 + n, x0 + c * stride);

  double* scale = work;
  double* evaluation = work + s.n;
  if (s.stateSpace) scaleStateSpaceForResponse(s, scale);
  double tfRe = 0, tfIm = 0;
  double* outRe = s.stateSpace ? evaluation : &tfRe;
  double* outIm = s.stateSpace ? evaluation + s.p : &tfIm;
  double* more = evaluation + 2 * s.p;
  double* zeroPhases = more + (s.stateSpace ? stateSpaceEvaluationCells(s) : 0);
  double* zeroMagnitudes = zeroPhases + s.p;
  double* sv = evaluation;
  for (int32_t k = 0; k < n; k++) {
    double w = x0[k], zr, zi;
    evaluationPoint(call, w, &zr, &zi);
    if (!s.stateSpace) {
      evaluateTransferFunctionAt(s.num, s.numDegree, s.den, s.denDegree, zr, zi, outRe, outIm);
    } else if (selector == 's') {
      if (!computeStateSpaceSingularValuesAt(s.a, s.b, s.c, s.d, s.n, s.m, s.p, zr, zi, sv,
                                             sv + s.m))
        std::fill(sv, sv + s.m, std::nan(""));
    } else {
      evaluateStateSpaceResponseAt(s.a, s.b, s.c, s.d, s.n, s.p, zr, zi, outRe, outIm, more);
      if (w == 0)
        stateSpaceZeroFrequencyLimits(s, call->discrete, zeroPhases, zeroMagnitudes,
                                      zeroMagnitudes + s.p);
    }
    for (int c = 0; c < curves; c++) {
      double* y = records + c * stride + CurveHeaderCells + n;
      double value;
      if (selector == 's') {
        value = sv[c];
      } else if (selector == 'm') {
        value = std::sqrt(outRe[c] * outRe[c] + outIm[c] * outIm[c]);
        // At w = 0 a pole there leaves no value (or rounding's) but the
        // limit from above.
        if (w == 0 && s.stateSpace && (std::isinf(zeroMagnitudes[c]) || !std::isfinite(value)))
          value = zeroMagnitudes[c];
      } else {
        value = std::atan2(outIm[c], outRe[c]);
        if (w == 0) {
          // The limit from above, where the value itself may be undefined.
          const double limit = s.stateSpace ? zeroPhases[c]
                                            : zeroFrequencyAngle(s.num, s.numDegree, s.den,
                                                                 s.denDegree, call->discrete);
          if (!std::isnan(limit)) value = limit;
        }
        value = delayedCurvePhase(value, w, call->discrete ? 0 : options.delay, k == 0,
                                  k == 0 ? 0 : y[k - 1], k == 0 ? 0 : x0[k - 1]);
      }
      y[k] = value;
    }
  }
  if (call->nargout > 0) return pushCurveOutputs(call, records, n, curves);
  commitCurveRecords(call, at, n, curves, false);
  return 0;
}

int recordBodeMagnitudeCurves(ResponseCall* call) {
  return recordFrequencyResponseCurves(call, 'm');
}

int recordBodePhaseCurves(ResponseCall* call) { return recordFrequencyResponseCurves(call, 'p'); }

int recordSingularValueCurves(ResponseCall* call) {
  return recordFrequencyResponseCurves(call, 's');
}
