// Old-style extension functions do not see the value stack: each call gets
// a table of callbacks through which it reads its inputs (numbered from 1),
// pushes its outputs, borrows scratch memory from the free data stack,
// builds lists and structures, writes text and raises errors.
#pragma once

#include "engine/core/context.h"
#include "host/extension_interface.h"

// Both versions 61, the 33 callbacks, the context, zero counts, no open
// string and no temporary area.
void fillOldExtensionCallbackTable(EngineContext* ctx, OldExtensionCallbackTable* table);

// Runs function as a built-in with nargin inputs on the stack and nargout
// outputs asked for. An answer of 2 reads one line from descriptor 0 as one
// more input and calls again; a second 2 is an error ("Nuvex:ext"). On
// success the inputs are replaced by exactly nargout outputs (126 when
// fewer were pushed); on failure every output pushed is dropped and the
// table's status (11 when none) is returned.
int callOldExtensionFunction(EngineContext* ctx, OldExtensionFn function, int nargin, int nargout);
