// The LAPACK-based built-ins and the table that offers them. Each takes the
// context, nargin, nargout and its record's data word and returns 0 or an
// engine status; arguments and results follow the built-in conventions.
#pragma once

#include "engine/core/context.h"
#include "engine/core/tables.h"

int lapackLu(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackDet(EngineContext* ctx, int nargin, int nargout, void* data);
int rcond(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackInv(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackPinv(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackMldivide(EngineContext* ctx, int nargin, int nargout, void* data);
int lapackMrdivide(EngineContext* ctx, int nargin, int nargout, void* data);
// The matrix product through BLAS; no table registers it.
int multiplyMatricesBlas(EngineContext* ctx, int nargin, int nargout, void* data);

// The "!lapack" section: registered by a host in front of the engine's
// tables, its records answer before the engine's versions of their names.
extern const BuiltinRecord lapackBuiltinTable[];
