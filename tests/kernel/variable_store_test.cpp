#include "kernel/variable_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/status.h"
#include "kernel/base/kernel_status.h"

namespace variable_store_test {

// A store of bytes with one instance (id 1) holding variables 10, 11 (and 12
// with flag bit 0 when asked), reset to its first level.
struct Store {
  explicit Store(int32_t bytes = 8192, bool flagged = false) : space(size_t(bytes + 7) / 8) {
    EXPECT_EQ(initVariableStore(get(), bytes), 0);
    EXPECT_EQ(addInstanceVariableSet(get(), 1), 0);
    EXPECT_EQ(addInstanceVariable(get(), 1, 10, 0), 0);
    EXPECT_EQ(addInstanceVariable(get(), 1, 11, 0), 0);
    if (flagged) {
      EXPECT_EQ(addInstanceVariable(get(), 1, 12, 1), 0);
    }
    EXPECT_EQ(resetInstanceVariables(get(), 1), 0);
  }
  VariableStore* get() { return reinterpret_cast<VariableStore*>(space.data()); }
  int store(int32_t id, double value, int32_t units = 1, int32_t back = 0) {
    void* data;
    int status = storeVariableValue(get(), 1, back, id, units, &data);
    if (status == 0 && data) std::memcpy(data, &value, 8);
    return status;
  }
  double load(int32_t id, int32_t back = 0) {
    int32_t units;
    void* data;
    if (getStoredVariable(get(), 1, back, id, &units, &data) != 0 || !data) return -999;
    double v;
    std::memcpy(&v, data, 8);
    return v;
  }
  std::vector<double> space;
};

TEST(VariableStore, HeaderFormulas) {
  std::vector<double> space(1024);
  auto* s = reinterpret_cast<VariableStore*>(space.data());
  EXPECT_EQ(initVariableStore(s, 8191), KernelErrorUndoBufferTooSmall);
  ASSERT_EQ(initVariableStore(s, 8192), 0);
  EXPECT_EQ(s->recordCapacity, 254);
  EXPECT_EQ(s->heapUnits, 892);
  EXPECT_EQ(s->heapStart, 132);
  EXPECT_EQ(s->maxUndoLevels, 16);
  // One free block over the whole heap.
  int32_t offset;
  EXPECT_EQ(allocValueBlock(s, 890, &offset), 0);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(resizeVariableStore(s, 8000), KernelErrorUndoBufferTooSmall);
}

TEST(VariableStore, SetsAndVariables) {
  Store s;
  EXPECT_EQ(addInstanceVariable(s.get(), 1, 10, 0), KernelErrorVariableDuplicate);
  EXPECT_EQ(addInstanceVariable(s.get(), 2, 10, 0), KernelErrorNoUndoSet);
  EXPECT_TRUE(hasInstanceVariable(s.get(), 1, 11));
  EXPECT_FALSE(hasInstanceVariable(s.get(), 1, 12));
  int32_t id, index;
  EXPECT_EQ(getInstanceVariableId(s.get(), 1, 1, false, &id), 0);
  EXPECT_EQ(id, 11);
  EXPECT_EQ(getInstanceVariableId(s.get(), 1, 2, false, &id), KernelErrorVariableNotFound);
  EXPECT_EQ(getInstanceVariableIndex(s.get(), 1, 11, &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(getStoredVariable(s.get(), 1, 0, 99, &id, nullptr), KernelErrorVariableNotFound);

  // A second set after the first; removing the first keeps the second's values.
  ASSERT_EQ(addInstanceVariableSet(s.get(), 2), 0);
  ASSERT_EQ(addInstanceVariable(s.get(), 2, 20, 0), 0);
  ASSERT_EQ(resetInstanceVariables(s.get(), 2), 0);
  void* data;
  ASSERT_EQ(storeVariableValue(s.get(), 2, 0, 20, 1, &data), 0);
  double v = 42;
  std::memcpy(data, &v, 8);
  ASSERT_EQ(s.store(10, 1), 0);
  ASSERT_EQ(removeInstanceVariableSet(s.get(), 1), 0);
  EXPECT_EQ(s.get()->setCount, 1);
  ASSERT_EQ(renumberInstanceVariableSet(s.get(), 2, 5), 0);
  int32_t units;
  ASSERT_EQ(getStoredVariable(s.get(), 5, 0, 20, &units, &data), 0);
  std::memcpy(&v, data, 8);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(removeInstanceVariableSet(s.get(), 1), KernelErrorNoUndoSet);
}

TEST(VariableStore, RecordAreaFull) {
  std::vector<double> space(1024);
  auto* s = reinterpret_cast<VariableStore*>(space.data());
  ASSERT_EQ(initVariableStore(s, 8192), 0);
  ASSERT_EQ(addInstanceVariableSet(s, 1), 0);
  // 254 words: 5 + 2n + 16 (n + 1) + 128 must fit.
  int status = 0;
  int32_t n = 0;
  while ((status = addInstanceVariable(s, 1, n, 0)) == 0) n++;
  EXPECT_EQ(status, KernelErrorTooManyVariables);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(resetInstanceVariables(s, 1), 0);
}

TEST(VariableStore, UndoLevelsShareValues) {
  Store s;
  ASSERT_EQ(s.store(10, 1.5), 0);
  for (int k = 0; k < 17; k++) ASSERT_EQ(openUndoLevel(s.get(), 1, k + 1), 0);
  // Seventeen openings keep sixteen levels.
  int undos = 0;
  while (undoVariableLevel(s.get(), 1) == 0) undos++;
  EXPECT_EQ(undos, 15);
  EXPECT_EQ(undoVariableLevel(s.get(), 1), KernelErrorCannotUndo);
  EXPECT_EQ(s.load(10), 1.5);
  for (int k = 0; k < 15; k++) ASSERT_EQ(redoVariableLevel(s.get(), 1), 0);
  EXPECT_EQ(redoVariableLevel(s.get(), 1), KernelErrorCannotRedo);
  EXPECT_EQ(getUndoLevelTag(s.get(), 1), 17);

  ASSERT_EQ(s.store(10, 2.5), 0);
  EXPECT_EQ(s.load(10), 2.5);
  EXPECT_EQ(s.load(10, 1), 1.5);
  // Undo, then a new level: the redo rows are released.
  ASSERT_EQ(undoVariableLevel(s.get(), 1), 0);
  EXPECT_TRUE(canRedoVariables(s.get(), 1));
  EXPECT_EQ(getRedoLevelTag(s.get(), 1), 17);
  EXPECT_EQ(s.load(10), 1.5);
  ASSERT_EQ(openUndoLevel(s.get(), 1, 13), 0);
  EXPECT_FALSE(canRedoVariables(s.get(), 1));
  EXPECT_EQ(getUndoLevelTag(s.get(), 1), 13);
  EXPECT_EQ(s.load(10), 1.5);
  EXPECT_EQ(getUndoLevelTag(s.get(), 99), 0);
}

// A level takes the next step of a run until another level is opened above
// it (even one that goes again unused), an undo leaves it or a redo brings
// it back; its tag stays as it was.
TEST(VariableStore, ARunOfStepsEndsAtAnyOtherLevel) {
  Store s;
  ASSERT_EQ(s.store(10, 1.5), 0);
  EXPECT_FALSE(extendsUndoLevel(s.get(), 1, 11));  // the start level
  ASSERT_EQ(openTentativeUndoLevel(s.get(), 1, 11), 0);
  ASSERT_EQ(s.store(10, 2.5), 0);
  ASSERT_EQ(settleUndoLevel(s.get(), 1, true), 0);
  EXPECT_TRUE(extendsUndoLevel(s.get(), 1, 11));
  EXPECT_FALSE(extendsUndoLevel(s.get(), 1, 12));
  ASSERT_EQ(openTentativeUndoLevel(s.get(), 1, 6), 0);
  ASSERT_EQ(settleUndoLevel(s.get(), 1, true), 0);  // stored nothing: gone
  EXPECT_EQ(getUndoLevelTag(s.get(), 1), 11);
  EXPECT_FALSE(extendsUndoLevel(s.get(), 1, 11));
  ASSERT_EQ(openUndoLevel(s.get(), 1, 11), 0);
  EXPECT_TRUE(extendsUndoLevel(s.get(), 1, 11));
  ASSERT_EQ(undoVariableLevel(s.get(), 1), 0);
  EXPECT_FALSE(extendsUndoLevel(s.get(), 1, 11));
  ASSERT_EQ(redoVariableLevel(s.get(), 1), 0);
  EXPECT_EQ(getUndoLevelTag(s.get(), 1), 11);
  EXPECT_FALSE(extendsUndoLevel(s.get(), 1, 11));
}

TEST(VariableStore, EmptyAndUnsetValuesReadBackAsNull) {
  Store s;
  int32_t units = 5;
  void* data = &units;
  ASSERT_EQ(getStoredVariable(s.get(), 1, 0, 10, &units, &data), 0);
  EXPECT_EQ(units, 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(isVariableValid(s.get(), 1, 0, 10));
  ASSERT_EQ(s.store(10, 0, 0), 0);
  EXPECT_TRUE(isVariableValid(s.get(), 1, 0, 10));
  ASSERT_EQ(getStoredVariable(s.get(), 1, 0, 10, &units, &data), 0);
  EXPECT_EQ(units, 0);
  EXPECT_EQ(data, nullptr);

  ASSERT_EQ(setVariableState(s.get(), 1, 0, 11, true), 0);
  EXPECT_TRUE(isVariableNeeded(s.get(), 1, 0, 11));
  clearNeededMarks(s.get(), 1, 0);
  EXPECT_FALSE(isVariableNeeded(s.get(), 1, 0, 11));
  EXPECT_EQ(getStoredVariable(s.get(), 1, 1, 10, &units, &data), KernelErrorNoUndoSet);
}

// A variable without history holds one value at every level; the others
// keep theirs, and releasing the shared value frees its block once.
TEST(VariableStore, FlaggedVariableKeepsNoHistoryOthersKeepTheirs) {
  Store s(8192, true);
  for (int k = 1; k <= 3; k++) {
    ASSERT_EQ(s.store(10, k), 0);
    ASSERT_EQ(openUndoLevel(s.get(), 1, 1), 0);
  }
  ASSERT_EQ(undoVariableLevel(s.get(), 1), 0);  // rows 0..3, current 2
  ASSERT_EQ(s.store(12, 7), 0);
  EXPECT_TRUE(canUndoVariables(s.get(), 1));
  EXPECT_TRUE(canRedoVariables(s.get(), 1));
  for (int back = 0; back <= 2; back++) EXPECT_EQ(s.load(12, back), 7) << back;
  EXPECT_EQ(s.load(10, 0), 3);
  EXPECT_EQ(s.load(10, 1), 2);
  EXPECT_EQ(s.load(10, 2), 1);
  ASSERT_EQ(s.store(12, 8, 1, 1), 0);  // stored one level back: still every level
  ASSERT_EQ(redoVariableLevel(s.get(), 1), 0);
  EXPECT_EQ(s.load(12), 8);
  EXPECT_EQ(s.load(10), 3);
  ASSERT_EQ(s.store(12, 0, 0), 0);  // the empty value, everywhere
  int32_t units = 5;
  void* data = &units;
  for (int back = 0; back <= 3; back++) {
    ASSERT_EQ(getStoredVariable(s.get(), 1, back, 12, &units, &data), 0);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(data, nullptr);
  }
  // 17 more levels and a compaction keep the slots and counts in step.
  for (int k = 0; k < 17; k++) {
    ASSERT_EQ(openUndoLevel(s.get(), 1, 1), 0);
    ASSERT_EQ(s.store(12, 100 + k), 0);
  }
  compactValueHeap(s.get());
  for (int back = 0; back < VariableMaxUndoLevels; back++) EXPECT_EQ(s.load(12, back), 116);
  ASSERT_EQ(resetInstanceVariables(s.get(), 1), 0);
  compactValueHeap(s.get());
  int32_t offset;
  // Everything was released: the whole heap is one free block again.
  EXPECT_EQ(allocValueBlock(s.get(), s.get()->heapUnits - 1, &offset), 0);
}

// A tentative level keeps the redo levels until it is settled: an action
// that stored nothing (or failed) leaves no level and the redo history as
// it was; one that stored a value keeps its level and drops the redo ones.
TEST(VariableStore, TentativeLevelsKeepRedoUntilSomethingIsStored) {
  Store s;
  for (int k = 1; k <= 3; k++) {
    ASSERT_EQ(openUndoLevel(s.get(), 1, 1), 0);
    ASSERT_EQ(s.store(10, k), 0);
  }
  ASSERT_EQ(undoVariableLevel(s.get(), 1), 0);
  ASSERT_EQ(undoVariableLevel(s.get(), 1), 0);  // at 1, redo to 2 and 3
  for (bool failed : {false, true}) {
    ASSERT_EQ(openTentativeUndoLevel(s.get(), 1, 6), 0);
    EXPECT_EQ(s.load(10), 1);
    EXPECT_EQ(s.load(10, 1), 1);
    ASSERT_EQ(settleUndoLevel(s.get(), 1, !failed), 0);
    EXPECT_EQ(s.load(10), 1);
    ASSERT_TRUE(canRedoVariables(s.get(), 1));
    ASSERT_EQ(redoVariableLevel(s.get(), 1), 0);
    EXPECT_EQ(s.load(10), 2);
    ASSERT_EQ(undoVariableLevel(s.get(), 1), 0);
  }
  ASSERT_EQ(openTentativeUndoLevel(s.get(), 1, 6), 0);
  ASSERT_EQ(s.store(10, 9), 0);
  ASSERT_EQ(settleUndoLevel(s.get(), 1, true), 0);
  EXPECT_FALSE(canRedoVariables(s.get(), 1));
  EXPECT_EQ(s.load(10), 9);
  EXPECT_EQ(s.load(10, 1), 1);
  // With every level in use, the newest redo level makes room first.
  for (int k = 0; k < VariableMaxUndoLevels; k++) ASSERT_EQ(openUndoLevel(s.get(), 1, 1), 0);
  ASSERT_EQ(undoVariableLevel(s.get(), 1), 0);
  ASSERT_EQ(openTentativeUndoLevel(s.get(), 1, 6), 0);
  ASSERT_EQ(settleUndoLevel(s.get(), 1, true), 0);
  EXPECT_FALSE(canRedoVariables(s.get(), 1));  // the only redo level gave its room
  EXPECT_TRUE(canUndoVariables(s.get(), 1));
}

TEST(VariableStore, LevelRemovalAndTrimming) {
  Store s;
  for (int k = 1; k <= 4; k++) {
    ASSERT_EQ(s.store(10, k), 0);
    ASSERT_EQ(openUndoLevel(s.get(), 1, k), 0);
  }
  // Levels hold 1, 2, 3, 4, 4 (current).
  ASSERT_EQ(removeUndoLevel(s.get(), 1, 1), 0);  // drops the level holding 4 below current
  EXPECT_EQ(s.load(10, 1), 3);
  EXPECT_EQ(removeUndoLevel(s.get(), 1, 9), KernelErrorNoUndoSet);
  ASSERT_EQ(dropUndoLevel(s.get(), 1), 0);
  EXPECT_EQ(s.load(10), 3);
  ASSERT_EQ(keepCurrentLevelOnly(s.get(), 1), 0);
  EXPECT_FALSE(canUndoVariables(s.get(), 1));
  EXPECT_EQ(s.load(10), 3);
  EXPECT_EQ(dropUndoLevel(s.get(), 1), KernelErrorNoUndoSet);
}

TEST(VariableStore, FullHeapDropsLevelsThenFailsKeepingTheValue) {
  Store s;
  // Levels A, B, C (current) and D (redo), 101 heap units each of 892.
  for (int k = 1; k <= 4; k++) {
    if (k > 1) {
      ASSERT_EQ(openUndoLevel(s.get(), 1, 1), 0);
    }
    ASSERT_EQ(s.store(10, k, 100), 0);
  }
  ASSERT_EQ(undoVariableLevel(s.get(), 1), 0);
  // 651 units fit only once the oldest level and then the redo level are gone;
  // the level just below the target stays.
  ASSERT_EQ(s.store(11, 5, 650), 0);
  EXPECT_TRUE(canUndoVariables(s.get(), 1));
  EXPECT_FALSE(canRedoVariables(s.get(), 1));
  EXPECT_EQ(s.load(10), 3);
  EXPECT_EQ(s.load(10, 1), 2);
  EXPECT_EQ(s.load(11), 5);
  // Nothing left to drop: 10009 and the previous value stays.
  EXPECT_EQ(s.store(11, 6, 800), KernelErrorVariableTooLarge);
  EXPECT_EQ(s.load(11), 5);
}

TEST(VariableStore, CompactionMovesBlocksAndSlots) {
  Store s;
  ASSERT_EQ(s.store(10, 1, 300), 0);
  ASSERT_EQ(s.store(11, 2, 300), 0);
  ASSERT_EQ(openUndoLevel(s.get(), 1, 1), 0);
  ASSERT_EQ(s.store(10, 3, 1), 0);                 // the first block stays for the older level
  ASSERT_EQ(keepCurrentLevelOnly(s.get(), 1), 0);  // releases it: a hole at 0
  // 580 units do not fit in the hole or at the end until compaction.
  ASSERT_EQ(s.store(10, 4, 580), 0);
  EXPECT_EQ(s.load(10), 4);
  EXPECT_EQ(s.load(11), 2);
}

// Writes into a byte vector, reads back from it.
struct Buffer {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  static int write(void* d, const void* p, int32_t n) {
    auto* b = static_cast<Buffer*>(d);
    b->bytes.insert(b->bytes.end(), static_cast<const uint8_t*>(p),
                    static_cast<const uint8_t*>(p) + n);
    return 0;
  }
  static int read(void* d, void* p, int32_t n) {
    auto* b = static_cast<Buffer*>(d);
    if (b->at + size_t(n) > b->bytes.size()) return 1;
    std::memcpy(p, b->bytes.data() + b->at, size_t(n));
    b->at += size_t(n);
    return 0;
  }
  static int fail(void*, const void*, int32_t) { return 1; }
};

TEST(VariableStore, DumpAndRestoreIntoALargerStore) {
  Store s;
  ASSERT_EQ(s.store(10, 1, 3), 0);
  ASSERT_EQ(openUndoLevel(s.get(), 1, 4), 0);
  ASSERT_EQ(s.store(11, 2, 5), 0);
  VariableStoreDumpInfo info;
  getVariableStoreDumpInfo(s.get(), &info);
  EXPECT_EQ(info.setCount, 1);
  EXPECT_EQ(info.heapUsedUnits, 10);
  Buffer buffer;
  ASSERT_EQ(writeVariableStore(s.get(), &info, Buffer::write, &buffer), 0);
  EXPECT_EQ(s.get()->totalBytes, 8192);
  EXPECT_EQ(writeVariableStore(s.get(), &info, Buffer::fail, nullptr), ErrorIo);

  Store t(16384);
  EXPECT_EQ(readVariableStore(t.get(), &info, nullptr, nullptr), 0);
  ASSERT_EQ(readVariableStore(t.get(), &info, Buffer::read, &buffer), 0);
  EXPECT_EQ(t.get()->totalBytes, 16384);
  EXPECT_EQ(t.load(10, 1), 1);
  EXPECT_EQ(t.load(11), 2);
  EXPECT_EQ(getUndoLevelTag(t.get(), 1), 4);
  ASSERT_EQ(t.store(10, 9, 1000), 0);  // the grown heap is usable

  // A damaged record is refused.
  Buffer damaged = buffer;
  damaged.at = 0;
  damaged.bytes[28] = 99;  // the first set's size word
  Store u(16384);
  EXPECT_EQ(readVariableStore(u.get(), &info, Buffer::read, &damaged), ErrorInit);

  std::vector<double> tiny(1024);
  auto* small = reinterpret_cast<VariableStore*>(tiny.data());
  ASSERT_EQ(initVariableStore(small, 8192), 0);
  VariableStoreDumpInfo huge = info;
  huge.heapUsedUnits = 2000;
  EXPECT_EQ(readVariableStore(small, &huge, nullptr, nullptr), KernelErrorVariableTooLarge);
}

// A heap filled beyond the seven eighths that a store of its size gives
// the heap, read into regions of sizes around the least that holds it: each
// either holds it (the values read back, the store stays usable) or answers
// 10009 unchanged, and nothing is written past the region.
TEST(VariableStore, FullHeapReadsIntoAnyRegionThatHoldsIt) {
  Store s(65536);
  const int32_t big = s.get()->heapUnits - 40;
  ASSERT_EQ(s.store(10, 7, big), 0);
  ASSERT_EQ(s.store(11, 8, 20), 0);
  VariableStoreDumpInfo info;
  getVariableStoreDumpInfo(s.get(), &info);
  Buffer buffer;
  ASSERT_EQ(writeVariableStore(s.get(), &info, Buffer::write, &buffer), 0);
  const int32_t least = 8 * info.heapUsedUnits + info.recordBytes;
  int held = 0;
  for (int32_t bytes = least - 64; bytes <= least + 1200; bytes += 8) {
    SCOPED_TRACE(bytes);
    constexpr size_t Guard = 64;
    std::vector<double> space(size_t(bytes) / 8 + Guard, -1.5);
    auto* t = reinterpret_cast<VariableStore*>(space.data());
    ASSERT_EQ(initVariableStore(t, bytes), 0);
    const std::vector<double> before(space.begin(), space.end());
    buffer.at = 0;
    int status = readVariableStore(t, &info, Buffer::read, &buffer);
    for (size_t i = size_t(bytes) / 8; i < space.size(); i++) ASSERT_EQ(space[i], -1.5) << i;
    if (status != 0) {
      EXPECT_EQ(status, KernelErrorVariableTooLarge);
      EXPECT_EQ(space, before);
      EXPECT_EQ(readVariableStore(t, &info, nullptr, nullptr), KernelErrorVariableTooLarge);
      continue;
    }
    held++;
    EXPECT_EQ(readVariableStore(t, &info, nullptr, nullptr), 0);
    EXPECT_EQ(t->totalBytes, bytes);
    int32_t units = 0;
    void* data = nullptr;
    ASSERT_EQ(getStoredVariable(t, 1, 0, 10, &units, &data), 0);
    EXPECT_EQ(units, big);
    double v = 0;
    std::memcpy(&v, data, 8);
    EXPECT_EQ(v, 7);
    // The store is usable: a new set, a value where another was released.
    EXPECT_EQ(addInstanceVariableSet(t, 2), 0);
    ASSERT_EQ(storeVariableValue(t, 1, 0, 11, 0, &data), 0);
    EXPECT_EQ(storeVariableValue(t, 1, 0, 11, 19, &data), 0);
  }
  EXPECT_GT(held, 50);
}

// A value larger than the usual seven eighths of the store takes the record
// area's spare room; new variables take it back from the heap's free end.
TEST(VariableStore, ALargeValueAndNewVariablesShareTheRecordArea) {
  Store s(65536);
  EXPECT_EQ(s.get()->heapUnits, 7164);
  ASSERT_EQ(s.store(10, 7, 8000), 0);
  EXPECT_EQ(s.load(10), 7);
  EXPECT_GT(s.get()->heapUnits, 8000);
  // Beyond the whole store: refused, the value kept.
  EXPECT_EQ(s.store(11, 1, 8190), KernelErrorVariableTooLarge);
  EXPECT_EQ(s.load(10), 7);
  // A few variables fit in the room kept free.
  ASSERT_EQ(addInstanceVariableSet(s.get(), 2), 0);
  for (int32_t id = 20; id < 23; id++) ASSERT_EQ(addInstanceVariable(s.get(), 2, id, 0), 0);
  // Once the large value is gone, many more do.
  ASSERT_EQ(s.store(10, 5, 1), 0);
  for (int32_t id = 23; id < 120; id++) ASSERT_EQ(addInstanceVariable(s.get(), 2, id, 0), 0) << id;
  ASSERT_EQ(resetInstanceVariables(s.get(), 2), 0);
  EXPECT_GE(s.get()->recordCapacity, 2046);
  EXPECT_EQ(s.load(10), 5);
  void* data = nullptr;
  EXPECT_EQ(storeVariableValue(s.get(), 2, 0, 119, 3000, &data), 0);
}

}  // namespace variable_store_test
