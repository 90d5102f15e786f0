// Undo and redo of an instance's variables from the host, with the figure
// layout that the layout variables of the level now current describe, and
// the resumption of suspended engine work from the host's frame timer.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// 10201 after going one level back (forward) and redrawing; 0 when there is
// nothing to undo (redo) or no variable set.
int undoInstance(KernelHandle* handle, int32_t instance);
int redoInstance(KernelHandle* handle, int32_t instance);
bool canUndoInstance(KernelContext* context, int32_t instance);
bool canRedoInstance(KernelContext* context, int32_t instance);
// Grid, plots, scale and option bits, limits, selection and free-layout
// rectangles from _pl, and the 3-D views from _3d, at the current level.
void applyLayoutVariables(KernelContext* context, int32_t instance);
// Subplot `index` from its values of _pl (plot, flag word, locked ranges
// and, in free layout, its rectangle); a selected one is added to
// *selection.
void applySubplotLayout(KernelContext* context, int32_t instance, int32_t index,
                        const double* values, bool freeLayout, uint32_t* selection);
// The grid becomes one column of rows x columns subplots in free layout.
void convertGridToFreeLayout(KernelContext* context, int32_t instance);
// One run of suspended engine work (mode 0); its status.
int resumeEngineTasks(KernelContext* context);
