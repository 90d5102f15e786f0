/*
 * Saves an engine context through a write callback, restores it into contexts of other sizes
 * through a read callback, and compares the result with what was saved. Program fills a context
 * with values, names, heap blocks, code and entries in build(), and check() reads them back after
 * a restore. Stream sits between the two calls: writePart appends to it, readPart consumes it from
 * the cursor, and callsLeft makes either refuse. Restoring again from the same Stream needs the
 * cursor set back to 0 or a fresh copy. Several failure tests compare the target's bytes before
 * and after the call.
 */
#include "engine/core/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/value_stack.h"
#include "tests/support/function_entries.h"
#include "tests/support/test_host.h"

namespace snapshot_test {

// A snapshot held in memory: one part per write call, read back in order.
struct Stream {
  // One entry per write call, so a test can check the size of a single part; bytes holds the same
  // data joined, which is what reads consume.
  std::vector<std::vector<uint8_t>> parts;
  std::vector<uint8_t> bytes;
  size_t cursor = 0;
  int callsLeft = -1;  // fail the call after this many successful ones
  int32_t position = 0;

  // A negative callsLeft means no limit and is left as it is. With 2, the first two calls pass and
  // the third is refused.
  bool spend() { return callsLeft < 0 || callsLeft-- > 0; }
};

bool writePart(const void* buffer, int64_t count, void* data) {
  auto* s = static_cast<Stream*>(data);
  if (!s->spend()) return false;
  auto* p = static_cast<const uint8_t*>(buffer);
  s->parts.emplace_back(p, p + count);
  s->bytes.insert(s->bytes.end(), p, p + count);
  return true;
}

bool readPart(void* buffer, int64_t count, void* data) {
  auto* s = static_cast<Stream*>(data);
  // Asking for more than is left fails without moving the cursor. The cursor never passes the end,
  // so the subtraction cannot wrap.
  if (!s->spend() || s->bytes.size() - s->cursor < size_t(count)) return false;
  std::memcpy(buffer, s->bytes.data() + s->cursor, size_t(count));
  s->cursor += size_t(count);
  return true;
}

bool givePosition(int32_t selector, int32_t* value, void* data) {
  *value = selector == 0 ? static_cast<Stream*>(data)->position : -7;
  return true;
}

EngineSnapshotHeader headerOf(const Stream& s) {
  EngineSnapshotHeader h;
  std::memcpy(&h, s.bytes.data(), sizeof h);
  return h;
}
void setHeader(Stream* s, const EngineSnapshotHeader& h) {
  std::memcpy(s->bytes.data(), &h, sizeof h);
}

// Engine state worth saving: values, names, variables, every kind of entry
// with its code, and the header's settings.
struct Program {
  static constexpr uint16_t FunctionTag = 16, ClassListTag = 1;
  NameKey fn = 0, lib = 0;
  int32_t variable = 0;
  int32_t offsets[3] = {};  // function, use list, class list

  // The ASSERT macros leave a function with a plain return, so build must return void. A failure
  // ends build but not the test that called it.
  void build(EngineContext* ctx) {
    resetToBaseFrame(ctx);
    ASSERT_EQ(internName(ctx, "solve", 5, 31, &fn), 0);
    ASSERT_EQ(internName(ctx, "mylib", 5, 31, &lib), 0);
    ASSERT_EQ(pushRealScalar(ctx, -2.5), 0);
    double* re = nullptr;
    ASSERT_EQ(pushDoubleMatrix(ctx, 1, 3, &re, nullptr), 0);
    for (int i = 0; i < 3; i++) re[i] = i * 1.5;

    int32_t hole = 0;
    ASSERT_EQ(allocVariableBlock(ctx, 4, &hole), 0);
    ASSERT_EQ(allocVariableBlock(ctx, 2, &variable), 0);
    // The hole was allocated before the kept block and is freed after it, so the saved heap has a
    // free block as well as a used one.
    freeVariableBlock(ctx, hole);
    storeDouble(variableBlockData(ctx, variable), 42.0);

    // Code as the restore checks it: a unit header without a name table
    // (flags 16) and its 18 inputs, a use list, a class list of one class.
    offsets[0] = appendCode(ctx, FunctionTag, 24);
    offsets[1] = appendCode(ctx, 2000, 19);
    offsets[2] = appendCode(ctx, ClassListTag, 3);
    ctx->codeBase[offsets[2] + 1] = uint16_t(lib);  // the listed class: a name of the pool
    // The third value is a code offset for entries 1, 2 and 4, a variable for 3, and -1 or 0 for 5
    // and 6. A restore at another table capacity may move just the code offsets, which check()
    // verifies for each kind.
    setFunctionEntry(ctx, 1, fn, 0, offsets[0], 0);
    setFunctionEntry(ctx, 2, 0, lib, offsets[1], 0);
    setFunctionEntry(ctx, 3, 1, fn, variable, -1);
    setFunctionEntry(ctx, 4, 2, lib, offsets[2], 0);
    setFunctionEntry(ctx, 5, lib, 2, -1, 0);
    setFunctionEntry(ctx, 6, fn, 2, 0, 0);

    setEngineDisplayFormat(ctx, 'e', 9, 'i', true, 33, true);
    ctx->runPosition = RunPosition{3, 1, 24};
    ctx->threadList = 0;
    ctx->nextThreadId = 4;
    ctx->semaphoreTable = variable;
    ctx->semaphoreCapacity = 2;
    ctx->lastSemaphoreId = 7;
  }

  // Reads everything back; code offsets moved by shift units, `above` values
  // pushed after build().
  void check(EngineContext* ctx, int32_t shift, int above = 0) const {
    EXPECT_EQ(ctx->frameIndex, 0);
    // The scalar was pushed first and lies one below the matrix. With above = 100 they are at
    // depths 101 and 100.
    EXPECT_EQ(loadDouble(dataAt(ctx, above + 1)), -2.5);
    EXPECT_EQ(loadDouble(dataAt(ctx, above) + 2), 3.0);
    const char* bytes = nullptr;
    int length = 0;
    ASSERT_EQ(getNameByKey(ctx, fn, &bytes, &length), 0);
    EXPECT_EQ(std::string(bytes, size_t(length)), "solve");
    EXPECT_EQ(lookupNameKey(ctx, "mylib", 5), lib);
    EXPECT_EQ(loadDouble(variableBlockData(ctx, variable)), 42.0);

    ASSERT_EQ(ctx->funcTableEntries, 7);
    const uint16_t tags[3] = {FunctionTag, 2000, ClassListTag};
    const int entries[3] = {1, 2, 4};
    for (int k = 0; k < 3; k++) expectEntryCode(ctx, entries[k], offsets[k] + shift, tags[k]);
    EXPECT_EQ(functionEntry(ctx, 3)[2], variable);
    EXPECT_EQ(functionEntry(ctx, 5)[2], -1);
    EXPECT_EQ(functionEntry(ctx, 6)[2], 0);

    char letter = 0, unit = 0;
    int digits = 0, value = 0;
    bool loose = false, hostFlag = false;
    getEngineDisplayFormat(ctx, &letter, &digits, &unit, &loose, &value, &hostFlag);
    EXPECT_EQ(letter, 'e');
    EXPECT_EQ(digits, 9);
    EXPECT_EQ(unit, 'i');
    EXPECT_TRUE(loose);
    EXPECT_EQ(value, 33);
    EXPECT_TRUE(hostFlag);
    EXPECT_EQ(ctx->runPosition.kind, 3);
    EXPECT_EQ(ctx->runPosition.nestedRun, 1);
    EXPECT_EQ(ctx->runPosition.pc, 24);
    EXPECT_EQ(ctx->nextThreadId, 4);
    EXPECT_EQ(ctx->semaphoreTable, variable);
    EXPECT_EQ(ctx->lastSemaphoreId, 7);
    EXPECT_EQ(ctx->currentThread, 0);
  }
};

// Copies the whole block of the context, so a comparison before and after a call shows a change in
// any part of it.
std::vector<uint8_t> blockBytes(const TestHost& host) {
  auto* p = reinterpret_cast<const uint8_t*>(host.ctx());
  return std::vector<uint8_t>(p, p + host.size());
}

// Area sizes that give function-table capacities of 100 and 300.
constexpr int64_t Capacity100Bytes = 68608;
constexpr int64_t Capacity300Bytes = 409600;

TEST(Snapshot, RestoreAtLargerTableCapacityShiftsCodeOffsets) {
  TestHost source(Capacity100Bytes);
  ASSERT_EQ(source.ctx()->funcTableCapacity, 100);
  Program program;
  program.build(source.ctx());
  Stream s;
  ASSERT_EQ(saveEngineSnapshot(source.ctx(), writePart, nullptr, &s), 0);

  TestHost target(Capacity300Bytes);
  ASSERT_EQ(target.ctx()->funcTableCapacity, 300);
  ASSERT_EQ(restoreEngineSnapshot(target.ctx(), readPart, &s), 0);
  EXPECT_EQ(s.cursor, s.bytes.size());
  // An entry takes 16 bytes, or 8 code units, and the table lies before the code. Going from 100
  // to 300 entries moves the code by 8 * 200 = 1600 units.
  program.check(target.ctx(), 1600);
  EXPECT_EQ(target.ctx()->codeUnitsUsed, source.ctx()->codeUnitsUsed + 1600);
  // The restored context survives a move.
  target.move();
  program.check(target.ctx(), 1600);
}

TEST(Snapshot, SaveRestoreSaveGivesSameBytes) {
  TestHost source(20000);
  Program program;
  program.build(source.ctx());
  Stream first;
  ASSERT_EQ(saveEngineSnapshot(source.ctx(), writePart, nullptr, &first), 0);

  // Parts: header, descriptors, data, heap, entries, code, pool, trailer.
  EngineContext* c = source.ctx();
  ASSERT_EQ(first.parts.size(), 8u);
  EngineSnapshotHeader h = headerOf(first);
  EXPECT_EQ(first.parts[0].size(), 84u);
  EXPECT_EQ(first.parts[1].size(), 4u * size_t(c->descTop));
  EXPECT_EQ(first.parts[2].size(), 8u * size_t(c->dataUsed));
  EXPECT_EQ(first.parts[3].size(), 8u * size_t(h.heapUnits));
  EXPECT_EQ(first.parts[4].size(), 16u * 7);
  // codeUnitsUsed counts from the start of the table, so the table's full capacity is taken off to
  // get the code alone.
  EXPECT_EQ(h.codeUnits, c->codeUnitsUsed - 8 * c->funcTableCapacity);
  EXPECT_EQ(first.parts[5].size(), 2u * size_t(h.codeUnits));
  // The context keeps the pool size as a negative number; the header stores it as a positive byte
  // count.
  EXPECT_EQ(int32_t(first.parts[6].size()), -c->namePoolSize);
  EXPECT_EQ(h.namePoolBytes, -c->namePoolSize);
  EXPECT_EQ(h.hostFlag, 1);
  EXPECT_EQ(h.displayLetter, 'e');
  int32_t trailer = 0;
  std::memcpy(&trailer, first.parts[7].data(), 4);
  EXPECT_EQ(trailer, -1);
  // Saved code offsets count from the table's end, plus 1.
  int32_t saved = 0;
  std::memcpy(&saved, first.parts[4].data() + 16 + 8, 4);
  // The plus 1 keeps code at the very start distinct from 0: such code is saved as 1, while entry
  // 6 holds a plain 0.
  EXPECT_EQ(saved, program.offsets[0] - 8 * c->funcTableCapacity + 1);
  // Saving converted the offsets back.
  EXPECT_EQ(functionEntry(c, 1)[2], program.offsets[0]);

  TestHost target(9000);
  ASSERT_EQ(restoreEngineSnapshot(target.ctx(), readPart, &first), 0);
  Stream second;
  ASSERT_EQ(saveEngineSnapshot(target.ctx(), writePart, nullptr, &second), 0);
  EXPECT_EQ(second.bytes, first.bytes);
}

TEST(Snapshot, FreeHeapTailIsLeftOut) {
  TestHost source(20000);
  EngineContext* c = source.ctx();
  int32_t a = 0, b = 0, d = 0;
  ASSERT_EQ(allocVariableBlock(c, 3, &a), 0);
  ASSERT_EQ(allocVariableBlock(c, 5, &b), 0);
  ASSERT_EQ(allocVariableBlock(c, 2, &d), 0);
  storeDouble(variableBlockData(c, a), 1.25);
  // Freed blocks before the free tail merge with it: only block a is saved.
  freeVariableBlock(c, b);
  freeVariableBlock(c, d);
  Stream s;
  s.position = 1234;
  ASSERT_EQ(saveEngineSnapshot(c, writePart, givePosition, &s), 0);
  // A block has one header unit in front of its data, so the block of 3 takes units 0 to 3 and the
  // save stops after 4 units.
  EXPECT_EQ(headerOf(s).heapUnits, 4);
  EXPECT_EQ(*heapHeaderAt(c, 4), uint32_t(c->heapUnits - 5));
  int32_t trailer = 0;
  std::memcpy(&trailer, s.parts.back().data(), 4);
  EXPECT_EQ(trailer, 1234);
  // An empty data stack is a part of 0 bytes.
  EXPECT_EQ(s.parts[2].size(), 0u);

  TestHost target(9000);
  EngineContext* t = target.ctx();
  ASSERT_EQ(restoreEngineSnapshot(t, readPart, &s), 0);
  EXPECT_EQ(loadDouble(variableBlockData(t, a)), 1.25);
  // The free tail is rebuilt for the target's own heap: its header sits at unit 4 and gives the
  // units after it, heapUnits - 5.
  EXPECT_EQ(*heapHeaderAt(t, 4), uint32_t(t->heapUnits - 5));
  int32_t whole = 0;
  ASSERT_EQ(allocVariableBlock(t, t->heapUnits - 5, &whole), 0);
  EXPECT_EQ(whole, 5);

  // A heap that ends in use is saved whole.
  TestHost full(6144);
  int32_t block = 0;
  ASSERT_EQ(allocVariableBlock(full.ctx(), full.ctx()->heapUnits - 1, &block), 0);
  Stream s2;
  ASSERT_EQ(saveEngineSnapshot(full.ctx(), writePart, nullptr, &s2), 0);
  EXPECT_EQ(headerOf(s2).heapUnits, full.ctx()->heapUnits);
}

TEST(Snapshot, DescriptorPartTooLargeGivesOneAndChangesNothing) {
  TestHost source(20000);
  Program program;
  program.build(source.ctx());
  for (int i = 0; i < 100; i++) ASSERT_EQ(pushRealScalar(source.ctx(), i), 0);
  Stream s;
  ASSERT_EQ(saveEngineSnapshot(source.ctx(), writePart, nullptr, &s), 0);

  TestHost target(6144);
  resetToBaseFrame(target.ctx());
  ASSERT_GT(headerOf(s).descWords, target.ctx()->descCapacity);
  std::vector<uint8_t> before = blockBytes(target);
  EXPECT_EQ(restoreEngineSnapshot(target.ctx(), readPart, &s), ErrorStackOverflow);
  EXPECT_EQ(blockBytes(target), before);
  EXPECT_EQ(s.cursor, sizeof(EngineSnapshotHeader));

  // Growing by that code and reading again from the start succeeds.
  int status = target.run([&](EngineContext* ctx) {
    // The refused attempt has already consumed the header, so a repeat must rewind first. The
    // lambda uses the ctx it is given, since growing may give a different block.
    s.cursor = 0;
    return restoreEngineSnapshot(ctx, readPart, &s);
  });
  ASSERT_EQ(status, 0);
  // Growth may have changed the table capacity, so the shift is computed from the two contexts
  // instead of being written as a constant.
  int32_t shift = 8 * (target.ctx()->funcTableCapacity - source.ctx()->funcTableCapacity);
  program.check(target.ctx(), shift, 100);
  EXPECT_EQ(loadDouble(dataAt(target.ctx(), 0)), 99.0);
}

TEST(Snapshot, RoomCodesInOrder) {
  TestHost source(6144);
  Program program;
  program.build(source.ctx());
  Stream saved;
  ASSERT_EQ(saveEngineSnapshot(source.ctx(), writePart, nullptr, &saved), 0);

  TestHost target(6144);
  EngineContext* t = target.ctx();
  struct Case {
    void (*edit)(EngineSnapshotHeader*, EngineContext*);
    int code;
  };
  const Case cases[] = {
      {[](EngineSnapshotHeader* h, EngineContext* c) { h->descWords = c->descCapacity + 1; }, 1},
      {[](EngineSnapshotHeader* h, EngineContext* c) {
         h->descWords = c->descCapacity + 1;
         h->dataCells = c->dataCapacity + 1;
       },
       1},
      {[](EngineSnapshotHeader* h, EngineContext* c) { h->dataCells = c->dataCapacity + 1; }, 3},
      {[](EngineSnapshotHeader* h, EngineContext* c) {
         // The heap is one unit too large and the code does not fit either; the heap's code 5
         // wins.
         h->heapUnits = c->heapUnits + 1;
         h->codeUnits = c->codeUnits;
       },
       5},
      {[](EngineSnapshotHeader* h, EngineContext* c) {
         // The code area holds the table, the code and the name pool rounded up to whole units, so
         // 11 pool bytes take 6. The last + 1 asks for one unit more than fits.
         h->codeUnits = c->codeUnits - 8 * c->funcTableCapacity - (h->namePoolBytes + 1) / 2 + 1;
       },
       6},
      {[](EngineSnapshotHeader* h, EngineContext* c) {
         // Twice the free units is the largest pool in bytes that fits; one byte more rounds up to
         // another unit. With 10 units free, 21 bytes need 11.
         h->namePoolBytes = 2 * (c->codeUnits - 8 * c->funcTableCapacity - h->codeUnits) + 1;
       },
       6},
      {[](EngineSnapshotHeader* h, EngineContext* c) { h->tableEntries = c->codeUnits / 8; }, 6},
      // Damaged headers are refused before anything is read.
      {[](EngineSnapshotHeader* h, EngineContext*) { h->descWords = -1; }, ErrorInit},
      {[](EngineSnapshotHeader* h, EngineContext*) { h->tableEntries = 0; }, ErrorInit},
      {[](EngineSnapshotHeader* h, EngineContext*) { h->namePoolBytes = 40000; }, ErrorInit},
  };
  std::vector<uint8_t> before = blockBytes(target);
  for (const Case& c : cases) {
    Stream s = saved;
    EngineSnapshotHeader h = headerOf(s);
    c.edit(&h, t);
    setHeader(&s, h);
    EXPECT_EQ(restoreEngineSnapshot(t, readPart, &s), c.code);
    EXPECT_EQ(blockBytes(target), before);
  }
}

TEST(Snapshot, ReadAndWriteFailures) {
  TestHost source(6144);
  Program program;
  program.build(source.ctx());
  EngineContext* c = source.ctx();
  Stream saved;
  ASSERT_EQ(saveEngineSnapshot(c, writePart, nullptr, &saved), 0);

  TestHost target(6144);
  std::vector<uint8_t> before = blockBytes(target);
  // A short header: 305, nothing changed.
  Stream shortHeader;
  shortHeader.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + 80);
  EXPECT_EQ(restoreEngineSnapshot(target.ctx(), readPart, &shortHeader), ErrorEndOfFile);
  EXPECT_EQ(blockBytes(target), before);
  // Any later read failing, the trailer included: 600.
  for (int calls = 1; calls < 8; calls++) {
    Stream s = saved;
    // The first call reads the header, so 1 makes the second read fail and 7 the eighth, the
    // trailer. The target is not compared here, as the parts before the failure may be in place
    // already.
    s.callsLeft = calls;
    EXPECT_EQ(restoreEngineSnapshot(target.ctx(), readPart, &s), ErrorInit) << calls;
  }
  // A code offset beyond the saved code: 600.
  {
    Stream s = saved;
    // Offsets are saved plus 1, so the last unit of the code is saved as codeUnits. One more
    // points just past it.
    int32_t bad = headerOf(s).codeUnits + 1;
    size_t at = 84 + saved.parts[1].size() + saved.parts[2].size() + saved.parts[3].size() + 16 + 8;
    std::memcpy(s.bytes.data() + at, &bad, 4);
    EXPECT_EQ(restoreEngineSnapshot(target.ctx(), readPart, &s), ErrorInit);
  }

  // A failing write stops with 302 and leaves the entries as they were.
  std::vector<int32_t> entries(functionEntry(c, 0), functionEntry(c, 0) + 4 * c->funcTableEntries);
  for (int calls = 0; calls < 8; calls++) {
    Stream s;
    s.callsLeft = calls;
    EXPECT_EQ(saveEngineSnapshot(c, writePart, nullptr, &s), ErrorIo) << calls;
    EXPECT_EQ(s.parts.size(), size_t(calls));
    // Saving rewrites the offsets inside the context's own table, so an early exit has to turn
    // them back too.
    EXPECT_EQ(std::memcmp(functionEntry(c, 0), entries.data(), 4 * entries.size()), 0);
  }
  Stream refused;
  EXPECT_EQ(saveEngineSnapshot(
                c, writePart, [](int32_t, int32_t*, void*) { return false; }, &refused),
            ErrorIo);
  // The position is asked for before the header is written, although it is stored in the last
  // part.
  EXPECT_TRUE(refused.parts.empty());
}

}  // namespace snapshot_test
