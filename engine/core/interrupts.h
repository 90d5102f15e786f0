// User interrupts and yield points: the host's poll callback is asked whether
// the user wants to stop, "+onabort" hooks are told when that happens, and at
// a yield point execution hands control back to the host.
#pragma once

#include "engine/core/context.h"

// Debug-step word of a call frame; 2 or more stops at the frame's next line.
constexpr int FrameDebugStepWord = 20;
constexpr int32_t DebugStepStop = 2;

// True when the caller must stop (it then returns StatusHalted).
bool pollUserInterrupt(EngineContext* ctx);
// StatusSuspended, StatusHalted or StatusDebugging.
int checkYieldPoint(EngineContext* ctx);
// Calls every "+onabort" hook in search order.
void runAbortHooks(EngineContext* ctx);
