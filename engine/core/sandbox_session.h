// The state a sandbox may neither see nor keep: while the outermost
// sandbox of a thread runs, the caller's last error is hidden, and when it
// returns the caller's display format, random states and last error are
// put back and the threads the sandboxed code started end.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Opens the session for the sandbox frame just entered (the innermost); a
// sandbox opened while one runs belongs to the running session.
void openSandboxSession(EngineContext* ctx);
// Ends the session. A sandbox that failed leaves its error as the last
// error (the caller sees what ended it); one that returned leaves the
// caller's.
void closeSandboxSession(EngineContext* ctx, bool failed);
// Forgets the session without touching what it saved (the resets of the
// context, whose heap goes with them).
void forgetSandboxSession(EngineContext* ctx);

// Frame fi is left (failed: by an error's unwinding).
inline void noteSandboxFrameLeft(EngineContext* ctx, int32_t fi, bool failed) {
  if (ctx->sandboxSessionFrame == fi + 1 && ctx->sandboxSessionThread == ctx->currentThread)
    closeSandboxSession(ctx, failed);
}

// Whether the running frame is sandboxed.
bool isRunningSandboxed(EngineContext* ctx);
