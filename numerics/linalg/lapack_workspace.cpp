/*
 * Sizes, checks and hands out scratch memory from the free end of the data stack. Built-ins add up
 * their arrays, check the room, open the area and then take arrays one after another. Takes only
 * move a pointer, so the earlier check is what keeps them in bounds.
 */
#include "numerics/linalg/lapack_workspace.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"

LapackLayoutSize& LapackLayoutSize::doubles(int64_t count) {
  // Rounds as takeLapackDoubles does, and the two must agree: 3 doubles are 24 bytes and count as
  // 32.
  bytes += (count * 8 + 15) / 16 * 16;
  return *this;
}

int64_t lapackMinimumBytes(int64_t figure, int64_t resultCells, int64_t workBytes) {
  return std::max(figure, 8 * resultCells + workBytes);
}

int checkLapackRoom(EngineContext* ctx, int64_t figure, int64_t resultCells, int pushes,
                    int64_t workBytes) {
  const int64_t need = lapackMinimumBytes(figure, resultCells, workBytes);
  const int64_t free = (int64_t(ctx->dataCapacity) - ctx->dataUsed) * 8;
  // Each push is counted as three descriptor slots, and the top must stay below the capacity: top
  // 95 of 100 with two pushes falls 2 slots short, noted as 8.
  if (int64_t(ctx->descTop) + 3 * int64_t(pushes) >= ctx->descCapacity) {
    noteShortfall(ctx, ErrorStackOverflow,
                  4 * (int64_t(ctx->descTop) + 3 * pushes + 1 - ctx->descCapacity));
    return ErrorStackOverflow;
  }
  if (free < need) {
    noteShortfall(ctx, ErrorDataOverflow, need - free);
    return ErrorDataOverflow;
  }
  return StatusOk;
}

LapackWorkArea openLapackWorkArea(EngineContext* ctx) {
  uint8_t* top = reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataUsed);
  uint8_t* end = reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataCapacity);
  const uintptr_t misalignment = reinterpret_cast<uintptr_t>(top) % 16;
  return LapackWorkArea{top + (misalignment != 0 ? 16 - misalignment : 0), end};
}

double* takeLapackDoubles(LapackWorkArea* w, int64_t count) {
  double* p = reinterpret_cast<double*>(w->next);
  w->next += (count * 8 + 15) / 16 * 16;
  return p;
}

LapackInt* takeLapackInts(LapackWorkArea* w, int64_t count) {
  return reinterpret_cast<LapackInt*>(takeLapackDoubles(w, (count + 1) / 2));
}

LapackInt remainingLapackWork(const LapackWorkArea& w, int elementBytes) {
  const int64_t left = w.next < w.end ? (w.end - w.next) / elementBytes : 0;
  return LapackInt(std::min<int64_t>(left, INT32_MAX));
}
