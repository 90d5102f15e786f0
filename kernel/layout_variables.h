// The layout variables of an instance: _pl holds the grid and, per subplot,
// its plot, flag word, locked ranges and (free layout) rectangle; _3d the
// views of its 3-D subplots. Saved after every redraw and layout change so
// that they take part in undo and redo.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Writes both from the subplot records at the current level. When _pl cannot
// be stored it keeps its old value and _3d is still written; the first
// failure is returned.
int saveSubplotStateVariables(KernelContext* context, int32_t instance);
