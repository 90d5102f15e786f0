// Function lookup: visibility through libraries and use lists, method
// dispatch by the classes of object arguments, built-in records by
// extension type and counts, core functions, and the queries built on them.
#include "engine/vm/lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/library/library.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace lookup_test {

// Each case sets up an engine context by hand, with libraries, function entries, class relations
// and values on the data stack, and then checks which function, record or count the lookup queries
// report for a name. The fixture registers the engine tables and then a small table of its own,
// and its helpers write straight into that shared context. Class dispatch reads the arguments from
// the top of the data stack, so the objects are pushed before the name is resolved. The functions
// behind the local records do nothing, because the cases compare which record is chosen and not
// what it computes.
int pushNothing(EngineContext*, int, int, void*) { return 0; }

// The four numbers after a name are the least and most inputs, then the least and most outputs, so
// the second "twin" takes 2 to 3 inputs and 0 to 1 outputs. Cases compare results with the
// addresses of elements 2 and 4, so a new record belongs after those, ahead of the closing null
// entry.
const BuiltinRecord lookupTable[] = {
    // Same name as a core function: the record is found first.
    {reinterpret_cast<void*>(&pushNothing), 0, 0, "magic", 0, 1, 0, 1},
    // Two records of one name with different counts.
    {reinterpret_cast<void*>(&pushNothing), 0, 0, "twin", 0, 1, 0, 1},
    {reinterpret_cast<void*>(&pushNothing), 0, 0, "twin", 2, 3, 0, 1},
    {reinterpret_cast<void*>(&pushNothing), 0, 0, "varfn", 1, 64, 0, 64},
    // A method of extension class 5 of this table.
    {reinterpret_cast<void*>(&pushNothing), 0, 5, "extop", 1, 1, 0, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class Lookup : public ::testing::Test {
 protected:
  // The helpers call the engine directly and not through host.run, so running out of room shows up
  // as a failed expectation there.
  Lookup() : host(1 << 18) {
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(lookupTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  int32_t library(const char* name) {
    int32_t index = -1;
    EXPECT_EQ(findOrAddLibrary(ctx(), name, -1, true, &index), 0);
    return index;
  }
  // A failed ASSERT leaves only this helper and the case goes on. The helpers that return a value
  // use EXPECT, since ASSERT needs a void function.
  void use(int32_t lib, const std::string& text) {
    ASSERT_EQ(processUseStatements(ctx(), lib, text.data(), int32_t(text.size()), nullptr, 1, false,
                                   false),
              0);
  }
  // A compiled function; its body returns `value`.
  int32_t define(const char* name, int32_t lib, int value, const char* className = nullptr,
                 bool isPrivate = false) {
    // The class prefix appears only in the source text; the entry below gets name and class
    // separately. define("area", 0, 1, "shape") compiles "function r = shape::area(varargin)" with
    // the body "r = 1;".
    std::string qualified = className ? std::string(className) + "::" + name : name;
    // With varargin the function accepts any number of inputs, so cases can resolve it with one or
    // two arguments alike.
    std::string text = "function r = " + qualified + "(varargin)\n  r = " + std::to_string(value) +
                       ";\nendfunction\n";
    int32_t index = -1;
    int32_t classLength = className ? int32_t(std::strlen(className)) : 0;
    // The entry has to exist first: compiling fills it in by its index.
    EXPECT_EQ(addFunctionEntry(ctx(), name, int32_t(std::strlen(name)), className, classLength, lib,
                               isPrivate, false, 0, &index),
              0);
    EXPECT_EQ(compileFunctionEntry(ctx(), index, text.data(), int32_t(text.size()), true, 1, false),
              0);
    return index;
  }
  // No class is given here and the use lists are searched; -1 means that nothing visible was
  // found.
  int32_t find(const char* name, int32_t scope) {
    return findVisibleFunction(ctx(), name, int32_t(std::strlen(name)), nullptr, 0, scope, true,
                               nullptr);
  }
  NameKey key(const char* name) {
    NameKey k = 0;
    EXPECT_EQ(internName(ctx(), name, int(std::strlen(name)), 32, &k), 0);
    return k;
  }
  // Declares `a` superiorto (or inferiorto) `b`: a class-relation entry.
  void relate(const char* a, const char* b, bool superior) {
    NameKey ka = key(a), kb = key(b);
    int32_t i = ctx()->funcTableEntries;
    ASSERT_LT(i, ctx()->funcTableCapacity);
    // The related class goes into two 16-bit units at the end of the used code area, and the entry
    // refers to them by their offset from codeBase.
    int32_t offset = ctx()->codeUnitsUsed;
    auto* list = reinterpret_cast<int16_t*>(ctx()->codeBase + offset);
    list[0] = 1;
    list[1] = int16_t(kb);
    ctx()->codeUnitsUsed += 2;
    int32_t* e = functionEntry(ctx(), i);
    e[0] = FunctionEntryClassRelation;
    e[1] = ka;
    e[2] = offset;
    e[3] = superior ? 1 : 0;
    // Raised last, so the entry counts only once all its fields are set.
    ctx()->funcTableEntries++;
  }
  // An object of class `name` whose leading elements are objects of the
  // given parent classes (without elements of their own).
  void pushObject(const char* name, const std::vector<const char*>& parents) {
    // A parent without elements is just its header, which fills two 8-byte cells, so two parents
    // need 4 cells.
    int32_t cells = 2 * int32_t(parents.size());
    ASSERT_TRUE(hasDataRoom(ctx(), cells + 1));
    uint64_t* at = ctx()->dataBase + ctx()->dataUsed;
    for (size_t i = 0; i < parents.size(); i++) {
      NameKey k = key(parents[i]);
      ContainerElementHeader h{ValueFlagContainer, 0, k, k};
      std::memcpy(at + 2 * i, &h, sizeof h);
    }
    // The headers were written above the used part of the stack; this call turns those cells into
    // a value of class `name`.
    commitPush(ctx(), ValueFlagContainer, cells, key(name));
  }
  // Resolves from scope 0 and returns a status. The answer comes back through the user index,
  // through record and opcode, or through core, depending on the kind of function found.
  int resolve(const char* name, int32_t nargin, int32_t nargout, int32_t* user, NameKey* klass,
              const BuiltinRecord** record = nullptr, int32_t* opcode = nullptr,
              const CoreFunctionRecord** core = nullptr) {
    return resolveFunctionName(ctx(), name, 0, nargin, nargout, user, klass, record, opcode, core);
  }

  TestHost host;
};

TEST_F(Lookup, LibrariesAreSearchedFromTheLastUseBack) {
  int32_t la = library("la"), lb = library("lb"), lc = library("lc");
  int32_t fb = define("f", lb, 2), fc = define("f", lc, 3);
  use(la, "use lb\nuse lc\n");
  // Both used libraries define f. lc was named last, so its f hides the one from lb, while a
  // search from lb finds its own.
  EXPECT_EQ(find("f", la), fc);
  EXPECT_EQ(find("f", lb), fb);
  // The calling library's own function comes first.
  int32_t fa = define("f", la, 1);
  EXPECT_EQ(find("f", la), fa);
  // Without use search only the library itself.
  EXPECT_EQ(findVisibleFunction(ctx(), "g", 1, nullptr, 0, la, false, nullptr), -1);
  // Base-library functions are seen only from the base library.
  int32_t g = define("g", 0, 4);
  EXPECT_EQ(find("g", 0), g);
  EXPECT_EQ(find("g", la), -1);
}

TEST_F(Lookup, PrivateFunctionsStayInTheirLibrary) {
  int32_t la = library("la"), lb = library("lb");
  int32_t hidden = define("hidden", lb, 1, nullptr, true);
  use(la, "use lb\n");
  EXPECT_EQ(find("hidden", la), -1);
  EXPECT_EQ(find("hidden", lb), hidden);
  // The flag needs no resetting, because each case gets a fresh fixture with its own context.
  ctx()->showPrivate = 1;
  EXPECT_EQ(find("hidden", la), hidden);
}

TEST_F(Lookup, ScopedNames) {
  int32_t method = define("area", 0, 1, "shape");
  int32_t plain = define("area", 0, 2);
  // Starts at -2 so that it differs both from a real index and from the -1 that means not found.
  int32_t index = -2;
  ASSERT_EQ(findFunctionByScopedName(ctx(), "shape::area", 99, 0, &index), 0);
  EXPECT_EQ(index, method);
  ASSERT_EQ(findFunctionByScopedName(ctx(), "area", 99, 0, &index), 0);
  EXPECT_EQ(index, plain);
  // A single colon is a malformed name and gives an error, whereas an unknown class below succeeds
  // with index -1.
  EXPECT_EQ(findFunctionByScopedName(ctx(), "shape:area", 99, 0, &index), ErrorBadArgument);
  ASSERT_EQ(findFunctionByScopedName(ctx(), "none::area", 99, 0, &index), 0);
  EXPECT_EQ(index, -1);
  // A class's constructor answers its bare name.
  int32_t ctor = define("shape", 0, 3, "shape");
  EXPECT_EQ(find("shape", 0), ctor);
}

TEST_F(Lookup, TheSuperiorClassChoosesTheMethod) {
  define("f", 0, 1, "p");
  int32_t qf = define("f", 0, 2, "q");
  // p has the method defined first and is also the first argument, so choosing q's method rests on
  // this relation and not on coming first.
  relate("q", "p", true);
  EXPECT_TRUE(classIsSuperior(ctx(), key("q"), key("p")));
  EXPECT_FALSE(classIsSuperior(ctx(), key("p"), key("q")));
  pushObject("p", {});
  pushObject("q", {});
  int32_t user = -1;
  NameKey klass = 0;
  ASSERT_EQ(resolve("f", 2, 1, &user, &klass), 0);
  EXPECT_EQ(user, qf);
  EXPECT_EQ(klass, key("q"));
  // "inferiorto" from the other side gives the same answer.
  relate("r", "q", false);
  EXPECT_TRUE(classIsSuperior(ctx(), key("q"), key("r")));
}

TEST_F(Lookup, AMethodOfAParentClassIsFound) {
  int32_t g = define("g", 0, 1, "grand");
  pushObject("child", {"parent"});
  // The parent object itself has a parent: rebuild it with one element.
  popValues(ctx(), 1);
  uint64_t* at = ctx()->dataBase + ctx()->dataUsed;
  NameKey parent = key("parent"), grand = key("grand");
  // The second field counts the cells that follow a header: the outer one holds 2, which are the
  // inner header, and the inner one holds none. Together with the outer header's own 2 cells that
  // makes the 4 pushed below.
  ContainerElementHeader outer{ValueFlagContainer, 2, parent, parent};
  ContainerElementHeader inner{ValueFlagContainer, 0, grand, grand};
  std::memcpy(at, &outer, sizeof outer);
  std::memcpy(at + 2, &inner, sizeof inner);
  commitPush(ctx(), ValueFlagContainer, 4, key("child"));
  int32_t user = -1;
  NameKey klass = 0;
  ASSERT_EQ(resolve("g", 1, 1, &user, &klass), 0);
  EXPECT_EQ(user, g);
  // The class reported is the one that owns the method, two levels up, and not the class of the
  // argument.
  EXPECT_EQ(klass, grand);
}

TEST_F(Lookup, BuiltinRecordsAndCoreFunctions) {
  int32_t user = -1, opcode = 0;
  NameKey klass = 0;
  const BuiltinRecord* record = nullptr;
  const CoreFunctionRecord* core = nullptr;
  ASSERT_EQ(resolve("magic", 1, 1, &user, &klass, &record, &opcode, &core), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(record->name), "magic");
  // The opcode is the record's index over the registered tables plus BuiltinOpcodeBase, so
  // subtracting the base leads back to the same record.
  EXPECT_EQ(getBuiltinRecordByIndex(ctx(), opcode - BuiltinOpcodeBase), record);
  // A later record of the same name that fits wins over one that does not.
  ASSERT_EQ(resolve("twin", 3, 1, &user, &klass, &record, &opcode, &core), 0);
  // Three inputs are too many for the first "twin", which takes at most 1, but fit the second.
  EXPECT_EQ(record, &lookupTable[2]);
  EXPECT_EQ(resolve("twin", 5, 1, &user, &klass, &record, &opcode, &core),
            CompileErrorIncorrectNargin);
  // The last record that failed names the error.
  EXPECT_EQ(resolve("twin", 3, 4, &user, &klass, &record, &opcode, &core),
            CompileErrorIncorrectNargout);
  // With 3 inputs and 4 outputs the second record accepts the inputs and fails on the outputs.
  // With 1 input and 4 outputs the first fails on outputs, but the second comes later and fails on
  // inputs, so that error is reported.
  EXPECT_EQ(resolve("twin", 1, 4, &user, &klass, &record, &opcode, &core),
            CompileErrorIncorrectNargin);
  // Core functions.
  ASSERT_EQ(resolve("sin", 1, 1, &user, &klass, &record, &opcode, &core), 0);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(std::string(core->name), "sin");
  EXPECT_EQ(resolve("sin", 2, 1, &user, &klass, &record, &opcode, &core),
            CompileErrorIncorrectNargin);
  // A known name with a wrong count gives a count error; only a name found nowhere is undefined.
  EXPECT_EQ(resolve("nothing_here", 1, 1, &user, &klass, &record, &opcode, &core),
            ErrorUndefinedFunction);
  // The name is cut at the first byte that is not a name character.
  ASSERT_EQ(resolve("sin(x)", 1, 1, &user, &klass, &record, &opcode, &core), 0);
  EXPECT_EQ(std::string(core->name), "sin");
  // A user function comes first.
  int32_t mine = define("sin", 0, 9);
  ASSERT_EQ(resolve("sin", 1, 1, &user, &klass, &record, &opcode, &core), 0);
  EXPECT_EQ(user, mine);
}

TEST_F(Lookup, ExtensionObjectsChooseTheirClassRecord) {
  void* data = nullptr;
  int32_t table = -1, indexInTable = 0;
  // The table's index depends on how many tables were registered before it, so it is looked up
  // here and not written as a number.
  table = findRecordTable(ctx(), &lookupTable[4], &indexInTable);
  ASSERT_GE(table, 0);
  // The type combines the table index with 5, the class number that the "extop" record carries.
  int32_t type = computeExtensionTypeId(table, 5);
  ASSERT_EQ(pushTypedBlock(ctx(), type, 8, &data), 0);
  const BuiltinRecord* record = nullptr;
  int32_t opcode = 0;
  ASSERT_EQ(
      resolveFunctionName(ctx(), "extop", 0, 1, 1, nullptr, nullptr, &record, &opcode, nullptr), 0);
  EXPECT_EQ(record, &lookupTable[4]);
  // Without such an argument the class record is not a candidate.
  popValues(ctx(), 1);
  // The counts stay at one input and one output, so the changed result comes from the argument's
  // type alone.
  pushRealScalar(ctx(), 1);
  EXPECT_EQ(
      resolveFunctionName(ctx(), "extop", 0, 1, 1, nullptr, nullptr, &record, &opcode, nullptr),
      ErrorUndefinedFunction);
}

TEST_F(Lookup, DeclaredArgumentCounts) {
  std::string text =
      "function varargout = spread(a, b, varargin)\n  varargout = {a};\nendfunction\n";
  int32_t index = -1;
  ASSERT_EQ(defineFunctionFromText(ctx(), "spread", nullptr, 0, text.data(), int32_t(text.size()),
                                   1, false, &index),
            0);
  int32_t in = 0, out = 0;
  bool varargin = false, varargout = false;
  ASSERT_EQ(queryFunctionArgCounts(ctx(), "spread", 6, nullptr, 0, true, &in, &out, &varargin,
                                   &varargout),
            0);
  // varargin and varargout each count as one declared name: a, b and varargin make 3, and
  // varargout alone makes 1.
  EXPECT_EQ(in, 3);
  EXPECT_EQ(out, 1);
  EXPECT_TRUE(varargin);
  EXPECT_TRUE(varargout);
  ASSERT_EQ(
      queryFunctionArgCounts(ctx(), "varfn", 5, nullptr, 0, true, &in, &out, &varargin, &varargout),
      0);
  // A record reports its own maximum of 64, with both variable flags set.
  EXPECT_EQ(in, 64);
  EXPECT_TRUE(varargin && varargout);
  ASSERT_EQ(
      queryFunctionArgCounts(ctx(), "sin", 3, nullptr, 0, true, &in, &out, &varargin, &varargout),
      0);
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, 1);
  EXPECT_FALSE(varargin || varargout);
  const CoreFunctionRecord& size = CoreFunctionTable[findCoreFunction("size", 4)];
  ASSERT_EQ(
      queryFunctionArgCounts(ctx(), "size", 4, nullptr, 0, true, &in, &out, &varargin, &varargout),
      0);
  // An unbounded output count is reported as 32767, and varargout is expected to be set in just
  // that case.
  EXPECT_EQ(out, argSpecMaximum(size.outputSpec) == ArgSpecUnbounded
                     ? 32767
                     : argSpecMaximum(size.outputSpec));
  EXPECT_EQ(varargout, out == 32767);
  EXPECT_EQ(
      queryFunctionArgCounts(ctx(), "ghost", 5, nullptr, 0, true, &in, &out, &varargin, &varargout),
      ErrorUndefinedFunOrVar);
  // The callee of a name value.
  ASSERT_EQ(pushByteString(ctx(), 6, "spread"), 0);
  ASSERT_EQ(getCalleeArgCounts(ctx(), 0, 0, 0, &in, &out), 0);
  EXPECT_EQ(in, 3);
  // The number now lies on top of the name and cannot stand for a callee, so the query fails on
  // its type.
  ASSERT_EQ(pushRealScalar(ctx(), 2), 0);
  EXPECT_EQ(getCalleeArgCounts(ctx(), 0, 0, 0, &in, &out), ErrorWrongTypeInternal);
}

TEST_F(Lookup, ExistSeesVariablesByNameAndOnlyCompiledFunctions) {
  // A variable that the running function assigns only later holds no value
  // yet, like a cleared one: it does not exist.
  std::string text =
      "function r = probe()\n  r = [exist('later'), exist('sin', 'b'), exist('known'), "
      "exist('probe', 'f'), exist('later', 'f')];\n  later = 1;\nendfunction\n";
  ASSERT_EQ(defineFunctionFromText(ctx(), "probe", nullptr, 0, text.data(), int32_t(text.size()), 1,
                                   false, nullptr),
            0);
  // This entry gets a name but no body, so exist has to report it as missing.
  int32_t known = -1;
  ASSERT_EQ(addFunctionEntry(ctx(), "known", 5, nullptr, 0, 0, false, false, 0, &known), 0);
  ASSERT_EQ(host.run([](EngineContext* c) { return runFunctionByName(c, "probe", 0, 0, 1, 0, 0); }),
            0);
  ASSERT_EQ(valueFlags(ctx(), 0), ValueFlagTypedBlock);
  const uint8_t* bits = blockElements(dataAt(ctx(), 0));
  // In order: `later` has no value yet, sin is built in, `known` was never compiled, probe is a
  // compiled function, and `later` is no function.
  EXPECT_EQ(std::vector<int>(bits, bits + 5), (std::vector<int>{0, 1, 0, 1, 0}));
}

TEST_F(Lookup, InstructionArgumentCounts) {
  // The counts come from the code units alone, as no context is passed. A built-in call carries
  // them after its opcode (2 in, 1 out), plus has fixed ones, horzcat carries its input count of
  // 5, and a function call is refused.
  struct {
    std::vector<uint16_t> code;
    int status, popped, pushed;
  } cases[] = {
      {{uint16_t(BuiltinOpcodeBase + 3), 2, 1}, 0, 2, 1},
      {{OpcodePlus}, 0, 2, 1},
      {{OpcodeHorzcat, 5}, 0, 5, 1},
      {{OpcodeCallFunction, 1, 2, 1}, ErrorBadArgument, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t popped = -1, pushed = -1;
    EXPECT_EQ(getInstructionArgCounts(c.code.data(), &popped, &pushed), c.status) << c.code[0];
    // After a refusal the two outputs are left unchecked.
    if (c.status != 0) continue;
    EXPECT_EQ(popped, c.popped) << c.code[0];
    EXPECT_EQ(pushed, c.pushed) << c.code[0];
  }
}

TEST_F(Lookup, NameCompletion) {
  const char* name = "endf";
  int32_t length = 4;
  EXPECT_TRUE(completeName(ctx(), &name, &length));
  // On success both name and length are replaced, so the text is read by its length and not up to
  // a zero byte.
  EXPECT_EQ(std::string(name, size_t(length)), "endfunction");
  name = "isn";
  length = 3;
  EXPECT_FALSE(completeName(ctx(), &name, &length));
  // The two candidates already differ in the next letter, so "isn" cannot be extended and the
  // length stays as it was.
  EXPECT_EQ(length, 3);  // isnan, isnumeric
  name = "zzzq";
  length = 4;
  EXPECT_FALSE(completeName(ctx(), &name, &length));
}

}  // namespace lookup_test
