#include "engine/core/growth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "tests/support/function_entries.h"
#include "tests/support/test_host.h"

namespace growth_test {

int noopBuiltin(EngineContext*, int, int, void*) { return 0; }

const BuiltinRecord growthTable[] = {
    {reinterpret_cast<void*>(&noopBuiltin), 0, 0, "growthprobe", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// A context in a block that the test moves and grows by exact amounts, the
// way the kernel does: relative pointers, copy, poison the old block, rebase.
struct Block {
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  EngineContext* ctx = nullptr;

  explicit Block(int64_t areaBytes) {
    size = EngineHeaderSize + areaBytes;
    bytes = allocateAlignedBlock(size);
    EXPECT_EQ(createEngineContext(bytes, size, &ctx), 0);
    EXPECT_EQ(registerBuiltinTable(ctx, growthTable, true), 0);
  }
  ~Block() { freeAlignedBlock(bytes); }

  // rebaseSize 0 only rebases; otherwise it is the new block size.
  void relocate(int64_t newSize, int64_t rebaseSize, int code) {
    uint8_t* fresh = allocateAlignedBlock(newSize);
    makeContextPointersRelative(ctx);
    std::memcpy(fresh, bytes, size_t(size < newSize ? size : newSize));
    std::memset(bytes, 0xA5, size_t(size));
    freeAlignedBlock(bytes);
    bytes = fresh;
    size = newSize;
    ctx = reinterpret_cast<EngineContext*>(fresh);
    rebaseAndResizeContext(ctx, rebaseSize, code);
  }
  void grow(int64_t extra, int code) { relocate(size + extra, size + extra, code); }
  void move() { relocate(size, 0, 0); }
};

// Areas as offsets from the context, to compare layouts across moves.
struct Layout {
  int64_t data, heap, desc, code;
  int32_t dataCap, heapUnits, descCap, codeUnits, tableCap;
  bool operator==(const Layout&) const = default;
};

int64_t offsetOf(EngineContext* ctx, const void* p) {
  return static_cast<const uint8_t*>(p) - reinterpret_cast<uint8_t*>(ctx);
}

Layout layoutOf(EngineContext* ctx) {
  return Layout{offsetOf(ctx, ctx->dataBase),
                offsetOf(ctx, ctx->heapBase),
                offsetOf(ctx, ctx->descBase),
                offsetOf(ctx, ctx->codeBase),
                ctx->dataCapacity,
                ctx->heapUnits,
                ctx->descCapacity,
                ctx->codeUnits,
                ctx->funcTableCapacity};
}

// Values, names, a variable and every kind of function-table entry, built
// by hand; check() reads them all back after the block moved or grew.
struct Content {
  NameKey alpha = 0, beta = 0;
  int32_t variable = 0;
  int32_t offsets[3] = {};  // function, use list, class list
  std::vector<int32_t> descWords;
  std::vector<uint64_t> dataCells;

  void fill(EngineContext* ctx) {
    ASSERT_EQ(internName(ctx, "alpha", 5, 31, &alpha), 0);
    ASSERT_EQ(internName(ctx, "beta", 4, 31, &beta), 0);
    ASSERT_EQ(pushRealScalar(ctx, 3.5), 0);
    uint16_t* chars = nullptr;
    ASSERT_EQ(pushCharRow(ctx, 5, &chars), 0);
    std::memcpy(chars, u"hello", 10);
    double* re = nullptr;
    ASSERT_EQ(pushDoubleMatrix(ctx, 2, 2, &re, nullptr), 0);
    for (int i = 0; i < 4; i++) re[i] = i + 0.25;
    descWords.assign(ctx->descBase, ctx->descBase + ctx->descTop);
    dataCells.assign(ctx->dataBase, ctx->dataBase + ctx->dataUsed);

    int32_t hole = 0;
    ASSERT_EQ(allocVariableBlock(ctx, 2, &hole), 0);
    ASSERT_EQ(allocVariableBlock(ctx, 3, &variable), 0);
    freeVariableBlock(ctx, hole);
    for (int i = 0; i < 3; i++) storeDouble(variableBlockData(ctx, variable) + i, 10.0 + i);

    offsets[0] = appendCode(ctx, 100, 12);
    offsets[1] = appendCode(ctx, 200, 20);
    offsets[2] = appendCode(ctx, 300, 3);
    setFunctionEntry(ctx, 1, alpha, 0, offsets[0], 0);  // compiled function
    setFunctionEntry(ctx, 2, 0, beta, offsets[1], 0);   // library with a use list
    setFunctionEntry(ctx, 3, 1, alpha, variable, -1);   // global variable
    setFunctionEntry(ctx, 4, 2, beta, offsets[2], 1);   // class relation
    setFunctionEntry(ctx, 5, beta, 0, -1, 0);           // not located
    setFunctionEntry(ctx, 6, alpha, 0, 0, 0);           // located, not compiled
  }

  void check(EngineContext* ctx, int32_t shift) const {
    ASSERT_EQ(ctx->descTop, int32_t(descWords.size()));
    ASSERT_EQ(ctx->dataUsed, int32_t(dataCells.size()));
    EXPECT_EQ(std::memcmp(ctx->descBase, descWords.data(), 4 * descWords.size()), 0);
    EXPECT_EQ(std::memcmp(ctx->dataBase, dataCells.data(), 8 * dataCells.size()), 0);
    EXPECT_EQ(loadDouble(dataAt(ctx, 2)), 3.5);
    EXPECT_EQ(loadDouble(dataAt(ctx, 0) + 3), 3.25);

    const char* bytes = nullptr;
    int length = 0;
    ASSERT_EQ(getNameByKey(ctx, alpha, &bytes, &length), 0);
    EXPECT_EQ(std::string(bytes, size_t(length)), "alpha");
    EXPECT_EQ(lookupNameKey(ctx, "beta", 4), beta);
    EXPECT_EQ(lookupNameKey(ctx, "tol", 3), ctx->keyTol);

    EXPECT_EQ(variableBlockUnits(ctx, variable), 3);
    EXPECT_EQ(loadDouble(variableBlockData(ctx, variable) + 2), 12.0);

    EXPECT_EQ(ctx->funcTableEntries, 7);
    const uint16_t tags[3] = {100, 200, 300};
    const int entries[3] = {1, 2, 4};
    for (int k = 0; k < 3; k++) expectEntryCode(ctx, entries[k], offsets[k] + shift, tags[k]);
    EXPECT_EQ(functionEntry(ctx, 3)[2], variable);
    EXPECT_EQ(functionEntry(ctx, 5)[2], -1);
    EXPECT_EQ(functionEntry(ctx, 6)[2], 0);
    EXPECT_EQ(functionEntry(ctx, 1)[0], alpha);

    int32_t index = -1;
    EXPECT_NE(findBuiltinRecord(ctx, "growthprobe", nullptr, 0, &index), nullptr);
  }
};

// Walks the heap's blocks: they must tile it exactly.
bool heapTiles(EngineContext* ctx) {
  int64_t unit = 0;
  while (unit < ctx->heapUnits) unit += (*heapHeaderAt(ctx, int32_t(unit)) & HeapSizeMask) + 1;
  return unit == ctx->heapUnits;
}

TEST(Growth, MoveWithSizeZeroKeepsEverything) {
  Block b(6144);
  Content content;
  content.fill(b.ctx);
  Layout before = layoutOf(b.ctx);
  b.move();
  EXPECT_EQ(layoutOf(b.ctx), before);
  content.check(b.ctx, 0);
  EXPECT_EQ(offsetOf(b.ctx, b.ctx->tableList), EngineHeaderSize);
  // A negative size only rebases too.
  b.relocate(b.size, -5, ErrorCodeOverflow);
  EXPECT_EQ(layoutOf(b.ctx), before);
  content.check(b.ctx, 0);
}

TEST(Growth, ListsKeepTheirPlaceAtTheStart) {
  // A named object after the table list, laid out as registration does: the
  // data stack begins after both lists.
  Block b(6144);
  static const char name[] = "shared";
  int marker = 0;
  auto* start = reinterpret_cast<uint8_t*>(b.ctx) + EngineHeaderSize;
  auto* named = reinterpret_cast<NamedObjectEntry*>(start + getInBlockListRoom(1, 0) - 8);
  ASSERT_EQ(b.ctx->dataUsed, 0);
  *named = NamedObjectEntry{name, &marker};
  b.ctx->namedObjectList = named;
  b.ctx->namedObjectCount = 1;
  int64_t room = getInBlockListRoom(1, 1);
  b.ctx->dataCapacity -= int32_t((room - getInBlockListRoom(1, 0)) / 8);
  b.ctx->dataBase = reinterpret_cast<uint64_t*>(start + room);
  Content content;
  content.fill(b.ctx);

  for (int code : {3, 6, 0}) {
    b.grow(4096, code);
    start = reinterpret_cast<uint8_t*>(b.ctx) + EngineHeaderSize;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b.ctx->tableList), start);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(b.ctx->namedObjectList),
              start + getInBlockListRoom(1, 0) - 8);
    EXPECT_EQ(b.ctx->namedObjectList[0].name, name);
    EXPECT_EQ(b.ctx->namedObjectList[0].object, &marker);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b.ctx->dataBase), start + room);
    content.check(b.ctx, 8 * (b.ctx->funcTableCapacity - 9));
  }
}

TEST(Growth, CodeGrowthGivesHalfTheBytesAndShiftsCode) {
  Block b(6144);
  Content content;
  content.fill(b.ctx);
  Layout before = layoutOf(b.ctx);
  int32_t used = b.ctx->codeUnitsUsed;
  ASSERT_EQ(before.tableCap, 9);

  const int64_t added = 4000;
  b.grow(added, ErrorCodeOverflow);
  Layout after = layoutOf(b.ctx);
  EXPECT_EQ(after.codeUnits, before.codeUnits + added / 2);
  // 3152 units hold 12 entries: the table grew by 3 and the code by 24 units.
  EXPECT_EQ(after.tableCap, 12);
  EXPECT_EQ(b.ctx->codeUnitsUsed, used + 24);
  EXPECT_EQ(after.data, before.data);
  EXPECT_EQ(after.dataCap, before.dataCap);
  EXPECT_EQ(after.heapUnits, before.heapUnits);
  EXPECT_EQ(after.descCap, before.descCap);
  content.check(b.ctx, 24);
}

TEST(Growth, TableCapacityKeptWhileCodeMayRun) {
  // A program counter of a running (or suspended, or other-thread) unit is an
  // offset from the code area's start; shifting the code would break it.
  for (int variant = 0; variant < 2; variant++) {
    Block b(6144);
    Content content;
    content.fill(b.ctx);
    if (variant == 0) b.ctx->runPosition = RunPosition{1, 0, 2 * content.offsets[0] + 10};
    if (variant == 1) b.ctx->threadList = 5;
    Layout before = layoutOf(b.ctx);
    b.grow(4000, ErrorCodeOverflow);
    EXPECT_EQ(b.ctx->codeUnits, before.codeUnits + 2000);
    EXPECT_EQ(b.ctx->funcTableCapacity, before.tableCap);
    content.check(b.ctx, 0);
  }
}

TEST(Growth, TableNeverGrowsIntoUsedRoom) {
  // A code area one unit short of a new table entry, nearly full: the next
  // growth by one unit may not shift the code over the name pool.
  Block b(6144);
  Content content;
  content.fill(b.ctx);
  int32_t target = 9 * 256 + 255;
  b.grow(2 * int64_t(target - b.ctx->codeUnits), ErrorCodeOverflow);
  ASSERT_EQ(b.ctx->codeUnits, target);
  ASSERT_EQ(b.ctx->funcTableCapacity, 9);
  int32_t poolUnits = (-b.ctx->namePoolSize + 1) / 2;
  b.ctx->codeUnitsUsed = target - poolUnits - 3;  // three units free
  int32_t used = b.ctx->codeUnitsUsed;

  b.grow(2, ErrorCodeOverflow);
  EXPECT_EQ(b.ctx->codeUnits, target + 1);
  EXPECT_EQ(b.ctx->funcTableCapacity, 9);
  EXPECT_EQ(b.ctx->codeUnitsUsed, used);
  content.check(b.ctx, 0);
}

TEST(Growth, HeapGrowthAddsOneFreeBlock) {
  Block b(6144);
  Content content;
  content.fill(b.ctx);
  // Take the free tail whole, so that the added units are the only free room
  // after the old heap.
  int32_t tail = 0;
  for (int32_t u = 0; u < b.ctx->heapUnits; u += (*heapHeaderAt(b.ctx, u) & HeapSizeMask) + 1)
    tail = u;
  ASSERT_EQ(*heapHeaderAt(b.ctx, tail) & HeapInUse, 0u);
  int32_t rest = 0;
  ASSERT_EQ(allocVariableBlock(b.ctx, int32_t(*heapHeaderAt(b.ctx, tail)), &rest), 0);
  int32_t oldUnits = b.ctx->heapUnits;
  Layout before = layoutOf(b.ctx);

  b.grow(800, ErrorHeapOverflow);
  EXPECT_EQ(b.ctx->heapUnits, oldUnits + 100);
  EXPECT_EQ(*heapHeaderAt(b.ctx, oldUnits), 99u);
  EXPECT_TRUE(heapTiles(b.ctx));
  EXPECT_EQ(b.ctx->codeUnits, before.codeUnits);
  EXPECT_EQ(b.ctx->descCapacity, before.descCap);
  content.check(b.ctx, 0);

  int32_t whole = 0;
  ASSERT_EQ(allocVariableBlock(b.ctx, 99, &whole), 0);
  EXPECT_EQ(whole, oldUnits + 1);
}

TEST(Growth, StacksGrowAlone) {
  struct Case {
    int code;
    int64_t added;
  };
  for (Case c : {Case{ErrorStackOverflow, 400}, Case{ErrorStackOverflowVar, 400},
                 Case{ErrorDataOverflow, 800}, Case{ErrorDataOverflowVar, 800}}) {
    SCOPED_TRACE(c.code);
    Block b(6144);
    Content content;
    content.fill(b.ctx);
    Layout before = layoutOf(b.ctx);
    b.grow(c.added, c.code);
    Layout after = layoutOf(b.ctx);
    bool desc = c.code <= ErrorStackOverflowVar;
    EXPECT_EQ(after.descCap, before.descCap + (desc ? 100 : 0));
    EXPECT_EQ(after.dataCap, before.dataCap + (desc ? 0 : 100));
    EXPECT_EQ(after.heapUnits, before.heapUnits);
    EXPECT_EQ(after.codeUnits, before.codeUnits);
    EXPECT_EQ(after.tableCap, before.tableCap);
    content.check(b.ctx, 0);
  }
}

TEST(Growth, ProportionalRebaseAfterStackGrowthRearrangesNothing) {
  Block b(6144);
  Content content;
  content.fill(b.ctx);
  b.grow(b.size / 2, ErrorStackOverflow);
  Layout grown = layoutOf(b.ctx);
  ASSERT_GT(int64_t(grown.descCap), (b.size + b.size / 2 - EngineHeaderSize) / 8 / 4);
  b.grow(b.size / 2, 0);
  EXPECT_EQ(layoutOf(b.ctx), grown);
  content.check(b.ctx, 0);
  // A size smaller than the areas need would shrink one: refused the same way.
  int64_t inUse = offsetOf(b.ctx, b.ctx->codeBase + b.ctx->codeUnits);
  b.relocate(b.size, inUse - 8, ErrorHeapOverflow);
  EXPECT_EQ(layoutOf(b.ctx), grown);
}

TEST(Growth, ProportionalGrowthFromFreshContext) {
  Block b(6144);
  Content content;
  content.fill(b.ctx);
  b.grow(int64_t(6144) * 3, 0);
  int64_t r = b.size - EngineHeaderSize;
  EXPECT_EQ(b.ctx->dataCapacity, r / 64);
  EXPECT_EQ(b.ctx->heapUnits, 3 * r / 64);
  EXPECT_EQ(b.ctx->descCapacity, r / 32);
  int64_t lists = getInBlockListRoom(1, 0);
  EXPECT_EQ(offsetOf(b.ctx, b.ctx->dataBase), EngineHeaderSize + lists);
  EXPECT_EQ(offsetOf(b.ctx, b.ctx->codeBase + b.ctx->codeUnits),
            EngineHeaderSize + lists + 8 * (r / 64) + 8 * (3 * r / 64) + 4 * (r / 32) +
                2 * int64_t(b.ctx->codeUnits));
  EXPECT_LE(offsetOf(b.ctx, b.ctx->codeBase + b.ctx->codeUnits), b.size);
  EXPECT_TRUE(heapTiles(b.ctx));
  content.check(b.ctx, 8 * (b.ctx->funcTableCapacity - 9));
}

// At the block's limit an area that overflows takes what it lacks, and half
// as much again, from the others' spare room, not all of it: an area
// emptied for another lacked room at its own next need and took it back,
// the two trading their room for ever while the work ran again.
TEST(Growth, ReclaimTakesWhatIsLackingAndLeavesTheRest) {
  Block b(1 << 20);
  const int32_t data0 = b.ctx->dataCapacity, heap0 = b.ctx->heapUnits;
  const int64_t need = 8000;
  ASSERT_TRUE(reclaimRoomForArea(b.ctx, b.size, ErrorHeapOverflow, need));
  EXPECT_GE(int64_t(b.ctx->heapUnits - heap0) * 8, need);
  EXPECT_LE(int64_t(data0 - b.ctx->dataCapacity) * 8, need * 2);
  const int32_t heap1 = b.ctx->heapUnits, data1 = b.ctx->dataCapacity;
  ASSERT_TRUE(reclaimRoomForArea(b.ctx, b.size, ErrorDataOverflow, need));
  EXPECT_GE(int64_t(b.ctx->dataCapacity - data1) * 8, need);
  // Neither gave all it could: each keeps most of its room.
  EXPECT_LE(int64_t(heap1 - b.ctx->heapUnits) * 8, need * 2);
  EXPECT_GT(b.ctx->heapUnits, heap0 / 2);
  EXPECT_GT(b.ctx->dataCapacity, data0 / 2);
  // More than all the spare room: refused, nothing moved.
  const int32_t heap2 = b.ctx->heapUnits;
  EXPECT_FALSE(reclaimRoomForArea(b.ctx, b.size, ErrorDataOverflow, b.size));
  EXPECT_EQ(b.ctx->heapUnits, heap2);
}

// A data stack emptied for the heap and then a few bytes short (a
// formatter's output grows a step at a time, each overflow recording only
// its next step) takes back its share of the block in one move: one step a
// move, the moves a piece of work may make ran out before it was formatted.
TEST(Growth, AnAreaBelowItsShareTakesItBackInOneMove) {
  Block b(1 << 20);
  const int32_t data0 = b.ctx->dataCapacity;
  ASSERT_TRUE(reclaimRoomForArea(b.ctx, b.size, ErrorHeapOverflow, int64_t(data0) * 8 * 9 / 10));
  ASSERT_LT(b.ctx->dataCapacity, data0 / 4);
  ASSERT_TRUE(reclaimRoomForArea(b.ctx, b.size, ErrorDataOverflow, 64));
  EXPECT_GE(b.ctx->dataCapacity, data0 - 8);
  EXPECT_TRUE(heapTiles(b.ctx));
}

TEST(GrowthDriver, GrowsTheAreaOfEachOverflowCode) {
  struct Case {
    int code;
    std::function<int(EngineContext*)> work;
  };
  const Case cases[] = {
      {ErrorStackOverflow, [](EngineContext* c) { return c->descCapacity < 5000 ? 1 : 0; }},
      {ErrorDataOverflow, [](EngineContext* c) { return pushZeroMatrix(c, 80, 80, false); }},
      {ErrorHeapOverflow,
       [](EngineContext* c) {
         int32_t block = 0;
         return allocVariableBlock(c, 6000, &block);
       }},
      {ErrorCodeOverflow,
       [](EngineContext* c) {
         int64_t freeBytes = 2 * int64_t(c->codeUnits - c->codeUnitsUsed) + c->namePoolSize;
         return freeBytes < 12000 ? 6 : 0;
       }},
      {205, [](EngineContext* c) { return c->codeUnits < 5000 ? 205 : 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TestHost host;
    Layout before = layoutOf(host.ctx());
    int seen = 0;
    int status = host.run([&](EngineContext* ctx) {
      int s = c.work(ctx);
      if (s != 0) seen = s;
      return s;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, c.code);
    Layout after = layoutOf(host.ctx());
    // Only the area of the code grew (all of them for a compiler overflow).
    auto kept = [&](int code, int64_t now, int64_t was) {
      if (c.code != code && c.code != 205) {
        EXPECT_EQ(now, was) << code;
      }
    };
    kept(ErrorStackOverflow, after.descCap, before.descCap);
    kept(ErrorDataOverflow, after.dataCap, before.dataCap);
    kept(ErrorHeapOverflow, after.heapUnits, before.heapUnits);
    kept(ErrorCodeOverflow, after.codeUnits, before.codeUnits);
    EXPECT_TRUE(heapTiles(host.ctx()));
    // The registered test table still works after the moves.
    EXPECT_NE(findBuiltinRecord(host.ctx(), "+write", nullptr, 0, nullptr), nullptr);
  }
}

TEST(GrowthDriver, StopsAtMaximumSize) {
  TestHost host;
  host.maxSize = host.size() * 2;
  int calls = 0;
  int status = host.run([&](EngineContext*) {
    calls++;
    return ErrorHeapOverflow;
  });
  EXPECT_EQ(status, ErrorHeapOverflow);
  EXPECT_EQ(calls, 2);  // one growth by half fits, the next would pass the limit
  EXPECT_LE(host.size(), host.maxSize);
}

}  // namespace growth_test
