#include "engine/core/names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

TEST(NamePool, SpecialNamesAndKeys) {
  TestHost host(6144, false);
  EngineContext* c = host.ctx();
  EXPECT_EQ(lookupNameKey(c, "dim", 3), -4);
  EXPECT_EQ(lookupNameKey(c, "fd", 2), -7);
  EXPECT_EQ(lookupNameKey(c, "id", 2), -10);
  EXPECT_EQ(lookupNameKey(c, "tol", 3), -14);
  // The precompiled ODE driver's 21 names follow, "feval" the last.
  EXPECT_EQ(lookupNameKey(c, "RelTol", 6), -21);
  EXPECT_EQ(lookupNameKey(c, "feval", 5), -155);
  // Then the fields of a caught error.
  EXPECT_EQ(lookupNameKey(c, "message", 7), -163);
  EXPECT_EQ(getNthNameKey(c, 0), -174);
  EXPECT_EQ(lookupNameKey(c, "identifier", 10), -174);
  EXPECT_EQ(getNthNameKey(c, 23), -14);
  EXPECT_EQ(getNthNameKey(c, 26), -4);
  EXPECT_EQ(getNthNameKey(c, 27), 0);
  EXPECT_EQ(getNthNameKey(c, -1), 0);

  NameKey key = 0;
  ASSERT_EQ(internName(c, "alpha", 5, 31, &key), 0);
  EXPECT_EQ(key, -(175 + 5));
  NameKey again = 0;
  ASSERT_EQ(internName(c, "alpha", 5, 31, &again), 0);
  EXPECT_EQ(again, key);
  EXPECT_EQ(c->namePoolSize, -180);

  const char* bytes = nullptr;
  int length = 0;
  ASSERT_EQ(getNameByKey(c, key, &bytes, &length), 0);
  EXPECT_EQ(std::string(bytes, size_t(length)), "alpha");
  EXPECT_EQ(bytes[-1], 5);
  EXPECT_EQ(getNameByKey(c, 0, &bytes, &length), ErrorInvalidKey);
  // Keys from outside (a damaged packed application): before the pool, past
  // the code area's end, or on a byte whose count runs past the end.
  for (NameKey bad : {-181, -40000, 3, -1, -2})
    EXPECT_EQ(getNameByKey(c, bad, &bytes, &length), ErrorInvalidKey) << bad;
}

TEST(NamePool, LengthLimits) {
  TestHost host(6144, false);
  EngineContext* c = host.ctx();
  NameKey key;
  EXPECT_EQ(internName(c, "", 0, 0, &key), ErrorNullName);
  EXPECT_EQ(internName(c, "abcd", 4, 4, &key), 0);
  EXPECT_EQ(internName(c, "abcde", 5, 4, &key), ErrorNameTooLong);
}

TEST(NamePool, FullCodeAreaLeavesPoolUnchanged) {
  TestHost host(6144, false);
  EngineContext* c = host.ctx();
  // Leave 5 bytes between the code in use and the pool.
  c->codeUnitsUsed = c->codeUnits - (5 - c->namePoolSize) / 2;
  int before = c->namePoolSize;
  NameKey key = 0;
  EXPECT_EQ(internName(c, "toolong", 7, 31, &key), ErrorCodeOverflow);
  EXPECT_EQ(c->namePoolSize, before);
  EXPECT_EQ(lookupNameKey(c, "toolong", 7), 0);
  EXPECT_EQ(internName(c, "ok", 2, 31, &key), 0);
}

// The pool grows with the code area past the 32768 bytes that short keys
// reach; a large pool is looked up through its index, which survives moves
// and, dropped, is made again by the next interning.
TEST(NamePool, PoolGrowsPastShortKeysWithAnIndex) {
  TestHost host;
  EngineContext* c = host.ctx();
  std::vector<NameKey> keys;
  char name[16];
  auto nameOf = [&name](int i) { return std::snprintf(name, sizeof name, "name%05d", i); };
  for (int i = 0; i < 6000; i++) {
    int n = nameOf(i);
    NameKey key = 0;
    ASSERT_EQ(host.run([&](EngineContext* ctx) { return internName(ctx, name, n, 31, &key); }), 0);
    keys.push_back(key);
  }
  c = host.ctx();
  EXPECT_GT(-c->namePoolSize, 32768);
  EXPECT_FALSE(isShortNameKey(keys.back()));
  EXPECT_TRUE(isShortNameKey(keys.front()));
  EXPECT_GT(c->nameIndexBlock, 0);
  auto everyNameFound = [&](EngineContext* ctx) {
    for (int i = 0; i < int(keys.size()); i++) {
      int n = nameOf(i);
      ASSERT_EQ(lookupNameKey(ctx, name, n), keys[size_t(i)]) << name;
      const char* bytes = nullptr;
      int length = 0;
      ASSERT_EQ(getNameByKey(ctx, keys[size_t(i)], &bytes, &length), 0);
      ASSERT_EQ(std::string(bytes, size_t(length)), std::string(name, size_t(n)));
    }
    EXPECT_EQ(lookupNameKey(ctx, "name99999", 9), 0);
  };
  everyNameFound(c);
  host.move();
  c = host.ctx();
  everyNameFound(c);
  const int32_t pool = c->namePoolSize;
  NameKey again = 0;
  ASSERT_EQ(internName(c, "name01234", 9, 31, &again), 0);
  EXPECT_EQ(again, keys[1234]);
  EXPECT_EQ(c->namePoolSize, pool);
  // Without the index the pool is searched; the next new name makes it again.
  dropNameIndex(c);
  everyNameFound(c);
  ASSERT_EQ(host.run([](EngineContext* ctx) { return internName(ctx, "fresh", 5, 31, nullptr); }),
            0);
  c = host.ctx();
  EXPECT_GT(c->nameIndexBlock, 0);
  everyNameFound(c);
}
