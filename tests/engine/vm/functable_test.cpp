/*
 * Checks the engine's function table on a test host, with a fake compiler and a fake source reader
 * installed as hooks. The table sits at the start of the code area, 8 code units per entry, with
 * compiled units and library use lists behind it, so growing the table or discarding code shifts
 * offsets that the tests work out by hand. Word 2 of a function's entry holds its state: -1 is not
 * located, 0 is located but uncompiled, a positive number is the offset of its code. Several tests
 * write context fields directly to force a full or busy state.
 */
#include "engine/vm/functable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/names.h"
#include "tests/support/test_host.h"

namespace functable_test {

// A stand-in for the compile driver: the text "unit:N" compiles to a unit
// of N units (a five-word header, then code units holding N); "declare:NAME"
// also declares an unknown function NAME in the base library; "fail" fails.
int fakeCompileUnit(EngineContext* ctx, const char* text, int32_t length, CodeSink sink,
                    const UnitOptions& options) {
  std::string source(text, size_t(length));
  // The default of 8 units is what a "declare:" text compiles to, since only "unit:" carries a
  // size.
  int32_t n = 8;
  if (source.rfind("unit:", 0) == 0) n = std::stoi(source.substr(5));
  if (source == "fail") return 150;
  // The declaration goes through addFunctionEntry while this unit is still being compiled, which
  // is how the tests reach table growth in the middle of a compilation. A refusal is passed on as
  // the compile status.
  if (source.rfind("declare:", 0) == 0) {
    std::string name = source.substr(8);
    int32_t index = -1;
    int status = addFunctionEntry(ctx, name.data(), int32_t(name.size()), nullptr, 0, 0, false,
                                  false, 0, &index);
    if (status != 0) return status;
  }
  // The size is checked before the first write, so a unit that does not fit leaves the sink
  // untouched.
  if (n > sink.capacity) return ErrorCodeOverflow;
  uint16_t* buffer = sink.code;
  // Five words are written whatever N is, so N must be at least 5, and at least 6 for codeMarker
  // to find a filled unit. Word 0 stays 0 here, so a flag seen there later was set by the caller.
  uint16_t header[5] = {0, 0, 0, 0, uint16_t(options.line)};
  std::memcpy(buffer, header, sizeof header);
  for (int32_t k = 5; k < n; k++) buffer[k] = uint16_t(n);
  buffer[1] = uint16_t(options.unitKind);  // lets tests see which entry the unit is for
  buffer[2] = uint16_t(options.library);
  *sink.length = n;
  return 0;
}

// A stand-in for the library reader: sources by function name.
int readerNeed = 0;  // bytes the reader insists on (buffer-too-small test)
// The entry's name picks the outcome: a "missing" prefix has no source, "maker" yields a unit that
// declares another function, and other names yield a 12-unit function. The text is copied without
// a terminating NUL, so the caller must go by the length.
int fakeReadFunctionSource(EngineContext* ctx, int32_t entry, char* buffer, int32_t capacity,
                           int32_t* length, int32_t* line) {
  const char* name = nullptr;
  int32_t n = 0;
  getFunctionEntryName(ctx, entry, &name, &n);
  std::string wanted(name, size_t(n));
  if (wanted.rfind("missing", 0) == 0) return ErrorSourceNotFound;
  std::string text = wanted == "maker" ? "declare:made" : "unit:12";
  // Raising readerNeed makes even a 7-byte source such as "unit:12" count as too large, so short
  // buffers can be tested without long texts.
  if (capacity < readerNeed || capacity < int32_t(text.size())) return ErrorDataOverflow;
  std::memcpy(buffer, text.data(), text.size());
  *length = int32_t(text.size());
  *line = 40;
  return 0;
}

// Registers the engine's own error rows, because some tests look for message text such as "Attempt
// to redefine function 'f'" and not only for a status.
const BuiltinRecord errorRecords[] = {
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Holds one fresh host per test and the helpers that turn names into entry indexes. The helpers
// check statuses with EXPECT, so after a failure a test runs on, possibly with index -1.
class FunctionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.registerTable(errorRecords), 0);
    // The hooks are set without a context, so they outlast the host. They are saved here and put
    // back in TearDown, which also lets a test install null hooks without harming the next one.
    saved = getFunctionCompilerHooks();
    setFunctionCompilerHooks({&fakeCompileUnit, &fakeReadFunctionSource});
    // readerNeed is a global, and a test that stops early could leave it raised for the next one.
    readerNeed = 0;
  }
  void TearDown() override { setFunctionCompilerHooks(saved); }
  EngineContext* ctx() { return host.ctx(); }
  // The pointer goes into the engine's block, which can move, so tests keep the index and fetch
  // the entry again for each access. Word 1 of a function's entry combines its library index with
  // flag bits.
  int32_t* entry(int32_t i) { return functionEntry(ctx(), i); }

  // Adds a function without compiling it, which leaves word 2 at -1. Adding the same name, class
  // and library again returns the existing index.
  int32_t add(const char* name, int32_t library = 0, const char* cls = nullptr,
              bool isPrivate = false) {
    int32_t index = -1;
    EXPECT_EQ(
        addFunctionEntry(ctx(), name, int32_t(std::strlen(name)), cls,
                         cls ? int32_t(std::strlen(cls)) : 0, library, isPrivate, false, 0, &index),
        0);
    return index;
  }
  // Adds and compiles in one step, so the returned entry already has a positive code offset.
  int32_t define(const char* name, const char* text) {
    int32_t index = -1;
    EXPECT_EQ(defineFunctionFromText(ctx(), name, nullptr, 0, text, int32_t(std::strlen(text)), 1,
                                     false, &index),
              0);
    return index;
  }
  // Length -1 means the name ends at its NUL. Passing true marks the library as located, so word 2
  // starts at 0 and not at -1.
  int32_t library(const char* name) {
    int32_t index = -1;
    EXPECT_EQ(findOrAddLibrary(ctx(), name, -1, true, &index), 0);
    return index;
  }
  std::string entryName(int32_t i) {
    const char* bytes = nullptr;
    int32_t n = 0;
    if (getFunctionEntryName(ctx(), i, &bytes, &n) != 0) return "<error>";
    return std::string(bytes, size_t(n));
  }
  // A smaller capacity tests truncation. It must not exceed the 80 bytes of the local buffer.
  std::string qualified(int32_t i, int32_t capacity = 80) {
    char buffer[80];
    formatQualifiedFunctionName(ctx(), i, buffer, capacity, nullptr);
    return buffer;
  }
  // The first code unit of function i, which the fake compiler fills with
  // the unit's length.
  int32_t codeMarker(int32_t i) { return ctx()->codeBase[entry(i)[2] + 5]; }

  TestHost host{int64_t(1) << 16};
  FunctionCompilerHooks saved{};
};

// Index 0 is the base library, -1 is accepted as "no function", and 1 is already past the end of a
// new table.
TEST_F(FunctionTableTest, NewTableHoldsOnlyTheBaseLibrary) {
  EXPECT_EQ(ctx()->funcTableEntries, 1);
  EXPECT_EQ(entryName(0), "(base)");
  EXPECT_EQ(entryName(-1), "(none)");
  EXPECT_EQ(entryName(1), "<error>");
  const char* bytes = nullptr;
  int32_t n = 0;
  EXPECT_EQ(getFunctionEntryName(ctx(), 1, &bytes, &n), ErrorUndefinedFunction);
}

// Fills the table to its capacity with one compiled function first, leaves
// `freeUnits` free, and adds one more function.
struct GrowthCase {
  int32_t freeUnits;
  // Number of entries gained. 0 marks the cases where the addition must fail and leave the table
  // and the code as they were.
  int32_t growth;
};

class FunctionTableGrowthTest : public FunctionTableTest,
                                public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(FunctionTableGrowthTest, AddingToAFullTableGrowsItByTheFreeRoom) {
  EngineContext* c = ctx();
  // Compiled before the table is filled, so that there is code behind the table that growth has to
  // shift.
  int32_t f = define("f", "unit:20");
  int32_t fOffset = entry(f)[2];
  int32_t var = -1;
  ASSERT_EQ(findOrAddVariableEntry(c, "v", 1, -1, &var), 0);
  // Variables share the table with functions, but their word 2 is no code offset. The positive 77
  // would look like one to a relocation that ignored the kind of entry.
  entry(var)[2] = 77;  // a heap index: must not move
  for (int k = 0; c->funcTableEntries < c->funcTableCapacity; k++)
    add(("p" + std::to_string(k)).c_str());
  ASSERT_EQ(internName(c, "g", 1, 32, nullptr), 0);  // so that adding g interns nothing
  // The name pool's size is in bytes and is halved into code units here. The assertion on
  // getCodeAreaFreeUnits below confirms that this limit matches the engine's own count.
  int32_t limit = c->codeUnits + c->namePoolSize / 2 - 1;
  c->codeUnitsUsed = limit - GetParam().freeUnits;
  ASSERT_EQ(getCodeAreaFreeUnits(c), GetParam().freeUnits);
  int32_t capacity = c->funcTableCapacity, used = c->codeUnitsUsed;

  int32_t g = -1;
  int status = addFunctionEntry(c, "g", 1, nullptr, 0, 0, false, false, 0, &g);
  int32_t growth = GetParam().growth;
  EXPECT_EQ(status, growth > 0 ? 0 : ErrorTooManyUserFunctions);
  EXPECT_EQ(c->funcTableCapacity, capacity + growth);
  // Each new entry takes 8 code units from the front of the code area, so growing by 2 raises the
  // used length by 16 and moves f's offset up by the same 16.
  EXPECT_EQ(c->codeUnitsUsed, used + 8 * growth);
  EXPECT_EQ(entry(f)[2], fOffset + 8 * growth);
  EXPECT_EQ(codeMarker(f), 20);  // the code moved with its offset
  EXPECT_EQ(entry(var)[2], 77);
}

// The last three cases sit around the minimum: 16 free units are exactly two entries of 8, so the
// table grows by 2 and the area is full, while 15 units do not suffice and the addition fails.
// More room gives more growth, 19 entries for 5000 free units.
INSTANTIATE_TEST_SUITE_P(FreeRoom, FunctionTableGrowthTest,
                         ::testing::Values(GrowthCase{300, 2}, GrowthCase{5000, 19},
                                           GrowthCase{16, 2}, GrowthCase{15, 0}, GrowthCase{0, 0}));

TEST_F(FunctionTableTest, TableDoesNotGrowWhileCodeRunsOrAUnitIsWritten) {
  EngineContext* c = ctx();
  for (int k = 0; c->funcTableEntries < c->funcTableCapacity - 1; k++)
    add(("p" + std::to_string(k)).c_str());
  int32_t d = add("d");  // the table is full now
  int32_t capacity = c->funcTableCapacity, index = -1;
  // Code running from the data stack is enough to refuse growth, so the rule covers more than a
  // program counter inside the code area.
  c->runPosition.kind = CodeLocationDataStack;
  EXPECT_EQ(addFunctionEntry(c, "q", 1, nullptr, 0, 0, false, false, 0, &index),
            ErrorTooManyUserFunctions);
  c->runPosition.kind = 0;
  EXPECT_EQ(c->funcTableCapacity, capacity);
  // A unit that declares a new function while the table is full: growth
  // would shift the place the unit is written to, so it is refused.
  EXPECT_EQ(compileFunctionEntry(c, d, "declare:zz", 10, false, 1, false),
            ErrorTooManyUserFunctions);
  EXPECT_EQ(c->funcTableCapacity, capacity);
  // The failed unit leaves d located but uncompiled, and compilingFunction is back at 0, so the
  // table no longer counts as busy and the same name can be added below.
  EXPECT_EQ(entry(d)[2], 0);
  EXPECT_EQ(c->compilingFunction, 0);
  // Outside a compilation the same declaration grows the table.
  EXPECT_EQ(addFunctionEntry(c, "zz", 2, nullptr, 0, 0, false, false, 0, &index), 0);
  EXPECT_GT(c->funcTableCapacity, capacity);
}

// Units start at multiples of 4: lengths 7, 10 and 13 take 8, 12 and 16 units, which gives offsets
// 0, 8 and 20 from the start and an end at 36.
TEST_F(FunctionTableTest, CompiledUnitsAreAlignedAndDiscardingTheMiddleKeepsAllFindable) {
  EngineContext* c = ctx();
  int32_t start = c->funcTableCapacity * 8;
  int32_t a = define("a", "unit:7");
  int32_t b = define("b", "unit:10");
  int32_t d = define("d", "unit:13");
  EXPECT_EQ(entry(a)[2], start);
  EXPECT_EQ(entry(b)[2], start + 8);
  EXPECT_EQ(entry(d)[2], start + 20);
  EXPECT_EQ(c->codeUnitsUsed, start + 36);
  EXPECT_EQ(c->codeBase[entry(b)[2] + 1], b);  // compiled as unit kind b

  // Closes the gap of b's 12 units: d slides from 20 to 8 and the used length drops from 36 to 24,
  // while a, which lies before the gap, stays.
  discardFunctionCode(c, b);
  EXPECT_EQ(entry(b)[2], 0);
  EXPECT_EQ(entry(a)[2], start);
  EXPECT_EQ(entry(d)[2], start + 8);
  EXPECT_EQ(c->codeUnitsUsed, start + 24);
  EXPECT_EQ(codeMarker(a), 7);
  EXPECT_EQ(codeMarker(d), 13);
  // The header travelled with the unit, so word 1 still names d after the move.
  EXPECT_EQ(c->codeBase[entry(d)[2] + 1], d);

  // The discarded function compiles again behind the others.
  ASSERT_EQ(compileFunctionEntry(c, b, "unit:10", 7, false, 1, false), 0);
  EXPECT_EQ(entry(b)[2], start + 24);
  EXPECT_EQ(codeMarker(b), 10);
  EXPECT_EQ(codeMarker(d), 13);
  discardFunctionCode(c, b);  // the last unit: the used length goes back
  EXPECT_EQ(c->codeUnitsUsed, start + 24);
  discardFunctionCode(c, b);  // not compiled: nothing happens
  EXPECT_EQ(c->codeUnitsUsed, start + 24);
}

TEST_F(FunctionTableTest, DiscardingMovesUseListsButNotWhileCodeInTheAreaRuns) {
  EngineContext* c = ctx();
  int32_t a = define("a", "unit:8");
  int32_t lib = library("lib");
  int16_t* slots = nullptr;
  int32_t count = 0;
  ASSERT_EQ(growLibraryUseList(c, lib, &slots, &count, "dir/lib.nvx"), 0);
  // Written before the discard on purpose: slots points into the code area and is stale once the
  // list has moved.
  slots[0] = 5;
  int32_t listOffset = entry(lib)[2];

  resetToBaseFrame(c);
  // Makes the engine believe that code in the area is running. Closing the gap would then move
  // instructions under the program counter, so the discard has to do nothing.
  c->runPosition.kind = CodeLocationCodeArea;
  discardFunctionCode(c, a);
  EXPECT_GT(entry(a)[2], 0);  // code under a program counter stays
  c->runPosition.kind = 0;

  discardFunctionCode(c, a);
  // The list lay behind a's 8 units, so its offset falls by 8. The directory and the stored 5 must
  // be found again through the new offset.
  EXPECT_EQ(entry(lib)[2], listOffset - 8);
  EXPECT_STREQ(getLibraryDirectory(c, lib), "dir/");
  EXPECT_TRUE(libraryUsesLibrary(c, 5, lib));
}

TEST_F(FunctionTableTest, CompilingErrors) {
  EngineContext* c = ctx();
  int32_t f = define("f", "unit:8");
  int32_t used = c->codeUnitsUsed;
  // A compiled entry must be discarded before it can be compiled again. The attempt fails and puts
  // the function's name in the error record.
  EXPECT_EQ(compileFunctionEntry(c, f, "unit:8", 6, false, 1, false), ErrorFunctionAlreadyDefined);
  std::string text = getErrorRecordText(c, c->pendingErrorRecord);
  EXPECT_NE(text.find("Attempt to redefine function 'f'"), std::string::npos) << text;

  // A failed compilation leaves the entry located but uncompiled.
  int32_t g = add("g");
  // Makes the used length odd on purpose. The next unit starts at a multiple of 4, so used + 1 is
  // rounded up to used + 4 before the compiler is called, and the failure does not undo that
  // rounding.
  c->codeUnitsUsed = used + 1;
  EXPECT_EQ(compileFunctionEntry(c, g, "fail", 4, false, 1, false), 150);
  EXPECT_EQ(entry(g)[2], 0);
  EXPECT_EQ(c->codeUnitsUsed, used + 4);  // aligned, nothing more

  // Without a compiler installed nothing is compiled.
  setFunctionCompilerHooks({nullptr, nullptr});
  EXPECT_EQ(compileFunctionEntry(c, g, "unit:8", 6, false, 1, false), ErrorNotSupported);
}

TEST_F(FunctionTableTest, SandboxedFunctionsGetTheUnitFlag) {
  int32_t index = -1;
  ASSERT_EQ(defineFunctionFromText(ctx(), "s", nullptr, 0, "unit:8", 6, 1, true, &index), 0);
  EXPECT_NE(uint32_t(entry(index)[1]) & EntrySandboxed, 0u);
  // The fake compiler writes 0 into word 0, so this bit can only come from the code that called
  // it.
  EXPECT_EQ(ctx()->codeBase[entry(index)[2]] & UnitFlagSandboxed, UnitFlagSandboxed);
}

TEST_F(FunctionTableTest, SourcesAreReadOnDemand) {
  EngineContext* c = ctx();
  int32_t f = add("f");
  // Remembered because the source text is held on the descriptor stack during the compilation, and
  // that room has to be given back.
  int32_t top = c->descTop;
  // A null text makes compileFunctionEntry ask the reader, which answers "unit:12" for this name.
  ASSERT_EQ(compileFunctionEntry(c, f, nullptr, 0, false, 1, false), 0);
  EXPECT_EQ(codeMarker(f), 12);
  EXPECT_EQ(c->codeBase[entry(f)[2] + 4], 40);  // the reader's line
  EXPECT_EQ(c->descTop, top);

  int32_t m = add("missingfun");
  // The reader's ErrorSourceNotFound does not come through as it is: a single compilation reports
  // an undefined function or variable and names it in the message.
  EXPECT_EQ(compileFunctionEntry(c, m, nullptr, 0, false, 1, false), ErrorUndefinedFunOrVar);
  std::string text = getErrorRecordText(c, c->pendingErrorRecord);
  EXPECT_NE(text.find("missingfun"), std::string::npos) << text;

  // A source larger than the free descriptor stack asks for a larger stack.
  int32_t g = add("g");
  // A descriptor word has 4 bytes, so this is one byte more than the whole stack could offer. The
  // reader's ErrorDataOverflow then comes back as ErrorStackOverflow.
  readerNeed = 4 * c->descCapacity + 1;
  EXPECT_EQ(compileFunctionEntry(c, g, nullptr, 0, false, 1, false), ErrorStackOverflow);
  readerNeed = 0;
  // The failed attempt must leave g in a state that can be compiled once there is enough room.
  EXPECT_EQ(compileFunctionEntry(c, g, nullptr, 0, false, 1, false), 0);
}

TEST_F(FunctionTableTest, CompilePendingCompilesWhatItCanAndReportsMissingSources) {
  EngineContext* c = ctx();
  int32_t p = add("p");
  int32_t missing = add("missing1");
  int32_t maker = add("maker");  // its unit declares "made", compiled in turn
  int32_t located = add("located");
  // Puts the entry by hand into the state "located but uncompiled", which a pass with false has to
  // skip.
  entry(located)[2] = 0;
  int32_t descTop = c->descTop, dataUsed = c->dataUsed;

  // A missing source does not stop the pass: p and maker are still compiled, and the error is
  // reported at the end.
  EXPECT_EQ(compilePendingFunctions(c, false), ErrorFunctionNotFound);
  EXPECT_GT(entry(p)[2], 0);
  EXPECT_GT(entry(maker)[2], 0);
  // The missing function goes from -1 to 0, which takes it out of the next pass with false.
  EXPECT_EQ(entry(missing)[2], 0);
  EXPECT_EQ(entry(located)[2], 0);
  // "made" was appended while maker was being compiled, so it is the last entry. The pass has to
  // look at the current entry count to reach it.
  int32_t made = c->funcTableEntries - 1;
  EXPECT_EQ(entryName(made), "made");
  EXPECT_GT(entry(made)[2], 0);
  EXPECT_EQ(c->descTop, descTop);
  EXPECT_EQ(c->dataUsed, dataUsed);

  EXPECT_EQ(compilePendingFunctions(c, false), 0);  // nothing left unlocated
  // With true the entries at 0 are tried too, so located gets its code and missing1 is looked for
  // again and fails again.
  EXPECT_EQ(compilePendingFunctions(c, true), ErrorFunctionNotFound);
  EXPECT_GT(entry(located)[2], 0);
}

TEST_F(FunctionTableTest, CompilePendingKeepsAnEntryPendingWhenTheBufferIsShort) {
  EngineContext* c = ctx();
  int32_t p = add("p");
  // More bytes than the host can offer, so the reader refuses whatever buffer it gets.
  readerNeed = 1 << 30;
  int status = compilePendingFunctions(c, false);
  EXPECT_TRUE(status == ErrorStackOverflow || status == ErrorDataOverflow);
  // Unlike a missing source, a short buffer says nothing about the function, so the entry stays at
  // -1 and a later pass tries it again.
  EXPECT_EQ(entry(p)[2], -1);
  readerNeed = 0;
  EXPECT_EQ(compilePendingFunctions(c, false), 0);
  EXPECT_GT(entry(p)[2], 0);
}

TEST_F(FunctionTableTest, AddingFindsTheSameFunctionAndTakesOverFromALibrary) {
  EngineContext* c = ctx();
  int32_t lib = library("lib"), other = library("other");
  int32_t f = add("f", lib);
  EXPECT_EQ(add("f", lib), f);
  EXPECT_EQ(add("f", lib, nullptr, true), f);  // the private flag follows
  EXPECT_NE(uint32_t(entry(f)[1]) & EntryPrivate, 0u);
  add("f", lib);
  EXPECT_EQ(uint32_t(entry(f)[1]) & EntryPrivate, 0u);
  EXPECT_NE(add("f", lib, "poly"), f);  // a method is another function
  EXPECT_NE(add("f", 0), f);            // so is a function of another library

  int32_t index = -1;
  // The argument before &index names the library a function may be taken over from. A private
  // definition in other must not capture lib's f and gets an entry of its own.
  ASSERT_EQ(addFunctionEntry(c, "f", 1, nullptr, 0, other, true, false, lib, &index), 0);
  EXPECT_NE(index, f);  // a private definition takes nothing over
  int32_t g = add("g", lib);
  ASSERT_EQ(addFunctionEntry(c, "g", 1, nullptr, 0, other, false, true, lib, &index), 0);
  EXPECT_EQ(index, g);
  // Taking over rewrites word 1 as a whole: the new library index plus the sandbox bit, with
  // nothing left of lib.
  EXPECT_EQ(uint32_t(entry(g)[1]), uint32_t(other) | EntrySandboxed);

  // 99 is not the index of a library entry. The name in the next call has 35 bytes, over the limit
  // of 32.
  EXPECT_EQ(addFunctionEntry(c, "h", 1, nullptr, 0, 99, false, false, 0, &index), ErrorIllegal);
  EXPECT_EQ(addFunctionEntry(c, "a_name_that_is_longer_than_32_bytes", 35, nullptr, 0, 0, false,
                             false, 0, &index),
            ErrorNameTooLong);
}

TEST_F(FunctionTableTest, DropLastAndReset) {
  EngineContext* c = ctx();
  define("f", "unit:8");
  int32_t used = c->codeUnitsUsed;
  int32_t g = define("g", "unit:12");
  dropLastFunctionEntry(c);
  // g was the last entry, so after the drop the count equals its old index. Its code also ended
  // the area, so the used length returns to the value before g.
  EXPECT_EQ(c->funcTableEntries, g);
  EXPECT_EQ(c->codeUnitsUsed, used);

  // Something behind the dropped code keeps the used length.
  g = define("g2", "unit:12");
  int32_t lib = library("lib");
  int16_t* slots = nullptr;
  int32_t count = 0;
  ASSERT_EQ(growLibraryUseList(c, lib, &slots, &count, nullptr), 0);
  used = c->codeUnitsUsed;
  // The list was added after g2, so its entry and its units both come last. Swapping the entries
  // makes g2 the last entry while its code still lies before the list, so dropping it must not cut
  // the used length.
  std::swap(entry(g)[0], entry(lib)[0]);  // make the function the last entry
  std::swap(entry(g)[1], entry(lib)[1]);
  std::swap(entry(g)[2], entry(lib)[2]);
  dropLastFunctionEntry(c);
  EXPECT_EQ(c->codeUnitsUsed, used);

  resetFunctionTable(c);
  EXPECT_EQ(c->funcTableEntries, 1);
  // After a reset nothing lies behind the table, so the used length is just the table itself at 8
  // units per entry.
  EXPECT_EQ(c->codeUnitsUsed, c->funcTableCapacity * 8);
  EXPECT_EQ(entryName(0), "(base)");
}

TEST_F(FunctionTableTest, LibrariesAreNamedByTheirIdentifier) {
  EngineContext* c = ctx();
  int32_t geom = library("geom/extra");
  // The name ends at the first character that cannot belong to an identifier, here the slash.
  EXPECT_EQ(entryName(geom), "geom");
  EXPECT_EQ(entry(geom)[2], 0);
  int32_t again = -1;
  // The length 4 cuts "geomx" to "geom", so the existing library is found. Its word 2 is not
  // touched by the false.
  ASSERT_EQ(findOrAddLibrary(c, "geomx", 4, false, &again), 0);
  EXPECT_EQ(again, geom);
  int32_t later = -1;
  ASSERT_EQ(findOrAddLibrary(c, "later", -1, false, &later), 0);
  EXPECT_EQ(entry(later)[2], -1);
  // The search goes by word 1 of the library entry, not by its table index. An unknown value gives
  // -1.
  EXPECT_EQ(findLibraryEntry(c, entry(geom)[1]), geom);
  EXPECT_EQ(findLibraryEntry(c, 12345), -1);

  // A full table is not grown for a library.
  for (int k = 0; c->funcTableEntries < c->funcTableCapacity; k++)
    add(("p" + std::to_string(k)).c_str());
  int32_t capacity = c->funcTableCapacity;
  EXPECT_EQ(findOrAddLibrary(c, "more", -1, true, &again), ErrorTooManyUserFunctions);
  EXPECT_EQ(c->funcTableCapacity, capacity);
}

TEST_F(FunctionTableTest, UseListsGrowInPlaceOrMoveWithTheirDirectory) {
  EngineContext* c = ctx();
  int32_t lib = library("lib");
  EXPECT_FALSE(libraryUsesLibrary(c, 3, lib));
  int16_t* slots = nullptr;
  int32_t count = 0;
  ASSERT_EQ(growLibraryUseList(c, lib, &slots, &count, "/home/u/lib.nvx"), 0);
  int32_t offset = entry(lib)[2];
  // The first unit of a list is 3 plus the directory's length in units. "/home/u/" has 8 bytes, so
  // 4 units and a total of 7; without a directory it is 3.
  EXPECT_EQ(int16_t(c->codeBase[offset]), 3 + 8 / 2);
  EXPECT_EQ(count, 16);
  EXPECT_STREQ(getLibraryDirectory(c, lib), "/home/u/");
  // -1 marks a free slot, since 0 and above are library indexes.
  for (int k = 0; k < 16; k++) EXPECT_EQ(slots[k], -1);
  slots[0] = 4;
  slots[15] = 9;

  // Each growth doubles the slots, from 16 to 32 to 64, keeps the old ones and sets the new ones
  // to -1. The call also refreshes slots, which must not be used from before a move.
  ASSERT_EQ(growLibraryUseList(c, lib, &slots, &count, nullptr), 0);  // at the end: in place
  EXPECT_EQ(entry(lib)[2], offset);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(slots[15], 9);
  EXPECT_EQ(slots[31], -1);

  define("f", "unit:8");  // code behind the list: it must move
  ASSERT_EQ(growLibraryUseList(c, lib, &slots, &count, nullptr), 0);
  EXPECT_NE(entry(lib)[2], offset);
  EXPECT_EQ(count, 64);
  EXPECT_EQ(slots[0], 4);
  EXPECT_EQ(slots[40], -1);
  EXPECT_STREQ(getLibraryDirectory(c, lib), "/home/u/");
  EXPECT_TRUE(libraryUsesLibrary(c, 9, lib));
  EXPECT_FALSE(libraryUsesLibrary(c, 5, lib));

  // A file name without directory is taken whole; none gives no directory.
  int32_t plain = library("plain"), bare = library("bare");
  ASSERT_EQ(growLibraryUseList(c, plain, &slots, &count, "plain.nvx"), 0);
  EXPECT_STREQ(getLibraryDirectory(c, plain), "plain.nvx");
  ASSERT_EQ(growLibraryUseList(c, bare, &slots, &count, nullptr), 0);
  EXPECT_EQ(getLibraryDirectory(c, bare), nullptr);
  EXPECT_EQ(int16_t(c->codeBase[entry(bare)[2]]), 3);
}

TEST_F(FunctionTableTest, UseListWithoutRoomFailsWithCodeOverflow) {
  EngineContext* c = ctx();
  int32_t lib = library("lib");
  int32_t limit = c->codeUnits + c->namePoolSize / 2 - 1;
  int16_t* slots = nullptr;
  int32_t count = 0;
  // A new list takes 19 units without directory; one unit short fails.
  c->codeUnitsUsed = limit - 18;
  EXPECT_EQ(growLibraryUseList(c, lib, &slots, &count, nullptr), ErrorCodeOverflow);
  EXPECT_EQ(entry(lib)[2], 0);
  EXPECT_EQ(c->codeUnitsUsed, limit - 18);
  c->codeUnitsUsed = limit - 19;
  EXPECT_EQ(growLibraryUseList(c, lib, &slots, &count, nullptr), 0);
  EXPECT_EQ(c->codeUnitsUsed, limit);
}

TEST_F(FunctionTableTest, QualifiedNames) {
  EngineContext* c = ctx();
  int32_t lib = library("lib");
  int32_t m = add("m", lib, "poly", true);
  int32_t f = add("f");
  int32_t plus = add("plus", 0, "polynom");
  int32_t tool = add("tool", lib, nullptr, true);
  // The parts are library and slash, a dot for private, class and two colons, then the name.
  // Functions of the base library get no library part.
  EXPECT_EQ(qualified(m), "lib/.poly::m");
  EXPECT_EQ(qualified(f), "f");
  EXPECT_EQ(qualified(plus), "polynom::plus");
  EXPECT_EQ(qualified(tool), "lib/.tool");
  // The capacity includes the NUL: 6 bytes hold just "lib/.". With 9, the class is cut to "p" so
  // that "::" still fits, and one byte more gives "po::".
  EXPECT_EQ(qualified(m, 6), "lib/.");
  EXPECT_EQ(qualified(m, 9), "lib/.p::");
  EXPECT_EQ(qualified(m, 10), "lib/.po::");
  EXPECT_EQ(qualified(lib), "lib");

  char buffer[16] = "ab";
  // With a position, text is appended from there and the position moves to the new end, here from
  // 2 to 3.
  int32_t position = 2;
  formatQualifiedFunctionName(c, f, buffer, 16, &position);
  EXPECT_STREQ(buffer, "abf");
  EXPECT_EQ(position, 3);

  const char* bytes = nullptr;
  int32_t n = 0;
  // The base library counts as no library, so f has no library name to return.
  EXPECT_EQ(getFunctionLibraryName(c, f, &bytes, &n), ErrorSourceNotFound);
  ASSERT_EQ(getFunctionLibraryName(c, m, &bytes, &n), 0);
  EXPECT_EQ(std::string(bytes, size_t(n)), "lib");
}

TEST_F(FunctionTableTest, FirstUnlocatedFunctionAndCurrentLibrary) {
  EngineContext* c = ctx();
  char name[32];
  getFirstUnlocatedFunctionName(c, name);
  EXPECT_STREQ(name, "");
  int32_t a = add("a");
  // An entry at 0 is already located, so the search must pass over a and return b, which is still
  // at -1.
  entry(a)[2] = 0;
  add("b");
  getFirstUnlocatedFunctionName(c, name);
  EXPECT_STREQ(name, "b");

  EXPECT_EQ(getCurrentLibraryIndex(c), 0);  // no frame
  resetToBaseFrame(c);
  EXPECT_EQ(getCurrentLibraryIndex(c), 0);  // the base frame holds -1
  int32_t lib = library("lib");
  int32_t* w = frameAt(c, c->descTop);
  std::memset(w, 0, 4 * FrameHeaderWords);
  // The link is the distance back to the previous frame, so it has to be computed before
  // frameIndex is overwritten below.
  w[FrameLink] = c->descTop - c->frameIndex;
  w[FrameLibrary] = lib;
  c->frameIndex = c->descTop;
  c->descTop += FrameHeaderWords;
  EXPECT_EQ(getCurrentLibraryIndex(c), lib);
}

TEST_F(FunctionTableTest, EntriesFollowTheBlockWhenItMoves) {
  EngineContext* c = ctx();
  int32_t f = define("f", "unit:9");
  host.move();
  // The old context pointer is stale after the move. Indexes and offsets are relative to the
  // block, so f stays valid without any change.
  c = ctx();
  EXPECT_EQ(entryName(f), "f");
  EXPECT_EQ(codeMarker(f), 9);
  discardFunctionCode(c, f);
  EXPECT_EQ(entry(f)[2], 0);
}

}  // namespace functable_test
