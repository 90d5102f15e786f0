// nvx --list: after the run, the display list of instance 0 (the figure
// that plot commands at the prompt recorded into), one line per record.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/kernel_context.h"

// The instance's display list as text; empty when it has none.
std::string instanceDisplayListText(KernelContext* kernel, int32_t instance);
