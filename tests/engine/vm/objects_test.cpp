// Fields of objects through variable references: a method reaches the part
// of an object that belongs to its own class, also inside an object of a
// derived class, and code outside any method reaches no field of an object.
// The object is built here through the container API; the methods come from
// a library served from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "builtin_tables/engine_tables.h"
#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "tests/engine/vm/objects_fixture.h"
#include "tests/support/test_host.h"

namespace objects_test {

using objects_test::librarySources;
using objects_test::readLibrary;

// mkobj(): an object of class "derived" whose first element is its "base"
// part holding x = 5, followed by its own field y = 7.
int makeObject(EngineContext* ctx, int, int, void*) {
  NameKey base = 0, derived = 0;
  int st = internName(ctx, "base", 4, 32, &base);
  if (st == 0) st = internName(ctx, "derived", 7, 32, &derived);
  if (st == 0) st = pushRealScalar(ctx, 5);
  if (st == 0) st = buildListOrStruct(ctx, 1, false, "x", 1);
  if (st) return st;
  descriptorAt(ctx, 0)[2] = base;  // the part's kind is its class
  st = buildListOrStruct(ctx, 1, false, "base", 4);
  if (st == 0) st = pushRealScalar(ctx, 7);
  if (st == 0) st = buildListOrStruct(ctx, 1, true, "y", 1);
  if (st) return st;
  descriptorAt(ctx, 0)[2] = derived;
  return 0;
}

const BuiltinRecord objectTable[] = {
    {reinterpret_cast<void*>(&readLibrary), 0, 0, "+readlib", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&makeObject), 0, 0, "mkobj", 0, 0, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class ObjectFields : public ::testing::Test {
 protected:
  ObjectFields() : host(1 << 18) {
    librarySources = {{"shapes",
                       "function r = base::getx(o)\n  r = o.x;\nendfunction\n"
                       "function r = base::gety(o)\n  r = o.y;\nendfunction\n"
                       "function r = derived::sum(o)\n  r = o.y + 1;\nendfunction\n"
                       "function r = derived::uminus(o)\n  r = -o.y;\nendfunction\n"
                       "function r = derived::pick(o, s)\n  r = o.y(s{:});\nendfunction\n"}};
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(objectTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  int commandLine(const std::string& line) {
    return objects_test::runLine(host, "use shapes\n" + line);
  }

  TestHost host;
};

TEST_F(ObjectFields, AMethodReadsItsClassPartOfADerivedObject) {
  ASSERT_EQ(commandLine("o = mkobj(); a = getx(o)"), 0) << host.err;
  EXPECT_EQ(host.out, "a =\n         5\n");
  // The derived class's own method sees the whole object.
  ASSERT_EQ(commandLine("b = sum(o)"), 0) << host.err;
  EXPECT_EQ(host.out, "b =\n         8\n");
  // A field of the derived class is not part of the base part: the read
  // would go to the class's subsref, which it does not have, so the missing
  // field is the error.
  EXPECT_EQ(commandLine("c = gety(o)"), ErrorUndefinedField);
  EXPECT_NE(host.err.find("Undefined structure field 'y'"), std::string::npos) << host.err;
}

// Outside its methods no field of an object is read: the selection goes to
// the class's subsref (here missing) instead.
TEST_F(ObjectFields, CodeOutsideMethodsReachesNoField) {
  ASSERT_EQ(commandLine("o = mkobj();"), 0) << host.err;
  EXPECT_EQ(commandLine("z = o.x"), ErrorUndefinedFunction);
  EXPECT_EQ(std::string(ctx()->errorIdentifier), "derived::subsref");
  EXPECT_NE(host.err.find("Undefined function"), std::string::npos) << host.err;
  // Also through a value that is not a variable.
  EXPECT_EQ(commandLine("z = mkobj().x"), ErrorUndefinedFunction);
}

// A class that defines only uminus: -(-o) calls it twice (and never its
// uplus), as the two signs fold only for numbers.
TEST_F(ObjectFields, TwoSignsCallTheClassesOperatorTwice) {
  ASSERT_EQ(commandLine("o = mkobj(); a = -(-o)"), 0) << host.err;
  EXPECT_EQ(host.out, "a =\n         7\n");
  ASSERT_EQ(commandLine("x = 3; b = -(-x), c = -(+x), d = +(-(-(4)))"), 0) << host.err;
  EXPECT_EQ(host.out, "b =\n         3\nc =\n        -3\nd =\n         4\n");
  EXPECT_EQ(commandLine("e = +(-o)"), 0) << host.err;
}

// A comma list spreads among the subscripts as among a call's arguments:
// the usual subsref body o.m(s.subs{:}) reads.
TEST_F(ObjectFields, CommaListsSpreadInSubscripts) {
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"m = [1 2; 3 4]; c = {2}; a = m(c{:})", "a =\n         2\n"},
      {"m = [1 2; 3 4]; c = {2, 1}; a = m(c{:})", "a =\n         3\n"},
      {"m = [1 2; 3 4]; c = {2}; a = m(:, c{:})'", "a =\n         2         4\n"},
      {"m = [1 2; 3 4]; c = {1}; d = {2}; a = m(c{:}, d{:})", "a =\n         2\n"},
      {"m = [1 2; 3 4]; c = {}; a = m(1, c{:})", "a =\n         1\n"},
      {"q.m = [1 2; 3 4]; c = {2, 2}; a = q.m(c{:})", "a =\n         4\n"},
      {"l = {5, 6, 7}; c = {[1 3]}; a = [l{c{:}}]", "a =\n         5         7\n"},
      {"o = mkobj(); a = pick(o, {1})", "a =\n         7\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(commandLine(c.line), 0) << c.line << "\n" << host.err;
    EXPECT_EQ(host.out, c.shown) << c.line;
  }
  EXPECT_EQ(commandLine("m = [1 2; 3 4]; c = {3, 1}; a = m(c{:})"), ErrorIndexOutOfRange);
}

}  // namespace objects_test
