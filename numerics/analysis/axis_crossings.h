// A loop num/den along its frequency axis, parametrised by u in (0, inf):
// s = j u for a continuous loop, z = e^(j theta) with u = tan(theta / 2)
// for a discrete one (so z = 1 is u = 0 and z = -1 is u = inf). Values come
// in double-double arithmetic from the coefficients as given, so poles
// crowded at z = 1 (fast sampling) keep their digits, and crossings are
// sought where the loop's own poles, zeros and crossing polynomials put
// them, never on a fixed grid of angles.
#pragma once

#include <cstdint>

struct AxisLoop {
  const double* num;
  int numDegree;
  const double* den;
  int denDegree;
  bool discrete;
};

// num and den at u, each with the size below which it counts as 0: the
// rounding of Horner's rule in doubles for a continuous loop, in
// double-double for a discrete one.
struct AxisValue {
  double nr, ni, dr, di;
  double numLevel, denLevel;
};
void evaluateOnAxis(const AxisLoop& l, double u, AxisValue* v);

// |F| < 1 at a value, and Im F < 0 (the sign of Im(num conj(den))).
bool isInsideUnitCircle(const AxisValue& v);
bool isBelowRealAxis(const AxisValue& v);

// F = num / den at a value.
void axisLoopValue(const AxisValue& v, double* re, double* im);

// Where |F| crosses 1 (unit) or Im F changes sign (real), with the value
// there.
struct CrossingSink {
  void (*unit)(void* context, double u, const AxisValue& value);
  void (*real)(void* context, double u, const AxisValue& value);
  void* context;
};

int64_t axisCrossingWorkCells(int denDegree);

// Every crossing in (0, inf), each bisected on F to adjacent doubles. The
// points scanned: the positive roots of |num|^2 - |den|^2 and of
// Im(num conj(den)) as polynomials in u^2 (scaled to the loop's own
// frequencies, roots by companion eigenvalues), each bracketed from 1e-14
// to 1/8 of itself; the frequencies of the poles and zeros with a ladder
// about the lightly damped ones; and a geometric fill (ratio 2^(1/4))
// from 1e-4 times the lowest to 1e4 times the highest. Requires
// numDegree <= denDegree. work: axisCrossingWorkCells.
void findAxisCrossings(const AxisLoop& l, const CrossingSink& sink, double* work);
