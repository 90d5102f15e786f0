// Gain and phase margins of a loop num/den under unit negative feedback,
// discrete (angles on the unit circle) or continuous (frequencies in
// radians per time unit), and the margin and dmargin built-ins.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Doubles of work the margin kernels need.
int64_t stabilityMarginWorkCells(int denDegree, bool continuous);

// False when the closed loop is not stable (outputs then unset). The phase
// margin is 10 when |F| never crosses 1; gain margins run [lower, upper].
// work: stabilityMarginWorkCells. Both require numDegree <= denDegree.
bool computeDiscreteStabilityMargins(const double* den, int denDegree, const double* num,
                                     int numDegree, double* phaseMargin, double* phaseAngle,
                                     double* gainMargins, double* gainAngles, double* work);
bool computeContinuousStabilityMargins(const double* den, int denDegree, const double* num,
                                       int numDegree, double* phaseMargin, double* phaseFrequency,
                                       double* gainMargins, double* gainFrequencies, double* work);

// [gm, pm, wg, wp] = margin(num, den) and dmargin(num, den [, T]).
int computeStabilityMargins(EngineContext* ctx, int nargin, int nargout, bool discrete);
int marginBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int dmarginBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
