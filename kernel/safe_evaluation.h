// Running text that comes from outside the application's code (typed
// exchange data, a dialog's edited text) as expressions: only harmless code
// runs, in a sandboxed frame of its own.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Compiles the text and, when it gives `wanted` results and its code is
// harmless, runs it: the results are then on the stack, the first deepest.
// Another count gives countStatus, harmful code 107, a compile error its
// status. A failure leaves no frame, value or stop for debugging behind,
// and the engine's run position and running state are put back in every
// case, so a built-in's caller goes on.
int evaluateSafeText(KernelContext* context, const char* text, int32_t length, int32_t wanted,
                     int countStatus);
// The message of a failed evaluation's status (its stored text when it has
// one, else its table row's), NUL-terminated within capacity; the stored
// error is then forgotten (also with a null text). Returns the length.
int takeEvaluationMessage(KernelContext* context, int status, char* text, int capacity);
