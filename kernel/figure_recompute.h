// Recomputing an instance's figure: each subplot's draw handler records its
// section of a fresh display list (a script instance runs its text again),
// the list becomes the instance's plot block and the layout is saved in the
// layout variables. Watch handlers run after a recomputation.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Re-records the figure without initialising the instance or saving its
// layout variables (mouse drags, idle processing).
int runDrawHandlers(KernelHandle* handle, int32_t instance);
// The full recomputation.
int redrawInstance(KernelHandle* handle, int32_t instance);
// Runs a script instance's text again, as typed at its prompt.
int runScriptInstance(KernelHandle* handle, int32_t instance);
// Runs the watch handlers whose variables are valid (or that watch none);
// the end of the items gives 10041.
int runWatchHandlers(KernelHandle* handle, int32_t instance);
// Opens subplot i's section of the live list: the marker, and the
// subplot's automatic limits back. A memory too full for the marker grows;
// 10001 when it cannot.
int openPlotSection(KernelHandle* handle, int32_t instance, int32_t i);
bool isRedrawPending(KernelContext* context, int32_t instance);
// The error text of the draw handler that failed in the instance's last
// recomputation and its subplot, else that of a subplot its last paint
// could not draw whole; null (subplot -1) when every one drew.
const char* getDrawFailure(KernelContext* context, int32_t instance, int32_t* subplot);
// Painting notes a subplot it could not draw whole (the memory cannot grow
// to what its scene or points need); a paint starts by clearing the note.
constexpr const char* PaintFailureText = "Not enough memory to draw this subplot whole";
void notePaintFailure(KernelContext* context, int32_t instance, int32_t subplot);
void clearPaintFailure(KernelContext* context, int32_t instance);
