// Indexing objects through the methods of their class: obj(i), obj{i},
// obj.f, assignments to them and `end` inside their index reach "subsref",
// "subsasgn" and "end" of the class. The objects are made here through the
// container API; the methods come from a library served from memory and
// record what they receive in a global variable.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "builtin_tables/engine_tables.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/names.h"
#include "engine/core/references.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/indexing.h"
#include "engine/vm/interp.h"
#include "engine/vm/overload_args.h"
#include "tests/engine/vm/objects_fixture.h"
#include "tests/support/test_host.h"

namespace object_indexing_test {

const std::map<std::string, std::string> vecLibrary = {
    {"vecs",
     "function r = vec::subsref(o, s)\n"
     "  global seen\n  seen = s;\n"
     "  if strcmp(s.type, '.')\n    r = ['field ' s.subs];\n"
     "  else\n    k = s.subs{end};\n    if ischar(k)\n      k = s.subs{1};\n    end\n"
     "    r = o.v(k);\n  end\nendfunction\n"
     "function o = vec::subsasgn(o, s, x)\n"
     "  global seen\n  seen = s;\n"
     "  if strcmp(s.type, '.')\n    o.v(1) = x;\n"
     "  else\n    o.v(s.subs{end}) = x;\n  end\nendfunction\n"
     "function r = vec::end(o, k, n)\n"
     "  global ends\n  ends = [k n];\n  r = numel(o.v);\nendfunction\n"
     "function r = vec::getv(o)\n  r = o.v;\nendfunction\n"
     "function r = vec::isscalar(o)\n  r = numel(o.v) == 1;\nendfunction\n"}};

using objects_test::readLibrary;

// The value on top wrapped as field "v" of an object of class `name`.
int wrapAsObject(EngineContext* ctx, const char* name) {
  NameKey key = 0;
  int st = internName(ctx, name, int(std::strlen(name)), 32, &key);
  if (st == 0) st = buildListOrStruct(ctx, 1, false, "v", 1);
  if (st == 0) descriptorAt(ctx, 0)[2] = key;
  return st;
}
int makeVec(EngineContext* ctx, int, int, void*) { return wrapAsObject(ctx, "vec"); }
int makeBare(EngineContext* ctx, int, int, void*) { return wrapAsObject(ctx, "bare"); }

// An object of this table's extension class, and the class's subsref:
// 100 plus the first index (which reaches it as int32).
int makeExtension(EngineContext* ctx, int, int, void*) {
  void* data = nullptr;
  return pushExtensionObject(ctx, 8, &data);
}
int extensionSubsref(EngineContext* ctx, int nargin, int, void*) {
  int32_t first = 0;
  int st = pushStructField(ctx, 0, "subs", 4);
  if (st == 0) st = pushContainerElement(ctx, 0, 1);
  if (st == 0) st = getIntegerScalar(ctx, 0, false, &first);
  if (st) return st;
  popValues(ctx, nargin + 2);
  return pushRealScalar(ctx, 100 + first);
}

const BuiltinRecord objectTable[] = {
    {reinterpret_cast<void*>(&readLibrary), 0, 0, "+readlib", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&makeVec), 0, 0, "mkvec", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&makeBare), 0, 0, "mkbare", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&makeExtension), 0, -1, "mkext", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&extensionSubsref), 0, 1, "subsref", 2, 2, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Runs Nuvex text at base level with the library in use, from a block of
// the given size under the grow-and-retry driver.
class ObjectIndexing : public ::testing::TestWithParam<int64_t> {
 protected:
  ObjectIndexing() : host(GetParam()) {
    objects_test::librarySources = vecLibrary;
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(objectTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  int commandLine(const std::string& line) {
    return objects_test::runLine(host, "use vecs\nglobal seen ends\n" + line);
  }
  // Runs the line and returns what it displays.
  std::string shown(const std::string& line) {
    EXPECT_EQ(commandLine(line), 0) << line << "\n" << host.err;
    return host.out;
  }

  TestHost host;
};

TEST_P(ObjectIndexing, ParenthesesPassTheIndicesWithColonsAsText) {
  EXPECT_EQ(shown("o = mkvec([10 20 30]); y = o(:, 2)"), "y =\n        20\n");
  EXPECT_EQ(shown("t = seen.type, s = seen.subs, f = fieldnames(seen)"),
            "t =\n()\ns =\n {':',2}\nf =\n {'subs','type'}\n");
  // The same through a value that is not a variable.
  EXPECT_EQ(shown("y = mkvec([4 5])(2, 1, :)"), "y =\n         5\n");
  EXPECT_EQ(shown("s = seen.subs"), "s =\n {2,1,':'}\n");
  // Braces give their own type.
  EXPECT_EQ(shown("o = mkvec([10 20 30]); y = o{3}; t = seen.type"), "t =\n{}\n");
}

TEST_P(ObjectIndexing, FieldSelectionPassesTheName) {
  EXPECT_EQ(shown("o = mkvec(1); y = o.name"), "y =\nfield name\n");
  EXPECT_EQ(shown("t = seen.type, s = seen.subs, f = fieldnames(seen)"),
            "t =\n.\ns =\nname\nf =\n {'type','subs'}\n");
  EXPECT_EQ(shown("o = mkvec(1); k = 'dyn'; y = o.(k)"), "y =\nfield dyn\n");
}

TEST_P(ObjectIndexing, AssignmentRunsSubsasgnAndStoresItsResult) {
  EXPECT_EQ(shown("o = mkvec([1 2 3]); o(2) = 5; y = getv(o)"),
            "y =\n         1         5         3\n");
  EXPECT_EQ(shown("t = seen.type, s = seen.subs"), "t =\n()\ns =\n {2}\n");
  EXPECT_EQ(shown("o{3} = 7; t = seen.type, y = getv(o)"),
            "t =\n{}\ny =\n         1         5         7\n");
  EXPECT_EQ(shown("o.name = 9; t = seen.type, s = seen.subs, y = getv(o)"),
            "t =\n.\ns =\nname\ny =\n         9         5         7\n");
  // An object inside a struct: the result goes back into the field.
  EXPECT_EQ(shown("w.o = mkvec([1 1]); w.o(1, 2) = 4; y = getv(w.o)"),
            "y =\n         1         4\n");
  EXPECT_EQ(shown("s = seen.subs"), "s =\n {1,2}\n");
}

TEST_P(ObjectIndexing, EndInsideTheIndexCallsTheClassEnd) {
  EXPECT_EQ(shown("o = mkvec([3 6 9]); y = o(end), e = ends"),
            "y =\n         9\ne =\n         1         1\n");
  EXPECT_EQ(shown("o(end) = 1; y = getv(o)"), "y =\n         3         6         1\n");
}

TEST_P(ObjectIndexing, MissingMethodIsAnUndefinedFunctionOfTheClass) {
  EXPECT_EQ(commandLine("b = mkbare(1); y = b(2)"), ErrorUndefinedFunction);
  EXPECT_EQ(std::string(ctx()->errorIdentifier), "bare::subsref");
  EXPECT_NE(host.err.find("Undefined function"), std::string::npos) << host.err;
  EXPECT_EQ(commandLine("b = mkbare(1); b(2) = 1"), ErrorUndefinedFunction);
  EXPECT_EQ(std::string(ctx()->errorIdentifier), "bare::subsasgn");
  // A try catches it; after a method ran, the next error has its own
  // message.
  EXPECT_EQ(shown("b = mkbare(1);\ntry\n  b(2)\ncatch e\n  disp(e.message)\nend\n"
                  "o = mkvec(1); y = o(1); try\n  z = [1 2] * [3 4];\ncatch e\n"
                  "  disp(e.message)\nend"),
            "Undefined function 'bare::subsref'\nIncompatible size '*': 1x2 times 1x2, and the "
            "columns of the left must equal the rows of the right; .* multiplies element by "
            "element\n");
}

// The shape tests answer for structs and cells but leave an object to its
// class: its method, or no answer at all. A struct without fields has no
// element (it is what selecting none of a struct array gives).
TEST_P(ObjectIndexing, ShapeTestsLeaveObjectsToTheirClass) {
  EXPECT_EQ(shown("a = isscalar(mkvec([1 2])), b = isscalar(mkvec(7)), c = isscalar(struct()), "
                  "d = isscalar(struct('f', 1))"),
            "a =\nfalse\nb =\ntrue\nc =\nfalse\nd =\ntrue\n");
  EXPECT_NE(commandLine("b = mkbare(1); y = isscalar(b)"), 0);
  EXPECT_NE(commandLine("b = mkbare(1); y = isvector(b)"), 0);
}

TEST_P(ObjectIndexing, ExtensionObjectsReachTheirTypesSubsref) {
  EXPECT_EQ(shown("e = mkext(); y = e(3)"), "y =\n       103\n");
  EXPECT_EQ(shown("y = mkext()(4)"), "y =\n       104\n");
}

// Slot of base variable `name`; -1 when there is none.
int32_t baseSlot(EngineContext* ctx, const std::string& name) {
  const int32_t* f = frameAt(ctx, 0);
  const char* names = reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
  for (int32_t i = 0; i < f[FrameSlotCount]; i++)
    if (name == names + 32 * i) return i;
  return -1;
}

TEST_P(ObjectIndexing, ProbesFollowReferencesAndLinks) {
  ASSERT_EQ(commandLine("global g\ng = mkvec(1); o = mkvec(2); c = 'ab'; d = [1 2 3]; e = 1;\n"
                        "clear e"),
            0)
      << host.err;
  const NameKey vec = lookupNameKey(ctx(), "vec", 3);
  ASSERT_LT(vec, 0);
  struct Probe {
    const char* name;
    int32_t objectClass, blockKind;
  } probes[] = {
      {"o", vec, 0}, {"g", vec, 0}, {"c", 0, BlockKindCharArray}, {"d", 0, 0}, {"e", 0, 0}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    const int32_t slot = baseSlot(ctx(), p.name);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(getLocalObjectClass(ctx(), slot), p.objectClass);
    EXPECT_EQ(getLocalBlockKind(ctx(), slot), p.blockKind);
    if (std::string(p.name) == "e") continue;
    // The same through a reference on the stack, and on the value itself.
    ASSERT_EQ(pushVariableReference(ctx(), slot, 0), 0);
    EXPECT_EQ(getStackObjectClass(ctx(), 0), p.objectClass);
    EXPECT_EQ(getStackBlockKind(ctx(), 0), p.blockKind);
    ASSERT_EQ(resolveStackTopReference(ctx()), 0);
    EXPECT_EQ(getStackObjectClass(ctx(), 0), p.objectClass);
    EXPECT_EQ(getStackBlockKind(ctx(), 0), p.blockKind);
    popValues(ctx(), 1);
  }
  // A plain struct or list is no class, on the stack as in a slot.
  ASSERT_EQ(buildListOrStruct(ctx(), 0, false, nullptr, 0), 0);
  EXPECT_EQ(getStackObjectClass(ctx(), 0), 0);
  EXPECT_EQ(getStackObjectClass(ctx(), 5), 0);  // no value there
  popValues(ctx(), 1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ObjectIndexing,
                         ::testing::Values(int64_t(1) << 18, int64_t(EngineMinimumAreaBytes)));

}  // namespace object_indexing_test
