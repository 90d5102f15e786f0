// The debugger commands: native functions over the debugging state and the
// call frames. No table of the system registers them; a table that does
// registers the step command as "dbstep", which the command line runs for
// an empty line while execution is suspended in the debugger.
#pragma once

#include "engine/core/context.h"

int listCallStackCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int haltForDebugCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int setBreakpointCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int clearBreakpointCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int listBreakpointsCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int continueCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int stepCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int quitDebugCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int listSourceCommand(EngineContext* ctx, int nargin, int nargout, void* data);
int traceCommand(EngineContext* ctx, int nargin, int nargout, void* data);
