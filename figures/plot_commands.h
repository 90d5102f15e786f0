// The plot commands as kernel built-ins: each finds the current subplot of
// the running instance and the live display list through the call context
// (400 without a current subplot), runs its worker and reports that the
// figure's contents changed.
#pragma once

#include "engine/core/context.h"

int plotBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int plot3Builtin(EngineContext* ctx, int nargin, int nargout, void* data);
int areaBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int polarBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int fplotBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
