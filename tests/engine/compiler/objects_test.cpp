// Fields of objects through variable references: a method reaches the part
// of an object that belongs to its own class, also inside an object of a
// derived class, and code outside any method reaches no field of an object.
// The object is built here through the container API; the methods come from
// a library served from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/compiler/engine_tables.h"
#include "engine/compiler/entry.h"
#include "engine/compiler/interp.h"
#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace {

std::map<std::string, std::string> librarySources;

int readLibrary(EngineContext*, const char* name, const char* suffix, const char*, char* buffer,
                int32_t capacity, int32_t* length, int32_t* line, uint8_t*, void*) {
  if (suffix == nullptr || std::strcmp(suffix, "nvx") != 0) return StatusHookNotMine;
  auto it = librarySources.find(name);
  if (it == librarySources.end()) return StatusHookNotMine;
  if (buffer == nullptr) return 0;
  if (int32_t(it->second.size()) > capacity) return ErrorDataOverflow;
  std::memcpy(buffer, it->second.data(), it->second.size());
  *length = int32_t(it->second.size());
  *line = 1;
  return 0;
}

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
                       "function r = derived::sum(o)\n  r = o.y + 1;\nendfunction\n"}};
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(objectTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  // Runs a command line that uses the library to its end; the text
  // displayed is in host.out.
  int commandLine(const std::string& line) {
    const std::string text = "use shapes\n" + line;
    host.out.clear();
    host.err.clear();
    int st = host.run([&text](EngineContext* c) {
      return runCommandLine(c, text.data(), int32_t(text.size()), true);
    });
    if (st != StatusSuspended) return st;
    return host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }

  TestHost host;
};

TEST_F(ObjectFields, AMethodReadsItsClassPartOfADerivedObject) {
  ASSERT_EQ(commandLine("o = mkobj(); a = getx(o)"), 0) << host.err;
  EXPECT_EQ(host.out, "a =\n         5\n");
  // The derived class's own method sees the whole object.
  ASSERT_EQ(commandLine("b = sum(o)"), 0) << host.err;
  EXPECT_EQ(host.out, "b =\n         8\n");
  // A field of the derived class is not part of the base part.
  EXPECT_NE(commandLine("c = gety(o)"), 0);
  EXPECT_NE(host.err.find("Undefined structure field"), std::string::npos) << host.err;
}

TEST_F(ObjectFields, CodeOutsideMethodsReachesNoField) {
  ASSERT_EQ(commandLine("o = mkobj();"), 0) << host.err;
  EXPECT_EQ(commandLine("z = o.x"), 41);
  EXPECT_NE(host.err.find("Invalid access to private field of object"), std::string::npos)
      << host.err;
  // Also through a value that is not a variable.
  EXPECT_EQ(commandLine("z = mkobj().x"), 41);
}

}  // namespace
