// The line and function words of the frame that runs while a unit compiles.
// A compile error points them at the failed unit, for its message; that unit
// has no frame of its own, so the running frame gets its words back (else its
// variables and the places of its later errors would be the failed unit's).
#pragma once

#include <cstdint>

#include "engine/core/frames.h"

struct RunningFrameWords {
  int32_t frame = -1;
  int32_t line = 0;
  int32_t function = 0;
};

inline RunningFrameWords saveRunningFrameWords(EngineContext* ctx) {
  const int32_t fi = ctx->frameIndex;
  if (fi < 0 || ctx->descBase == nullptr || int64_t(fi) + FrameHeaderWords > ctx->descTop)
    return {};
  const int32_t* f = frameAt(ctx, fi);
  return {fi, f[FrameLine], f[FrameFunction]};
}

inline void restoreRunningFrameWords(EngineContext* ctx, const RunningFrameWords& w) {
  if (w.frame < 0 || ctx->frameIndex != w.frame) return;
  int32_t* f = frameAt(ctx, w.frame);
  f[FrameLine] = w.line;
  f[FrameFunction] = w.function;
}
