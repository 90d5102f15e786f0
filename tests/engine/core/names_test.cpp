/*
 * Checks the name pool, which grows downward from the end of the code area and is addressed by
 * negative keys. A key is the offset of a name's length byte, with the characters right after it,
 * so a new name's key equals the new namePoolSize. The tests cover lookup and reuse, the length
 * limits, and both ways of running out of room.
 */
#include "engine/core/names.h"

#include <gtest/gtest.h>

#include <string>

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
  // Index 0 is the name added last and higher indexes go back to the oldest, so the 4 special and
  // 21 driver names end at index 24.
  EXPECT_EQ(getNthNameKey(c, 0), -155);
  EXPECT_EQ(lookupNameKey(c, "feval", 5), -155);
  EXPECT_EQ(getNthNameKey(c, 21), -14);
  EXPECT_EQ(getNthNameKey(c, 24), -4);
  EXPECT_EQ(getNthNameKey(c, 25), 0);
  EXPECT_EQ(getNthNameKey(c, -1), 0);

  NameKey key = 0;
  ASSERT_EQ(internName(c, "alpha", 5, 31, &key), 0);
  // The pool stood at -155; a length byte and five characters take it to -161.
  EXPECT_EQ(key, -(156 + 5));
  NameKey again = 0;
  ASSERT_EQ(internName(c, "alpha", 5, 31, &again), 0);
  EXPECT_EQ(again, key);
  EXPECT_EQ(c->namePoolSize, -161);

  const char* bytes = nullptr;
  int length = 0;
  ASSERT_EQ(getNameByKey(c, key, &bytes, &length), 0);
  EXPECT_EQ(std::string(bytes, size_t(length)), "alpha");
  EXPECT_EQ(bytes[-1], 5);
  EXPECT_EQ(getNameByKey(c, 0, &bytes, &length), ErrorInvalidKey);
  // Keys from outside (a damaged packed application): before the pool, past
  // the code area's end, or on a byte whose count runs past the end.
  for (NameKey bad : {-162, -40000, 3, -1, -2})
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
  // This name needs 8 bytes with its length byte and only 5 are free; "ok" below needs 3 and fits.
  EXPECT_EQ(internName(c, "toolong", 7, 31, &key), ErrorCodeOverflow);
  EXPECT_EQ(c->namePoolSize, before);
  EXPECT_EQ(lookupNameKey(c, "toolong", 7), 0);
  EXPECT_EQ(internName(c, "ok", 2, 31, &key), 0);
}

TEST(NamePool, PoolLimitIsFinal) {
  TestHost host(int64_t(1) << 20, false);
  EngineContext* c = host.ctx();
  char name[200];
  int status = 0;
  for (int i = 0; status == 0; i++) {
    // Zero padding makes every name distinct and 190 characters long, so each adds 191 bytes and
    // the limit comes after a few hundred at most.
    int n = std::snprintf(name, sizeof name, "%0190d", i);
    status = internName(c, name, n, 255, nullptr);
  }
  EXPECT_EQ(status, ErrorNamePoolTooLarge);
  EXPECT_LE(-c->namePoolSize, 32767);
}
