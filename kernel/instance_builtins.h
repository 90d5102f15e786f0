// Built-ins through which code of one instance sees the others: ovcall runs
// a public handler of another instance with that instance's variables and
// stores its outputs there; ovcurrentinstance, ovinstances and
// ovinstancetitle identify instances.
#pragma once

#include "engine/core/context.h"

int ovcallBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int ovcurrentinstanceBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int ovinstancesBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int ovinstancetitleBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
