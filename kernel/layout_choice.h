// The Layout menu's choices: a grid of rows x columns, or the free layout
// with fixed or relative springs, each as one undoable step.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Opens an undo level, changes the grid and redraws the figure: 0, the
// undo level's or the redraw's status, 10042 without instance.
int setSubplotGridWithUndo(KernelHandle* handle, int32_t instance, int32_t rows, int32_t columns);
// Opens an undo level, turns the grid into one column of free-layout
// subplots that keep their rectangles, gives every used subplot the fixed
// or relative springs, and saves the layout variables. Nothing happens when
// the undo level cannot be opened (its status is returned) or the instance
// does not exist (10042).
int setFreeLayout(KernelContext* context, int32_t instance, bool fixedSize);
