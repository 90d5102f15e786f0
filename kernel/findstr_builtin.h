// findstr, the obsolete name of strfind: a warning on standard error, then
// the search.
#pragma once

#include "engine/core/context.h"

int findstrBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
