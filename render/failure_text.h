// The text of a failed draw handler, drawn in its subplot's place: the
// subplot's area erased and the message wrapped at spaces to its width.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

void drawFailureText(KernelContext* context, int32_t instance);
