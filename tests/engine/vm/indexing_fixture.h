// A fixture for indexing tests driven through hand-assembled units: the
// built-ins "make0" .. "make3" push values the test describes, variable 0 is
// the unit's output, and run() leaves it on top of the stack.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/names.h"
#include "engine/core/tables.h"
#include "engine/vm/interp.h"
#include "tests/support/assembler.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace indexing_test {

inline std::function<int(EngineContext*)> makers[4];

template <int K>
int callMaker(EngineContext* ctx, int, int, void*) {
  return makers[K](ctx);
}

inline const BuiltinRecord makerTable[] = {
    {reinterpret_cast<void*>(&callMaker<0>), 0, 0, "make0", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&callMaker<1>), 0, 0, "make1", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&callMaker<2>), 0, 0, "make2", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&callMaker<3>), 0, 0, "make3", 0, 0, 1, 1},
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class IndexingUnit : public ::testing::Test {
 protected:
  IndexingUnit() : host(1 << 18) { EXPECT_EQ(host.registerTable(makerTable), 0); }
  EngineContext* ctx() { return host.ctx(); }

  // Pushes the value of maker k.
  static void make(Assembler& a, int k) { a.builtin(k, 0, 1); }
  // Stores maker k's value in slot.
  static void makeVariable(Assembler& a, int k, int slot) {
    make(a, k);
    a.op("StoreVariable", {slot});
  }
  NameKey key(const std::string& name) {
    NameKey k = 0;
    EXPECT_EQ(internName(ctx(), name.data(), int(name.size()), 32, &k), 0);
    return k;
  }
  // Runs the code (ended by Return) with `variables` slots; variable 0 is
  // the output, left on top on success.
  int run(Assembler& a, int variables = 4) {
    a.op("Return");
    int32_t offset = installUnit(ctx(), makeUnit(variables, 1, a.code()));
    EXPECT_GT(offset, 0);
    EXPECT_EQ(enterUnit(ctx(), offset, 1), 0);
    return host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }

  TestHost host;
};

}  // namespace indexing_test
