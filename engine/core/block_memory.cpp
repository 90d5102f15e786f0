// Reserved blocks: address space is reserved without access and without
// commitment, and the block's pages are made accessible as it grows, so
// the block never moves and growth touches no page. Moves inside a block
// remap whole pages (mremap, keeping the source mapped) instead of copying.
#include "engine/core/block_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef MREMAP_DONTUNMAP
#define MREMAP_DONTUNMAP 4
#endif

namespace {

struct Reservation {
  uintptr_t base;
  size_t reserved;   // bytes of address space
  size_t committed;  // bytes from base that are accessible
  bool large;        // asked for large pages
};

constexpr int MaxReservations = 64;
Reservation reservations[MaxReservations];
std::mutex reservationLock;
int64_t remappedPieces = 0;

// Address space reserved for a block: room to grow to several times its
// first size and never less than 4 GiB, which costs nothing but addresses.
constexpr size_t MinimumReservation = size_t(4) << 30;

// From this size on a block asks for large pages: a first touch of fresh
// memory then costs one fault per 2 MiB instead of one per page. Small
// blocks do not, so that they never occupy a large page for a few bytes.
constexpr size_t LargePageThreshold = size_t(8) << 20;
constexpr size_t LargePageBytes = size_t(2) << 20;

// Moves smaller than this are copied: remapping costs system calls.
constexpr int64_t RemapThreshold = int64_t(256) << 10;
constexpr uintptr_t MaxRemapPieces = 16;

size_t pageSize() {
  static const size_t size = size_t(sysconf(_SC_PAGESIZE));
  return size;
}

size_t roundUpToPage(size_t n) { return (n + pageSize() - 1) / pageSize() * pageSize(); }

Reservation* findReservation(uintptr_t block) {
  for (Reservation& r : reservations)
    if (r.base == block) return &r;
  return nullptr;
}

// The reservation holding [p, p + n), or null.
const Reservation* reservationHolding(uintptr_t p, size_t n) {
  for (const Reservation& r : reservations)
    if (r.base != 0 && p >= r.base && p + n <= r.base + r.committed) return &r;
  return nullptr;
}

bool makeAccessible(uintptr_t from, size_t bytes) {
  return bytes == 0 || mprotect(reinterpret_cast<void*>(from), bytes, PROT_READ | PROT_WRITE) == 0;
}

void askForLargePages(Reservation* r) {
  if (r->large || r->committed < LargePageThreshold) return;
  madvise(reinterpret_cast<void*>(r->base), r->reserved, MADV_HUGEPAGE);
  r->large = true;
}

// Hands the pages back and takes their access away (the commitment goes).
void giveBack(uintptr_t from, size_t bytes) {
  if (bytes == 0) return;
  mmap(reinterpret_cast<void*>(from), bytes, PROT_NONE,
       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}

void* reserveLocked(int64_t size) {
  Reservation* slot = findReservation(0);
  if (slot == nullptr) return nullptr;
  const size_t bytes = roundUpToPage(size_t(size));
  const size_t reserve = std::max(MinimumReservation, roundUpToPage(4 * bytes));
  // One large page more, so that the block can start on a large page.
  void* p = mmap(nullptr, reserve + LargePageBytes, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t base = (start + LargePageBytes - 1) / LargePageBytes * LargePageBytes;
  if (base > start) munmap(p, base - start);
  if (base + reserve < start + reserve + LargePageBytes)
    munmap(reinterpret_cast<void*>(base + reserve), start + LargePageBytes - base);
  if (!makeAccessible(base, bytes)) {
    munmap(reinterpret_cast<void*>(base), reserve);
    return nullptr;
  }
  *slot = Reservation{base, reserve, bytes, false};
  askForLargePages(slot);
  return reinterpret_cast<void*>(base);
}

// Moves the whole pages [from, from + bytes) up by `by` bytes (a multiple
// of the page size), highest first, in pieces no longer than `by` so that
// no piece overlaps its own destination. A piece the system will not remap
// (it spans two mappings, or the system lacks the call) is copied.
void remapPagesUp(uintptr_t from, size_t bytes, size_t by) {
  uintptr_t top = from + bytes;
  while (top > from) {
    const size_t piece = std::min(by, size_t(top - from));
    const uintptr_t start = top - piece;
    void* moved = mremap(reinterpret_cast<void*>(start), piece, piece,
                         MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                         reinterpret_cast<void*>(start + by));
    if (moved == MAP_FAILED)
      std::memmove(reinterpret_cast<void*>(start + by), reinterpret_cast<void*>(start), piece);
    else
      remappedPieces++;
    top = start;
  }
}

}  // namespace

void* reserveEngineBlock(int64_t size) {
  if (size <= 0) return nullptr;
  {
    std::lock_guard<std::mutex> lock(reservationLock);
    if (void* p = reserveLocked(size)) return p;
  }
  return std::calloc(1, size_t(size));
}

bool isReservedEngineBlock(const void* block) {
  std::lock_guard<std::mutex> lock(reservationLock);
  return block != nullptr && findReservation(reinterpret_cast<uintptr_t>(block)) != nullptr;
}

void* resizeEngineBlockMemory(void* block, int64_t size, int64_t newSize) {
  if (newSize <= 0) return nullptr;
  std::unique_lock<std::mutex> lock(reservationLock);
  Reservation* r = block ? findReservation(reinterpret_cast<uintptr_t>(block)) : nullptr;
  if (r == nullptr) {
    lock.unlock();
    return std::realloc(block, size_t(newSize));
  }
  const size_t bytes = roundUpToPage(size_t(newSize));
  if (bytes <= r->reserved) {
    if (bytes > r->committed) {
      if (!makeAccessible(r->base + r->committed, bytes - r->committed)) return nullptr;
    } else {
      giveBack(r->base + bytes, r->committed - bytes);
    }
    r->committed = bytes;
    askForLargePages(r);
    return block;
  }
  // Beyond the reservation: a larger one, and the block copied there.
  void* fresh = reserveLocked(newSize);
  lock.unlock();
  if (fresh == nullptr) fresh = std::calloc(1, size_t(newSize));
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, block, size_t(std::min(size, newSize)));
  releaseEngineBlockMemory(block);
  return fresh;
}

void releaseEngineBlockMemory(void* block) {
  if (block == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(reservationLock);
    if (Reservation* r = findReservation(reinterpret_cast<uintptr_t>(block))) {
      munmap(block, r->reserved);
      *r = Reservation{};
      return;
    }
  }
  std::free(block);
}

void moveEngineBlockBytes(void* dst, const void* src, int64_t n) {
  const auto s = reinterpret_cast<uintptr_t>(src);
  const auto d = reinterpret_cast<uintptr_t>(dst);
  const size_t page = pageSize();
  const uintptr_t first = (s + page - 1) / page * page;  // first whole page
  const uintptr_t last = (s + size_t(n)) / page * page;  // end of the whole pages
  // Each piece is a mapping of its own from then on: a move in many short
  // steps is copied instead.
  bool remap = n >= RemapThreshold && d > s && (d - s) % page == 0 && last > first &&
               int64_t(last - first) >= RemapThreshold && (last - first) / (d - s) < MaxRemapPieces;
  if (remap) {
    std::lock_guard<std::mutex> lock(reservationLock);
    const Reservation* r = reservationHolding(s, size_t(n));
    remap = r != nullptr && d + size_t(n) <= r->base + r->committed;
  }
  if (!remap) {
    std::memmove(dst, src, size_t(n));
    return;
  }
  const size_t by = d - s;
  // The partial last page first: the pages moved below reach its place.
  std::memmove(reinterpret_cast<void*>(last + by), reinterpret_cast<void*>(last),
               size_t(s + size_t(n) - last));
  {
    std::lock_guard<std::mutex> lock(reservationLock);
    remapPagesUp(first, last - first, by);
  }
  std::memmove(dst, src, size_t(first - s));
}

int64_t getEngineBlockRemapCount() {
  std::lock_guard<std::mutex> lock(reservationLock);
  return remappedPieces;
}

int64_t getAddressRoomLeft() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT64_MAX;
  // Read without the C library's buffers, which may be what is lacking.
  int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INT64_MAX;
  char text[64];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return INT64_MAX;
  int64_t pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; i++)
    pages = pages * 10 + (text[i] - '0');
  const int64_t used = pages * int64_t(pageSize());
  const int64_t cap = limit.rlim_cur > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(limit.rlim_cur);
  return cap > used ? cap - used : 0;
}

int64_t getAddressHeadroom() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  const uint64_t share = limit.rlim_cur / 32;
  return int64_t(std::clamp<uint64_t>(share, uint64_t(1) << 20, uint64_t(AddressHeadroomBytes)));
}
