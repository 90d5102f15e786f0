// Where compilation stands, for the message of a compile error: the line of
// the statement being compiled goes into the context's error location and,
// when a call frame is current, into the frame's line and function words.
// A message stored while the statement compiles takes its location from
// there, so the words are set before the statement compiles and put back
// once it compiled (or failed for want of memory, to be compiled again).
#include "engine/compiler/stmt.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"

static int32_t* currentFrameHeader(EngineContext* ctx) {
  int32_t frame = ctx->frameIndex;
  if (frame < 0 || ctx->descBase == nullptr ||
      int64_t(frame) + FrameHeaderWords > int64_t(ctx->descTop))
    return nullptr;
  return frameAt(ctx, frame);
}

CompileSite enterCompileSite(EngineContext* ctx, int32_t line, int32_t unitKind) {
  CompileSite saved{line, unitKind, ctx->frameIndex, 0, 0, ctx->errorFunction};
  int32_t* header = currentFrameHeader(ctx);
  if (header != nullptr) {
    saved.frameLine = header[FrameLine];
    saved.frameFunction = header[FrameFunction];
  } else {
    saved.frame = -1;
  }
  noteCompileFailure(ctx, line, unitKind);
  return saved;
}

void leaveCompileSite(EngineContext* ctx, const CompileSite& saved, int status) {
  if (status != 0 && !isOverflowStatus(status)) {
    noteCompileFailure(ctx, saved.line, saved.unitKind);
    return;
  }
  ctx->errorFunction = saved.errorFunction;
  int32_t* header = currentFrameHeader(ctx);
  if (header == nullptr || ctx->frameIndex != saved.frame) return;
  header[FrameLine] = saved.frameLine;
  header[FrameFunction] = saved.frameFunction;
}

void noteCompileFailure(EngineContext* ctx, int32_t line, int32_t unitKind) {
  ctx->errorLine = line;
  int32_t* header = currentFrameHeader(ctx);
  if (header == nullptr) return;
  header[FrameLine] = line;
  header[FrameFunction] = unitKind;
}
