/*
 * Keeps a spare heap block that the new-handler frees when operator new first fails, and caps
 * malloc's arenas under a memory limit.
 */
#include "host/platform/memory_room.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "numerics/linalg/blas_threads.h"

namespace {

// Enough for the message, the unwinding and a handler's report.
constexpr size_t ReserveBytes = size_t(4) << 20;
void* reserve = nullptr;

void releaseReserve() {
  // Returning makes operator new try again, so with nothing left to free this must throw, or the
  // retries would never end.
  if (reserve == nullptr) {
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
  }
  std::free(reserve);
  reserve = nullptr;
}

}  // namespace

void shareOneMallocArena() {
  if (isProcessMemoryLimited()) mallopt(M_ARENA_MAX, 1);
}

void installOutOfMemoryReserve() {
  if (reserve == nullptr) reserve = std::malloc(ReserveBytes);
  std::set_new_handler(&releaseReserve);
}
