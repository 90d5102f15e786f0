// The host adapter: the callbacks a host installs right after createKernel,
// turned into calls on its host object.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/core/block_memory.h"
#include "engine/core/growth.h"
#include "kernel/kernel_context.h"

bool defaultHostDialog(KernelHostInterface*, const KernelDialogRequest*) { return false; }

void defaultHostBusy(KernelHostInterface*, int, double) {}

bool growKernelMemory(void** block, int64_t* size, void* data) {
  auto* host = static_cast<KernelHostInterface*>(data);
  // The kernel's region sizes are 32-bit: room beyond 2 GiB is never used.
  int64_t limit = host->maxSize < INT32_MAX ? host->maxSize : INT32_MAX;
  if (*size >= limit) return false;
  // A large step adds whole pages, so the regions above the engine's move
  // by whole pages (remapped in a reserved block rather than copied).
  int64_t newSize = *size + roundGrowthToPages(*size / 2);
  if (newSize > limit) newSize = limit;
  // Under a limit on address space the step stops short of the room the
  // rest of the program needs; the areas then trade the room they hold.
  const int64_t left = getAddressRoomLeft();
  int64_t room = left - std::max(host->addressHeadroom, getAddressHeadroom());
  // A grant may take up to half of what is left, whatever the headroom.
  if (host->headroomGrant > 0) room = std::max(room, std::min(host->headroomGrant, left / 2));
  if (newSize - *size > room)
    newSize = *size + (room > 0 ? room / EnginePageBytes * EnginePageBytes : 0);
  if (newSize <= *size) return false;
  void* grown = resizeEngineBlockMemory(*block, *size, newSize);
  if (grown == nullptr) return false;
  *block = grown;
  *size = newSize;
  host->block = grown;
  host->size = newSize;
  return true;
}

bool forwardDialogRequest(const KernelDialogRequest* request, void* data) {
  auto* host = static_cast<KernelHostInterface*>(data);
  return host->askDialog != nullptr && host->askDialog(host, request);
}

void forwardBusyState(int show, double seconds, void* data) {
  auto* host = static_cast<KernelHostInterface*>(data);
  if (host->setBusy != nullptr) host->setBusy(host, show, seconds);
}
