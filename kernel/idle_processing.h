// Idle processing: an application's idle handler, run from the host's view
// timer at the pace the handler asks for (every 0.1 s, an interval, or a
// fraction of the time), followed by a re-recording of the figure.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Runs the idle handler when it is due; with redraw the figure is recorded
// again afterwards (10201). A failing handler turns idle processing off.
int runIdleHandler(KernelHandle* handle, int32_t instance, bool redraw);
// The view timer's call: 0 while another handler runs.
int pollIdle(KernelHandle* handle, int32_t instance);
// The idle clock time of the next run, or -1 without record.
// Nothing in the runtime calls it; its test keeps it working.
double getNextIdleTime(KernelContext* context, int32_t instance);
