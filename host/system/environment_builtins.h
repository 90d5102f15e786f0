// The environment built-ins: getenv reads the process environment; setenv
// and unsetenv are refused, so a program cannot change what the runtime
// and the libraries it loads see.
#pragma once

#include "engine/core/context.h"

// getenv(name): the value, or '' when the variable is not set. Name and
// value cross as UTF-8.
int getenvBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// setenv(name, value) and unsetenv(name): always 1000 ("notSupported").
int setenvBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
