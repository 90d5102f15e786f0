// Step and impulse responses of continuous- and discrete-time systems on a
// time grid, one polyline per output (or the values as outputs). A
// continuous system is discretised by a zero-order hold at the grid step and
// its balanced state recursion run, so the values are exact at the instants.
#pragma once

#include "figures/response_commands.h"

// impulse: the response to a unit impulse instead of a unit step.
int recordTimeResponse(ResponseCall* call, bool impulse);
int recordStepResponse(ResponseCall* call);
int recordImpulseResponse(ResponseCall* call);

// The samples above which a time response is "Object too large".
constexpr int64_t TimeResponseSampleLimit = 1000000;

// The default span of a response from its poles: the continuous or discrete
// estimate, 10 when every pole lies at the origin (or at z = 1), which
// would leave no span at all. work: 3 degree + 1 (transfer function) or
// n (n + 3) doubles (state space).
double defaultResponseSpan(const ResponseSystem& system, bool discrete, double period,
                           double* work);
int64_t responseSpanWorkspace(const ResponseSystem& system);

// The unit-step (or unit-impulse) response y[0..last] of the discrete
// transfer function b/a: degree d each, b padded with leading zeros, both
// divided by a[0].
void runDifferenceEquation(const double* b, const double* a, int d, int64_t last, bool impulse,
                           double* y);
// The same from num/den as given (num of degree at most den's).
// work: 2 (denDegree + 1) doubles.
void runTransferDifferenceEquation(const double* num, int numDegree, const double* den,
                                   int denDegree, int64_t last, bool impulse, double* y,
                                   double* work);
