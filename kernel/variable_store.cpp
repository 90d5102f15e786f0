#include "kernel/variable_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "kernel/base/kernel_status.h"
#include "kernel/name_table.h"

namespace {

constexpr int32_t HeaderBytes = int32_t(sizeof(VariableStore));
// Words of the record area that must stay free when sets and variables are
// added.
constexpr int32_t RecordReserveWords = 128;

int32_t* records(VariableStore* store) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(store) + HeaderBytes);
}
// Header [count, length] of the heap block at a unit offset.
int32_t* heapBlock(VariableStore* store, int32_t offset) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(store) +
                                    (int64_t(store->heapStart) + offset) * 8);
}

// The header's sizes for a store of `bytes` whose records need at least
// recordWords words and whose heap at least heapUnits units: the usual
// split (an eighth for the records), or, when that cannot hold them, the
// records' area or the heap cut to what the other leaves. False when the
// bytes cannot hold both; the store is then unchanged.
bool fitHeapFields(VariableStore* store, int64_t bytes, int64_t recordWords, int64_t heapUnits) {
  int64_t capacity = (bytes - 36) / 32;
  int64_t heap = (bytes - capacity * 4 - 36) / 8;
  if (heap < heapUnits) {
    heap = heapUnits;
    capacity = (bytes - 36 - 8 * heap) / 4;
  } else if (capacity < recordWords) {
    capacity = recordWords;
    heap = (bytes - 36 - 4 * capacity) / 8;
  }
  if (bytes > INT32_MAX || capacity < recordWords || heap < heapUnits) return false;
  store->totalBytes = int32_t(bytes);
  store->recordCapacity = int32_t(capacity);
  store->heapUnits = int32_t(heap);
  store->heapStart = int32_t(bytes / 8 - heap);
  return true;
}

void setHeapFields(VariableStore* store, int32_t bytes) { fitHeapFields(store, bytes, 0, 0); }

void writeHeapBlock(VariableStore* store, int32_t offset, int32_t count, int32_t length) {
  int32_t* h = heapBlock(store, offset);
  h[0] = count;
  h[1] = length;
}

// One instance's set record, addressed by its word index in the record area.
struct Set {
  int32_t* w;
  int32_t& size() { return w[0]; }
  int32_t& n() { return w[2]; }
  int32_t& used() { return w[3]; }
  int32_t& current() { return w[4]; }
  int32_t* pair(int32_t i) { return w + 5 + 2 * i; }
  bool hasRows() { return w[0] > 5 + 2 * w[2]; }
  int32_t stride() { return w[2] + 1; }
  // Row r: [tag, n slots].
  int32_t* row(int32_t r) { return w + 5 + 2 * w[2] + r * stride(); }
};

int32_t usedRecordWords(VariableStore* store) {
  int32_t* w = records(store);
  int32_t total = 0;
  for (int32_t s = 0; s < store->setCount; s++) total += w[total];
  return total;
}

// Word index of the set of an instance, or -1.
int32_t findSetIndex(VariableStore* store, int32_t instance) {
  int32_t* w = records(store);
  int32_t at = 0;
  for (int32_t s = 0; s < store->setCount; s++) {
    if (w[at + 1] == instance) return at;
    at += w[at];
  }
  return -1;
}

bool findSet(VariableStore* store, int32_t instance, Set* set) {
  int32_t at = findSetIndex(store, instance);
  if (at < 0) return false;
  set->w = records(store) + at;
  return true;
}

// A set with rows (after its first reset), or false.
bool findSetWithRows(VariableStore* store, int32_t instance, Set* set) {
  return findSet(store, instance, set) && set->hasRows();
}

int32_t variableIndex(Set& set, int32_t id) {
  // Ids are mostly declared in increasing order: a binary search finds them
  // at once; a set declared otherwise falls back to the scan.
  int32_t low = 0, high = set.n() - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    int32_t at = set.pair(middle)[0];
    if (at == id) return middle;
    if (at < id)
      low = middle + 1;
    else
      high = middle - 1;
  }
  for (int32_t i = 0; i < set.n(); i++) {
    kernelSearchSteps++;
    if (set.pair(i)[0] == id) return i;
  }
  return -1;
}

// Row of a level: back -1 is the oldest row; -1 when the level is absent.
int32_t levelRow(Set& set, int32_t back) {
  if (back == -1) return 0;
  if (back < -1 || set.current() - back < 0) return -1;
  return set.current() - back;
}

void releaseSlot(VariableStore* store, int32_t* slot) {
  releaseValueBlock(store, *slot);
  *slot = VariableSlotUnset;
}

void clearRow(int32_t* row, int32_t n, int32_t tag) {
  row[0] = tag;
  for (int32_t i = 1; i <= n; i++) row[i] = VariableSlotUnset;
}

void releaseRow(VariableStore* store, Set& set, int32_t r) {
  int32_t* row = set.row(r);
  for (int32_t i = 1; i <= set.n(); i++) releaseSlot(store, row + i);
}

// Removes row r of the used rows: the rows above move down, the last used row
// is cleared, used - 1.
void removeRow(VariableStore* store, Set& set, int32_t r) {
  releaseRow(store, set, r);
  int32_t last = set.used() - 1;
  if (last > r) {
    std::memmove(set.row(r), set.row(r + 1), size_t(last - r) * size_t(set.stride()) * 4);
  }
  clearRow(set.row(last), set.n(), 0);
  set.used() = last;
}

void dropOldestRow(VariableStore* store, Set& set) {
  removeRow(store, set, 0);
  if (set.current() > 0) set.current()--;
}

void releaseRedoRows(VariableStore* store, Set& set) {
  for (int32_t r = set.current() + 1; r < set.used(); r++) {
    int32_t* row = set.row(r);
    for (int32_t i = 1; i <= set.n(); i++) releaseSlot(store, row + i);
  }
  set.used() = set.current() + 1;
}

// Makes room for extra words at the end of the set record at word index at,
// moving the records after it; false when the record area is full.
bool growSetRecord(VariableStore* store, int32_t at, int32_t extra) {
  int32_t* w = records(store);
  int32_t usedWords = usedRecordWords(store);
  if (int64_t(usedWords) + extra > store->recordCapacity) return false;
  int32_t end = at + w[at];
  std::memmove(w + end + extra, w + end, size_t(usedWords - end) * 4);
  w[at] += extra;
  return true;
}

// Removes the set record at word index at; the records after it move down.
void removeSetRecord(VariableStore* store, int32_t at) {
  int32_t* w = records(store);
  int32_t usedWords = usedRecordWords(store);
  int32_t end = at + w[at];
  std::memmove(w + at, w + end, size_t(usedWords - end) * 4);
  store->setCount--;
}

// Calls f(slot) for every slot of every row of every set.
template <typename F>
void forEachSlot(VariableStore* store, F f) {
  int32_t* w = records(store);
  int32_t at = 0;
  for (int32_t s = 0; s < store->setCount; s++) {
    Set set{w + at};
    if (set.hasRows()) {
      for (int32_t r = 0; r < store->maxUndoLevels; r++) {
        int32_t* row = set.row(r);
        for (int32_t i = 1; i <= set.n(); i++) f(row + i);
      }
    }
    at += w[at];
  }
}

// Unit offset of the free block at the end of a compacted heap.
int32_t heapUsedUnits(VariableStore* store) {
  int32_t at = 0;
  while (at < store->heapUnits) {
    int32_t* h = heapBlock(store, at);
    if (h[0] <= 0) return at;
    at += h[1] + 1;
  }
  return store->heapUnits;
}

// Where the first-fit scan may start: every block before it is in use, so
// skipping them changes nothing but the time. It is kept in the header's
// three reserved bytes (written as zeros to dumps); 0 is always right.
constexpr int32_t FitHintLimit = 0xFFFFFF;

int32_t fitHint(VariableStore* store) {
  int32_t h = store->reserved[0] | store->reserved[1] << 8 | store->reserved[2] << 16;
  return h <= store->heapUnits ? h : 0;
}

void setFitHint(VariableStore* store, int32_t h) {
  if (h < 0 || h >= FitHintLimit) h = 0;
  store->reserved[0] = uint8_t(h);
  store->reserved[1] = uint8_t(h >> 8);
  store->reserved[2] = uint8_t(h >> 16);
}

int32_t scanForFit(VariableStore* store, int32_t units) {
  int32_t firstFree = -1;
  for (int32_t at = fitHint(store); at < store->heapUnits;) {
    int32_t* h = heapBlock(store, at);
    if (h[0] <= 0) {
      if (firstFree < 0) firstFree = at;
      // Absorb the free blocks that follow.
      for (int32_t next = at + h[1] + 1; next < store->heapUnits;) {
        int32_t* g = heapBlock(store, next);
        if (g[0] > 0) break;
        h[1] += g[1] + 1;
        next += g[1] + 1;
      }
      if (int64_t(h[1]) >= int64_t(units) + 1) {
        int32_t rest = h[1] - units - 1;
        h[0] = 1;
        h[1] = units;
        writeHeapBlock(store, at + units + 1, 0, rest);
        setFitHint(store, firstFree == at ? at + units + 1 : firstFree);
        return at;
      }
    }
    at += h[1] + 1;
  }
  setFitHint(store, firstFree >= 0 ? firstFree : store->heapUnits);
  return -1;
}

// Every slot names the start of a used block, and each used block's count
// is the number of slots naming it: otherwise compaction and the value
// readers would leave the heap. The starts are marked in a bitmap allocated
// for the check (false when that fails).
bool slotsMatchBlocks(VariableStore* store) {
  int32_t units = store->heapUnits;
  auto* starts = static_cast<uint8_t*>(std::calloc(size_t(units) / 8 + 1, 1));
  if (starts == nullptr) return false;
  auto isStart = [starts](int32_t at) { return (starts[at / 8] >> (at % 8) & 1) != 0; };
  bool ok = true;
  for (int32_t at = 0; ok && at < units; at += heapBlock(store, at)[1] + 1) {
    int32_t* h = heapBlock(store, at);
    if (h[0] < 0) ok = false;
    if (h[0] > 0) starts[at / 8] = uint8_t(starts[at / 8] | 1 << (at % 8));
  }
  // The slots count their blocks down to 0, then up again.
  forEachSlot(store, [&](int32_t* slot) {
    if (!ok || *slot < 0) return;
    if (!isStart(*slot) || heapBlock(store, *slot)[0] <= 0) {
      ok = false;
      return;
    }
    heapBlock(store, *slot)[0]--;
  });
  for (int32_t at = 0; ok && at < units; at += heapBlock(store, at)[1] + 1) {
    if (isStart(at) && heapBlock(store, at)[0] != 0) ok = false;
  }
  if (ok) {
    forEachSlot(store, [store](int32_t* slot) {
      if (*slot >= 0) heapBlock(store, *slot)[0]++;
    });
  }
  std::free(starts);
  return ok;
}

// Checks what a stored store brings before anything walks it: the set records
// tile their area, levels and slots lie in range and the heap blocks tile the
// heap.
bool isStoreConsistent(VariableStore* store) {
  if (store->maxUndoLevels < 0 || store->maxUndoLevels > VariableMaxUndoLevels ||
      store->setCount < 0) {
    return false;
  }
  int32_t* w = records(store);
  int64_t at = 0;
  for (int32_t s = 0; s < store->setCount; s++) {
    if (at + 5 > store->recordCapacity) return false;
    Set set{w + at};
    int64_t n = set.n(), size = set.size();
    if (n < 0 || n > store->recordCapacity) return false;
    int64_t bare = 5 + 2 * n, full = bare + (n + 1) * store->maxUndoLevels;
    if ((size != bare && size != full) || at + size > store->recordCapacity) return false;
    if (size == full) {
      if (set.used() < 1 || set.used() > store->maxUndoLevels || set.current() < 0 ||
          set.current() >= set.used()) {
        return false;
      }
      for (int32_t r = 0; r < store->maxUndoLevels; r++) {
        for (int32_t i = 1; i <= n; i++) {
          int32_t slot = set.row(r)[i];
          if (slot < VariableSlotNeeded || slot >= store->heapUnits) return false;
        }
      }
    }
    at += size;
  }
  int64_t unit = 0;
  while (unit < store->heapUnits) {
    int32_t length = heapBlock(store, int32_t(unit))[1];
    if (length < 0) return false;
    unit += int64_t(length) + 1;
  }
  return unit == store->heapUnits && slotsMatchBlocks(store);
}

}  // namespace

int initVariableStore(VariableStore* store, int32_t bytes) {
  if (bytes < VariableStoreMinimumBytes) return KernelErrorUndoBufferTooSmall;
  setHeapFields(store, bytes);
  store->maxUndoLevels = VariableMaxUndoLevels;
  store->setCount = 0;
  store->compacted = 1;
  setFitHint(store, 0);
  writeHeapBlock(store, 0, 0, store->heapUnits - 1);
  return 0;
}

namespace {

// Spreads the store over `bytes`: the records stay at its start with an
// area of at least recordWords, the heap's blocks move to the new heap
// start and the room they leave becomes one free block. False, with the
// store unchanged, when the bytes cannot hold the heap and those records.
bool spreadVariableStore(VariableStore* store, int64_t bytes, int64_t recordWords) {
  const int32_t oldStart = store->heapStart;
  const int32_t oldUnits = store->heapUnits;
  if (!fitHeapFields(store, bytes, recordWords, oldUnits)) return false;
  uint8_t* base = reinterpret_cast<uint8_t*>(store);
  std::memmove(base + int64_t(store->heapStart) * 8, base + int64_t(oldStart) * 8,
               size_t(oldUnits) * 8);
  if (store->heapUnits > oldUnits) {
    writeHeapBlock(store, oldUnits, 0, store->heapUnits - oldUnits - 1);
  }
  return true;
}

}  // namespace

int resizeVariableStore(VariableStore* store, int32_t bytes) {
  if (bytes < store->totalBytes) return KernelErrorUndoBufferTooSmall;
  if (bytes == store->totalBytes) return 0;
  // A larger store holds what the smaller one held.
  spreadVariableStore(store, bytes, store->recordCapacity);
  return 0;
}

void compactValueHeap(VariableStore* store) {
  // Pass 1: every used block's count becomes -(new offset + 1), free blocks 0.
  int32_t destination = 0;
  for (int32_t at = 0; at < store->heapUnits;) {
    int32_t* h = heapBlock(store, at);
    if (h[0] > 0) {
      h[0] = -(destination + 1);
      destination += h[1] + 1;
    } else {
      h[0] = 0;
    }
    at += h[1] + 1;
  }
  // Pass 2: slots follow their blocks.
  forEachSlot(store, [store](int32_t* slot) {
    if (*slot >= 0) *slot = -heapBlock(store, *slot)[0] - 1;
  });
  // Pass 3: blocks slide down in address order.
  for (int32_t at = 0; at < store->heapUnits;) {
    int32_t* h = heapBlock(store, at);
    int32_t span = h[1] + 1;
    if (h[0] < 0) {
      int32_t to = -h[0] - 1;
      h[0] = 0;
      if (to != at) std::memmove(heapBlock(store, to), h, size_t(span) * 8);
    }
    at += span;
  }
  if (destination < store->heapUnits) {
    writeHeapBlock(store, destination, 0, store->heapUnits - destination - 1);
  }
  // Pass 4: counts are the number of slots that refer to each block.
  forEachSlot(store, [store](int32_t* slot) {
    if (*slot >= 0) heapBlock(store, *slot)[0]++;
  });
  store->compacted = 1;
  setFitHint(store, destination);
}

namespace {

// Gives the heap the record area's room beyond what the sets use and the
// room kept for new ones, when that lets a block of `units` fit: a large
// value may take more than the usual seven eighths of the store. The
// compacted heap's blocks move down (their offsets, relative to the heap,
// stay) and the room joins the free block at its end.
bool lendRecordRoomToHeap(VariableStore* store, int32_t units) {
  if (!store->compacted) compactValueHeap(store);
  const int64_t spareWords =
      int64_t(store->recordCapacity) - usedRecordWords(store) - RecordReserveWords;
  const int32_t lent = int32_t(spareWords > 0 ? spareWords / 2 : 0);
  const int32_t used = heapUsedUnits(store);
  if (lent == 0 || int64_t(store->heapUnits) - used + lent < int64_t(units) + 1) return false;
  uint8_t* base = reinterpret_cast<uint8_t*>(store);
  std::memmove(base + (int64_t(store->heapStart) - lent) * 8, base + int64_t(store->heapStart) * 8,
               size_t(used) * 8);
  store->heapStart -= lent;
  store->heapUnits += lent;
  store->recordCapacity -= 2 * lent;
  writeHeapBlock(store, used, 0, store->heapUnits - used - 1);
  return true;
}

// The other way: at least `words` free words in the record area, where
// the area lent room to the heap and the compacted heap's free end can give
// it back. It takes back all it lent where it can, so that adding variable
// after variable moves the heap only now and then; a store in its usual
// split has nothing to take back.
bool ensureRecordRoom(VariableStore* store, int32_t words) {
  const int64_t missing = int64_t(words) - (store->recordCapacity - usedRecordWords(store));
  if (missing <= 0) return true;
  const int64_t lentUnits = ((int64_t(store->totalBytes) - 36) / 32 - store->recordCapacity) / 2;
  if (2 * lentUnits < missing) return false;
  if (!store->compacted) compactValueHeap(store);
  const int32_t used = heapUsedUnits(store);
  const int64_t taken = std::min(lentUnits, int64_t(store->heapUnits) - used);
  if (2 * taken < missing) return false;
  uint8_t* base = reinterpret_cast<uint8_t*>(store);
  std::memmove(base + (int64_t(store->heapStart) + taken) * 8, base + int64_t(store->heapStart) * 8,
               size_t(used) * 8);
  store->heapStart += int32_t(taken);
  store->heapUnits -= int32_t(taken);
  store->recordCapacity += 2 * int32_t(taken);
  if (store->heapUnits > used) writeHeapBlock(store, used, 0, store->heapUnits - used - 1);
  setFitHint(store, used);
  return true;
}

}  // namespace

int allocValueBlock(VariableStore* store, int32_t units, int32_t* offset) {
  if (units == 0) {
    *offset = VariableSlotUnset;
    return 0;
  }
  int32_t at = units > 0 ? scanForFit(store, units) : -1;
  if (at < 0 && units > 0 && !store->compacted) {
    compactValueHeap(store);
    at = scanForFit(store, units);
  }
  if (at < 0 && units > 0 && lendRecordRoomToHeap(store, units)) at = scanForFit(store, units);
  if (at < 0) return KernelErrorVariableTooLarge;
  *offset = at;
  return 0;
}

void releaseValueBlock(VariableStore* store, int32_t offset) {
  if (offset < 0) return;
  int32_t* h = heapBlock(store, offset);
  if (h[0] > 0) h[0]--;
  if (h[0] <= 0 && offset < fitHint(store)) setFitHint(store, offset);
  store->compacted = 0;
}

void getVariableStoreDumpInfo(VariableStore* store, VariableStoreDumpInfo* info) {
  compactValueHeap(store);
  info->recordBytes = HeaderBytes + 4 * usedRecordWords(store);
  info->heapUsedUnits = heapUsedUnits(store);
  info->setCount = store->setCount;
}

int writeVariableStore(VariableStore* store, const VariableStoreDumpInfo* info,
                       VariableStoreWriter writer, void* data) {
  int32_t totalBytes = store->totalBytes;
  int32_t heapUnits = store->heapUnits;
  store->totalBytes = info->recordBytes + 8 * info->heapUsedUnits;
  store->heapUnits = info->heapUsedUnits;
  uint8_t hint[3];
  std::memcpy(hint, store->reserved, 3);
  std::memset(store->reserved, 0, 3);
  int status = writer(data, store, info->recordBytes);
  std::memcpy(store->reserved, hint, 3);
  if (status == 0) status = writer(data, heapBlock(store, 0), info->heapUsedUnits * 8);
  store->totalBytes = totalBytes;
  store->heapUnits = heapUnits;
  return status == 0 ? 0 : ErrorIo;
}

int readVariableStore(VariableStore* store, const VariableStoreDumpInfo* info,
                      VariableStoreReader reader, void* data) {
  if (info->recordBytes < HeaderBytes || info->heapUsedUnits < 0) return ErrorInit;
  const int32_t totalBytes = store->totalBytes;
  // The stored records and heap lie one after the other while they are
  // read; then the store spreads over its region, whose heap must hold the
  // stored one and whose record area the stored records and the room kept
  // free for new sets. A region that cannot is too small (the kernel grows
  // it): nothing is written past it.
  const int64_t recordWords = (int64_t(info->recordBytes) - HeaderBytes) / 4;
  const int64_t readHeapStart = ((int64_t(info->recordBytes) & ~3) + 7) / 8;
  VariableStore layout;
  if ((readHeapStart + info->heapUsedUnits) * 8 > totalBytes ||
      !fitHeapFields(&layout, totalBytes, recordWords + RecordReserveWords, info->heapUsedUnits)) {
    return KernelErrorVariableTooLarge;
  }
  if (!reader) return 0;
  if (reader(data, store, info->recordBytes) != 0) return ErrorInit;
  store->recordCapacity = int32_t(recordWords);
  store->heapStart = int32_t(readHeapStart);
  store->heapUnits = info->heapUsedUnits;
  store->totalBytes = int32_t((readHeapStart + info->heapUsedUnits) * 8);
  if (reader(data, heapBlock(store, 0), info->heapUsedUnits * 8) != 0) return ErrorInit;
  if (!isStoreConsistent(store)) return ErrorInit;
  store->compacted = 1;
  setFitHint(store, 0);
  return spreadVariableStore(store, totalBytes, recordWords + RecordReserveWords) ? 0 : ErrorInit;
}

bool doStoredValuesFit(VariableStore* store) {
  for (int32_t at = 0; at < store->heapUnits; at += heapBlock(store, at)[1] + 1) {
    int32_t* h = heapBlock(store, at);
    if (h[0] <= 0) continue;
    PackedValueHeader value;
    if (h[1] < 2) return false;
    std::memcpy(&value, h + 2, sizeof value);
    if (value.cellCount < 0 || 2 + int64_t(value.cellCount) > h[1]) return false;
  }
  return true;
}

int addInstanceVariableSet(VariableStore* store, int32_t instance) {
  if (!ensureRecordRoom(store, RecordReserveWords)) return KernelErrorTooManyVariables;
  int32_t usedWords = usedRecordWords(store);
  int32_t* w = records(store) + usedWords;
  w[0] = 5;
  w[1] = instance;
  w[2] = 0;
  w[3] = 0;
  w[4] = 0;
  store->setCount++;
  return 0;
}

int removeInstanceVariableSet(VariableStore* store, int32_t instance) {
  int32_t at = findSetIndex(store, instance);
  if (at < 0) return KernelErrorNoUndoSet;
  Set set{records(store) + at};
  if (set.hasRows()) {
    for (int32_t r = 0; r < store->maxUndoLevels; r++) releaseRow(store, set, r);
  }
  removeSetRecord(store, at);
  return 0;
}

int renumberInstanceVariableSet(VariableStore* store, int32_t instance, int32_t newId) {
  Set set;
  if (!findSet(store, instance, &set)) return KernelErrorNoUndoSet;
  set.w[1] = newId;
  return 0;
}

namespace {

int declareInstanceVariable(VariableStore* store, int32_t instance, int32_t id, int32_t flags,
                            bool search) {
  int32_t at = findSetIndex(store, instance);
  if (at < 0) return KernelErrorNoUndoSet;
  Set set{records(store) + at};
  if (search && variableIndex(set, id) >= 0) return KernelErrorVariableDuplicate;
  int32_t n = set.n() + 1;
  int32_t rowsWords = (n + 1) * store->maxUndoLevels;
  bool rows = set.hasRows();
  int32_t newSize = 5 + 2 * n + (rows ? rowsWords : 0);
  // Room from this record's start on; the area takes it from the heap when
  // it lacks it.
  const int64_t needed = int64_t(at) + newSize + (rows ? 0 : rowsWords) + RecordReserveWords;
  const int64_t missing = needed - usedRecordWords(store);
  if (!ensureRecordRoom(store, int32_t(std::min<int64_t>(INT32_MAX, missing))) ||
      needed > store->recordCapacity) {
    return KernelErrorTooManyVariables;
  }
  if (!growSetRecord(store, at, newSize - set.size())) return KernelErrorTooManyVariables;
  set.w = records(store) + at;
  if (rows) {
    // Each row gains a slot: move the rows up from the last one.
    int32_t oldStride = n;
    int32_t* oldRows = set.w + 5 + 2 * (n - 1);
    int32_t* newRows = set.w + 5 + 2 * n;
    for (int32_t r = store->maxUndoLevels - 1; r >= 0; r--) {
      std::memmove(newRows + r * (n + 1), oldRows + r * oldStride, size_t(oldStride) * 4);
      newRows[r * (n + 1) + n] = VariableSlotUnset;
    }
  }
  set.n() = n;
  set.pair(n - 1)[0] = id;
  set.pair(n - 1)[1] = flags != 0 ? 1 : 0;
  return 0;
}

}  // namespace

int addInstanceVariable(VariableStore* store, int32_t instance, int32_t id, int32_t flags) {
  return declareInstanceVariable(store, instance, id, flags, true);
}

int addNewInstanceVariable(VariableStore* store, int32_t instance, int32_t id, int32_t flags) {
  return declareInstanceVariable(store, instance, id, flags, false);
}

bool hasInstanceVariable(VariableStore* store, int32_t instance, int32_t id) {
  Set set;
  return findSet(store, instance, &set) && variableIndex(set, id) >= 0;
}

int getInstanceVariableId(VariableStore* store, int32_t instance, int32_t position,
                          bool skipFlagged, int32_t* id) {
  Set set;
  if (!findSet(store, instance, &set)) return KernelErrorNoUndoSet;
  if (position < 0) return KernelErrorVariableNotFound;
  for (int32_t i = 0, k = 0; i < set.n(); i++) {
    if (skipFlagged && (set.pair(i)[1] & VariableFlagNoHistory)) continue;
    if (k++ == position) {
      *id = set.pair(i)[0];
      return 0;
    }
  }
  return KernelErrorVariableNotFound;
}

int getInstanceVariableIndex(VariableStore* store, int32_t instance, int32_t id, int32_t* index) {
  Set set;
  int32_t i = findSet(store, instance, &set) ? variableIndex(set, id) : -1;
  if (i < 0) return KernelErrorVariableNotFound;
  *index = i;
  return 0;
}

int resetInstanceVariables(VariableStore* store, int32_t instance) {
  int32_t at = findSetIndex(store, instance);
  if (at < 0) return KernelErrorNoUndoSet;
  Set set{records(store) + at};
  if (set.hasRows()) {
    for (int32_t r = 0; r < store->maxUndoLevels; r++) {
      releaseRow(store, set, r);
      set.row(r)[0] = 0;
    }
  } else {
    int32_t rowsWords = set.stride() * store->maxUndoLevels;
    if (!ensureRecordRoom(store, rowsWords) || !growSetRecord(store, at, rowsWords))
      return KernelErrorTooManyVariables;
    set.w = records(store) + at;
    for (int32_t r = 0; r < store->maxUndoLevels; r++) clearRow(set.row(r), set.n(), 0);
  }
  set.used() = 1;
  set.current() = 0;
  return 0;
}

namespace {

// Set in a level's tag once another level was opened above it (or it came
// back by a redo): an action stood between, and the level takes no more of
// a run of steps (extendsUndoLevel).
constexpr int32_t LevelTagClosed = 0x40000000;

void closeLevel(Set& set, int32_t row) {
  if (row >= 0) set.row(row)[0] |= LevelTagClosed;
}

}  // namespace

int openUndoLevel(VariableStore* store, int32_t instance, int32_t kind) {
  Set set;
  if (!findSetWithRows(store, instance, &set) || store->maxUndoLevels < 1) {
    return KernelErrorNoUndoSet;
  }
  releaseRedoRows(store, set);
  if (store->maxUndoLevels == 1) {
    // A single row: the level is the row itself.
    set.row(0)[0] = kind;
    return 0;
  }
  if (set.used() == store->maxUndoLevels) dropOldestRow(store, set);
  closeLevel(set, set.used() - 1);
  int32_t* from = set.row(set.used() - 1);
  int32_t* to = set.row(set.used());
  to[0] = kind;
  for (int32_t i = 1; i <= set.n(); i++) {
    to[i] = from[i];
    if (to[i] >= 0) heapBlock(store, to[i])[0]++;
  }
  set.current() = set.used();
  set.used()++;
  return 0;
}

int openTentativeUndoLevel(VariableStore* store, int32_t instance, int32_t kind) {
  Set set;
  if (!findSetWithRows(store, instance, &set) || store->maxUndoLevels < 1) {
    return KernelErrorNoUndoSet;
  }
  if (store->maxUndoLevels == 1) return openUndoLevel(store, instance, kind);
  if (set.used() == store->maxUndoLevels) {
    // Room for one row: the newest redo level goes first, else the oldest.
    if (set.current() + 1 < set.used()) {
      releaseRow(store, set, set.used() - 1);
      clearRow(set.row(set.used() - 1), set.n(), 0);
      set.used()--;
    } else {
      dropOldestRow(store, set);
    }
  }
  closeLevel(set, set.current());
  int32_t at = set.current() + 1;
  int32_t above = set.used() - at;
  if (above > 0)
    std::memmove(set.row(at + 1), set.row(at), size_t(above) * size_t(set.stride()) * 4);
  int32_t* from = set.row(at - 1);
  int32_t* to = set.row(at);
  to[0] = kind;
  for (int32_t i = 1; i <= set.n(); i++) {
    to[i] = from[i];
    if (to[i] >= 0) heapBlock(store, to[i])[0]++;
  }
  set.current() = at;
  set.used()++;
  return 0;
}

namespace {

// Two slots hold the same value: the same block, or blocks of equal
// packed bytes (a handler that stored the value a variable had).
bool sameStoredValue(VariableStore* store, int32_t a, int32_t b) {
  if (a == b) return true;
  if (a < 0 || b < 0) return false;
  const int32_t* x = heapBlock(store, a);
  const int32_t* y = heapBlock(store, b);
  return x[1] == y[1] && std::memcmp(x + 2, y + 2, size_t(x[1]) * 8) == 0;
}

}  // namespace

int settleUndoLevel(VariableStore* store, int32_t instance, bool keep) {
  Set set;
  if (!findSetWithRows(store, instance, &set)) return KernelErrorNoUndoSet;
  int32_t at = set.current();
  if (at < 1) return 0;
  if (keep) {
    const int32_t* row = set.row(at) + 1;
    const int32_t* before = set.row(at - 1) + 1;
    keep = false;
    for (int32_t i = 0; i < set.n() && !keep; i++)
      keep = !sameStoredValue(store, row[i], before[i]);
  }
  if (keep) {
    releaseRedoRows(store, set);
    return 0;
  }
  // Nothing changed: the level goes and the redo levels stay.
  removeRow(store, set, at);
  set.current() = at - 1;
  return 0;
}

int keepCurrentLevelOnly(VariableStore* store, int32_t instance) {
  Set set;
  if (!findSetWithRows(store, instance, &set)) return KernelErrorNoUndoSet;
  releaseRedoRows(store, set);
  int32_t last = set.used() - 1;
  if (last > 0) {
    for (int32_t r = 0; r < last; r++) releaseRow(store, set, r);
    std::memcpy(set.row(0), set.row(last), size_t(set.stride()) * 4);
    for (int32_t r = 1; r < store->maxUndoLevels; r++) clearRow(set.row(r), set.n(), set.row(r)[0]);
    set.used() = 1;
    set.current() = 0;
  }
  return 0;
}

void dropUndoHistory(VariableStore* store) {
  int32_t* w = records(store);
  int32_t at = 0;
  for (int32_t s = 0; s < store->setCount; s++) {
    keepCurrentLevelOnly(store, w[at + 1]);
    at += w[at];
  }
}

int dropUndoLevel(VariableStore* store, int32_t instance) {
  Set set;
  if (!findSetWithRows(store, instance, &set) || store->maxUndoLevels == 0 || set.used() <= 1) {
    return KernelErrorNoUndoSet;
  }
  releaseRow(store, set, set.used() - 1);
  set.used()--;
  if (set.current() > set.used() - 1) set.current() = set.used() - 1;
  return 0;
}

int removeUndoLevel(VariableStore* store, int32_t instance, int32_t k) {
  Set set;
  if (!findSetWithRows(store, instance, &set) || k < 0 || set.used() < k + 1) {
    return KernelErrorNoUndoSet;
  }
  int32_t used = set.used();
  removeRow(store, set, used - 1 - k);
  if (set.current() >= used - k) set.current() = used - k - 1;
  return 0;
}

int undoVariableLevel(VariableStore* store, int32_t instance) {
  Set set;
  if (!findSetWithRows(store, instance, &set)) return KernelErrorNoUndoSet;
  if (set.current() == 0) return KernelErrorCannotUndo;
  set.current()--;
  return 0;
}

int redoVariableLevel(VariableStore* store, int32_t instance) {
  Set set;
  if (!findSetWithRows(store, instance, &set)) return KernelErrorNoUndoSet;
  if (set.current() + 1 >= set.used()) return KernelErrorCannotRedo;
  set.current()++;
  closeLevel(set, set.current());
  return 0;
}

bool canUndoVariables(VariableStore* store, int32_t instance) {
  Set set;
  return findSetWithRows(store, instance, &set) && set.current() > 0;
}

bool canRedoVariables(VariableStore* store, int32_t instance) {
  Set set;
  return findSetWithRows(store, instance, &set) && set.current() < set.used() - 1;
}

int32_t getUndoLevelTag(VariableStore* store, int32_t instance) {
  Set set;
  return findSetWithRows(store, instance, &set) ? set.row(set.current())[0] & ~LevelTagClosed : 0;
}

int32_t getRedoLevelTag(VariableStore* store, int32_t instance) {
  Set set;
  if (!findSetWithRows(store, instance, &set) || set.current() + 1 >= set.used()) return 0;
  return set.row(set.current() + 1)[0] & ~LevelTagClosed;
}

bool extendsUndoLevel(VariableStore* store, int32_t instance, int32_t kind) {
  Set set;
  return findSetWithRows(store, instance, &set) && set.current() > 0 &&
         set.current() == set.used() - 1 && set.row(set.current())[0] == kind;
}

namespace {

// The slot of a variable at a level, or a status.
int findSlot(VariableStore* store, int32_t instance, int32_t back, int32_t id, Set* set,
             int32_t* row, int32_t* index) {
  if (!findSetWithRows(store, instance, set)) return KernelErrorNoUndoSet;
  *row = levelRow(*set, back);
  if (*row < 0 || *row >= set->used()) return KernelErrorNoUndoSet;
  *index = variableIndex(*set, id);
  if (*index < 0) return KernelErrorVariableNotFound;
  return 0;
}

// Allocation that gives up older and then newer levels before failing.
int allocDroppingLevels(VariableStore* store, Set& set, int32_t* row, int32_t units,
                        int32_t* offset) {
  int status = allocValueBlock(store, units, offset);
  while (status != 0 && *row > 1) {
    dropOldestRow(store, set);
    (*row)--;
    status = allocValueBlock(store, units, offset);
  }
  while (status != 0 && set.current() + 1 < set.used()) {
    releaseRow(store, set, set.used() - 1);
    set.used()--;
    status = allocValueBlock(store, units, offset);
  }
  return status;
}

// A variable without undo history holds one value at every level: the
// slot of row `from` is shared by the other used rows, so that undo and redo
// leave it as it is while the other variables keep their history.
void shareSlotWithEveryRow(VariableStore* store, Set& set, int32_t from, int32_t index) {
  int32_t value = set.row(from)[1 + index];
  for (int32_t r = 0; r < set.used(); r++) {
    if (r == from) continue;
    int32_t* slot = set.row(r) + 1 + index;
    releaseSlot(store, slot);
    *slot = value;
    if (value >= 0) heapBlock(store, value)[0]++;
  }
}

}  // namespace

int getStoredVariable(VariableStore* store, int32_t instance, int32_t back, int32_t id,
                      int32_t* units, void** data) {
  Set set;
  int32_t row, index;
  int status = findSlot(store, instance, back, id, &set, &row, &index);
  if (status != 0) return status;
  int32_t slot = set.row(row)[1 + index];
  if (slot < 0) {
    *units = 0;
    *data = nullptr;
  } else {
    *units = heapBlock(store, slot)[1];
    *data = heapBlock(store, slot) + 2;
  }
  return 0;
}

int storeVariableValue(VariableStore* store, int32_t instance, int32_t back, int32_t id,
                       int32_t units, void** data) {
  Set set;
  int32_t row, index;
  int status = findSlot(store, instance, back, id, &set, &row, &index);
  if (status != 0) return status;
  *data = nullptr;
  bool noHistory = (set.pair(index)[1] & VariableFlagNoHistory) != 0;
  if (units < 1) {
    releaseSlot(store, set.row(row) + 1 + index);
    set.row(row)[1 + index] = VariableSlotEmpty;
    if (noHistory) shareSlotWithEveryRow(store, set, row, index);
    return 0;
  }
  // The new block is allocated before the old one is released, so that a
  // failed store leaves the variable's value as it was.
  int32_t offset;
  status = allocDroppingLevels(store, set, &row, units, &offset);
  if (status != 0) return status;
  int32_t* slot = set.row(row) + 1 + index;
  releaseValueBlock(store, *slot);
  *slot = offset;
  if (noHistory) shareSlotWithEveryRow(store, set, row, index);
  *data = heapBlock(store, offset) + 2;
  return 0;
}

int reserveValueRoom(VariableStore* store, int32_t instance, int32_t back, int32_t units) {
  Set set;
  if (!findSetWithRows(store, instance, &set)) return KernelErrorNoUndoSet;
  int32_t row = levelRow(set, back);
  if (row < 0 || row >= set.used()) return KernelErrorNoUndoSet;
  if (units < 1) return 0;
  // One free block of the whole size, freed again: the stores that follow
  // take their blocks from it (first fit) without compacting.
  int32_t offset;
  int status = allocDroppingLevels(store, set, &row, units, &offset);
  if (status != 0) return status;
  releaseValueBlock(store, offset);
  return 0;
}

int setVariableState(VariableStore* store, int32_t instance, int32_t back, int32_t id,
                     bool needed) {
  Set set;
  int32_t row, index;
  int status = findSlot(store, instance, back, id, &set, &row, &index);
  if (status != 0) return status;
  int32_t* slot = set.row(row) + 1 + index;
  releaseSlot(store, slot);
  *slot = needed ? VariableSlotNeeded : VariableSlotUnset;
  return 0;
}

bool isVariableValid(VariableStore* store, int32_t instance, int32_t back, int32_t id) {
  Set set;
  int32_t row, index;
  if (findSlot(store, instance, back, id, &set, &row, &index) != 0) return false;
  return set.row(row)[1 + index] >= VariableSlotEmpty;
}

bool isVariableNeeded(VariableStore* store, int32_t instance, int32_t back, int32_t id) {
  Set set;
  int32_t row, index;
  if (findSlot(store, instance, back, id, &set, &row, &index) != 0) return false;
  return set.row(row)[1 + index] <= VariableSlotNeeded;
}

void clearNeededMarks(VariableStore* store, int32_t instance, int32_t back) {
  Set set;
  if (!findSetWithRows(store, instance, &set)) return;
  int32_t row = levelRow(set, back);
  if (row < 0 || row >= set.used()) return;
  int32_t* slots = set.row(row) + 1;
  for (int32_t i = 0; i < set.n(); i++) {
    if (slots[i] < VariableSlotUnset) slots[i] = VariableSlotUnset;
  }
}

const int32_t* getInstanceVariablePairs(VariableStore* store, int32_t instance, int32_t* count) {
  Set set;
  if (!findSet(store, instance, &set)) return nullptr;
  *count = set.n();
  return set.pair(0);
}

int32_t* getVariableLevelSlots(VariableStore* store, int32_t instance, int32_t back) {
  Set set;
  if (!findSetWithRows(store, instance, &set)) return nullptr;
  int32_t row = levelRow(set, back);
  if (row < 0 || row >= set.used()) return nullptr;
  return set.row(row) + 1;
}

void unsetVariableSlot(VariableStore* store, int32_t* slot) { releaseSlot(store, slot); }
