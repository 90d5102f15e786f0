// A warning about names that an application cannot tell apart: names are one
// name when their first 28 characters agree, so two variables of the source
// whose names differ only further on silently become one.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Writes a warning to the error stream for each group of distinct names of
// the application source text that share their first 28 characters; the
// number of groups.
int32_t warnNamesSharingPrefix(KernelContext* kernel, int32_t instance, const char* text,
                               int32_t length);
