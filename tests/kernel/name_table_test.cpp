#include "kernel/name_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/variable_store.h"
#include "tests/support/kernel_test_host.h"
#include "tests/support/sanitizer_share.h"

namespace name_table_test {

struct Table {
  explicit Table(int32_t bytes) : space(size_t(bytes) / 4 + 1) {}
  NameTable* get() { return reinterpret_cast<NameTable*>(space.data()); }
  std::vector<int32_t> space;
};

TEST(NameTable, CapacityAndSeeds) {
  Table small(255);
  EXPECT_EQ(initNameTable(small.get(), 255), 10002);
  Table t(256);
  ASSERT_EQ(initNameTable(t.get(), 256), 0);
  EXPECT_EQ(t.get()->capacity, 7);

  KernelTestHost host;
  NameTable* names = getNameTable(host.kernel());
  EXPECT_EQ(names->count, 47);
  EXPECT_EQ(nameTableDumpSize(names), 47 * 32 + 8);
  int32_t id;
  EXPECT_EQ(lookupIdByName(names, "_event", 0, &id), 0);
  EXPECT_EQ(id, 27);
  EXPECT_EQ(lookupIdByName(names, "_help", 0, &id), 0);
  EXPECT_EQ(id, 105);
  EXPECT_EQ(addName(names, "gain", 0, &id), 0);
  EXPECT_EQ(id, 106);
}

TEST(NameTable, AddAndLookUp) {
  Table t(1024);
  ASSERT_EQ(initNameTable(t.get(), 1024), 0);
  int32_t id = -1;
  EXPECT_EQ(addName(t.get(), "a", 0, &id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(addNameWithId(t.get(), 40, "speed", 5), 0);
  EXPECT_EQ(addName(t.get(), "limit", 0, &id), 0);
  EXPECT_EQ(id, 41);
  // A duplicate gives its id and 10011; the count stays.
  EXPECT_EQ(addName(t.get(), "speedy", 5, &id), 10011);
  EXPECT_EQ(id, 40);
  EXPECT_EQ(t.get()->count, 3);
  EXPECT_EQ(addNameWithId(t.get(), 40, "other", 0), 10011);
  EXPECT_EQ(addNameWithId(t.get(), 7, "limit", 0), 10011);
  EXPECT_EQ(addNameWithId(t.get(), int32_t(1) << 30, "big", 0), 10011);
  EXPECT_EQ(addNameWithId(t.get(), -(int32_t(1) << 30) - 1, "small", 0), 10011);
  EXPECT_EQ(lookupIdByName(t.get(), "nothing", 0, &id), 10010);
  const char* name;
  EXPECT_EQ(lookupNameById(t.get(), 41, &name), 0);
  EXPECT_STREQ(name, "limit");
  EXPECT_EQ(lookupNameById(t.get(), 5, &name), 10010);

  // Names equal in their first 28 bytes are one name.
  std::string longName(28, 'x');
  EXPECT_EQ(addName(t.get(), (longName + "1").c_str(), 0, &id), 0);
  int32_t same;
  EXPECT_EQ(lookupIdByName(t.get(), (longName + "2").c_str(), 0, &same), 0);
  EXPECT_EQ(same, id);
  EXPECT_EQ(lookupNameById(t.get(), id, &name), 0);
  EXPECT_EQ(nameTableNameLength(name), 28);
  EXPECT_EQ(lookupIdByName(t.get(), longName.c_str(), 27, &same), 10010);
}

TEST(NameTable, AFullTableRefusesEvenANameItHolds) {
  Table t(256);
  ASSERT_EQ(initNameTable(t.get(), 256), 0);
  int32_t id;
  for (int i = 0; i < 7; i++) {
    const std::string name = std::string("n").append(std::to_string(i));
    EXPECT_EQ(addName(t.get(), name.c_str(), 0, &id), 0);
  }
  EXPECT_EQ(addName(t.get(), "n0", 0, &id), 10003);
  EXPECT_EQ(addNameWithId(t.get(), 99, "new", 0), 10003);
  // Resizing never drops entries.
  EXPECT_EQ(resizeNameTable(t.get(), 255), 10002);
  EXPECT_EQ(resizeNameTable(t.get(), 288), 0);
  EXPECT_EQ(t.get()->capacity, 8);
}

// The index beside a table of many names: every name is found by name and
// by id after names were added, after the table moved with its block
// (reading the moved table's room as garbage would lose names) and after
// it was read back; a table whose room cannot hold the index and one more
// name counts as full.
TEST(NameTable, ManyNamesAreFoundAfterEveryChange) {
  KernelTestHost host(int64_t(1) << 20, int64_t(256) << 20, true);
  ASSERT_EQ(host.status(), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 20000; i++) names.push_back("name" + std::to_string(i * 7919 % 20011));
  auto expectAllFound = [&](size_t upTo) {
    NameTable* t = getNameTable(host.kernel());
    for (size_t i = 0; i < upTo; i++) {
      int32_t id = -1;
      ASSERT_EQ(lookupIdByName(t, names[i].c_str(), 0, &id), 0) << names[i];
      EXPECT_EQ(id, FirstUserNameId + int32_t(i)) << names[i];
    }
  };
  for (size_t i = 0; i < names.size(); i++) {
    int32_t id = -1;
    ASSERT_EQ(host.run([&](KernelContext* k) {
      int status = addName(getNameTable(k), names[i].c_str(), 0, &id);
      return status == KernelErrorVariableDuplicate ? 0 : status;
    }),
              0);
    EXPECT_EQ(id, FirstUserNameId + int32_t(i));
    if (i % 4999 == 0) {
      expectAllFound(i + 1);
      host.move();
      expectAllFound(i + 1);
    }
  }
  expectAllFound(names.size());
  // A name already there keeps its id.
  int32_t id = -1;
  EXPECT_EQ(addName(getNameTable(host.kernel()), names[77].c_str(), 0, &id), 10011);
  EXPECT_EQ(id, FirstUserNameId + 77);

  // A copy read back (as a packed application's table is) into room
  // holding another table's index finds its own names.
  std::vector<int32_t> room(size_t(1) << 20, 0);
  auto* copy = reinterpret_cast<NameTable*>(room.data());
  ASSERT_EQ(initNameTable(copy, int32_t(room.size() * 4)), 0);
  for (int i = 0; i < 3000; i++) {
    ASSERT_EQ(addName(copy, ("other" + std::to_string(i)).c_str(), 0, &id), 0);
  }
  NameTable* table = getNameTable(host.kernel());
  std::memcpy(copy, table, size_t(nameTableDumpSize(table)));
  ASSERT_EQ(resizeNameTable(copy, int32_t(room.size() * 4)), 0);
  for (size_t i = 0; i < names.size(); i += 97) {
    ASSERT_EQ(lookupIdByName(copy, names[i].c_str(), 0, &id), 0) << names[i];
    EXPECT_EQ(id, FirstUserNameId + int32_t(i));
  }
  EXPECT_EQ(lookupIdByName(copy, "other5", 0, &id), 10010);

  // Without room for the index and another name, the table is full; names
  // are still found.
  Table tight(8 + 100 * 32 + 40);
  ASSERT_EQ(initNameTable(tight.get(), 8 + 100 * 32 + 40), 0);
  int added = 0;
  while (addName(tight.get(), ("n" + std::to_string(added)).c_str(), 0, &id) == 0) added++;
  EXPECT_GE(added, 64);
  EXPECT_LT(added, 101);
  for (int i = 0; i < added; i++) {
    ASSERT_EQ(lookupIdByName(tight.get(), ("n" + std::to_string(i)).c_str(), 0, &id), 0);
    EXPECT_EQ(id, i);
  }
}

// Loading an application with many names and starting it do work that
// grows with their number: the searches of the name table and of the
// variable set, and the make graphs built for the handlers run at start,
// step over about 8 times as many entries for 8 times as many names,
// declared in one variables statement or by init lines.
TEST(NameTable, LoadingManyNamesIsLinear) {
  const bool cut = testsupport::cutDownUnderSanitizers();
  const int small = cut ? 2000 : 8000;
  auto variables = [](int n) {
    std::string text = "title \"t\"\nvariables v0";
    for (int i = 1; i < n; i++) text += ", v" + std::to_string(i);
    return text + "\ninit v0 = 1\n";
  };
  auto inits = [](int n) {
    std::string text = "title \"t\"\nvariables _implicit\n";
    for (int i = 0; i < n; i++) text += "init v" + std::to_string(i) + " = 1\n";
    return text;
  };
  // The steps of loading and starting the text; `started` values are set.
  auto work = [](const std::string& text, int n, int started, std::string* out = nullptr) {
    KernelTestHost host(int64_t(1) << 20, int64_t(1) << 30);
    EXPECT_EQ(host.status(), 0);
    const int64_t before = kernelSearchSteps;
    int32_t id = -1;
    EXPECT_EQ(loadApplicationText(&host.handle,
                                  {.name = "many.ov",
                                   .nameLength = 7,
                                   .text = text.data(),
                                   .textLength = int32_t(text.size())},
                                  &id, nullptr, nullptr),
              0)
        << host.err.substr(0, 300);
    EXPECT_EQ(initInstance(&host.handle, id), 0) << host.err.substr(0, 300);
    const int64_t steps = kernelSearchSteps - before;
    VariableStore* store = getVariableStore(host.kernel());
    int32_t count = 0, declared = 0, set = 0;
    const int32_t* pairs = getInstanceVariablePairs(store, id, &count);
    const int32_t* slots = getVariableLevelSlots(store, id, 0);
    for (int32_t v = 0; pairs != nullptr && slots != nullptr && v < count; v++) {
      if (pairs[2 * v] <= SpecialHelp) continue;
      declared++;
      set += slots[v] >= VariableSlotEmpty;
    }
    EXPECT_EQ(declared, n);
    EXPECT_EQ(set, started);
    if (out != nullptr) *out = host.out;
    return steps;
  };
  const int64_t declared = work(variables(small), small, 1);
  const int64_t declaredLarge = work(variables(8 * small), 8 * small, 1);
  EXPECT_LE(declaredLarge, 10 * declared + 1000) << declared << " " << declaredLarge;
  const int64_t initialised = work(inits(small), small, small);
  const int64_t initialisedLarge = work(inits(8 * small), 8 * small, 8 * small);
  EXPECT_LE(initialisedLarge, 10 * initialised + 1000) << initialised << " " << initialisedLarge;
  // Among init lines, a make item still computes what a handler reads.
  std::string out;
  work(inits(300) + "make w = v299 + 1\ninit disp(w)\n", 301, 301, &out);
  EXPECT_NE(out.find('2'), std::string::npos) << out;
}

}  // namespace name_table_test
