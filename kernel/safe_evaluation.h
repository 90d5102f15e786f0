// Running text that comes from outside the application's code (typed
// exchange data, a dialog's edited text) as expressions: only harmless code
// runs, in a sandboxed frame of its own.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Compiles the text and, when it gives `wanted` results and its code is
// harmless, runs it: the results are then on the stack, the first deepest.
// Another count gives countStatus, harmful code 107, a compile error its
// status. A failed run unwinds the frames it made; the engine's run position
// is put back in either case, so a built-in's caller goes on.
int evaluateSafeText(KernelContext* context, const char* text, int32_t length, int32_t wanted,
                     int countStatus);
