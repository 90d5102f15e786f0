#include "kernel/kernel_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/status.h"
#include "kernel/base/kernel_status.h"
#include "kernel/growth_request.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/drawing_interface.h"
#include "records/plot_memory.h"
#include "tests/support/kernel_test_host.h"

namespace kernel_context_test {

TEST(KernelContext, CreationNeedsRoomForTheKernelAndTheEngine) {
  // 60 KiB satisfy the engine, but the plot region could not hold the
  // default instance's record.
  struct Case {
    int64_t size;
    int status;
  } cases[] = {{8191, 10004}, {8192, 600}, {60 << 10, 10004}, {68 << 10, 0}};
  for (const Case& c : cases) {
    void* block = std::calloc(1, size_t(c.size));
    KernelHandle handle{reinterpret_cast<KernelContext*>(block)};
    EXPECT_EQ(createKernel(&handle, block, c.size, nullptr, LineEndLf), c.status) << c.size;
    EXPECT_EQ(handle.kernel == nullptr, c.status != 0);
    std::free(block);
  }
}

TEST(KernelContext, OneMebibyteIsCutIntoFiveRegions) {
  KernelTestHost host;
  ASSERT_EQ(host.status(), 0);
  KernelContext* k = host.kernel();
  EXPECT_EQ(k->engineBytes, 392448);
  EXPECT_EQ(k->plotRegionBytes, 392448);
  EXPECT_EQ(k->itemStoreBytes, 32704);
  EXPECT_EQ(k->nameTableBytes, 32704);
  EXPECT_EQ(k->variableStoreBytes, 196224);
  EXPECT_EQ(k->engineBytes + k->plotRegionBytes + k->itemStoreBytes + k->nameTableBytes +
                k->variableStoreBytes,
            1046528);
  // Regions follow each other from the end of the header.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(getVariableStore(k)) + k->variableStoreBytes,
            kernelBlock(k) + KernelHeaderSize + 1046528);
  EXPECT_EQ(k->instanceCount, 1);
  EXPECT_EQ(k->nextInstanceId, 1);
  EXPECT_EQ(instanceRecordAt(k, 0)->id, 0);
  EXPECT_EQ(getPlotMemory(k)->capacity, (k->plotRegionBytes - InstanceRecordBytes) / 8 - 4);
  EXPECT_EQ(getNameTable(k)->count, 47);
  // The built-in interface until the host installs one.
  KernelHandle bare{};
  void* block = std::calloc(1, 1 << 20);
  ASSERT_EQ(createKernel(&bare, block, 1 << 20, nullptr, LineEndLf), 0);
  const DrawingInterface* d = bare.kernel->drawingInterface;
  EXPECT_EQ(d->drawPolyline, nullptr);
  EXPECT_EQ(d->deviceScaleX, 1.0);
  EXPECT_EQ(d->layoutUnitY, 8.0);
  EXPECT_EQ(d->hitDistance, 20.0);
  EXPECT_EQ(d->leftMarginFactor, 5.0);
  EXPECT_EQ(d->bottomMarginFactor, 1.5);
  EXPECT_EQ(bare.kernel->currentStyle.lineColor, 0xFF000000u);
  EXPECT_EQ(bare.kernel->savedStyleA.lineColor, 0xFFCCCCCCu);
  std::free(block);
}

TEST(KernelContext, TheOverflowingRegionTakesTheNewRoom) {
  KernelTestHost items;
  KernelContext before = *items.kernel();
  ASSERT_TRUE(items.grow(KernelErrorItemStoreFull));
  KernelContext* k = items.kernel();
  int64_t usable = (int64_t(3) << 19) - KernelHeaderSize - 8;
  usable = usable / 2048 * 2048;
  EXPECT_EQ(k->engineBytes, before.engineBytes);
  EXPECT_EQ(k->plotRegionBytes, before.plotRegionBytes);
  EXPECT_EQ(k->nameTableBytes, before.nameTableBytes);
  EXPECT_EQ(k->variableStoreBytes, before.variableStoreBytes);
  EXPECT_EQ(k->itemStoreBytes, usable - before.engineBytes - before.plotRegionBytes -
                                   before.nameTableBytes - before.variableStoreBytes);

  KernelTestHost names;
  ASSERT_TRUE(names.grow(KernelErrorNoMoreNameSlot));
  k = names.kernel();
  EXPECT_EQ(k->engineBytes, usable / 8 * 3);
  EXPECT_EQ(k->plotRegionBytes, usable / 8 * 3);
  EXPECT_EQ(k->itemStoreBytes, usable / 32);
  EXPECT_EQ(k->nameTableBytes, usable / 32);
  EXPECT_EQ(getNameTable(k)->capacity, nameTableCapacity(int32_t(usable / 32)));
  EXPECT_EQ(getNameTable(k)->count, 47);
}

TEST(KernelContext, GrowthIsReportedInKilobytesOrMegabytes) {
  struct Case {
    int64_t from;
    const char* text;
  } cases[] = {{int64_t(6) << 20, "OV memory expanded to 9.0 MB\n"},
               {int64_t(512) << 10, "OV memory expanded to 768 KB\n"}};
  for (const Case& c : cases) {
    KernelTestHost host(c.from);
    ASSERT_TRUE(host.grow(KernelErrorExhaustedResources));
    EXPECT_EQ(host.err, c.text);
  }
  KernelTestHost full(int64_t(1) << 20, int64_t(1) << 20);
  EXPECT_FALSE(full.grow(KernelErrorExhaustedResources));
  EXPECT_EQ(full.err, "");
  EXPECT_EQ(full.size(), int64_t(1) << 20);
  EXPECT_EQ(full.kernel()->engineBytes, 392448);
}

// At the block's limit the engine's areas trade the room they do not use.
// Work run again after each overflow whose heap and data stack each want
// the other's room would take it in turn for ever, every move a cure: one
// request ends it after a few moves with the work's own status. Where the
// block still grows, the same work gets its room and ends.
TEST(KernelContext, WorkRunAgainAtTheLimitEndsWithItsOwnStatus) {
  int runs = 0;
  // An overflow of the heap, then of the data stack, and so on.
  auto trading = [&runs](KernelTestHost& host) {
    const int code = runs++ % 2 == 0 ? ErrorHeapOverflow : ErrorDataOverflow;
    noteShortfall(host.engine(), code, 4096);
    return code;
  };
  KernelTestHost full(int64_t(1) << 20, int64_t(1) << 20);
  const int status = runWithGrowth(&full.handle, [&] { return trading(full); });
  // The last of the MaxReclaimMoves + 1 runs, an even one, met the heap.
  static_assert(MaxReclaimMoves % 2 == 0);
  EXPECT_EQ(status, ErrorHeapOverflow);
  EXPECT_EQ(runs, MaxReclaimMoves + 1);
  EXPECT_EQ(full.size(), int64_t(1) << 20);
  // Each run of the host's own loop is one operation with its own request.
  runs = 0;
  EXPECT_EQ(full.run([&](KernelContext*) { return trading(full); }), status);
  EXPECT_EQ(runs, MaxReclaimMoves + 1);

  KernelTestHost growing(int64_t(1) << 20, int64_t(8) << 20);
  runs = 0;
  EXPECT_EQ(
      runWithGrowth(&growing.handle,
                    [&] { return growing.size() < (int64_t(4) << 20) ? trading(growing) : 0; }),
      0);
  EXPECT_GE(growing.size(), int64_t(4) << 20);
}

TEST(KernelContext, AMovingBlockKeepsEveryRegion) {
  KernelTestHost host(int64_t(1) << 20, int64_t(64) << 20, true);
  KernelContext* k = host.kernel();
  int32_t a = 0, b = 0;
  ASSERT_EQ(newInstance(k, &a), 0);
  ASSERT_EQ(newInstance(k, &b), 0);
  ItemBuilder items(k, b, "app");
  items.title("Moving");
  int32_t gain = nameId(k, "gain");
  ASSERT_EQ(addInstanceVariable(getVariableStore(k), b, gain, 0), 0);
  ASSERT_EQ(resetInstanceVariables(getVariableStore(k), b), 0);
  ASSERT_EQ(storeVariableText(host, b, gain, "[1 2; 3 4]"), 0);
  double* cells;
  int32_t free;
  findLargestFreePlotBlock(getPlotMemory(k), &cells, &free, false, nullptr);
  for (int i = 0; i < 10; i++) cells[i] = i + 0.5;
  commitPlotBlock(getPlotMemory(k), a, cells, 10);
  instanceRecordAt(k, 2)->subplots[0].plotRef = 77;

  for (int status : {int(KernelErrorItemStoreFull), 3, int(KernelErrorPlotOverflow),
                     int(KernelErrorVariableTooLarge), int(KernelErrorNoMoreNameSlot)}) {
    uint8_t* before = kernelBlock(host.kernel());
    ASSERT_TRUE(host.grow(status));
    EXPECT_NE(kernelBlock(host.kernel()), before);
  }
  k = host.kernel();
  EXPECT_EQ(k->instanceCount, 3);
  ASSERT_NE(findInstanceRecord(k, b), nullptr);
  EXPECT_EQ(findInstanceRecord(k, b)->subplots[0].plotRef, 77);
  int32_t length;
  const char* name = getInstanceName(k, b, &length);
  EXPECT_EQ(std::string(name, size_t(length)), "app");
  const char* title;
  EXPECT_EQ(findHeaderTextItem(k, b, ItemKindTitle, &title, &length), 0);
  int32_t id;
  EXPECT_EQ(lookupIdByName(getNameTable(k), "gain", 0, &id), 0);
  EXPECT_EQ(id, gain);
  EXPECT_EQ(storedValueText(host, b, gain), "1         2\n         3         4");
  int32_t n;
  ASSERT_TRUE(findPlotBlock(getPlotMemory(k), a, &cells, &n));
  EXPECT_EQ(n, 10);
  EXPECT_EQ(cells[9], 9.5);
  EXPECT_TRUE(isPlotMemoryValid(getPlotMemory(k)));
  // The engine still runs, and new values still fit.
  EXPECT_EQ(storeVariableText(host, b, gain, "sum(1:10)"), 0);
  EXPECT_EQ(storedValueText(host, b, gain), "55");
}

}  // namespace kernel_context_test
