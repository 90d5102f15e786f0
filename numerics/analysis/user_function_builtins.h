// Built-ins of the "!Nuvex" section that call a user function given as a
// name, a function reference or an inline function (see callback.h).
#pragma once

#include "engine/core/context.h"

namespace natives {

// x = fzero(fun, x0 or [a b], options, extra...): a zero by Brent's method.
int fzero(EngineContext* ctx, int nargin, int nargout, void* data);
// I = quad(fun, a, b, tol, trace, extra...): Romberg-style adaptive Simpson.
int quad(EngineContext* ctx, int nargin, int nargout, void* data);
// [x, fval, flag] = fminbnd(fun, x0 or [a b], options, extra...): Brent's
// minimisation after bracketing.
int fminbnd(EngineContext* ctx, int nargin, int nargout, void* data);
// [x, fval, flag] = fminsearch(fun, x0, options, extra...) and, by the data
// word, fsolve ('s'), lsqnonlin ('l'), lsqcurvefit ('c': fun, x0, xdata,
// ydata, options, extra...) and fmincon ('o': fun, x0, A, b, Aeq, beq, lb,
// ub): a Nelder-Mead simplex.
int fminsearch(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
