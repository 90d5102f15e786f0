#include "engine/core/snapshot_checks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/readonly_code.h"
#include "engine/core/threads.h"

namespace {

// Display digits beyond any format's (the field widths grow with them).
constexpr int32_t MaxDisplayDigits = 64;

bool isFlag(int32_t v) { return v == 0 || v == 1; }

// The blocks in use, by block index, with their data units: made once by
// one walk of the restored heap (whose chain was checked to tile it).
class HeapBlocks {
 public:
  explicit HeapBlocks(EngineContext* ctx) {
    for (int64_t unit = 0; unit < ctx->heapUnits;) {
      uint32_t header = *heapHeaderAt(ctx, int32_t(unit));
      int32_t units = int32_t(header & HeapSizeMask);
      if ((header & HeapInUse) != 0) blocks_.push_back({int32_t(unit + 1), units});
      unit += int64_t(units) + 1;
    }
  }
  // The data units of an in-use block, or -1 when no block in use starts there.
  int32_t unitsOf(int32_t block) const {
    auto at = std::lower_bound(blocks_.begin(), blocks_.end(), Block{block, 0},
                               [](const Block& a, const Block& b) { return a.index < b.index; });
    return at != blocks_.end() && at->index == block ? at->units : -1;
  }

 private:
  struct Block {
    int32_t index, units;
  };
  std::vector<Block> blocks_;
};

// The stacks a frame chain lies on: the main thread's own areas or the
// ones carved from a thread's block.
struct Stacks {
  const int32_t* desc;
  int32_t descTop;
  int32_t frameIndex;
  int32_t dataUsed;
  // Added to code-area positions before they are checked: thread positions
  // are still relative to the writer's function table.
  int32_t codeShift;
};

// A run position (kind, pc in bytes) that points inside the code it names.
bool isCodePositionSound(EngineContext* ctx, const Stacks& s, int32_t kind, int32_t pc) {
  int64_t first = 0, end = 0;
  switch (kind) {
    case CodeLocationNowhere:
    case CodeLocationBaseFrame:
      return true;  // no code behind them
    case CodeLocationCodeArea:
      pc = int32_t(uint32_t(pc) + uint32_t(s.codeShift));
      first = 2 * int64_t(ctx->funcTableCapacity) * FunctionEntryUnits;
      end = 2 * int64_t(ctx->codeUnitsUsed);
      break;
    case CodeLocationDataStack:
      end = 8 * int64_t(s.dataUsed);
      break;
    case CodeLocationHeap:
      end = 8 * int64_t(ctx->heapUnits);
      break;
    case CodeLocationReadOnly:
      end = 2 * int64_t(readOnlyCodeUnits());
      break;
    default:
      return false;
  }
  return pc >= first && pc < end && pc % 2 == 0;
}

// Value descriptors from word `from` to `to`: whole triples with cell
// counts that are not negative; *cells receives their sum.
bool areDescriptorsSound(const int32_t* desc, int64_t from, int64_t to, int64_t* cells) {
  if ((to - from) % 3 != 0) return false;
  for (int64_t w = from; w < to; w += 3) {
    if (desc[w + 1] < 0) return false;
    *cells += desc[w + 1];
  }
  return true;
}

// A slot word: undefined (-1, 0) or a block in use.
bool isSlotSound(const HeapBlocks& heap, int32_t slot) {
  return slot <= 0 ? slot >= -1 : heap.unitsOf(slot) >= 0;
}

// One frame header at fi whose slots end before `limit`; *valuesStart
// receives the first word above its slots.
bool isFrameSound(EngineContext* ctx, const HeapBlocks& heap, const Stacks& s, int32_t fi,
                  int64_t limit, int64_t* valuesStart) {
  if (int64_t(fi) + FrameHeaderWords > limit) return false;
  const int32_t* f = s.desc + fi;
  if (f[FrameSlotCount] < 0 || f[FrameNamedSlots] < 0 || f[FrameTryKeep] < 0) return false;
  // The slot area in 64 bits: the counts are outside input until checked.
  const int64_t named = f[FrameNamedSlots];
  *valuesStart = int64_t(fi) + FrameHeaderWords +
                 (named > 0 ? named * (1 + FrameNameWords) : f[FrameSlotCount]);
  if (*valuesStart > limit) return false;
  for (int32_t n = 0, count = frameSlotLimit(f); n < count; n++) {
    if (!isSlotSound(heap, f[FrameHeaderWords + n])) return false;
  }
  const int32_t names = f[FrameNameTable];
  if (names > 0 ? names >= ctx->codeUnitsUsed : names < -1 && -int64_t(names) > 8 * s.dataUsed)
    return false;
  if (f[FrameFunction] < -2 || f[FrameFunction] >= ctx->funcTableEntries) return false;
  return isCodePositionSound(ctx, s, f[FrameCallerKind], f[FrameCallerPc]) &&
         isCodePositionSound(ctx, s, f[FrameTryKind], f[FrameTryPc]) &&
         isCodePositionSound(ctx, s, f[FrameDebugKind], f[FrameDebugPc]);
}

// The frame chain from the innermost frame down: every header and its slots
// inside the stack and below the next frame, links that lead to a frame
// below, and between the frames whole value descriptors whose cells make
// up the data stack's used cells exactly.
bool areFramesSound(EngineContext* ctx, const HeapBlocks& heap, const Stacks& s) {
  if (s.frameIndex < -1 || s.frameIndex >= s.descTop) return false;
  int64_t cells = 0, above = s.descTop;
  for (int32_t fi = s.frameIndex; fi >= 0;) {
    int64_t valuesStart = 0;
    if (!isFrameSound(ctx, heap, s, fi, above, &valuesStart) ||
        !areDescriptorsSound(s.desc, valuesStart, above, &cells))
      return false;
    above = fi;
    const int32_t link = s.desc[fi + FrameLink];
    fi = link > 0 && fi - link >= 0 ? fi - link : -1;
  }
  return areDescriptorsSound(s.desc, 0, above, &cells) && cells == s.dataUsed;
}

// A thread's record and stacks inside its block, its frames and its run
// position sound.
bool isThreadSound(EngineContext* ctx, const HeapBlocks& heap, int32_t block, int32_t codeShift) {
  const int64_t bytes = 8 * int64_t(heap.unitsOf(block));
  if (bytes < ThreadRecordBytes) return false;
  ThreadRecord r = loadThreadRecord(ctx, block);
  const ThreadSavedState& t = r.state;
  auto inside = [bytes](int64_t offset, int64_t length) {
    return offset >= ThreadRecordBytes && length >= 0 && offset + length <= bytes;
  };
  if (t.dataOffset % 8 != 0 || t.descOffset % 4 != 0 || t.dataCapacity < 0 || t.descCapacity < 0 ||
      !inside(t.dataOffset, 8 * int64_t(t.dataCapacity)) ||
      !inside(t.descOffset, 4 * int64_t(t.descCapacity)) || t.dataUsed < 0 ||
      t.dataUsed > t.dataCapacity || t.descTop < 0 || t.descTop > t.descCapacity ||
      !isFlag(t.runNested) || !inside(r.clockState, ctx->clockStateSize) || r.weight < 1 ||
      r.weight > 41)
    return false;
  const auto* origin = reinterpret_cast<const uint8_t*>(variableBlockData(ctx, block));
  Stacks s{reinterpret_cast<const int32_t*>(origin + t.descOffset), t.descTop, t.frameIndex,
           t.dataUsed, codeShift};
  return areFramesSound(ctx, heap, s) && isCodePositionSound(ctx, s, t.runKind, t.runPc);
}

// The thread list: distinct sound records, as many as blocks at most.
bool areThreadsSound(EngineContext* ctx, const HeapBlocks& heap, int32_t codeShift) {
  std::vector<int32_t> seen;
  for (int32_t block = ctx->threadList; block != 0;) {
    if (std::find(seen.begin(), seen.end(), block) != seen.end() ||
        !isThreadSound(ctx, heap, block, codeShift))
      return false;
    seen.push_back(block);
    block = loadThreadRecord(ctx, block).next;
  }
  return true;
}

bool isSemaphoreTableSound(EngineContext* ctx, const HeapBlocks& heap) {
  if (ctx->semaphoreTable <= 0) return ctx->semaphoreTable >= -1;
  return ctx->semaphoreCapacity >= 0 &&
         int64_t(ctx->semaphoreCapacity) <= heap.unitsOf(ctx->semaphoreTable);
}

// The name pool's entries, which must tile it; a key is sound when it names
// the start of one.
class PoolKeys {
 public:
  explicit PoolKeys(EngineContext* ctx) : starts_(size_t(-int64_t(ctx->namePoolSize)) + 1, false) {
    const auto* end = reinterpret_cast<const uint8_t*>(ctx->codeBase + ctx->codeUnits);
    int64_t at = ctx->namePoolSize;
    while (at < 0) {
      starts_[size_t(at - ctx->namePoolSize)] = true;
      at += int64_t(end[at]) + 1;
    }
    tiled_ = at == 0;
    poolSize_ = ctx->namePoolSize;
  }
  bool tiled() const { return tiled_; }
  bool holds(int64_t key) const {
    return key < 0 && key >= poolSize_ && starts_[size_t(key - poolSize_)];
  }
  // A key or 0 (no name).
  bool holdsOrNone(int64_t key) const { return key == 0 || holds(key); }

 private:
  std::vector<bool> starts_;
  int64_t poolSize_ = 0;
  bool tiled_ = false;
};

// The 16-bit word at a code offset; the caller checked that it lies inside.
int32_t codeWord(EngineContext* ctx, int64_t offset) {
  int16_t w;
  std::memcpy(&w, ctx->codeBase + offset, 2);
  return w;
}

// A class relation's list of class keys, inside the code and naming
// classes of the pool.
bool isClassListSound(EngineContext* ctx, const PoolKeys& keys, int64_t at) {
  const int64_t used = ctx->codeUnitsUsed;
  if (at >= used || codeWord(ctx, at) < 0 || at + 1 + codeWord(ctx, at) > used) return false;
  for (int64_t k = 1; k <= codeWord(ctx, at); k++)
    if (!keys.holds(codeWord(ctx, at + k))) return false;
  return true;
}

// What function-table entries lead to: names and class names in the pool,
// a compiled unit's header (with its inputs and names) inside the code, a
// class list inside the code, a variable's block in use and the function
// owning a persistent variable. The names are read by every error message
// that names a function.
bool areTableEntriesSound(EngineContext* ctx, const HeapBlocks& heap) {
  const PoolKeys keys(ctx);
  if (!keys.tiled()) return false;
  const int64_t used = ctx->codeUnitsUsed;
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    const int32_t* entry = functionEntry(ctx, i);
    const int64_t at = entry[2];
    if (entry[0] == FunctionEntryVariable) {
      if (!keys.holds(entry[1]) || !isSlotSound(heap, entry[2]) || entry[3] < -1 ||
          entry[3] >= ctx->funcTableEntries)
        return false;
    } else if (entry[0] < 0) {
      if (!keys.holds(entry[0]) || !keys.holdsOrNone(entry[3])) return false;
      if (at > 0 &&
          (at + UnitHeaderWords > used ||
           at + getUnitHeaderLength(reinterpret_cast<const int16_t*>(ctx->codeBase + at)) > used))
        return false;
    } else if (entry[0] == FunctionEntryLibrary) {
      // Entry 0 is the base library, zeroed.
      if (!keys.holdsOrNone(entry[1])) return false;
    } else if (entry[0] == FunctionEntryClassRelation) {
      if (!keys.holds(entry[1]) || (at > 0 && !isClassListSound(ctx, keys, at))) return false;
    } else {
      return false;  // no writer makes other kinds
    }
  }
  return true;
}

}  // namespace

bool snapshotHeaderFieldsAreSound(const EngineSnapshotHeader& h) {
  return h.frameIndex >= -1 && h.frameIndex < h.descWords && isFlag(h.runNested) &&
         h.threadList >= 0 && h.threadList <= h.heapUnits && h.nextThreadId >= 0 &&
         h.semaphoreTable >= -1 && h.semaphoreTable <= h.heapUnits && h.semaphoreCapacity >= 0 &&
         h.lastSemaphoreId >= 0 && h.displayDigits >= 0 && h.displayDigits <= MaxDisplayDigits &&
         h.displayLetter > 32 && h.displayLetter < 127 &&
         (h.imaginaryUnit == 'i' || h.imaginaryUnit == 'j') && isFlag(h.loose) &&
         isFlag(h.hostFlag);
}

bool restoredStateIsSound(EngineContext* ctx, int32_t threadCodeShift) {
  HeapBlocks heap(ctx);
  Stacks main{ctx->descBase, ctx->descTop, ctx->frameIndex, ctx->dataUsed, 0};
  return areFramesSound(ctx, heap, main) &&
         isCodePositionSound(ctx, main, ctx->runPosition.kind, ctx->runPosition.pc) &&
         areThreadsSound(ctx, heap, threadCodeShift) && isSemaphoreTableSound(ctx, heap) &&
         areTableEntriesSound(ctx, heap);
}
