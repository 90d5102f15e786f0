// Indexed assignment and indexing of values, run from the smallest block
// under the grow-and-retry driver: every overflow on the way must leave the
// variables and the stack so that the rerun instruction gives the same
// result. Each case computes a double `r` that is 1 when the result is right.
#include "engine/vm/assign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "builtin_tables/engine_tables.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace assign_test {

class Assign : public ::testing::Test {
 protected:
  // Registration goes through host.run because the smallest block may have to grow for the tables.
  // EXPECT is used since gtest's ASSERT macros return from the function, which a constructor does
  // not allow.
  Assign() {
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }

  // Compiles and then executes in two separate driver runs, so an overflow during execution reruns
  // the bytecode without compiling the text again. A nonzero compile status is returned at once
  // and nothing is executed.
  int runBase(const std::string& text) {
    int st = host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
    return st ? st : host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }
  // The real scalar base variable r; NaN when there is none.
  double result() {
    const int32_t* f = frameAt(ctx(), 0);
    // The names lie behind the header words and the slot words, 32 bytes apart and NUL-terminated;
    // slot i belongs to name i.
    const char* names = reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
    for (int32_t i = 0; i < f[FrameSlotCount]; i++) {
      if (std::string(names + 32 * i) != "r") continue;
      int32_t block = f[FrameHeaderWords + i];
      // A slot that is not positive holds no variable block. NaN compares unequal to 1.0, so a
      // missing r fails the test instead of passing by accident.
      return block > 0 ? loadDouble(variableBlockData(ctx(), block) + 2) : NAN;
    }
    return NAN;
  }

  TestHost host;  // the smallest block
};

struct Case {
  const char* source;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the source text instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

class AssignRetry : public Assign, public ::testing::WithParamInterface<Case> {};

TEST_P(AssignRetry, GivesTheSameResultAfterGrowth) {
  // The status is asserted first, because after a failed run r may be missing or unfinished.
  ASSERT_EQ(runBase(GetParam().source), 0) << host.err;
  EXPECT_EQ(result(), 1.0) << host.err;
}

// The sizes and values carry the checks. In the zeros case a sum of 7 shows that the new elements
// are zero. Deleting columns 3 to 38 takes 36 of 40 and leaves 4. Storing 300 into an int8 array
// wraps to 300 - 256 = 44 and does not saturate at 127.
INSTANTIATE_TEST_SUITE_P(
    Overflow, AssignRetry,
    ::testing::Values(
        // Growth of a large array: the heap and the data stack overflow.
        Case{"x = zeros(1, 600); x(1500) = 7; r = double(numel(x) == 1500 && x(1500) == 7 && "
             "sum(x) == 7);"},
        Case{"x = 1:800; x(2:2:end) = []; r = double(isequal(x, 1:2:800));"},
        Case{"A = ones(30, 40); A(:, 3:38) = []; r = double(isequal(size(A), [30 4]));"},
        Case{"x = int8(mod(1:700, 100)); x(900) = 300; r = double(x(900) == 44 && x(899) == 0);"},
        Case{"x = 1:700; x(3) = 1i; r = double(imag(x(3)) == 1 && x(700) == 700);"},
        Case{"c = cell(1, 300); c(400) = {5}; r = double(numel(c) == 400 && c{400} == 5 && "
             "isempty(c{350}));"},
        Case{"c = cell(1, 300); c{2} = 2; c(1:2:300) = []; r = double(numel(c) == 150 && c{1} == "
             "2);"},
        Case{"l = {1, 2, 3}; l([1 3]) = {7, 8}; r = double(l{1} == 7 && l{2} == 2 && l{3} == 8);"},
        Case{"v(2, 3) = 7; r = double(isequal(v, [0 0 0; 0 0 7]));"},
        Case{"x = 1:5; x(:) = 9; r = double(isequal(x, 9 * ones(1, 5)));"},
        Case{"x = []; x(:) = [1 2 3]; r = double(isequal(x, [1; 2; 3]));"},
        Case{"s = 'abc'; s(2) = 65; r = double(isequal(s, 'aAc'));"},
        Case{"A = zeros(2, 4); A(1:2, logical([0 1 0 1])) = [1 2; 3 4]; "
             "r = double(isequal(A, [0 1 0 2; 0 3 0 4]));"},
        Case{"x = magic(4); y = x(2, :); r = double(isequal(y, [5 11 10 8]));"}));

struct ErrorCase {
  const char* source;
  int code;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

class AssignError : public Assign, public ::testing::WithParamInterface<ErrorCase> {};

// The code may come from compiling or from executing, since runBase returns whichever fails first.
TEST_P(AssignError, ReturnsTheCode) { EXPECT_EQ(runBase(GetParam().source), GetParam().code); }

// One code can cover several causes: 42 is expected for three values stored into two places, in a
// numeric array and in a cell alike, and 29 both for index 0 and for deleting column 4 of a 3 by 3
// matrix.
INSTANTIATE_TEST_SUITE_P(Codes, AssignError,
                         ::testing::Values(ErrorCase{"v = [1 2 3]; v([1 2]) = [1 2 3];", 42},
                                           ErrorCase{"v = magic(3); v([1 2], [1 2]) = [];", 30},
                                           ErrorCase{"v = [1 2 3]; v(0) = 1;", 29},
                                           ErrorCase{"v = [1 2 3]; v(1.5) = 1;", 28},
                                           ErrorCase{"v = magic(3); v(:, 4) = [];", 29},
                                           ErrorCase{"c = {1, 2}; c(2) = 5;", 46},
                                           ErrorCase{"c = {1, 2}; c(1:2) = {1, 2, 3};", 42},
                                           ErrorCase{"v = [1 2 3]; v(logical([1 0])) = 1;", 33}));

// The growth itself overflows (the rest of the statement fits): the
// instruction reruns after growth and gives the same result.
TEST_F(Assign, GrowthOverflowReruns) {
  // The variables are made beforehand, so that the statements below have only the growth left to
  // do.
  ASSERT_EQ(runBase("x = zeros(1, 300); c = cell(1, 100);"), 0);
  for (const std::string text : {"x(7000) = 7;", "c(20000) = {5};"}) {
    // Compiled in a run of its own, so that tries counts attempts at execution alone.
    ASSERT_EQ(host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    }),
              0);
    int tries = 0;
    EXPECT_EQ(host.run([&tries](EngineContext* c) {
      tries++;
      return executeBytecode(c, 0);
    }),
              0);
    // One try would mean that nothing overflowed and the rerun was not tested; a larger starting
    // block would need larger indices above.
    EXPECT_GT(tries, 1) << text;
  }
  ASSERT_EQ(runBase("r = double(numel(x) == 7000 && x(7000) == 7 && sum(x) == 7 && "
                    "numel(c) == 20000 && c{20000} == 5);"),
            0);
  EXPECT_EQ(result(), 1.0);
}

TEST_F(Assign, FailedFirstAssignmentLeavesTheEmptyMatrix) {
  // The caught error makes the whole text succeed with status 0; v must still exist afterwards, as
  // an empty numeric value.
  EXPECT_EQ(runBase("try; v(0) = 1; catch; end; r = double(isempty(v) && isnumeric(v));"), 0);
  EXPECT_EQ(result(), 1.0);
}

}  // namespace assign_test
