#include "render/axis_ticks.h"

#include <cmath>
#include <iterator>

namespace {

constexpr double One[] = {1};
constexpr double OneTwoFive[] = {1, 2, 5};
constexpr double Evens[] = {1, 2, 4, 6, 8};
constexpr double Digits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr double DigitsNoSeven[] = {1, 2, 3, 4, 5, 6, 8};
constexpr double Halves[] = {1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 6, 7, 8, 9};
constexpr double Fifths[] = {1,   1.2, 1.4, 1.6, 1.8, 2, 2.2, 2.4, 2.6, 2.8, 3,   3.2, 3.4, 3.6,
                             3.8, 4,   4.5, 5,   5.5, 6, 6.5, 7,   7.5, 8,   8.5, 9,   9.5};
constexpr double FifthsToThree[] = {1,   1.2, 1.4, 1.6, 1.8, 2, 2.2, 2.4, 2.6, 2.8, 3,
                                    3.5, 4,   4.5, 5,   5.5, 6, 6.5, 7,   8,   9};

#define SEQUENCE(m, g) \
  TickSequence { m, int32_t(std::size(m)), g }

const TickSequence TickSequences[] = {
    SEQUENCE(One, 1e6),   SEQUENCE(One, 1e5),   SEQUENCE(One, 1e4),       SEQUENCE(One, 1000),
    SEQUENCE(One, 100),   SEQUENCE(One, 10),    SEQUENCE(OneTwoFive, 10), SEQUENCE(Evens, 10),
    SEQUENCE(Digits, 10), SEQUENCE(Halves, 10), SEQUENCE(Fifths, 10),
};
const TickSequence LabelSequences[] = {
    SEQUENCE(One, 1e6),       SEQUENCE(One, 1e5),   SEQUENCE(One, 1e4),
    SEQUENCE(One, 1000),      SEQUENCE(One, 100),   SEQUENCE(One, 10),
    SEQUENCE(OneTwoFive, 10), SEQUENCE(Evens, 10),  SEQUENCE(DigitsNoSeven, 10),
    SEQUENCE(Digits, 10),     SEQUENCE(Halves, 10), SEQUENCE(FifthsToThree, 10),
    SEQUENCE(Fifths, 10),
};
const TickSequence PerDecade = SEQUENCE(One, 10);
const TickSequence EveryDigit = SEQUENCE(Digits, 10);
// Beyond one tick in six decades: one in 10, 20, 50, 100 or 200, for axes
// that span more decades than their pixels can label.
constexpr int CoarseSteps[] = {10, 20, 50, 100, 200};
const TickSequence CoarseSequences[] = {
    SEQUENCE(One, 1e10),  SEQUENCE(One, 1e20),  SEQUENCE(One, 1e50),
    SEQUENCE(One, 1e100), SEQUENCE(One, 1e200),
};

#undef SEQUENCE

// The largest power of ten not above v (v positive and finite), exact to
// the last bit as far as pow gives it.
double decadeNotAbove(double v) {
  double e = std::floor(std::log10(v));
  double d = std::pow(10.0, e);
  if (d > v) d = std::pow(10.0, e - 1);
  if (d * 10 <= v) d = std::pow(10.0, e + 1);
  return d > 0 ? d : v;  // below the smallest powers of ten
}

// A candidate label step fits when its first label lies in the range and a
// second one still comes below the limit.
bool fits(double step, double lo, double limit, double* first) {
  *first = step * std::ceil(lo / step);
  return *first >= lo && *first + step < limit;
}

void chooseLabelStep(double lo, double limit, double minLabelStep, double p, double tickStep,
                     double firstMajor, double majorStep, double* firstLabel, double* labelStep) {
  double e = minLabelStep, m = majorStep, f;
  if (tickStep >= e && fits(tickStep, lo, limit, &f)) {
    *firstLabel = f;
    *labelStep = tickStep;
    return;
  }
  for (double factor : {0.1, 0.2, 0.5}) {
    double s = factor * m;
    if (tickStep <= s && s >= e && fits(s, lo, limit, &f)) {
      *firstLabel = f;
      *labelStep = s;
      return;
    }
  }
  if (m >= e && firstMajor >= lo && firstMajor + m < limit) {
    *firstLabel = firstMajor;
    *labelStep = m;
    return;
  }
  if (2 * m >= e && fits(2 * m, lo, limit, &f)) {
    *firstLabel = f;
    *labelStep = 2 * m;
    return;
  }
  // Coarser and coarser steps from the next decade down, until the next one
  // would be below the minimum or the step fits.
  const double factors[] = {1.0, 0.5, 0.2, 0.1, 0.05};
  double big = 10 * p, s = 0.05 * big;
  for (int i = 0; i < 4; i++) {
    if (factors[i + 1] * big < e || fits(factors[i] * big, lo, limit, &f)) {
      s = factors[i] * big;
      break;
    }
  }
  fits(s, lo, limit, &f);
  if (s < e) {
    // The labels would collide: keep one label.
    if (f + s < limit || f > limit) f += s;
    s = 10 * big;
  }
  *firstLabel = f;
  *labelStep = s;
}

}  // namespace

bool chooseTickSteps(double lo, double hi, double labelLimit, double minTickStep,
                     double minLabelStep, double* firstTick, double* tickStep, double* firstMajor,
                     double* majorStep, double* firstLabel, double* labelStep) {
  bool labels = firstLabel && labelStep;
  double range = hi - lo;
  if (std::isnan(range) || !std::isfinite(lo) || !std::isfinite(hi)) {
    *firstTick = *tickStep = *firstMajor = *majorStep = 1.0;
    if (labels) *firstLabel = *labelStep = 1.0;
    return false;
  }
  if (!std::isfinite(range)) {
    // Wider than the largest double: the choice for the half range, whose
    // values double back exactly.
    double* outputs[6] = {firstTick, tickStep, firstMajor, majorStep, firstLabel, labelStep};
    bool ok = chooseTickSteps(lo / 2, hi / 2, labelLimit / 2, minTickStep / 2, minLabelStep / 2,
                              firstTick, tickStep, firstMajor, majorStep, firstLabel, labelStep);
    for (double* v : outputs)
      if (v) *v *= 2;
    return ok;
  }
  // Degenerate when the range is lost in the precision of its values (a
  // few units in the last place).
  if (!(std::fabs(range) > 0x1p-50 * std::fmax(std::fabs(lo), std::fabs(hi)))) {
    *firstMajor = *firstTick = (lo + hi) / 2;
    *majorStep = *tickStep = 1.0;
    if (labels) {
      *firstLabel = *firstTick;
      *labelStep = 1.0;
    }
    return false;
  }
  if (lo > hi) {
    double t = lo;
    lo = hi;
    hi = t;
  }
  range = hi - lo;
  double p = decadeNotAbove(range);

  double m;
  double first = p * std::ceil(lo / p);
  if (first < lo || first >= hi) {
    m = 0.1 * p;
    first = m * std::ceil(lo / m);
  } else {
    m = p >= minTickStep ? p : 10 * p;
  }
  *firstMajor = first;
  *majorStep = m;

  double d = minTickStep, step;
  if (m > 50 * d)
    step = m * 0.02;
  else if (m > 20 * d)
    step = m * 0.05;
  else if (m > 10 * d)
    step = m * 0.1;
  else if (m > 5 * d)
    step = m * 0.2;
  else if (m > 2 * d)
    step = m * 0.5;
  else
    step = m;
  *tickStep = step;
  *firstTick = step * std::ceil(lo / step);

  if (labels)
    chooseLabelStep(lo, labelLimit, minLabelStep, p, step, first, m, firstLabel, labelStep);
  return true;
}

namespace {

// The last sequence of the list whose ratios all reach the minimum, scanning
// in order and stopping at the first ratio below it. fractional tells whether
// a multiplier that is not a whole number was met before the chosen sequence
// was accepted.
int scanSequences(const TickSequence* list, int count, double minRatio, bool* fractional) {
  int chosen = 0;
  bool seenFraction = false;
  if (fractional) *fractional = false;
  for (int n = 1; n < count; n++) {
    const TickSequence& s = list[n];
    for (int i = 0; i < s.count; i++) {
      double next = i + 1 < s.count ? s.multipliers[i + 1] : s.groupFactor;
      if (s.multipliers[i] != std::floor(s.multipliers[i])) seenFraction = true;
      if (next / s.multipliers[i] < minRatio) return chosen;
    }
    chosen = n;
    if (fractional) *fractional = seenFraction;
  }
  return chosen;
}

}  // namespace

namespace {

// The decade step of a sequence of the single multiplier 1 (its group
// factor's exponent), 0 for a sequence of several multipliers.
int decadeStep(const TickSequence* s) {
  return s->count == 1 ? int(std::lround(std::log10(s->groupFactor))) : 0;
}

// The sequence of one tick every k decades (k from 1 to 6, or a coarse step).
const TickSequence* sequenceOfStep(int k) {
  if (k >= 1 && k <= 6) return &TickSequences[6 - k];
  for (int i = 0; i < int(std::size(CoarseSteps)); i++)
    if (CoarseSteps[i] == k) return &CoarseSequences[i];
  return &TickSequences[0];
}

// The smallest decade step of the candidates whose ratio 10^k reaches the
// minimum and that divides `of` (0: any); the largest candidate when none.
int smallestStep(double minRatio, int of) {
  constexpr int Candidates[] = {1, 2, 3, 4, 5, 6, 10, 20, 50, 100, 200};
  for (int k : Candidates)
    if ((of == 0 || of % k == 0) && std::pow(10.0, k) >= minRatio) return k;
  return of != 0 ? of : Candidates[std::size(Candidates) - 1];
}

}  // namespace

bool chooseLogTickSequences(double lo, double hi, double minTickRatio, double minLabelRatio,
                            double* firstDecade, const TickSequence** tickSequence,
                            const TickSequence** majorSequence,
                            const TickSequence** labelSequence) {
  *tickSequence = *majorSequence = *labelSequence = &PerDecade;
  double range = hi - lo;
  if (std::isnan(range)) {
    *firstDecade = 1.0;
    return false;
  }
  if (lo > hi) {
    double t = lo;
    lo = hi;
    hi = t;
  }
  // Degenerate when the ends are one value to eight digits, wherever the
  // range lies.
  if (!(hi - lo > 1e-8 * std::fabs(hi))) {
    // A decade that is not positive would never move a walk.
    *firstDecade = lo > 0 && std::isfinite(lo) ? lo : 1.0;
    return false;
  }
  if (!(lo > 0) || !std::isfinite(hi)) {
    *firstDecade = 1.0;
    return false;
  }
  bool fractional;
  int tick = scanSequences(TickSequences, int(std::size(TickSequences)), minTickRatio, &fractional);
  *tickSequence = &TickSequences[tick];
  *majorSequence = tick == 0 ? &TickSequences[0] : fractional ? &EveryDigit : &PerDecade;
  *labelSequence = &LabelSequences[scanSequences(LabelSequences, int(std::size(LabelSequences)),
                                                 minLabelRatio, nullptr)];
  // Labels every few decades stand on the multiples of their step (1e-6,
  // 1, 1e6), thinned beyond one in six decades where the axis is short of
  // pixels; ticks every few decades take a step that divides it, so that
  // each label has its tick.
  int labelStep = decadeStep(*labelSequence);
  if (labelStep == 6 && 1e6 < minLabelRatio) labelStep = smallestStep(minLabelRatio, 0);
  int exponent = int(std::floor(std::log10(lo)));
  if (std::pow(10.0, exponent) > lo) exponent--;
  if (exponent < 308 && std::pow(10.0, exponent + 1) <= lo) exponent++;
  if (labelStep > 1) {
    *labelSequence = sequenceOfStep(labelStep);
    if ((*tickSequence)->count == 1) {
      *tickSequence = sequenceOfStep(smallestStep(minTickRatio, labelStep));
      *majorSequence = *tickSequence;
    }
    exponent = labelStep * int(std::floor(double(exponent) / labelStep));
    // A first decade among the subnormal doubles would walk imprecisely.
    while (exponent < -307) exponent += labelStep;
  }
  *firstDecade = std::pow(10.0, exponent);
  return true;
}

void startLogTickWalk(LogTickWalk* walk, const TickSequence* sequence, double firstDecade) {
  walk->sequence = sequence;
  walk->decade = firstDecade;
  walk->index = 0;
}

bool nextLogTick(LogTickWalk* walk, double bound, double* value) {
  // A decade that is not positive and finite never reaches the bound.
  while (walk->decade < bound && walk->decade > 0 && std::isfinite(walk->decade)) {
    if (walk->index >= walk->sequence->count) {
      walk->decade *= walk->sequence->groupFactor;
      walk->index = 0;
      continue;
    }
    *value = walk->decade * walk->sequence->multipliers[walk->index++];
    return true;
  }
  return false;
}
