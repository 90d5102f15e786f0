// Simulated responses of discrete systems to sampled inputs, and the
// resampling of inputs and curves between time grids. The simulators write
// [t[N], y1[N], ..., yp[N]] at `out` (each array 2N long in the stairs
// layout, every sample doubled at t and t + dt) and report N.
#pragma once

#include <cstdint>

// The instants of the transfer function b/a (degrees nb <= na) driven by
// the k samples of u, one per step dt from time 0: from min(t0 - delay, 0)
// to t1 - delay on the grid, those before t0 - delay dropped, each stored at
// its time plus the delay. A step that is not finite and positive gives no
// instants. 10001 when the room is too small, 109 for too many instants.
int simulateDiscreteTransferFunction(const double* b, int nb, const double* a, int na,
                                     const double* u, int64_t k, double dt, double t0, double t1,
                                     double delay, bool stairs, double* out, int64_t room,
                                     int32_t* count);

// A state-space system (A n x n, B n x m, C p x n, D p x m or null) driven
// by u (k rows of m inputs): the instants from t0 - delay to t1 - delay on
// the grid, the state advanced over the samples before the first one. x is
// the initial state (null: 0); with `x0Given` the response starts at time 0
// at the earliest, else instants before 0 give 0. The room also holds 2n
// cells for the state.
struct DiscreteStateSpace {
  const double *a, *b, *c, *d;
  int n, m, p;
};
int simulateDiscreteStateSpace(const DiscreteStateSpace& s, const double* u, int64_t k, double dt,
                               double t0, double t1, double delay, const double* x, bool x0Given,
                               bool stairs, double* out, int64_t room, int32_t* count);

// Column c of the k x m input u (times t, increasing) at the instants
// j dt, j = 0 .. count - 1: 0 before the first time and after the last,
// linear between; written to column c of the count x m matrix `out`.
void resampleInputColumn(const double* t, const double* u, int64_t k, int m, int c, double dt,
                         int64_t count, double* out);

// The n instants of `curves` simulated curves ([t, y1, ..., yp] at `in`) at
// the k times `at`: 0 before the first instant, linear inside, the last
// value found inside after the end (0 when none was). Writes [at, z1, ...,
// zp] to out (which must not overlap in).
void resampleAtInputTimes(const double* in, int32_t n, int curves, const double* at, int64_t k,
                          double* out);
