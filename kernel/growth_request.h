// Growth for work that the owner runs again after each overflow. At the
// block's limit the engine's areas trade the room they do not use
// (reclaimRoomForArea); a heap and a data stack that each need what the
// other holds would trade it for ever, each move reported as a cure, while
// the work starts again: a request allows a few moves, and a block that
// grows starts the count afresh.
#pragma once

#include "kernel/kernel_context.h"

constexpr int MaxReclaimMoves = 4;
// The room a request's overflow asks for when it recorded no shortfall.
constexpr int64_t UnknownShortfallBytes = int64_t(64) << 10;

struct GrowthRequest {
  int reclaimMoves = 0;
};

// growKernelMemoryAfterError, with the moves of room counted against the
// request: false once it has made MaxReclaimMoves and the block cannot grow.
bool growKernelMemoryForRequest(KernelHandle* handle, int status, GrowthRequest* request);

// Under a limit on address space, after an overflow the block could not
// cure was raised as the program's error, the code that catches it still
// needs a little room while what filled the block is alive: the block may
// then grow into the headroom kept beside it, by CatchRoomBytes at most
// and half the address room left. The owner grants it once per run that
// raised an overflow. True when the block grew.
constexpr int64_t CatchRoomBytes = int64_t(1) << 20;
bool growKernelMemoryIntoHeadroom(KernelHandle* handle, int status);

// Runs work() until it ends without an out-of-memory status or grow(status,
// &request) cannot cure the one it ended with, which is then returned: the
// operation's own status. One request serves the whole operation, so its
// attempts at the limit are bounded.
template <typename Work, typename Grow>
int runWithGrowth(Work&& work, Grow&& grow) {
  GrowthRequest request;
  for (;;) {
    const int status = work();
    if (!isOutOfMemoryStatus(status) || !grow(status, &request)) return status;
  }
}

// The same, growing the handle's block.
template <typename Work>
int runWithGrowth(KernelHandle* handle, Work&& work) {
  return runWithGrowth(work, [handle](int status, GrowthRequest* request) {
    return growKernelMemoryForRequest(handle, status, request);
  });
}
