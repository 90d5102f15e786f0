// Where the ticks and labels of an axis go. Both choosers are pure: they work
// in the axis's label units, with the smallest allowed distances already
// converted from pixels by the caller.
#pragma once

#include <cmath>
#include <cstdint>

// Linear (and dB) axes: minor ticks at firstTick + k tickStep, major ticks at
// firstMajor + k majorStep, labels at firstLabel + k labelStep. The label pair
// is optional (both null: no label choice). False for a degenerate range, with
// neutral outputs.
bool chooseTickSteps(double lo, double hi, double labelLimit, double minTickStep,
                     double minLabelStep, double* firstTick, double* tickStep, double* firstMajor,
                     double* majorStep, double* firstLabel, double* labelStep);

// A constant list of multipliers 1 = m1 < m2 < ... within a group of decades,
// followed by the group factor.
struct TickSequence {
  const double* multipliers;
  int32_t count;
  double groupFactor;
};

// Logarithmic axes: the largest power of ten not above lo and the sequences of
// minor ticks, major ticks and labels. False for a degenerate range (or a
// range that is not positive), with one tick per decade from a neutral decade.
bool chooseLogTickSequences(double lo, double hi, double minTickRatio, double minLabelRatio,
                            double* firstDecade, const TickSequence** tickSequence,
                            const TickSequence** majorSequence, const TickSequence** labelSequence);

// Walks a sequence from a first decade: the values decade x multiplier while
// the decade value stays below the bound.
struct LogTickWalk {
  const TickSequence* sequence;
  double decade;
  int32_t index;
};
void startLogTickWalk(LogTickWalk* walk, const TickSequence* sequence, double firstDecade);
bool nextLogTick(LogTickWalk* walk, double bound, double* value);

// The tick choice never puts more than a few thousand steps into its range;
// a bound beyond the range (from a label factor below zero) stops here.
constexpr double MaxTickSteps = 10000;

// first + k step, the step positive. Near the largest doubles k step alone
// can overflow where the sum does not (-1e308 + 9 x 2e307): the sum is then
// taken in one rounding. A step that overflowed (a range wider than the
// largest double) leaves first alone.
inline double tickAt(double first, double k, double step) {
  double d = k * step;
  return std::isfinite(d) ? first + d : k == 0 ? first + 0.0 : std::fma(k, step, first);
}

// Calls f(v) for v = first + k step while v < bound; the step is positive.
template <class F>
void forEachTickStep(double first, double step, double bound, F f) {
  if (!(step > 0)) return;
  for (double k = 0; k <= MaxTickSteps; k++) {
    double v = tickAt(first, k, step);
    if (!(v < bound)) return;
    f(v);
  }
}
// Calls f(t) for the values of a sequence walked from a first decade.
template <class F>
void forEachLogTick(const TickSequence* sequence, double firstDecade, double bound, F f) {
  LogTickWalk walk;
  startLogTickWalk(&walk, sequence, firstDecade);
  double v;
  while (nextLogTick(&walk, bound, &v)) f(v);
}
