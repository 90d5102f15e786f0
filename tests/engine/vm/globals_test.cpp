/*
 * Checks global and persistent variables, the lookup of local name tables and the clear command,
 * using frames built by hand instead of running code. A declaration links a frame slot to a
 * variable entry in the function table, found by name and owner, where owner -1 means global and
 * another number is the function that owns a persistent variable. Values go in and out through the
 * value stack, as store and load do, so sharing shows up as a value written in one frame and read
 * in another.
 */
#include "engine/vm/globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/locals.h"
#include "engine/core/value_stack.h"
#include "engine/vm/functable.h"
#include "tests/support/test_host.h"

namespace globals_test {

// Says where pushFrame puts the name table. None leaves the place at -1, a frame without names.
enum class NamesAt { CodeArea, DataStack, None };

class GlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetToBaseFrame(ctx()); }
  EngineContext* ctx() { return host.ctx(); }

  // Opens a function frame by hand with slots named `names`, its name table
  // in the code area (behind the used length) or in the data stack.
  int32_t pushFrame(int32_t function, const std::vector<std::string>& names,
                    NamesAt at = NamesAt::CodeArea) {
    EngineContext* c = ctx();
    int32_t place = -1;
    char* table = nullptr;
    if (at == NamesAt::CodeArea) {
      // A table in the code area is given as a positive unit index. Each name takes 32 bytes,
      // which is 16 code units or 4 data cells.
      place = c->codeUnitsUsed;
      table = reinterpret_cast<char*>(c->codeBase + place);
      c->codeUnitsUsed += 16 * int32_t(names.size());
    } else if (at == NamesAt::DataStack) {
      // A table in the data stack is given as a negative byte offset. With dataUsed at 10 it
      // starts in cell 11, at byte 88, so the place is -88. The skipped cell keeps the place from
      // being 0 on an empty stack.
      place = -8 * c->dataUsed - 8;
      table = reinterpret_cast<char*>(c->dataBase + c->dataUsed + 1);
      c->dataUsed += 1 + 4 * int32_t(names.size());
    }
    for (size_t k = 0; table != nullptr && k < names.size(); k++) {
      // Names are padded with NULs to 32 bytes. A name of exactly 32 bytes fills its field and has
      // no NUL.
      std::memset(table + 32 * k, 0, 32);
      std::memcpy(table + 32 * k, names[k].data(), names[k].size());
    }
    int32_t fi = c->descTop;
    int32_t* w = frameAt(c, fi);
    std::memset(w, 0, 4 * FrameHeaderWords);
    w[FrameCallerKind] = CodeLocationCodeArea;
    // The link is a distance, so it must be taken before frameIndex is set to the new frame.
    w[FrameLink] = fi - c->frameIndex;
    w[FrameSlotCount] = int32_t(names.size());
    w[FrameLine] = 1;
    w[FrameFunction] = function;
    // An eval frame holds its compiled code as its own value.
    w[FrameOwnValue] = function == -1 ? 1 : 0;
    w[FrameNameTable] = place;
    // -1 marks a slot without a value, which load reports as undefined.
    for (size_t k = 0; k < names.size(); k++) w[FrameHeaderWords + k] = -1;
    c->descTop = fi + FrameHeaderWords + int32_t(names.size());
    c->frameIndex = fi;
    return fi;
  }
  // Frees the values in the slots while the frame is still current, then steps back by its link.
  // The room taken for the name table stays in use.
  void popFrame() {
    EngineContext* c = ctx();
    int32_t fi = c->frameIndex;
    freeFrameSlots(c, fi, 0);
    c->descTop = fi;
    c->frameIndex = previousFrameIndex(c, fi);
  }
  // Names base-frame slots 1.. and counts them in use.
  void nameBaseSlots(const std::vector<std::string>& names) {
    int32_t* base = frameAt(ctx(), 0);
    // The base frame keeps its names behind its slots. Slot 0 is "ans", so the names given here
    // start one place later.
    auto* table = reinterpret_cast<char*>(base + FrameHeaderWords + base[FrameNamedSlots]);
    for (size_t k = 0; k < names.size(); k++)
      std::memcpy(table + 32 * (k + 1), names[k].data(), names[k].size());
    base[FrameSlotCount] = 1 + int32_t(names.size());
  }
  int32_t variable(const char* name, int32_t owner) {
    int32_t index = -1;
    EXPECT_EQ(findOrAddVariableEntry(ctx(), name, int32_t(std::strlen(name)), owner, &index), 0);
    return index;
  }
  void store(int32_t slot, double x) {
    ASSERT_EQ(pushRealScalar(ctx(), x), 0);
    ASSERT_EQ(storeLocalVariable(ctx(), slot), 0);
  }
  // The slot's value as a scalar; NaN for [] and -1 when undefined.
  double load(int32_t slot) {
    if (loadLocalVariable(ctx(), slot) != 0) return -1;
    double x = valueCells(ctx(), 0) == 0 && valueFlags(ctx(), 0) == 0 && valueInfo(ctx(), 0) == 0
                   ? std::nan("")
                   : loadDouble(dataAt(ctx(), 0));
    popValues(ctx(), 1);
    return x;
  }
  void pushText(const std::string& text) {
    uint16_t* units = nullptr;
    ASSERT_EQ(pushCharRow(ctx(), int(text.size()), &units), 0);
    // Going through uint8_t keeps bytes above 127 from being sign-extended into the 16-bit units.
    for (size_t k = 0; k < text.size(); k++) units[k] = uint8_t(text[k]);
  }
  int clear(const std::vector<std::string>& args) {
    for (const std::string& a : args) pushText(a);
    return clearVariables(ctx(), int32_t(args.size()));
  }

  TestHost host{int64_t(1) << 16};
};

TEST_F(GlobalsTest, GlobalInTwoFramesSharesOneValueThatStartsEmpty) {
  int32_t x = variable("x", -1);
  pushFrame(3, {"y", "x"});
  ASSERT_EQ(declareGlobalOrPersistent(ctx(), 1, -1), 0);
  EXPECT_TRUE(isLinkBlock(ctx(), frameAt(ctx(), ctx()->frameIndex)[FrameHeaderWords + 1]));
  EXPECT_TRUE(std::isnan(load(1)));  // x == []
  store(1, 5);
  // Taken after the first store, so that the second store of a scalar can be shown to reuse the
  // block instead of replacing it.
  int32_t block = functionEntry(ctx(), x)[2];

  pushFrame(4, {"x"});
  ASSERT_EQ(declareGlobalOrPersistent(ctx(), 0, -1), 0);
  EXPECT_EQ(load(0), 5);
  store(0, 6);
  popFrame();
  EXPECT_EQ(load(1), 6);
  EXPECT_EQ(functionEntry(ctx(), x)[2], block);  // same size, same block
  EXPECT_EQ(load(0), -1);                        // y is still undefined
}

TEST_F(GlobalsTest, PersistentVariablesBelongToTheirFunction) {
  // Same name but different owners, so these are two entries with separate values.
  variable("p", 3);
  variable("p", 4);
  pushFrame(3, {"p"});
  ASSERT_EQ(declareGlobalOrPersistent(ctx(), 0, 3), 0);
  // The value lives with the variable's entry and not in the frame, so it survives popFrame and is
  // found by the later frame of function 3.
  store(0, 1);
  popFrame();
  pushFrame(4, {"p"});
  ASSERT_EQ(declareGlobalOrPersistent(ctx(), 0, 4), 0);
  EXPECT_TRUE(std::isnan(load(0)));
  popFrame();
  pushFrame(3, {"p"});  // the next call of function 3
  ASSERT_EQ(declareGlobalOrPersistent(ctx(), 0, 3), 0);
  EXPECT_EQ(load(0), 1);
}

TEST_F(GlobalsTest, DeclarationErrors) {
  variable("x", -1);
  pushFrame(3, {"x", "z"});
  EXPECT_EQ(declareGlobalOrPersistent(ctx(), 2, -1), ErrorIllegal);  // no such slot
  EXPECT_EQ(declareGlobalOrPersistent(ctx(), 1, -1), ErrorIllegal);  // no entry for z
  EXPECT_EQ(declareGlobalOrPersistent(ctx(), 0, 3), ErrorIllegal);   // x is not persistent
  // The entry for x exists, so this failure can only come from the frame having no names to look
  // it up by.
  pushFrame(3, {"x"}, NamesAt::None);
  EXPECT_EQ(declareGlobalOrPersistent(ctx(), 0, -1), ErrorIllegal);  // no names
}

TEST_F(GlobalsTest, FullHeapLeavesTheSlotAsItWas) {
  variable("x", -1);
  pushFrame(3, {"x"});
  store(0, 7);
  std::vector<int32_t> blocks;
  // Takes the smallest blocks until the heap refuses, so that the declaration finds no room for
  // the new global's value.
  for (int32_t b = 0; allocVariableBlock(ctx(), 1, &b) == 0;) blocks.push_back(b);
  ASSERT_GT(blocks.size(), 8u);
  int status = declareGlobalOrPersistent(ctx(), 0, -1);
  EXPECT_EQ(status, ErrorHeapOverflow);
  // The local 7 must not be given up before the link is certain. Once eight blocks are free, the
  // same call succeeds and the global's [] replaces the 7.
  EXPECT_EQ(load(0), 7);
  for (size_t k = 0; k < 8; k++) freeVariableBlock(ctx(), blocks[k]);
  ASSERT_EQ(declareGlobalOrPersistent(ctx(), 0, -1), 0);
  EXPECT_TRUE(std::isnan(load(0)));
}

TEST_F(GlobalsTest, LocalNameTableOfTheInnermostFrameWithSlots) {
  EngineContext* c = ctx();
  const char* names = nullptr;
  int32_t count = 0;
  getLocalNameTable(c, &names, &count);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(names, "ans");

  pushFrame(3, {"u", "v"}, NamesAt::DataStack);
  pushFrame(-1, {});  // an eval frame uses its caller's variables
  getLocalNameTable(c, &names, &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names + 32, "v");
  // Confirms the convention for negative places: the table's byte distance from dataBase is the
  // negated FrameNameTable of the caller's frame.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(names) - reinterpret_cast<uint8_t*>(c->dataBase),
            -frameAt(c, previousFrameIndex(c, c->frameIndex))[FrameNameTable]);

  c->descTop = 0;
  c->frameIndex = -1;
  getLocalNameTable(c, &names, &count);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(GlobalsTest, ClearByNameIgnoresUnknownNames) {
  const std::string longName = "abcdefghijklmnopqrstuvwxyz012345";  // 32 bytes, no NUL
  nameBaseSlots({"a", "b", longName});
  store(1, 1);
  store(2, 2);
  store(3, 3);
  int32_t top = ctx()->descTop;
  EXPECT_EQ(clear({"a", "nosuch"}), 0);
  EXPECT_EQ(ctx()->descTop, top);  // the arguments are dropped
  EXPECT_EQ(load(1), -1);
  EXPECT_EQ(load(2), 2);
  // "ab" begins like the slot name "a" but must match neither "a" nor "b".
  EXPECT_EQ(clear({"ab"}), 0);
  EXPECT_EQ(clear({longName.substr(0, 31)}), 0);  // a prefix is another name
  EXPECT_EQ(load(3), 3);
  EXPECT_EQ(clear({longName}), 0);
  EXPECT_EQ(load(3), -1);
  // Without arguments the call clears the remaining variables, so slot 2 loses its value although
  // nothing named it.
  EXPECT_EQ(clear({}), 0);
  EXPECT_EQ(load(2), -1);

  ASSERT_EQ(pushRealScalar(ctx(), 4), 0);
  EXPECT_NE(clearVariables(ctx(), 1), 0);  // not a char row
}

TEST_F(GlobalsTest, ClearingALinkedSlotClearsTheGlobal) {
  int32_t x = variable("x", -1);
  pushFrame(3, {"x"});
  ASSERT_EQ(declareGlobalOrPersistent(ctx(), 0, -1), 0);
  store(0, 9);
  EXPECT_EQ(clear({"x"}), 0);
  // Clearing goes through the link to the global's own entry. With word 2 back at -1, the next
  // declaration has to create a new empty value instead of finding the 9.
  EXPECT_EQ(functionEntry(ctx(), x)[2], -1);
  pushFrame(4, {"x"});
  ASSERT_EQ(declareGlobalOrPersistent(ctx(), 0, -1), 0);
  EXPECT_TRUE(std::isnan(load(0)));  // a fresh []
}

TEST_F(GlobalsTest, ClearDashFDiscardsCodeOnlyAtTheCommandLevel) {
  EngineContext* c = ctx();
  int32_t f = -1;
  ASSERT_EQ(addFunctionEntry(c, "f", 1, nullptr, 0, 0, false, false, 0, &f), 0);
  // This fixture installs no compiler, so the offset and the used length are set directly to make
  // f look compiled.
  functionEntry(c, f)[2] = c->codeUnitsUsed;  // a unit of 8 units, by hand
  c->codeUnitsUsed += 8;
  nameBaseSlots({"a"});
  store(1, 1);

  EXPECT_EQ(clear({"-f", "a"}), 0);  // two arguments: "-f" is a name
  EXPECT_GT(functionEntry(c, f)[2], 0);
  EXPECT_EQ(load(1), -1);

  pushFrame(3, {"q"});
  // The long form is recognised too, but it is refused while a function's frame is current, and f
  // keeps its code.
  EXPECT_EQ(clear({"-functions"}), ErrorBadContext);
  EXPECT_GT(functionEntry(c, f)[2], 0);
  popFrame();
  popValues(c, 1);

  EXPECT_EQ(clear({"-f"}), 0);
  // Discarded code leaves f at 0, located but uncompiled, and its entry stays in the table.
  EXPECT_EQ(functionEntry(c, f)[2], 0);
}

}  // namespace globals_test
