// Dumping a kernel and restoring it into another: the chunk sequence and
// header, what comes back, exact round trips, growth while restoring, and
// damaged dumps.
#include "kernel/kernel_dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/snapshot.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/command_prompt.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "tests/support/kernel_test_host.h"

namespace kernel_dump_test {

// The chunks of a dump as the writer moved them, uncompressed.
struct Chunks {
  std::vector<std::string> list;
  std::vector<int64_t> sizes() const {
    std::vector<int64_t> s;
    for (const std::string& c : list) s.push_back(int64_t(c.size()));
    return s;
  }
};

bool recordChunk(const void* bytes, int64_t length, void* data) {
  static_cast<Chunks*>(data)->list.emplace_back(static_cast<const char*>(bytes), size_t(length));
  return true;
}

// Replays recorded chunks; a request of another size than the next chunk's
// fails, as the codec's exact-length inflation does.
struct Replay {
  explicit Replay(const std::vector<std::string>* list) : chunks(list) {}
  const std::vector<std::string>* chunks;
  size_t next = 0;
  std::vector<int64_t> asked;
};

bool replayChunk(void* bytes, int64_t length, void* data) {
  auto* r = static_cast<Replay*>(data);
  r->asked.push_back(length);
  if (r->next >= r->chunks->size() || int64_t((*r->chunks)[r->next].size()) != length) {
    return false;
  }
  std::memcpy(bytes, (*r->chunks)[r->next].data(), size_t(length));
  r->next++;
  return true;
}

bool seekReplay(int32_t mode, int64_t* position, void* data) {
  auto* r = static_cast<Replay*>(data);
  if (mode == 0)
    *position = int64_t(r->next);
  else
    r->next = size_t(*position);
  return true;
}

template <typename T>
T chunkAs(const std::string& chunk) {
  T value;
  std::memcpy(&value, chunk.data(), sizeof value);
  return value;
}

// An application in the default instance, as a loaded application file
// is: a figure drawn from y, and optional restore and idle handlers;
// initialised and drawn.
struct Demo {
  KernelTestHost& host;
  int32_t id = 0, gain = -1, y = -1;
  Demo(KernelTestHost& h, bool handlers, const std::string& drawCode = "plot(y)",
       const std::vector<std::string>& extensions = {})
      : host(h) {
    KernelContext* k = host.kernel();
    EXPECT_EQ(newInstance(k, nullptr), 0);
    ItemBuilder items(k, id, "demo");
    items.title("Demo");
    for (const std::string& e : extensions) items.textItem(ItemKindExtension, e);
    items.textItem(ItemKindFigure, "fig");
    gain = nameId(k, "gain");
    y = nameId(k, "y");
    items.handler(ItemKindDraw, nameId(k, "drawit"), {}, {y});
    if (handlers) {
      items.handler(ItemKindRestore, nameId(k, "onrestore"), {}, {});
      items.handler(ItemKindIdle, nameId(k, "tick"), {}, {});
    }
    addInstanceVariable(getVariableStore(k), id, gain, 0);
    addInstanceVariable(getVariableStore(k), id, y, 0);
    EXPECT_EQ(resetInstanceVariables(getVariableStore(k), id), 0);
    EXPECT_EQ(loadInstanceFunctions(k, id,
                                    "function drawit(y)\n " + drawCode +
                                        "\nendfunction\n"
                                        "function onrestore\n disp('restored')\nendfunction\n"
                                        "function tick\nendfunction\n"),
              0);
    KernelHandle* handle = &host.handle;
    EXPECT_EQ(host.run([&](KernelContext*) { return initInstance(handle, id); }), 0) << host.err;
    EXPECT_EQ(host.run([&](KernelContext*) { return storeVariableText(host, id, gain, "2"); }), 0);
    EXPECT_EQ(host.run([&](KernelContext*) { return storeVariableText(host, id, y, "[0 2 4]"); }),
              0);
    EXPECT_EQ(redrawInstance(handle, id), 0) << host.err;
  }
};

Chunks dump(KernelTestHost& host, const char* extra = "", bool dropHistory = true) {
  Chunks chunks;
  int status = dumpKernel(&host.handle, int32_t(host.size()), extra, int32_t(std::strlen(extra)),
                          dropHistory, &recordChunk, nullptr, &chunks);
  EXPECT_TRUE(status == 0 || status == KernelStatusRedraw) << status << host.err;
  return chunks;
}

int restore(KernelTestHost& host, const Chunks& chunks, bool seek = true,
            const char** extra = nullptr, int32_t* extraLength = nullptr) {
  Replay replay{&chunks.list};
  int64_t memorySize = host.maxSize;
  return restoreKernelDump(&host.handle, &memorySize, extra, extraLength, &replayChunk,
                           seek ? &seekReplay : nullptr, &replay, nullptr, nullptr);
}

std::string regionBytes(const void* at, int64_t n) {
  return std::string(static_cast<const char*>(at), size_t(n));
}

TEST(KernelDump, ChunksInOrderAndTheHeader) {
  KernelTestHost host;
  Demo demo(host, true);
  Chunks chunks = dump(host, "credits");
  ASSERT_EQ(chunks.list.size(), 18u);  // no extension list: no chunk 3
  auto h = chunkAs<KernelDumpHeader>(chunks.list[0]);
  auto snap = chunkAs<EngineSnapshotHeader>(chunks.list[2]);
  std::vector<int64_t> expected = {116,
                                   4,
                                   84,
                                   4 * int64_t(snap.descWords),
                                   8 * int64_t(snap.dataCells),
                                   8 * int64_t(snap.heapUnits),
                                   16 * int64_t(snap.tableEntries),
                                   2 * int64_t(snap.codeUnits),
                                   std::abs(int64_t(snap.namePoolBytes)),
                                   4,
                                   h.plotMemoryBytes,
                                   24160 * int64_t(h.instanceCount),
                                   4 * int64_t(h.itemWordCount),
                                   h.nameTableBytes,
                                   h.variableRecordBytes,
                                   8 * int64_t(h.variableHeapUnits),
                                   7,
                                   4};
  EXPECT_EQ(chunks.sizes(), expected);
  EXPECT_EQ(chunkAs<int32_t>(chunks.list[1]), 0);
  EXPECT_EQ(chunkAs<int32_t>(chunks.list[17]), -1);  // no position callback
  EXPECT_EQ(chunks.list[16], "credits");
  EXPECT_EQ(h.memorySize, int32_t(host.size()));
  EXPECT_EQ(h.instanceCount, 1);
  EXPECT_EQ(h.nextInstanceId, 1);
  EXPECT_EQ(h.nameTableBytes, (47 + 5) * 32 + 8);
  EXPECT_EQ(h.mouseMode, 1);
  EXPECT_EQ(h.interactiveHighlight, 1);
  EXPECT_EQ(chunks.list[0].substr(56, 28),
            std::string("\0\0\0\0\0\0\0\0\x5F\0\x01\0\xCC\xCC\xCC\xFF"
                        "\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF\xFF",
                        28));
  // The restore handler ran after the chunks were written.
  EXPECT_EQ(host.out, "restored\n");
}

TEST(KernelDump, RestoreBringsBackItemsNamesValuesFigureAndText) {
  KernelTestHost first;
  Demo demo(first, true);
  Chunks chunks = dump(first, "credits");
  KernelContext* a = first.kernel();

  KernelTestHost second;
  Replay replay{&chunks.list};
  const char* extra = nullptr;
  int32_t extraLength = -1;
  int64_t memorySize = 0;
  ASSERT_EQ(restoreKernelDump(&second.handle, &memorySize, &extra, &extraLength, &replayChunk,
                              &seekReplay, &replay, nullptr, nullptr),
            0)
      << second.err;
  // The reader was asked for every chunk up to the extra text, in order.
  std::vector<int64_t> asked = chunks.sizes();
  asked.pop_back();
  EXPECT_EQ(replay.asked, asked);
  EXPECT_EQ(memorySize, int64_t(first.size()));
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(std::string(extra), "credits");
  EXPECT_EQ(extraLength, 7);
  KernelContext* b = second.kernel();
  EXPECT_EQ(second.out, "restored\n");
  EXPECT_EQ(b->instanceCount, 1);
  EXPECT_EQ(b->nextInstanceId, 1);
  EXPECT_EQ(regionBytes(getItemStore(b), 4 * int64_t(b->itemWordCount)),
            regionBytes(getItemStore(a), 4 * int64_t(a->itemWordCount)));
  EXPECT_EQ(regionBytes(getNameTable(b), nameTableDumpSize(getNameTable(b))),
            regionBytes(getNameTable(a), nameTableDumpSize(getNameTable(a))));
  EXPECT_EQ(storedValueText(second, demo.id, demo.gain), "2");
  EXPECT_EQ(storedValueText(second, demo.id, demo.y), storedValueText(first, demo.id, demo.y));
  InstanceRecord* r = findInstanceRecord(b, demo.id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->idleState, 2);
  EXPECT_EQ(r->idleNext, -1.0);
  // The plot block cell for cell, and a redraw (restored bytecode and
  // built-in indices) records the same list again.
  std::string before = plotBlockText(a, demo.id);
  EXPECT_EQ(plotBlockText(b, demo.id), before);
  EXPECT_NE(before, "none");
  ASSERT_EQ(redrawInstance(&second.handle, demo.id), 0) << second.err;
  EXPECT_EQ(plotBlockText(second.kernel(), demo.id), before);
}

TEST(KernelDump, DumpOfARestoredKernelIsTheSameStream) {
  KernelTestHost first(int64_t(4) << 20);
  Demo demo(first, false);
  Chunks one = dump(first);
  KernelTestHost second(int64_t(4) << 20);
  ASSERT_EQ(restore(second, one), 0) << second.err;
  Chunks two = dump(second);
  ASSERT_EQ(two.sizes(), one.sizes());
  for (size_t i = 0; i < one.list.size(); i++) EXPECT_TRUE(one.list[i] == two.list[i]) << i;
}

// The example application file, loaded into instance 0, initialised and
// drawn as nvx --app does.
void loadExample(KernelTestHost& host) {
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/tests/apps/e2e_demo.ov", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  int32_t instance = 0;
  KernelHandle* handle = &host.handle;
  ASSERT_EQ(host.run([&](KernelContext*) {
    return loadApplicationText(handle,
                               {.name = "e2e_demo.ov",
                                .sourcePath = "e2e_demo.ov",
                                .text = text.data(),
                                .textLength = int32_t(text.size())},
                               &instance, nullptr, nullptr);
  }),
            0)
      << host.err;
  ASSERT_EQ(host.run([&](KernelContext*) { return initInstance(handle, 0); }), 0) << host.err;
  int status = redrawInstance(handle, 0);
  ASSERT_TRUE(status == 0 || status == KernelStatusRedraw) << status;
}

TEST(KernelDump, ExampleApplicationRoundTripsExactly) {
  KernelTestHost first(int64_t(4) << 20);
  loadExample(first);
  Chunks one = dump(first);
  auto h = chunkAs<KernelDumpHeader>(one.list[0]);
  EXPECT_EQ(h.instanceCount, 1);
  EXPECT_EQ(h.nextInstanceId, 1);
  EXPECT_EQ(h.nameTableBytes, 1576);
  EXPECT_EQ(one.list.size(), 18u);
  EXPECT_EQ(one.list[10].size(), size_t(h.plotMemoryBytes));
  EXPECT_EQ(one.list[11].size(), 24160u);
  KernelTestHost second(int64_t(4) << 20);
  ASSERT_EQ(restore(second, one), 0) << second.err;
  EXPECT_EQ(plotBlockText(second.kernel(), 0), plotBlockText(first.kernel(), 0));
  Chunks two = dump(second);
  ASSERT_EQ(two.sizes(), one.sizes());
  for (size_t i = 0; i < one.list.size(); i++) EXPECT_TRUE(one.list[i] == two.list[i]) << i;
}

TEST(KernelDump, ExtensionsGoToTheLoaderInOrder) {
  KernelTestHost first;
  Demo demo(first, false, "plot(y)", {"ctrl", "extra"});
  Chunks chunks = dump(first);
  ASSERT_EQ(chunks.list[2], "ctrl;extra;");
  std::vector<std::string> loaded;
  auto loader = [](KernelContext*, const char* name, int32_t length, void* data) {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name, size_t(length));
    return 0;
  };
  KernelTestHost second;
  Replay replay{&chunks.list};
  ASSERT_EQ(restoreKernelDump(&second.handle, nullptr, nullptr, nullptr, &replayChunk, nullptr,
                              &replay, loader, &loaded),
            0);
  EXPECT_EQ(loaded, (std::vector<std::string>{"ctrl", "extra"}));
  KernelTestHost third;
  EXPECT_EQ(restore(third, chunks), ErrorIllegal);  // listed, but no loader
}

TEST(KernelDump, RestoreGrowsThePlotRegionAndTheEngineArea) {
  // A figure larger than a 1 MiB kernel's plot region, and a global larger
  // than its engine area.
  KernelTestHost first(int64_t(16) << 20);
  Demo demo(first, false, "plot(1:40000)");
  const char line[] = "global big; big = zeros(1, 120000);";
  int status = runCommandText(&first.handle, line, int32_t(std::strlen(line)));
  ASSERT_TRUE(status == 0 || status == KernelStatusRedraw) << status << first.err;
  Chunks chunks = dump(first, "credits");

  // The block moves at every growth: no address survives it.
  KernelTestHost grown(int64_t(1) << 20, int64_t(64) << 20, true);
  const char* extra = nullptr;
  ASSERT_EQ(restore(grown, chunks, true, &extra), 0) << grown.err;
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(std::string(extra), "credits");
  EXPECT_GT(grown.size(), int64_t(1) << 20);
  EXPECT_NE(grown.err.find("OV memory expanded"), std::string::npos);
  EXPECT_EQ(plotBlockText(grown.kernel(), demo.id), plotBlockText(first.kernel(), demo.id));

  // Without a seek callback the snapshot cannot be read again.
  KernelTestHost noSeek;
  status = restore(noSeek, chunks, false);
  EXPECT_TRUE(status == 1 || status == 3 || status == 5 || status == 6) << status;
}

TEST(KernelDump, MemorySizeOfTheDumpBecomesTheHostsMaximum) {
  KernelTestHost first;
  Demo demo(first, false);
  for (int32_t asked : {0, -4, 3 << 20}) {
    Chunks chunks;
    ASSERT_EQ(dumpKernel(&first.handle, asked, "", 0, true, &recordChunk, nullptr, &chunks), 0);
    KernelTestHost second;
    Replay replay{&chunks.list};
    int64_t maximum = int64_t(5) << 20;
    ASSERT_EQ(restoreKernelDump(&second.handle, &maximum, nullptr, nullptr, &replayChunk, nullptr,
                                &replay, nullptr, nullptr),
              0);
    // A size that is not positive leaves the maximum as it was.
    EXPECT_EQ(maximum, asked > 0 ? asked : int64_t(5) << 20) << asked;
  }
  // Growth stops where the 32-bit region sizes end, whatever the maximum.
  KernelHostInterface host{&defaultHostDialog, &defaultHostBusy, nullptr, INT32_MAX,
                           int64_t(1) << 40};
  void* block = nullptr;
  int64_t size = INT32_MAX;
  EXPECT_FALSE(growKernelMemory(&block, &size, &host));
  EXPECT_EQ(size, INT32_MAX);
}

// A dump changed by `edit` (chunks by index) restores with `status`.
struct BadCase {
  const char* what;
  std::function<void(std::vector<std::string>&)> edit;
  int status;
};

// The value slots of the first variable set in a variable record chunk:
// word indexes (in the chunk) of the slots at or above 0 (blocks) and below
// (no value); none when the set keeps no undo rows.
void findSlots(const std::string& chunk, std::vector<size_t>* used, std::vector<size_t>* unset) {
  const auto* w = reinterpret_cast<const int32_t*>(chunk.data() + sizeof(VariableStore));
  int32_t n = w[2], levels = chunkAs<VariableStore>(chunk).maxUndoLevels;
  if (w[0] != 5 + 2 * n + (n + 1) * levels) return;
  for (int32_t r = 0; r < levels; r++) {
    for (int32_t i = 1; i <= n; i++) {
      size_t at = size_t(5 + 2 * n + r * (n + 1) + i);
      (w[at] >= 0 ? used : unset)->push_back(sizeof(VariableStore) / 4 + at);
    }
  }
}

template <typename T>
void setField(std::string& chunk, size_t offset, T value) {
  std::memcpy(chunk.data() + offset, &value, sizeof value);
}

TEST(KernelDump, DamagedDumpsFailWithoutHarm) {
  KernelTestHost first;
  Demo demo(first, false);
  Chunks good = dump(first);
  auto h = chunkAs<KernelDumpHeader>(good.list[0]);
  const size_t plot = 10, items = 12, names = 13, sets = names + 1;
  // The slots of the demo's variables: a value each in the current row,
  // none in the other undo rows.
  std::vector<size_t> used, unset;
  findSlots(good.list[sets], &used, &unset);
  ASSERT_FALSE(used.empty());
  ASSERT_FALSE(unset.empty());
  const int32_t usedBlock = chunkAs<int32_t>(good.list[sets].substr(4 * used[0]));
  std::vector<BadCase> cases = {
      {"header cut short", [](auto& c) { c[0].resize(100); }, ErrorEndOfFile},
      {"extension list missing", [](auto& c) { c.resize(1); }, ErrorEndOfFile},
      {"extensions without loader",
       [](auto& c) {
         setField<int32_t>(c[1], 0, 4);
         c.insert(c.begin() + 2, "abc;");
       },
       ErrorIllegal},
      {"plot chunk cut", [&](auto& c) { c[plot].resize(c[plot].size() - 8); }, ErrorInit},
      {"instance count -1", [](auto& c) { setField<int32_t>(c[0], 12, -1); }, ErrorInit},
      {"item words 2^30", [](auto& c) { setField<int32_t>(c[0], 16, 1 << 30); }, ErrorInit},
      {"negative extra text", [](auto& c) { setField<int32_t>(c[0], 4, -5); }, ErrorInit},
      {"name table size not whole entries", [](auto& c) { setField<int32_t>(c[0], 20, 1000); },
       ErrorInit},
      {"item of length 0",
       [&](auto& c) { setField<int32_t>(c[items], 4 * InstanceHeaderItemWords + 4, 0); },
       ErrorInit},
      {"items before the first header", [&](auto& c) { setField<int32_t>(c[items], 0, 2); },
       ErrorInit},
      {"handler record past its item",
       [&](auto& c) {
         // The draw handler's input count: the fourth item (header, title,
         // figure, draw).
         const int32_t* w = reinterpret_cast<const int32_t*>(c[items].data());
         int32_t at = 0;
         for (int i = 0; i < 3; i++) at += w[at + 1];
         setField<int32_t>(c[items], 4 * size_t(at + 3), 1000);
       },
       ErrorInit},
      {"plot blocks overrun the memory", [&](auto& c) { setField<double>(c[plot], 8, 1e6); },
       ErrorInit},
      {"name count above the capacity", [&](auto& c) { setField<int32_t>(c[names], 4, 1 << 20); },
       ErrorInit},
      {"name count whose size overflows 32 bits",
       [&](auto& c) { setField<int32_t>(c[names], 4, 0x17000000); }, ErrorInit},
      {"stored value longer than its block",
       [&](auto& c) { setField<int32_t>(c[names + 2], 12, 1 << 20); }, ErrorInit},
      {"draw handler outside the items",
       [](auto& c) {
         setField<int32_t>(
             c[11], offsetof(InstanceRecord, subplots) + offsetof(SubplotRecord, drawHandler), 5);
       },
       ErrorInit},
      {"current instance missing", [](auto& c) { setField<int32_t>(c[0], 40, 7); }, ErrorInit},
      {"variable sets cut", [&](auto& c) { setField<int32_t>(c[names + 1], 12, 9); }, ErrorInit},
      {"value slot past the heap",
       [&](auto& c) { setField<int32_t>(c[sets], 4 * used[0], 1 << 24); }, ErrorInit},
      {"value slot inside its block",
       [&](auto& c) { setField<int32_t>(c[sets], 4 * used[0], usedBlock + 1); }, ErrorInit},
      {"empty slot below the markers",
       [&](auto& c) { setField<int32_t>(c[sets], 4 * unset[0], VariableSlotNeeded - 1); },
       ErrorInit},
      {"empty slot naming a value of another",
       [&](auto& c) { setField<int32_t>(c[sets], 4 * unset[0], usedBlock); }, ErrorInit},
  };
  ASSERT_GE(h.itemWordCount, InstanceHeaderItemWords);
  for (const BadCase& bad : cases) {
    Chunks chunks = good;
    bad.edit(chunks.list);
    KernelTestHost second(int64_t(1) << 20, int64_t(4) << 20);
    EXPECT_EQ(restore(second, chunks), bad.status) << bad.what;
  }
}

// Counts of the items near INT32_MAX: the sums of the checks must not wrap
// (a wrapped position once passed the bounds test). Each count of a string,
// a handler's outputs and inputs from 2^31 - 16 to 2^31 - 1 is refused.
TEST(KernelDump, ItemCountsNearTheLargestIntegerAreRefused) {
  KernelTestHost first;
  Demo demo(first, false);
  Chunks good = dump(first);
  const size_t items = 12;
  // Word indices: the title's byte count (the item after the header), the
  // draw handler's output and input counts (the fourth item).
  const int32_t* w = reinterpret_cast<const int32_t*>(good.list[items].data());
  int32_t draw = 0;
  for (int i = 0; i < 3; i++) draw += w[draw + 1];
  ASSERT_EQ(w[draw], ItemKindDraw);
  const int32_t title = InstanceHeaderItemWords + 2;
  for (int32_t word : {title, draw + 3, draw + 4}) {
    for (int64_t count = (int64_t(1) << 31) - 16; count <= INT32_MAX; count++) {
      Chunks chunks = good;
      setField<int32_t>(chunks.list[items], 4 * size_t(word), int32_t(count));
      KernelTestHost second(int64_t(1) << 20, int64_t(4) << 20);
      EXPECT_EQ(restore(second, chunks), ErrorInit) << "word " << word << " count " << count;
    }
  }
}

// Byte offset in the plot chunk of the first record of a kind in the first
// block's display list; the chunk is the memory's header, then cells.
size_t displayRecordOffset(const std::string& plot, int32_t kind) {
  auto cell = [&](size_t i) { return chunkAs<double>(plot.substr(8 + 8 * i, 8)); };
  size_t end = 2 + size_t(cell(0)) - 2;
  for (size_t at = 2; at + 4 <= end; at += 4 + size_t(cell(at + 3)))
    if (cell(at) == kind) return 8 + 8 * at;
  return 0;
}

// The display lists are checked record by record: what drawing and hit
// testing index with must be in range, so a packed file cannot carry a menu
// item or a section that no code path expects.
TEST(KernelDump, DamagedDisplayListsAreRefused) {
  KernelTestHost first;
  Demo demo(first, false, "popupmenu('m', {'one', 'two'}, 2)");
  Chunks good = dump(first);
  const size_t plot = 10;
  size_t menu = displayRecordOffset(good.list[plot], DisplayItemKindPopupMenu);
  size_t marker = displayRecordOffset(good.list[plot], DisplayItemKindSectionMarker);
  ASSERT_GT(menu, 0u);
  ASSERT_GT(marker, 0u);
  const double nan = std::nan("");
  std::vector<BadCase> cases = {
      {"selected item INT32_MIN",
       [&](auto& c) { setField<double>(c[plot], menu + 32, -2147483648.0); }, ErrorInit},
      {"open item INT32_MIN", [&](auto& c) { setField<double>(c[plot], menu + 40, -2147483648.0); },
       ErrorInit},
      {"selected item NaN", [&](auto& c) { setField<double>(c[plot], menu + 32, nan); }, ErrorInit},
      {"selected item past the items", [&](auto& c) { setField<double>(c[plot], menu + 32, 3); },
       ErrorInit},
      {"more items than item bytes", [&](auto& c) { setField<double>(c[plot], menu + 48, 100); },
       ErrorInit},
      {"texts past the record", [&](auto& c) { setField<double>(c[plot], menu + 64, 1000); },
       ErrorInit},
      {"record length past the list", [&](auto& c) { setField<double>(c[plot], menu + 24, 1e6); },
       ErrorInit},
      {"record length not whole", [&](auto& c) { setField<double>(c[plot], menu + 24, 10.5); },
       ErrorInit},
      {"kind not whole", [&](auto& c) { setField<double>(c[plot], menu, nan); }, ErrorInit},
      {"section of no subplot", [&](auto& c) { setField<double>(c[plot], marker + 32, 1e9); },
       ErrorInit},
  };
  for (const BadCase& bad : cases) {
    Chunks chunks = good;
    bad.edit(chunks.list);
    KernelTestHost second(int64_t(1) << 20, int64_t(4) << 20);
    EXPECT_EQ(restore(second, chunks), bad.status) << bad.what;
  }
  // The undamaged list, an open menu on its first item included, restores.
  Chunks open = good;
  setField<double>(open.list[plot], menu + 40, 1);
  KernelTestHost second(int64_t(1) << 20, int64_t(4) << 20);
  EXPECT_EQ(restore(second, open), 0) << second.err;
}

}  // namespace kernel_dump_test
