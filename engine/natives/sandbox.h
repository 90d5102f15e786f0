// The sandbox built-ins (records of the engine's restricted section).
#pragma once

#include "engine/core/context.h"

namespace natives {

// sandbox(code [, variables]): runs the code text in a new sandboxed frame
// in the caller's library scope; with one output it gives the struct of the
// frame's variables (those given included). 46 for a code argument that is
// not text or variables that are not a struct.
int sandbox(EngineContext* ctx, int nargin, int nargout, void* data);
// sandboxtrust(name or function reference): the function runs outside the
// sandbox from then on. 121 when no such function is visible, 46 for an
// argument of another kind.
int sandboxtrust(EngineContext* ctx, int nargin, int nargout, void* data);
// sandboxed(f): the function value f marked as made by sandboxed code, so
// that it runs sandboxed wherever it is called. Marking only takes rights
// away, so sandboxed code may call it (dumped marked values use it). 46 for
// a value that is not an inline function or a function reference.
int sandboxed(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
