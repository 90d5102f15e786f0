/*
 * Checks what an engine context holds right after it is made inside one memory block, and how
 * setters, resets and releases change it. The host object makes the context, and the tests then
 * read many of its fields and raw descriptor, heap and function-table words directly. That ties
 * the expected numbers to the memory layout, so a change of the area split, the frame layout or
 * the order of the API slots shows up here.
 */
#include "engine/core/context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

TEST(EngineContext, SmallestBlockSplitsIntoAreas) {
  // The 64 spare bytes leave room to round the start up to a 64-byte boundary. The size is one
  // byte below the 6144 that the host further down is given, so this pins the limit from its
  // failing side.
  std::vector<uint8_t> too(EngineHeaderSize + 6143 + 64);
  auto* aligned =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(too.data()) + 63) / 64 * 64);
  EngineContext* ctx = nullptr;
  EXPECT_EQ(createEngineContext(aligned, EngineHeaderSize + 6143, &ctx), ErrorInit);

  TestHost host(6144, false);
  EngineContext* c = host.ctx();
  EXPECT_EQ(getEngineContextHeaderSize() % 16, 0);
  // With 2-byte code units the four areas fill the block exactly: 96 * 8 + 288 * 8 + 192 * 4 +
  // 1152 * 2 = 6144 bytes.
  EXPECT_EQ(c->dataCapacity, 96);
  EXPECT_EQ(c->heapUnits, 288);
  EXPECT_EQ(c->descCapacity, 192);
  EXPECT_EQ(c->codeUnits, 1152);
  EXPECT_EQ(c->funcTableCapacity, 9);
  // The function table accounts for this: 9 entries of four 32-bit words are 144 bytes, or 72 code
  // units.
  EXPECT_EQ(c->codeUnitsUsed, 72);
  EXPECT_EQ(c->funcTableEntries, 1);
  // A fresh heap is one free block of all units but its header.
  EXPECT_EQ(*heapHeaderAt(c, 0), 287u);
  EXPECT_EQ(c->frameIndex, -1);
  EXPECT_EQ(c->optimizationLevel, 1);
  EXPECT_EQ(c->nextFileDescriptor, 1024);
  // The special names, the 21 names of the precompiled ODE driver and the
  // fields of a caught error.
  EXPECT_EQ(c->namePoolSize, -174);
  EXPECT_STREQ(reinterpret_cast<const char* (*)()>(c->api[0])(), "Nuvex 6.0");
}

TEST(EngineContext, DisplayFormatRoundTripsHostFlag) {
  TestHost host(6144, false);
  EngineContext* c = host.ctx();
  for (bool flag : {true, false}) {
    setEngineDisplayFormat(c, 'f', 6, 'i', true, 30, flag);
    char letter, unit;
    int digits, value;
    bool loose, hostFlag;
    getEngineDisplayFormat(c, &letter, &digits, &unit, &loose, &value, &hostFlag);
    EXPECT_EQ(letter, 'f');
    EXPECT_EQ(digits, 6);
    EXPECT_EQ(unit, 'i');
    EXPECT_TRUE(loose);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(hostFlag, flag);
  }
}

TEST(EngineContext, BlockMarkersEmptyTogether) {
  TestHost host(6144, false);
  EngineContext* c = host.ctx();
  // The nine characters of the opening marker are cut to the first seven.
  setSourceBlockMarkers(c, "<<<longer", ">>>", true);
  EXPECT_STREQ(c->blockOpenMarker, "<<<long");
  EXPECT_STREQ(c->blockCloseMarker, ">>>");
  setSourceBlockMarkers(c, "", ">>>", false);
  EXPECT_STREQ(c->blockOpenMarker, "");
  EXPECT_STREQ(c->blockCloseMarker, "");
  EXPECT_EQ(getSourceSuffixList(c, 'x'), nullptr);
  EXPECT_STREQ(getSourceSuffixList(c, 'l'), "nvx");
}

TEST(EngineContext, ResetToBaseFrame) {
  TestHost host(6144, false);
  EngineContext* c = host.ctx();
  resetToBaseFrame(c);
  // 22 header words, 16 slot words and 16 names of 8 words make 166. The names therefore start at
  // word 38 and lie 32 bytes apart.
  EXPECT_EQ(c->descTop, 166);
  EXPECT_EQ(c->frameIndex, 0);
  EXPECT_EQ(c->descBase[0], 6);
  EXPECT_EQ(c->descBase[15], 16);
  for (int i = 0; i < 16; i++) EXPECT_EQ(c->descBase[22 + i], -1);
  const char* names = reinterpret_cast<const char*>(c->descBase + 38);
  EXPECT_STREQ(names, "ans");
  for (int i = 1; i < 16; i++) EXPECT_EQ(names[32 * i], 0);
}

TEST(EngineContext, ResetKeepsOrRestoresSettings) {
  for (bool full : {false, true}) {
    TestHost host(6144, true);
    EngineContext* c = host.ctx();
    setEngineDisplayFormat(c, 'e', 9, 'i', true, 3, true);
    setCompilerOptions(c, 4, true);
    int tables = c->tableCount;
    NameKey key;
    // A name added at run time must go with either kind of reset, while tol keeps its key.
    ASSERT_EQ(internName(c, "something", 9, 31, &key), 0);
    resetEngineState(c, full);
    EXPECT_EQ(c->tableCount, tables);
    EXPECT_EQ(lookupNameKey(c, "something", 9), 0);
    EXPECT_EQ(lookupNameKey(c, "tol", 3), -14);
    EXPECT_EQ(c->format.letter, full ? 'g' : 'e');
    EXPECT_EQ(c->optimizationLevel, full ? 1 : 4);
  }
}

TEST(EngineContext, ReleaseKeepsGlobalVariables) {
  TestHost host(6144, false);
  EngineContext* c = host.ctx();
  // Two in-use blocks: one held by a global's function-table entry.
  writeFreeHeapHeader(c->heapBase, 4);
  *heapHeaderAt(c, 0) |= HeapInUse;
  // A block is one header unit plus its size, so the second one starts at 1 + 4 = 5 and the free
  // rest at 10, with 288 - 10 - 1 = 277 units.
  writeFreeHeapHeader(c->heapBase + 5, 4);
  *heapHeaderAt(c, 5) |= HeapInUse;
  writeFreeHeapHeader(c->heapBase + 10, c->heapUnits - 11);
  int32_t* entry = functionEntry(c, 1);
  entry[0] = 1;
  // Unit 6 is the one after the header at 5: the entry refers to a block by its data, not by its
  // header.
  entry[2] = 6;
  c->funcTableEntries = 2;
  releaseNonGlobalVariables(c);
  EXPECT_EQ(*heapHeaderAt(c, 0) & HeapInUse, 0u);
  EXPECT_NE(*heapHeaderAt(c, 5) & HeapInUse, 0u);
}

TEST(EngineApiTable, SlotsHoldTheServicesInTheirFixedOrder) {
  TestHost a(6144, false), b(8192, false);
  EXPECT_STREQ(reinterpret_cast<const char* (*)()>(a.ctx()->api[0])(), "Nuvex 6.0");
  EXPECT_EQ(a.ctx()->api[20], reinterpret_cast<EngineApiFn>(&pushRealScalar));
  EXPECT_EQ(a.ctx()->api[3], reinterpret_cast<EngineApiFn>(&findBuiltinRecord));
  EXPECT_EQ(a.ctx()->api[116], reinterpret_cast<EngineApiFn>(&callHookByKey));
  // Two contexts in two blocks have equal tables.
  for (int i = 0; i < EngineApiSlotCount; i++) EXPECT_EQ(a.ctx()->api[i], b.ctx()->api[i]) << i;
  // Calling through the table reaches the engine.
  using PushReal = int (*)(EngineContext*, double);
  ASSERT_EQ(reinterpret_cast<PushReal>(a.ctx()->api[20])(a.ctx(), 2.5), 0);
  EXPECT_EQ(a.ctx()->descTop, 3);
}
