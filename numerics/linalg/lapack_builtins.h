// The LAPACK-based built-ins and the table that offers them. Each takes the
// context, nargin, nargout and its record's data word and returns 0 or an
// engine status; arguments and results follow the built-in conventions.
#pragma once

#include "engine/core/context.h"
#include "engine/core/tables.h"

namespace natives {

int lapackLu(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackDet(EngineContext* ctx, int nargin, int nargout, void* data);
int rcond(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackInv(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackPinv(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackMldivide(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackMrdivide(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackSvd(EngineContext* ctx, int nargin, int nargout, void* data);
// cond (data word 'c') and rank ('r').
int lapackCond(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackOrth(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackNull(EngineContext* ctx, int nargin, int nargout, void* data);
// eig of one matrix or of two (the generalised problem).
int lapackEig(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackSchur(EngineContext* ctx, int nargin, int nargout, void* data);
// logm (data word 'l') and sqrtm ('s').
int lapackLogm(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackQr(EngineContext* ctx, int nargin, int nargout, void* data);
int qz(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackChol(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackHess(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackBalance(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives

// The matrix product through BLAS; no table registers it.
int multiplyMatricesBlas(EngineContext* ctx, int nargin, int nargout, void* data);

// The "!lapack" section: registered by a host in front of the engine's
// tables, its records answer before the engine's versions of their names.
extern const BuiltinRecord lapackBuiltinTable[];
