// Global and persistent declarations, the clear command and the table of
// local variable names of the running frame.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Status of clear -f inside a function call.

// The 32-byte names of the local slots of the innermost frame with slots
// (the base frame at the bottom) and their count; null names when the frame
// has no table, null and 0 when there is no such frame.
void getLocalNameTable(EngineContext* ctx, const char** names, int32_t* count);

// Links local slot `slot` to the global (owner -1) or persistent (owner =
// function index) variable of the slot's name; a new variable starts as [].
int declareGlobalOrPersistent(EngineContext* ctx, int32_t slot, int32_t owner);

// clear: without arguments every local slot; else the named slots, or with
// one argument starting "-f" the compiled code of every function. The
// arguments (char rows, the first deepest) are dropped.
int clearVariables(EngineContext* ctx, int32_t argc);
