// The singular-value built-ins of the engine's table (svd, rank, cond, pinv,
// orth, null) and the vector and matrix norms (norm).
#pragma once

#include "engine/core/context.h"

namespace natives {

int svd(EngineContext* ctx, int nargin, int nargout, void* data);
int rank(EngineContext* ctx, int nargin, int nargout, void* data);
int cond(EngineContext* ctx, int nargin, int nargout, void* data);
int pinv(EngineContext* ctx, int nargin, int nargout, void* data);
int orth(EngineContext* ctx, int nargin, int nargout, void* data);
int null(EngineContext* ctx, int nargin, int nargout, void* data);
int norm(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
