#include "kernel/name_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "tests/support/kernel_test_host.h"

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

}  // namespace name_table_test
