/*
 * Keeps at most one malloc'd array per slot on each thread: a borrow takes it out if it is large
 * enough, else allocates, and a return stores or frees it. The total counts only arrays resting in
 * slots, not those on loan.
 */
#include "render/depth_sort_memory.h"

#include <cstdlib>

namespace {

struct Kept {
  void* array;
  size_t bytes;
};

struct Keeper {
  Kept slots[DepthSlotCount] = {};
  size_t total = 0;
  ~Keeper() { releaseDepthSortMemory(); }
};

thread_local Keeper keeper;

}  // namespace

void* borrowDepthSortArray(int slot, size_t bytes, size_t* capacity) {
  // malloc(0) may return null, which would read as a failed allocation.
  if (bytes == 0) bytes = 1;
  Kept& k = keeper.slots[slot];
  if (k.array != nullptr && k.bytes >= bytes) {
    void* array = k.array;
    *capacity = k.bytes;
    keeper.total -= k.bytes;
    // The caller now owns the array; a second borrow before its return allocates afresh.
    k = Kept{};
    return array;
  }
  void* array = std::malloc(bytes);
  *capacity = array != nullptr ? bytes : 0;
  return array;
}

void* growDepthSortArray(void* array, size_t bytes, size_t* capacity) {
  if (bytes <= *capacity) return array;
  void* grown = std::realloc(array, bytes);
  // When realloc fails, the old block and *capacity stay valid for the caller to return.
  if (grown != nullptr) *capacity = bytes;
  return grown;
}

void returnDepthSortArray(int slot, void* array, size_t capacity) {
  if (array == nullptr) return;
  Kept& k = keeper.slots[slot];
  // The larger of two stays, while the kept total allows.
  if (k.array != nullptr) {
    if (k.bytes >= capacity) {
      std::free(array);
      return;
    }
    std::free(k.array);
    keeper.total -= k.bytes;
    k = Kept{};
  }
  // With 40 MB kept in other slots, a returned 10 MB array is freed.
  if (keeper.total + capacity > DepthSortKeptBytes) {
    std::free(array);
    return;
  }
  k = Kept{array, capacity};
  keeper.total += capacity;
}

void releaseDepthSortMemory() {
  for (Kept& k : keeper.slots) {
    std::free(k.array);
    k = Kept{};
  }
  keeper.total = 0;
}
