/*
 * Sets the caller's error state aside when a sandboxed frame opens a session, and settles it when
 * the session closes. Opening also copies the display format and random states into the context's
 * saved fields, which hold one session at a time. Closing keeps either the caller's error or the
 * sandbox's, then ends the threads marked as sandbox-owned.
 */
#include "engine/core/sandbox_session.h"

#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/threads.h"

bool isRunningSandboxed(EngineContext* ctx) {
  return ctx->frameIndex >= 0 && frameAt(ctx, ctx->frameIndex)[FrameSandboxed] != 0;
}

void openSandboxSession(EngineContext* ctx) {
  // A session whose frame was dropped without being left (a host's own
  // unwinding) is over.
  if (ctx->sandboxSessionFrame != 0 && ctx->sandboxSessionThread == ctx->currentThread &&
      ctx->sandboxSessionFrame - 1 >= ctx->frameIndex)
    closeSandboxSession(ctx, true);
  if (ctx->sandboxSessionFrame != 0 || ctx->frameIndex < 0) return;
  // Stored plus one so that 0 can mean no session: a frame at index 0 is kept as 1.
  ctx->sandboxSessionFrame = ctx->frameIndex + 1;
  ctx->sandboxSessionThread = ctx->currentThread;
  ctx->sandboxSavedLastError = ctx->lastErrorRecord;
  ctx->sandboxSavedReportedCode = ctx->reportedErrorCode;
  ctx->sandboxSavedErrorCode = ctx->errorCode;
  std::memcpy(ctx->sandboxSavedErrorIdentifier, ctx->errorIdentifier, sizeof ctx->errorIdentifier);
  ctx->sandboxSavedFormat = ctx->format;
  ctx->sandboxSavedRand = ctx->randState;
  ctx->sandboxSavedRandn = ctx->randnState;
  // The saved field now holds the caller's record, so it is hidden here without being freed.
  ctx->lastErrorRecord = -1;
  ctx->reportedErrorCode = 0;
  ctx->errorCode = 0;
  std::memset(ctx->errorIdentifier, 0, sizeof ctx->errorIdentifier);
}

void forgetSandboxSession(EngineContext* ctx) {
  ctx->sandboxSessionFrame = 0;
  ctx->sandboxSessionThread = 0;
  ctx->sandboxSavedLastError = -1;
}

// Threads started by sandboxed code end with the session.
static void endSandboxThreads(EngineContext* ctx) {
  int32_t block = ctx->threadList;
  while (block != 0) {
    ThreadRecord r = loadThreadRecord(ctx, block);
    if (r.sandboxOwned != 0) {
      removeEngineThread(ctx, block);
      block = ctx->threadList;  // the list changed: walk it again
      continue;
    }
    block = r.next;
  }
}

void closeSandboxSession(EngineContext* ctx, bool failed) {
  if (ctx->sandboxSessionFrame == 0) return;
  // Cleared before the rest, so that a repeated close returns at the check above and cannot free a
  // record twice.
  ctx->sandboxSessionFrame = 0;
  if (failed) {
    // One of the two records is dropped; the comparison spares a block that both fields name.
    if (ctx->sandboxSavedLastError > 0 && ctx->sandboxSavedLastError != ctx->lastErrorRecord)
      freeVariableBlock(ctx, ctx->sandboxSavedLastError);
  } else {
    if (ctx->lastErrorRecord > 0 && ctx->lastErrorRecord != ctx->sandboxSavedLastError)
      freeVariableBlock(ctx, ctx->lastErrorRecord);
    ctx->lastErrorRecord = ctx->sandboxSavedLastError;
    ctx->reportedErrorCode = ctx->sandboxSavedReportedCode;
    ctx->errorCode = ctx->sandboxSavedErrorCode;
    std::memcpy(ctx->errorIdentifier, ctx->sandboxSavedErrorIdentifier,
                sizeof ctx->errorIdentifier);
  }
  ctx->sandboxSavedLastError = -1;
  // Unlike the error, these go back after a failure too.
  ctx->format = ctx->sandboxSavedFormat;
  ctx->randState = ctx->sandboxSavedRand;
  ctx->randnState = ctx->sandboxSavedRandn;
  endSandboxThreads(ctx);
}
