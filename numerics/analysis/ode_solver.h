// ode45, ode23 and odeset. One native function integrates with an explicit
// embedded Runge-Kutta pair described by a table of doubles (the record's
// data word points to it): the native path for plain integration, and a
// precompiled Nuvex driver for integrations with events or past values.
#pragma once

#include "engine/core/context.h"
#include "engine/core/options.h"

// Layout of an OdeMethodTable: n interior nodes, dense-output degree d.
enum OdeTableField : int {
  OdeNodes = 0,          // n
  OdeDenseDegree = 1,    // d
  OdeErrorExponent = 2,  // exponent of the step-size update
  OdeDefaultRefine = 3,  // output rows per step
  OdeFirstNode = 4,      // c(1..n), then b(1..n+1), e(1..n+2), A (n x n), dense
};
inline int odeWeightsAt(int n) { return 4 + n; }
inline int odeErrorWeightsAt(int n) { return 5 + 2 * n; }
// Entry j*n + i: weight of stage j+1's derivative in stage i+2.
inline int odeStageWeightsAt(int n) { return 7 + 3 * n; }
// (n+2) x d, row by row: row k the coefficients of theta^1 .. theta^d for
// stage k+1 (the last row: the derivative at t+h).
inline int odeDenseAt(int n) { return 7 + 3 * n + n * n; }

extern const double dormandPrinceTable[75];
extern const double bogackiShampineTable[29];
extern const OptionDescriptor odesetOptionTable[];

// The numeric options of the odeset struct at depth 0: a NaN or negative
// RelTol, AbsTol, InitialStep or MinStep, an infinite tolerance, and a
// MaxStep that is not above 0 are refused with a message that names the
// option (owner: the built-in that reads them).
int checkOdeNumericOptions(EngineContext* ctx, const char* owner);

namespace natives {

// odeset(name, value, ...), odeset(options, name, value, ...).
int odeset(EngineContext* ctx, int nargin, int nargout, void* data);
// [t, y, te, ye, ie] = ode45(fun, tspan, y0, options, extra...) and ode23;
// data points to the method's table.
int odeSolve(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
