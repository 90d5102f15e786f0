// The element-wise special-function built-ins of the "!Nuvex" section. Their
// arguments are double arrays; two- and three-argument ones take a common
// size (one-element arguments expand) and write into a non-scalar argument.
#pragma once

#include "engine/core/context.h"

namespace natives {

// erf (data 1), erfc (2), erfcx (3), erfinv (11), erfcinv (12).
int erfBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// gamma (data 1), gammaln (2), factorial (3).
int factorialBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int hypotBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int nthrootBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// gammainc(x, a) = P(a, x).
int gammaincBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// beta (data 1), betaln (2).
int betaBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// betainc(x, a, b): data is the three-argument element function to apply.
int betaincBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives

using TernaryElementFn = bool (*)(double x, double a, double b, double* result);
