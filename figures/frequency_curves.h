// Curve generators of the frequency-response commands: Bode magnitude and
// phase and singular values on a fixed grid of frequencies (kind 1 records),
// Nyquist and Nichols curves traced against the visible rectangle or
// evaluated at a frequency list (kind 2 records).
#pragma once

#include "figures/response_commands.h"

// selector 'm' magnitude, 'p' phase, 's' singular values.
int recordFrequencyResponseCurves(ResponseCall* call, char selector);
int recordBodeMagnitudeCurves(ResponseCall* call);
int recordBodePhaseCurves(ResponseCall* call);
int recordSingularValueCurves(ResponseCall* call);
int recordNyquistCurve(ResponseCall* call);
int recordNicholsCurve(ResponseCall* call);

// Whether the subplot's axis limits are set or locked (a null subplot: no).
bool isResponseAxisSet(const SubplotRecord* subplot, int axis);

// Balances A by a diagonal similarity and scales B's rows and C's columns
// to match; the transfer function is unchanged. scale: n doubles.
void scaleStateSpaceForResponse(const ResponseSystem& system, double* scale);
