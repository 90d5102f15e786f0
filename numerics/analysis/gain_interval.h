// The gain margins of a loop F = num/den: the open interval of gain factors
// k about 1 for which den + k num keeps every root in the stability region.
// The closed loop's roots can reach the boundary only at a gain -1/F where
// F is real on the frequency axis: at its ends and where Im F changes sign
// (axis_crossings.h), so the bounds are the nearest such gains below and
// above 1. Each bound, infinite ones included, is confirmed by the stability
// test inside it; one that fails is found again by bisection on the gain.
#pragma once

#include <cstdint>

#include "numerics/analysis/axis_crossings.h"

// Doubles of work isAxisLoopStable and confirmGainInterval need.
int64_t gainIntervalWorkCells(int denDegree);

// Whether den + k num is stable: for a continuous loop every root in the
// left half-plane (the Routh array of the coefficients as given); for a
// discrete one every root inside the unit circle (the Schur-Cohn recursion
// in double-double, which keeps poles crowded at z = 1 apart). work:
// gainIntervalWorkCells.
bool isAxisLoopStable(const AxisLoop& l, double k, double* work);

// Bounds [lower, upper] (-Inf, +Inf where none) and where each is reached
// as the axis parameter u (Inf where none).
struct GainInterval {
  double gains[2];
  double at[2];
};

// The gains of the ends u = 0 and u = inf, exactly from the end
// coefficients (an integrator gives 0, a strictly proper loop none at inf).
void startGainInterval(GainInterval* v, const AxisLoop& l);

// The gain where F is real at u: a value at rounding level counts as zero,
// so a zero of num on the axis gives none and a pole there gives 0.
void addAxisGain(GainInterval* v, const AxisValue& value, double u);

// Requires a closed loop stable at k = 1.
void confirmGainInterval(GainInterval* v, const AxisLoop& l, double* work);
