// rlocus: the root locus of a transfer function, recorded as one kind-9
// record of its branches or returned as a list of complex rows.
#pragma once

#include "engine/core/context.h"
#include "figures/response_commands.h"

// The curve generator of rlocus (transfer-function form, no options): traces
// the branches of den(s) + K num(s) in the visible window (or [-2, 2] on an
// axis without limits). Recording, it widens the automatic limits with the
// poles and zeros unless both scales are fixed; with an output it pushes a
// list of 1 x k complex rows, one per branch.
int recordRootLocus(ResponseCall* call);

extern const ResponseCommand rlocusCommand;
int rlocusBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
