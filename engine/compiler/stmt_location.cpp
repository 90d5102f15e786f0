// Where compilation stopped, for the message of a compile error: the line
// of the failing statement goes into the context's error location and, when
// a call frame is current, into the frame's line and function words.
#include "engine/compiler/stmt.h"
#include "engine/core/frames.h"

void noteCompileFailure(EngineContext* ctx, int32_t line, int32_t unitKind) {
  ctx->errorLine = line;
  int32_t frame = ctx->frameIndex;
  if (frame < 0 || ctx->descBase == nullptr ||
      int64_t(frame) + FrameHeaderWords > int64_t(ctx->descTop))
    return;
  int32_t* header = frameAt(ctx, frame);
  header[FrameLine] = line;
  header[FrameFunction] = unitKind;
}
