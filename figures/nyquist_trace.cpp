#include "figures/nyquist_trace.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

#include "numerics/analysis/axis_crossings.h"
#include "numerics/analysis/double_double.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/resonances.h"

double unwrapPhaseAgainst(double phase, double reference) {
  constexpr double pi = 3.141592653589793;
  if (std::isnan(phase) || std::isnan(reference)) return phase;
  for (int k = 0; k < 20 && phase > reference + pi; k++) phase -= 2 * pi;
  for (int k = 0; k < 20 && phase < reference - pi; k++) phase += 2 * pi;
  return phase;
}

double delayedCurvePhase(double angle, double w, double delay, bool first, double previousPhase,
                         double previousW) {
  const double reference = first ? -3.141592653589793 / 2 : previousPhase + delay * previousW;
  return unwrapPhaseAgainst(angle, reference) - delay * w;
}

namespace {

// The first Taylor coefficient of p (highest power first) about s = 0 or
// z = 1 that is not exactly 0, and its order in *order; 0 when p is zero.
double leadingTaylorTerm(const double* p, int degree, bool discrete, int* order) {
  for (int k = 0; k <= degree; k++) {
    double term = 0;
    if (!discrete) {
      term = p[degree - k];
    } else {
      // p^(k)(1) / k!: sum over the powers j >= k of c_j C(j, k).
      for (int j = k; j <= degree; j++) {
        double binomial = 1;
        for (int i = 1; i <= k; i++) binomial = binomial * (j - k + i) / i;
        term += p[degree - j] * binomial;
      }
    }
    if (term != 0) {
      *order = k;
      return term;
    }
  }
  *order = 0;
  return 0;
}

}  // namespace

double zeroFrequencyAngle(const double* num, int numDegree, const double* den, int denDegree,
                          bool discrete) {
  int zeros = 0, poles = 0;
  const double n = leadingTaylorTerm(num, numDegree, discrete, &zeros);
  const double d = leadingTaylorTerm(den, denDegree, discrete, &poles);
  if (n == 0 || d == 0) return std::nan("");
  const double ratio = n / d;
  return (ratio < 0 ? 3.141592653589793 : 0) + (zeros - poles) * (3.141592653589793 / 2);
}

namespace {

// sum p[k] v^k: p(s) = s^d q(1/s).
std::complex<double> reversedHorner(const double* p, int d, std::complex<double> v) {
  std::complex<double> acc = 0;
  for (int k = d; k >= 0; k--) acc = acc * v + p[k];
  return acc;
}

// Whole 2 pi turns added to a principal phase to bring it within pi of the
// reference, however far that is.
double continuePhase(double phase, double reference) {
  constexpr double TwoPi = 6.283185307179586;
  if (!std::isfinite(phase) || !std::isfinite(reference)) return phase;
  return phase + TwoPi * std::nearbyint((reference - phase) / TwoPi);
}

}  // namespace

void evaluateTransferFunctionOnAxis(const double* num, int numDegree, const double* den,
                                    int denDegree, double w, double* re, double* im) {
  if (!(std::fabs(w) > 1)) {
    evaluateTransferFunctionAt(num, numDegree, den, denDegree, 0, w, re, im);
    return;
  }
  const std::complex<double> v(0, -1 / w);  // 1/(jw)
  std::complex<double> g = reversedHorner(num, numDegree, v) / reversedHorner(den, denDegree, v);
  // (jw)^k with k = m - n <= 0 for proper systems: |w|^k j^k.
  const int k = numDegree - denDegree;
  g *= std::pow(std::fabs(w), double(k));
  int quarter = ((k % 4) + 4) % 4;
  if (w < 0 && (quarter & 1)) quarter ^= 2;  // (-j)^k
  const double a = g.real(), b = g.imag();
  *re = quarter == 0 ? a : quarter == 1 ? -b : quarter == 2 ? -a : b;
  *im = quarter == 0 ? b : quarter == 1 ? a : quarter == 2 ? -b : -a;
}

double loopFrequencyScale(const double* num, int numDegree, const double* den, int denDegree) {
  double logSum = 0;
  int roots = 0;
  int lowPowers[2] = {0, 0};
  double leads[2] = {0, 0};
  const double* polys[2] = {num, den};
  const int degrees[2] = {numDegree, denDegree};
  for (int q = 0; q < 2; q++) {
    const double* p = polys[q];
    int first = 0, last = degrees[q];
    while (first < last && p[first] == 0) first++;
    while (last > first && p[last] == 0) last--;
    lowPowers[q] = degrees[q] - last;
    leads[q] = p[first];
    if (last > first) {
      logSum += std::log(std::fabs(p[last])) - std::log(std::fabs(p[first]));
      roots += last - first;
    }
  }
  double c = 1;
  if (roots > 0) {
    c = std::exp(logSum / roots);
  } else if (lowPowers[1] != lowPowers[0] && leads[1] != 0) {
    c = std::pow(std::fabs(leads[0] / leads[1]), 1.0 / (lowPowers[1] - lowPowers[0]));
  }
  return std::isfinite(c) && c > 0 ? c : 1;
}

namespace {

constexpr double Pi = 3.141592653589793;
constexpr int MaxWarpDegree = 48;  // binomials stay exact in doubles

// 2 atan(k tan(theta/2)) on [0, pi], pi kept exactly.
double scaledAngle(double theta, double k) {
  return theta >= Pi ? Pi : 2 * std::atan(k * std::tan(theta / 2));
}

// p(z) (1 - s)^n at z = (1 + s)/(1 - s) (highest power first, out[0..n]),
// formed in double-double from the coefficients as given: its constant term
// p(1) cancels to far below their rounding when poles crowd at z = 1.
// Roots at z = 0 are dropped first; sums at the level of double-double
// rounding count as 0. The degree n, -1 when too high.
int bilinearPolynomial(const double* p, int d, double* out) {
  int first = 0, last = d;
  while (first < last && p[first] == 0) first++;
  while (last > first && p[last] == 0) last--;
  const int n = last - first;
  if (n > MaxWarpDegree) return -1;
  // Lowest power first: acc <- acc (1 + s) + p_k (1 - s)^k.
  DoubleDouble acc[MaxWarpDegree + 1];
  double power[MaxWarpDegree + 1];
  acc[0] = ddFromDouble(p[first]);
  power[0] = 1;
  double size = std::fabs(p[first]);
  for (int k = 1; k <= n; k++) {
    power[k] = 0;
    acc[k] = DoubleDouble{};
    for (int j = k; j >= 1; j--) {
      power[j] -= power[j - 1];
      acc[j] = ddAdd(acc[j], acc[j - 1]);
    }
    const DoubleDouble c = ddFromDouble(p[first + k]);
    for (int j = 0; j <= k; j++) acc[j] = ddAdd(acc[j], ddMulDouble(c, power[j]));
    size = 2 * size + std::fabs(p[first + k]);
  }
  for (int j = 0; j <= n; j++) out[n - j] = std::fabs(acc[j].hi) > 1e-30 * size ? acc[j].hi : 0;
  return n;
}

}  // namespace

double discreteAngleScale(const double* num, int numDegree, const double* den, int denDegree) {
  double qn[MaxWarpDegree + 1], qd[MaxWarpDegree + 1];
  const int m = bilinearPolynomial(num, numDegree, qn);
  const int n = bilinearPolynomial(den, denDegree, qd);
  if (m < 0 || n < 0) return 1;
  // Dynamics beyond about 0.2 rad per sample are traced well by the plain
  // angle steps.
  const double c = loopFrequencyScale(qn, m, qd, n);
  return c < 0.1 ? std::max(c, 1e-10) : 1;
}

namespace {

constexpr double Step = 0.05;
constexpr double SmallestStep = Step / 256;
constexpr double Epsilon = 2.220446049250313e-15;
constexpr int Depth = 8;
constexpr int64_t StackCells = 4 * Depth;
constexpr int64_t Slack = 67;

// Nyquist regions run counter-clockwise from the right (0 inside).
int nyquistRegion(const UnitCircleTrace& t, double x, double y) {
  int column = x > t.xMax ? 2 : x < t.xMin ? 0 : 1;
  int row = y > t.yMax ? 2 : y < t.yMin ? 0 : 1;
  static const int codes[3][3] = {{6, 5, 4}, {7, 0, 3}, {8, 1, 2}};  // [column][row]
  return codes[column][row];
}

bool nyquistNeighbours(int a, int b) {
  return a == b || a - b == 1 || b - a == 1 || (a == 1 && b == 8) || (a == 8 && b == 1);
}

// Nichols regions: 3 left, 6 right, plus 1 below, 2 above.
int nicholsRegion(const UnitCircleTrace& t, double phase, double magnitude) {
  int r = phase < t.xMin ? 3 : phase > t.xMax ? 6 : 0;
  return r + (magnitude < t.yMin ? 1 : magnitude > t.yMax ? 2 : 0);
}

struct Tracer {
  const UnitCircleTrace& t;
  bool nichols;
  int64_t capacity = 0;
  double *x = nullptr, *y = nullptr, *w = nullptr;
  double* probeTheta = nullptr;  // the four work stacks at the room's end
  double* leftEnd = nullptr;
  double* probeX = nullptr;
  double* probeY = nullptr;
  int64_t i = 0;  // points stored
  int lastRegion = 0, previousRegion = 0;
  // Angles about the resonances (poles and zeros near the circle), sorted:
  // probes of the main loop, whose points are never merged away.
  const double* ladder = nullptr;
  int64_t ladderCount = 0, nextRung = 0;
  bool lastAnchored = false;
  double span = Step;  // the width of the current step of depth 0

  // The unwrapped phase of G without the delay at the last stored point
  // (Nichols): probes continue from it, then the delay is taken off.
  double lastBase = 0;

  double axisFrequency(double theta) const {
    return theta == Pi ? std::numeric_limits<double>::infinity()
                       : t.frequencyScale * std::tan(theta / 2);
  }

  // Discrete: the angle on the circle at the traced angle.
  double circleAngle(double phi) const {
    if (t.angleScale == 1) return phi;
    if (phi == t.thetaLow) return t.angleLow;
    if (phi == t.thetaHigh) return t.angleHigh;
    return scaledAngle(phi, t.angleScale);
  }

  double frequencyAt(double theta) const {
    double f = t.mapped ? axisFrequency(theta) : circleAngle(theta);
    return t.negative ? -f : f;
  }

  // The transfer function at the angle (on the axis when mapped, else on
  // the unit circle), mirrored for negative frequencies when `mirror`.
  void evaluate(double theta, bool mirror, double* re, double* im) const {
    if (t.mapped) {
      evaluateTransferFunctionOnAxis(t.num, t.numDegree, t.den, t.denDegree, axisFrequency(theta),
                                     re, im);
      if (mirror && t.negative) *im = -*im;
      return;
    }
    AxisValue v;
    evaluateOnAxis(AxisLoop{t.num, t.numDegree, t.den, t.denDegree, true},
                   std::tan(circleAngle(theta) / 2), &v);
    axisLoopValue(v, re, im);
    // On a pole: a real infinity where the numerator is real, else no
    // number.
    if (v.dr == 0 && v.di == 0) {
      if (v.ni != 0) *re = std::nan("");
      *im = v.ni != 0 ? *re : 0;
    }
    if (mirror && t.negative) *im = -*im;
  }

  // The delay's phase at the angle (negated for negative frequencies).
  double delayShift(double theta) const {
    if (!t.mapped || t.delay == 0) return 0;
    double shift = axisFrequency(theta) * t.delay;
    return t.negative ? -shift : shift;
  }

  // A probe's raw values: Nyquist (re, im) rotated by the delay, Nichols
  // (principal phase of G without the delay, magnitude).
  void probe(double theta, double* px, double* py) const {
    double re, im;
    evaluate(theta, true, &re, &im);
    double shift = delayShift(theta);
    if (!nichols) {
      if (shift != 0) {
        double c = std::cos(-shift), s = std::sin(-shift);
        double r = c * re - s * im;
        im = s * re + c * im;
        re = r;
      }
      *px = re, *py = im;
      return;
    }
    *px = std::atan2(im, re);
    *py = std::hypot(re, im);
  }

  // Nichols: the phase of G continued from the last stored point (kept
  // where the magnitude vanishes or is not a number).
  double basePhase(double principal, double magnitude) const {
    return magnitude > 0 && std::isfinite(magnitude) ? continuePhase(principal, lastBase)
                                                     : lastBase;
  }

  // The point a probe stands for: Nichols phases are continued from the
  // last stored point when judged (it may have moved since the probe), then
  // the delay is taken off.
  void judged(double theta, double rawX, double rawY, double* px, double* py) const {
    *px = rawX, *py = rawY;
    if (nichols) *px = basePhase(rawX, rawY) - delayShift(theta);
  }

  int region(double px, double py) const {
    return nichols ? nicholsRegion(t, px, py) : nyquistRegion(t, px, py);
  }

  void setPoint(int64_t k, double px, double py, double frequency) {
    x[k] = px, y[k] = py;
    if (w != nullptr) w[k] = frequency;
  }

  // Stores a judged probe: a third point in the same outside region
  // replaces the last one, so a long excursion keeps its ends only.
  void store(double px, double py, double theta, int e, bool anchored) {
    if (nichols) lastBase = px + delayShift(theta);
    if (i >= 2 && e != 0 && lastRegion == e && previousRegion == e && !lastAnchored) {
      setPoint(i - 1, px, py, frequencyAt(theta));
      lastAnchored = anchored;
      return;
    }
    setPoint(i++, px, py, frequencyAt(theta));
    previousRegion = lastRegion;
    lastRegion = e;
    lastAnchored = anchored;
  }

  // The next probe angle of depth 0 after left: a step on, or the next
  // resonance angle before that.
  double nextProbe(double left, bool* anchored) {
    while (nextRung < ladderCount && ladder[nextRung] <= left) nextRung++;
    double theta = std::min(left + Step, t.thetaHigh);
    *anchored = nextRung < ladderCount && ladder[nextRung] < theta;
    return *anchored ? ladder[nextRung] : theta;
  }

  double ratio(double a, double b) const { return t.decibel ? std::log(a / b) : a - b; }

  // How far the probe strays from the line through the last two points;
  // above the tolerance the interval is bisected.
  bool bends(double px, double py, int j) const {
    // The slack keeps room for a point at every later step and rung, so
    // that the resonances ahead are still visited.
    if (j + 1 >= Depth || i >= capacity - j - Slack - (ladderCount - nextRung)) return false;
    // Never finer than 1/256 of the step: a probe that stays apart from the
    // points before it (a jump, a region boundary that bisection only
    // approaches) is then stored, so every step ends.
    if (!(probeTheta[j] - leftEnd[j] > span / (1 << Depth))) return false;
    double xi = x[i - 1], yi = y[i - 1];
    if (!nichols) {
      double d = std::fabs(xi - px) + std::fabs(yi - py);
      double g = d;
      if (d > t.xTolerance && i >= 2) {
        double xp = x[i - 2], yp = y[i - 2];
        g = 3 * std::fabs((xi - px) * (yp - py) - (xp - px) * (yi - py)) /
            (std::fabs(xi - xp) + std::fabs(yi - yp));
      }
      return g > t.xTolerance;
    }
    double v = std::fabs(xi - px);
    double u = std::fabs(ratio(yi, py));
    if ((v > t.xTolerance || u > t.yTolerance) && v < 10 * t.xTolerance && u < 10 * t.yTolerance &&
        i >= 2) {
      double xp = x[i - 2], yp = y[i - 2];
      v = 3 * std::fabs((xi - px) * ratio(yp, py) - (xp - px) * ratio(yi, py)) /
          (std::fabs(ratio(yi, yp)) + std::fabs(xi - xp) * (t.yTolerance / t.xTolerance));
      u = 0;
    }
    return v > t.xTolerance || u > t.yTolerance;
  }

  // Nyquist only: from a first point outside the rectangle, walk along the
  // circle until a probe lies inside, keeping one point just outside (or
  // until the next resonance angle).
  double walkOutside(double* left) {
    double theta = t.thetaLow + Step;
    double step = Step;
    int region0 = lastRegion;
    bool entered = false;
    while (theta < t.thetaHigh) {
      // A resonance ahead: the main loop takes over, to visit it.
      while (nextRung < ladderCount && ladder[nextRung] <= *left) nextRung++;
      if (nextRung < ladderCount && ladder[nextRung] < theta) break;
      double px, py;
      probe(theta, &px, &py);
      int e = region(px, py);
      if (e == 0) {
        entered = true;
        break;
      }
      if (nyquistNeighbours(e, region0)) {
        setPoint(0, px, py, frequencyAt(theta));
        *left = theta;
        region0 = e;
      } else {
        theta -= step;
        step /= 2;
        if (step < SmallestStep) {
          theta += step;
          region0 = e;
          step = Step;
        }
      }
      theta += step;
    }
    lastRegion = previousRegion = region0;
    if (entered) refineEntry(left, theta);
    return theta;
  }

  // Brings the last outside point close to where the curve enters.
  void refineEntry(double* left, double theta) {
    double px, py;
    while (theta - *left > Epsilon * theta) {
      double mid = 0.7 * *left + 0.3 * theta;
      probe(mid, &px, &py);
      int e = region(px, py);
      if (e == 0) break;
      setPoint(0, px, py, frequencyAt(mid));
      lastRegion = previousRegion = e;
      *left = mid;
    }
    for (double k = 0.5; (theta - *left) * k > Epsilon * theta; k /= 2) {
      double at = *left + k * (theta - *left);
      probe(at, &px, &py);
      int e = region(px, py);
      if (e != 0) {
        setPoint(0, px, py, frequencyAt(at));
        lastRegion = previousRegion = e;
        *left = at;
        break;
      }
    }
  }

  // Returns whether the loop ran to theta high (rather than out of room).
  bool mainLoop(double left) {
    int j = 0;
    leftEnd[0] = left;
    bool anchored = false;
    probeTheta[0] = nextProbe(left, &anchored);
    span = probeTheta[0] - left;
    bool pending = false;  // the probe at depth j waits to be judged again
    while (i < capacity - 3) {
      if (!pending) probe(probeTheta[j], &probeX[j], &probeY[j]);
      pending = false;
      double px, py;
      judged(probeTheta[j], probeX[j], probeY[j], &px, &py);
      int e = region(px, py);
      if (bends(px, py, j) && (e == 0 || e != lastRegion)) {
        leftEnd[j + 1] = leftEnd[j];
        probeTheta[j + 1] = (leftEnd[j] + probeTheta[j]) / 2;
        j++;
        continue;
      }
      store(px, py, probeTheta[j], e, j == 0 && anchored);
      if (j == 0) {
        leftEnd[0] = probeTheta[0];
        if (leftEnd[0] >= t.thetaHigh) return true;
        probeTheta[0] = nextProbe(leftEnd[0], &anchored);
        span = probeTheta[0] - leftEnd[0];
      } else {
        j--;
        leftEnd[j] = probeTheta[j + 1];
        pending = true;
      }
    }
    return false;
  }

  // The point at theta high, evaluated without mirror and delay; it takes
  // the place of the main loop's probe at the same angle.
  void lastPoint(bool replace) {
    // (A Nichols phase continues from the replaced probe, at the same angle.)
    if (replace && i > 1) i--;
    double re, im;
    evaluate(t.thetaHigh, false, &re, &im);
    // Negative frequencies keep decreasing to the end.
    double f = frequencyAt(t.thetaHigh);
    if (!nichols) {
      x[i] = re, y[i] = im;
    } else {
      double magnitude = std::hypot(re, im);
      // A delayed system has no phase at infinite frequency; a vanishing
      // magnitude none at all.
      bool undefined = (t.mapped && t.delay != 0 && t.thetaHigh == Pi) ||
                       !(magnitude > 0 && std::isfinite(magnitude));
      // Unmirrored: the mirror image's phase is the negative.
      double reference = t.negative ? -lastBase : lastBase;
      double delay = t.mapped ? t.delay * axisFrequency(t.thetaHigh) : 0;
      x[i] = undefined ? x[i - 1] : continuePhase(std::atan2(im, re), reference) - delay;
      y[i] = magnitude;
    }
    if (w != nullptr) w[i] = f;
    i++;
  }

  void firstPoint() {
    double re, im;
    evaluate(t.thetaLow, false, &re, &im);
    if (!nichols) {
      setPoint(0, re, im, frequencyAt(t.thetaLow));
    } else {
      double phase = std::atan2(im, re);
      if (t.thetaLow == 0) {
        // The limit from above: -pi/2 for each integrator.
        phase = zeroFrequencyAngle(t.num, t.numDegree, t.den, t.denDegree, !t.mapped);
        if (std::isnan(phase)) phase = re < 0 ? Pi : 0;
      }
      lastBase = phase;
      setPoint(0, phase - delayShift(t.thetaLow), std::hypot(re, im), frequencyAt(t.thetaLow));
    }
    i = 1;
    lastRegion = previousRegion = region(x[0], y[0]);
  }

  // Resonances on the axis as angles: w = c tan(theta/2), the band's
  // half-width scaled by dtheta/dw = 2 (w/c) / (w (1 + (w/c)^2)); those
  // narrower than a step are kept.
  int resonancesOnAngles(Resonance* found, int count) const {
    int kept = 0;
    for (int k = 0; k < count; k++) {
      const double u = found[k].center / t.frequencyScale;
      const double slope = u > 1 ? (1 / u) / (1 + 1 / (u * u)) : u / (1 + u * u);
      const Resonance r{2 * std::atan(u), 2 * (found[k].width / found[k].center) * slope};
      if (r.width > 0 && r.width < Step) found[kept++] = r;
    }
    return kept;
  }

  // Discrete, warped: resonances on the circle as traced angles, the
  // band's half-width scaled by dphi/dtheta = c (1 + u^2) / (c^2 + u^2),
  // u = tan(theta/2); those narrower than a step are kept.
  int resonancesOnWarpedAngles(Resonance* found, int count) const {
    const double c = t.angleScale;
    int kept = 0;
    for (int k = 0; k < count; k++) {
      const double u = std::tan(found[k].center / 2);
      const double slope = u > 1 ? c * (1 + 1 / (u * u)) / (1 + (c / u) * (c / u))
                                 : c * (1 + u * u) / (c * c + u * u);
      const Resonance r{scaledAngle(found[k].center, 1 / c), found[k].width * slope};
      if (r.width > 0 && r.width < Step) found[kept++] = r;
    }
    return kept;
  }

  // The resonance angles, sorted at the room's end before the stacks; the
  // point limit grows by four points for each. Skipped when the room
  // cannot hold their work beside five points.
  int64_t placeLadder() {
    const int roots = t.denDegree + t.numDegree;
    auto* found = reinterpret_cast<Resonance*>(t.out + 1);
    double* rootWork = t.out + 1 + 2 * int64_t(roots);
    double* angles = rootWork + resonanceWorkCells(std::max(t.denDegree, t.numDegree));
    const int64_t need = angles - t.out + int64_t(roots) * ResonanceLadderPoints;
    if (roots == 0 || need + StackCells + 15 > t.room) return 0;
    int count = 0;
    if (!t.mapped) {
      // Bands up to a step wide in the traced angle.
      const double widest = std::min(0.5, Step / t.angleScale);
      count = findCircleResonances(t.den, t.denDegree, false, widest, false, found, rootWork);
      count +=
          findCircleResonances(t.num, t.numDegree, false, widest, false, found + count, rootWork);
      if (t.angleScale != 1) count = resonancesOnWarpedAngles(found, count);
    } else {
      const double any = std::numeric_limits<double>::infinity();
      count = findResonances(t.den, t.denDegree, false, any, false, found, rootWork);
      count += findResonances(t.num, t.numDegree, false, any, false, found + count, rootWork);
      count = resonancesOnAngles(found, count);
    }
    int n = 0;
    for (int k = 0; k < count; k++)
      n = appendResonanceLadder(found[k], Step, t.thetaLow, t.thetaHigh, angles, n);
    std::sort(angles, angles + n);
    double* end = t.out + t.room - StackCells - n;
    std::memmove(end, angles, size_t(n) * 8);
    ladder = end;
    ladderCount = n;
    return n;
  }

  int64_t run() {
    int64_t per = t.wantFrequencies ? 3 : 2;
    const int64_t rungs = placeLadder();
    const int64_t room = t.room - rungs;
    capacity = room < StackCells ? 0 : std::min((room - StackCells) / per, t.limit + 4 * rungs);
    if (capacity < 5) {
      if (t.room >= 1) t.out[0] = 0;
      return 1;
    }
    x = t.out + 1, y = x + capacity, w = y + capacity;
    double* stacks = t.out + t.room - StackCells;
    probeTheta = stacks, leftEnd = stacks + Depth;
    probeX = stacks + 2 * Depth, probeY = stacks + 3 * Depth;
    if (!t.wantFrequencies) w = nullptr;
    firstPoint();
    double left = t.thetaLow;
    if (!nichols && lastRegion != 0) walkOutside(&left);
    lastPoint(mainLoop(left));
    int64_t n = i;
    std::memmove(t.out + 1 + n, y, size_t(n) * 8);
    if (t.wantFrequencies) std::memmove(t.out + 1 + 2 * n, w, size_t(n) * 8);
    t.out[0] = double(n);
    return per * n + 1;
  }
};

}  // namespace

int64_t traceUnitCircleNyquistCurve(const UnitCircleTrace& trace) {
  Tracer tracer{trace, false};
  return tracer.run();
}

int64_t traceUnitCircleNicholsCurve(const UnitCircleTrace& trace) {
  Tracer tracer{trace, true};
  return tracer.run();
}

namespace {

// The angle range [thetaLow, thetaHigh] on the circle as traced angles,
// warped when it lies within [0, pi].
void warpDiscreteRange(UnitCircleTrace* trace) {
  trace->mapped = false;
  trace->delay = 0;
  trace->angleScale = 1;
  if (!(trace->thetaLow >= 0 && trace->thetaHigh <= Pi)) return;
  const double c = discreteAngleScale(trace->num, trace->numDegree, trace->den, trace->denDegree);
  if (c == 1) return;
  trace->angleScale = c;
  trace->angleLow = trace->thetaLow;
  trace->angleHigh = trace->thetaHigh;
  trace->thetaLow = scaledAngle(trace->thetaLow, 1 / c);
  trace->thetaHigh = scaledAngle(trace->thetaHigh, 1 / c);
}

}  // namespace

int64_t traceNyquistCurveDiscrete(UnitCircleTrace trace) {
  warpDiscreteRange(&trace);
  return traceUnitCircleNyquistCurve(trace);
}

int64_t traceNicholsCurveDiscrete(UnitCircleTrace trace) {
  warpDiscreteRange(&trace);
  return traceUnitCircleNicholsCurve(trace);
}

namespace {

// The angle range of [low, high] rad per time unit (high 0: infinite) at
// the loop's frequency scale; false (an empty curve) for an improper
// system.
bool mapOntoAngles(UnitCircleTrace* trace, double low, double high) {
  if (trace->numDegree > trace->denDegree) {
    if (trace->room >= 1) trace->out[0] = 0;
    return false;
  }
  const double c = loopFrequencyScale(trace->num, trace->numDegree, trace->den, trace->denDegree);
  trace->frequencyScale = c;
  trace->thetaLow = 2 * std::atan(low / c);
  trace->thetaHigh = high == 0 ? Pi : 2 * std::atan(high / c);
  trace->mapped = true;
  return true;
}

}  // namespace

int64_t traceNyquistCurveContinuous(UnitCircleTrace trace, double low, double high) {
  if (!mapOntoAngles(&trace, low, high)) return 1;
  return traceUnitCircleNyquistCurve(trace);
}

int64_t traceNicholsCurveContinuous(UnitCircleTrace trace, double low, double high) {
  if (!mapOntoAngles(&trace, low, high)) return 1;
  return traceUnitCircleNicholsCurve(trace);
}
