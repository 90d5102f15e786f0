// The gain margins of a loop num(z)/den(z) on the unit circle: the open
// interval of gain factors k about 1 for which den + k num keeps every root
// inside the circle. The closed loop's roots can reach the circle only at a
// gain -1/F(z) where F = num/den is real on the circle, so the bounds are
// the nearest such gains below and above 1. Those points are the angles 0,
// pi and the roots of Im(num(z) conj(den(z))), a sine polynomial whose
// roots come from the eigenvalues of its colleague matrix, each refined to
// adjacent doubles.
#pragma once

#include <cstdint>

// Doubles of work findGainInterval and isClosedLoopStable need for a
// denominator of degree d.
int64_t gainIntervalWorkCells(int d);

// A continuous loop mapped onto the circle by s = (z - 1)/(z + 1): its
// values at z = 1 and z = -1 (s = 0 and s = infinity) exactly from the end
// coefficients, and the loop in s, whose closed loop is tested for
// stability as given (the substitution's rounding can move the roots of a
// high-degree loop across the circle).
struct CircleEnds {
  double num1, den1, numMinus1, denMinus1;
  const double* num;
  int numDegree;
  const double* den;
  int denDegree;
};

// Whether den + k num is stable: every root inside the circle, or for a
// continuous loop (ends given) every root of its loop in s in the left
// half-plane. work: gainIntervalWorkCells.
bool isClosedLoopStable(const double* den, int denDegree, const double* num, int numDegree,
                        double k, const CircleEnds* ends, double* work);

// gains = [lower, upper] (-Inf or +Inf where no gain bounds the interval);
// angles: where each bound is reached, pi for a missing one. ends may be
// null. Requires numDegree <= denDegree and a closed loop stable at k = 1.
void findGainInterval(const double* den, int denDegree, const double* num, int numDegree,
                      const CircleEnds* ends, double* gains, double* angles, double* work);
