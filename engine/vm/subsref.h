// Indexing values that are not variables (results of calls, temporaries).
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Replaces the indexed value and its index values (n positions, colon
// mask) by the selection; with callAllowed a function value indexed
// without colons is called with the indices as arguments.
int indexValue(EngineContext* ctx, int n, int32_t colonMask, int callAllowed, int libraryScope,
               int nargout);

// OpcodeSubsref: value, index struct {type, subs} on top; leaves the result.
int subsref(EngineContext* ctx);
// OpcodeSubsasgn: value, index struct, right-hand side on top. "()" and "{}" set
// up a small fragment that assigns into a local copy and leaves it on top
// when it ends; "." is not available until setfield is.
int subsasgn(EngineContext* ctx);
