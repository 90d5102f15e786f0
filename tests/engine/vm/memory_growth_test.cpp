// Growth by the recorded shortfall, giving memory back, and appends that
// keep room to spare in a variable's heap block: Nuvex text run from the
// smallest block under the grow-and-retry driver. Each case computes a
// double `r` that is 1 when the result is right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/block_memory.h"
#include "engine/core/frames.h"
#include "engine/core/growth.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/snapshot.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace memory_growth_test {

class MemoryGrowth : public ::testing::Test {
 protected:
  MemoryGrowth() { open(host); }
  static void open(TestHost& h) {
    EXPECT_EQ(h.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    resetToBaseFrame(h.ctx());
    setCompilerOptions(h.ctx(), 4, false);  // as the runner compiles
  }
  static int compile(TestHost& h, const std::string& text) {
    return h.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, true, true, false, false);
    });
  }
  static int execute(TestHost& h) {
    return h.run([](EngineContext* c) { return executeBytecode(c, 0); });
  }
  int runBase(const std::string& text, TestHost& h) {
    int st = compile(h, text);
    return st ? st : execute(h);
  }
  int runBase(const std::string& text) { return runBase(text, host); }

  // The heap block of base variable `name`; 0 when there is none.
  static int32_t variableBlock(EngineContext* ctx, const char* name) {
    const int32_t* f = frameAt(ctx, 0);
    const char* names = reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
    for (int32_t i = 0; i < f[FrameSlotCount]; i++)
      if (std::string(names + 32 * i) == name) return std::max(f[FrameHeaderWords + i], 0);
    return 0;
  }
  static double result(TestHost& h) {
    int32_t block = variableBlock(h.ctx(), "r");
    return block > 0 ? loadDouble(variableBlockData(h.ctx(), block) + 2) : NAN;
  }
  double result() { return result(host); }

  static bool heapTiles(EngineContext* ctx) {
    int64_t unit = 0;
    while (unit < ctx->heapUnits) unit += (*heapHeaderAt(ctx, int32_t(unit)) & HeapSizeMask) + 1;
    return unit == ctx->heapUnits;
  }

  TestHost host;  // the smallest block
};

TEST_F(MemoryGrowth, OneGrowthGivesWhatZerosIsShortOf) {
  ASSERT_EQ(compile(host, "n = numel(zeros(3000));"), 0);
  const int before = host.growths;
  ASSERT_EQ(execute(host), 0);
  EXPECT_EQ(host.growths - before, 1);
}

// A large zeros, ones, rand or randn stored into a variable is made in the
// variable's heap block: one growth, and the block never holds it twice.
TEST_F(MemoryGrowth, ALargeCreatedArrayIsMadeInItsVariable) {
  ASSERT_EQ(compile(host, "x = zeros(3000);"), 0);
  const int before = host.growths;
  ASSERT_EQ(execute(host), 0);
  EXPECT_EQ(host.growths - before, 1);
  EXPECT_LT(host.peakSize, int64_t(3000) * 3000 * 8 * 3 / 2);
  ASSERT_EQ(runBase("y = ones(300, 400); z = zeros(300, 400); rand('seed', 3); u = rand(300); "
                    "w = randn(1, 7e4); rand('seed', 3); v = rand(300) + 0; x = ones(3000); "
                    "r = double(same(y, 1 + z) && same(u, v) && isequal(size(w), [1 7e4]) && "
                    "x(1) == 1 && x(end) == 1 && sum(sum(x)) == 9e6);"),
            0);
  EXPECT_EQ(result(), 1);
  EXPECT_TRUE(heapTiles(host.ctx()));
}

// sum, prod, mean and the shape queries of a variable read its block in
// place: the block never grows by as much as a copy of the array would need.
TEST_F(MemoryGrowth, ReductionsAndShapeQueriesReadALargeVariableInPlace) {
  const int64_t bytes = int64_t(3000) * 3000 * 8;
  ASSERT_EQ(runBase("x = ones(3000);"), 0);
  const int64_t before = host.peakSize;
  ASSERT_EQ(runBase("s = sum(x); m = mean(x); p = prod(x); n = numel(x); [a, b] = size(x); "
                    "r = double(isequal(size(s), [1 3000]) && sum(s) == 9e6 && all(m == 1) && "
                    "all(p == 1) && n == 9e6 && a == 3000 && b == 3000 && length(x) == 3000 && "
                    "ndims(x) == 2);"),
            0);
  EXPECT_EQ(result(), 1);
  EXPECT_LT(host.peakSize, before + bytes);
}

TEST_F(MemoryGrowth, AMostlyFreeBlockShrinksAtBaseLevel) {
  ASSERT_EQ(runBase("x = zeros(4000); clear x"), 0);
  const int64_t peak = host.peakSize;
  ASSERT_GT(peak, int64_t(128) << 20);
  ASSERT_TRUE(host.shrink());
  EXPECT_LT(host.size(), peak / 4);
  EXPECT_TRUE(heapTiles(host.ctx()));
  EXPECT_FALSE(host.shrink());  // hysteresis: no second step
  // Everything still works in the smaller block, and it grows again.
  ASSERT_EQ(runBase("y = ones(1, 3e5); r = double(sum(y) == 3e5 && ~exist('x'));"), 0);
  EXPECT_EQ(result(), 1);
}

// A large argument that does not fit on the data stack grows it once by
// room for the operation's result as well: x * x takes one growth of the
// data stack (the copies of x and the product) and one of the heap (y).
TEST_F(MemoryGrowth, OneGrowthServesALargeOperation) {
  ASSERT_EQ(runBase("x = ones(600);"), 0);
  ASSERT_EQ(compile(host, "y = x * x; r = double(all(y(:) == 600));"), 0);
  const int before = host.growths;
  ASSERT_EQ(execute(host), 0);
  EXPECT_EQ(result(), 1);
  EXPECT_LE(host.growths - before, 2);
}

// The data stack grows under a large variable: the heap above it moves up
// by whole pages, remapped rather than copied, and the variable reads the
// same afterwards (its sum taken in place before the move).
TEST_F(MemoryGrowth, AHeapMovedByRemappingKeepsItsValues) {
  const int64_t remapped = getEngineBlockRemapCount();
  ASSERT_EQ(runBase("rand('seed', 5); x = rand(700); s = sum(x);"), 0);
  ASSERT_EQ(runBase("m = max(x(:)); t = x; u = x * 2; r = double(isequal(sum(t), s) && "
                    "isequal(sum(x), s) && "
                    "isequal(u / 2, x) && max(x(:)) == m && numel(x) == 49e4);"),
            0);
  EXPECT_EQ(result(), 1);
  EXPECT_GT(getEngineBlockRemapCount(), remapped);
  EXPECT_TRUE(heapTiles(host.ctx()));
}

// At the block's size limit an area that overflows takes the room the
// others no longer use: the data stack that held each large sum gives it to
// the heap for the next variable, so five 8 MB variables fit 56 MB. Where
// even that is short, the overflow ends the run at once.
TEST_F(MemoryGrowth, AtTheLimitAnAreaTakesWhatTheOthersNoLongerUse) {
  TestHost limited;
  limited.maxSize = int64_t(56) << 20;
  open(limited);
  ASSERT_EQ(runBase("x = zeros(1000); y = x + 1; z = y + 1; w = z + 1; v = w + 1;\n"
                    "r = double(v(1) == 4 && v(end) == 4 && sum(y(:)) == 1e6);",
                    limited),
            0)
      << limited.err;
  EXPECT_EQ(result(limited), 1);
  EXPECT_LE(limited.peakSize, limited.maxSize);
  EXPECT_TRUE(heapTiles(limited.ctx()));
  const int st = runBase("a = v + 1; b = a + 1; c = b + 1;", limited);
  EXPECT_TRUE(isOverflowStatus(st)) << st;
}

TEST_F(MemoryGrowth, ABusyBlockIsNotShrunk) {
  ASSERT_EQ(runBase("x = zeros(2000);"), 0);
  EXPECT_FALSE(host.shrink());
}

struct AppendCase {
  const char* source;
};
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.source; }

class Appends : public MemoryGrowth, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(Appends, GiveTheValuesOfAFreshBuild) {
  ASSERT_EQ(runBase(GetParam().source), 0);
  EXPECT_EQ(result(), 1) << GetParam().source;
  EXPECT_TRUE(heapTiles(host.ctx()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Appends,
    ::testing::Values(
        AppendCase{"x(5) = 1; r = double(isequal(size(x), [1 5]) && same(x, [0 0 0 0 1]));"},
        AppendCase{"x = []; for k = 1:3000, x(end+1) = k; end; r = double(same(x, 1:3000));"},
        AppendCase{"x = 7; for k = 2:500, x(k) = k; end; x(503) = 3; "
                   "r = double(same(x, [7, 2:500, 0, 0, 3]));"},
        AppendCase{"x = zeros(0, 1); for k = 1:400, x(k) = k; end; "
                   "y = (1:3)'; y(5) = 5; r = double(same(x, 1:400) && same(y, [1; 2; 3; 0; 5]));"},
        AppendCase{"x = 1:3; x(end+1:end+2) = [8 9]; x(1, 7) = 4; "
                   "r = double(same(x, [1 2 3 8 9 0 4]));"},
        AppendCase{"x = 1:3; y = x; y(4) = 4; r = double(same(x, 1:3) && same(y, 1:4));"},
        AppendCase{"x = 1:3; x(5) = 2i; r = double(same(x, [1 2 3 0 2i]));"},
        AppendCase{"x = [1 2; 3 4]; x(3) = 5; x(2, 3) = 6; "
                   "r = double(same(x, [1 2 0; 5 4 6]));"},
        AppendCase{"x = 1:4; y = x; for k = 1:300, x(end+1) = k; x(2) = []; y = [y k]; "
                   "y(2) = []; end; r = double(same(x, y));"},
        AppendCase{"c = {}; for k = 1:600, c{end+1} = k; end; "
                   "r = double(numel(c) == 600 && c{1} == 1 && c{600} == 600 && "
                   "isequal(size(c), [1 600]));"},
        AppendCase{"c = {'a'; 'b'}; c{4} = 3; "
                   "r = double(isequal(size(c), [4 1]) && isempty(c{3}) && c{4} == 3);"},
        AppendCase{"c = {1}; d = c; for k = 2:50, d{k} = {k}; end; "
                   "r = double(numel(c) == 1 && d{50}{1} == 50 && same(d(1), c));"},
        AppendCase{"s = struct('f', 1, 'g', 'x'); for k = 2:300, s(k).f = k; end; "
                   "r = double(same([s.f], 1:300) && isempty(s(300).g) && "
                   "isequal(fieldnames(s), fieldnames(struct('f', 1, 'g', 2))));"},
        AppendCase{"s = struct('f', 1); s(3).h = 2; "
                   "r = double(numel(s) == 3 && isempty(s(2).f) && s(3).h == 2);"},
        AppendCase{"g.list = []; for k = 1:200, g.list(end+1) = k; end; "
                   "r = double(same(g.list, 1:200));"},
        AppendCase{"c = cell(1, 0); l = {}; for k = 1:300, c{end+1} = k; l{end+1} = {k}; end; "
                   "c{end+1} = 'z'; r = double(same([c{1:300}], 1:300) && iscell(c) && "
                   "same(c{301}, 'z') && numel(l) == 300 && same(l{300}, {300}));"},
        // Concatenation onto the variable itself appends in place.
        AppendCase{"x = []; for k = 1:500, x = [x, k]; end; y = [x, []]; x = [x, [], 501:502]; "
                   "r = double(same(x, 1:502) && same(y, 1:500));"},
        AppendCase{"s = ''; for k = 1:200, s = [s, 'ab']; end; s = [s, 'c']; "
                   "r = double(same(s, [repmat('ab', 1, 200), 'c']) && ischar(s));"},
        AppendCase{"m = [1 2]; for k = 1:100, m = [m; k, k + 1]; end; m = [m; [0 0; 1 1]]; "
                   "r = double(same(m, [[1 2]; [(1:100)', (2:101)']; 0 0; 1 1]));"},
        AppendCase{"a = int16([1 2]); b = single(1); t = true; for k = 3:40, a = [a, k]; "
                   "b = [b, single(k)]; t = [t, false]; end; r = double(same(a, int16(1:40)) && "
                   "same(b, single([1, 3:40])) && same(t, [true, false(1, 38)]));"},
        AppendCase{"x = 1:2; x = [x, int8(3)]; z = [1; 2]; z = [z, z]; w = [1 2]; w = [w, 3i]; "
                   "v = 1:3; u = v; v = [v, v]; p = 1:2; p = [p + 1, p]; o = 1; o = [o, 2; 3, 4]; "
                   "r = double(same(x, 1:3) && same(z, [1 1; 2 2]) && same(w, [1 2 3i]) && "
                   "same(u, 1:3) && same(v, [1:3, 1:3]) && same(p, [2 3 1 2]) && "
                   "same(o, [1 2; 3 4]));"}));

// Joining rows of another width still fails with the usual error, and the
// variable keeps its value.
TEST_F(MemoryGrowth, AFailedConcatenationOntoAVariableLeavesIt) {
  EXPECT_NE(runBase("q = [1 2]; q = [q; 3];"), 0);
  ASSERT_EQ(runBase("r = double(same(q, [1 2]));"), 0);
  EXPECT_EQ(result(), 1);
}

// A snapshot holds the heap as it lies; a block with room to spare restores
// to the value built without it, and the restored heap still tiles.
bool writeBytes(const void* buffer, int64_t count, void* data) {
  auto* out = static_cast<std::vector<uint8_t>*>(data);
  auto* p = static_cast<const uint8_t*>(buffer);
  out->insert(out->end(), p, p + count);
  return true;
}
struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};
bool readBytes(void* buffer, int64_t count, void* data) {
  auto* in = static_cast<Reader*>(data);
  if (in->bytes->size() - in->at < size_t(count)) return false;
  std::memcpy(buffer, in->bytes->data() + in->at, size_t(count));
  in->at += size_t(count);
  return true;
}

TEST_F(MemoryGrowth, ASnapshotOfAVariableWithRoomToSpareRestoresTheSameValue) {
  ASSERT_EQ(runBase("x = []; s = 'a'; c = {}; t = struct('f', 0); for k = 1:100, "
                    "x(end+1) = k; s = [s, 'b']; c{end+1} = k; t(end+1).f = k; end"),
            0);
  for (const char* name : {"x", "s", "c", "t"}) {
    const int32_t block = variableBlock(host.ctx(), name);
    ASSERT_GT(block, 0);
    const int32_t cells =
        loadInt32(reinterpret_cast<uint8_t*>(variableBlockData(host.ctx(), block)) + 4);
    EXPECT_GT(variableBlockUnits(host.ctx(), block), cells + 2) << name;  // the room to spare
  }
  std::vector<uint8_t> saved;
  ASSERT_EQ(saveEngineSnapshot(host.ctx(), writeBytes, nullptr, &saved), 0);

  TestHost target;
  open(target);
  Reader in{&saved};
  ASSERT_EQ(target.run([&in](EngineContext* c) {
    in.at = 0;
    return restoreEngineSnapshot(c, readBytes, &in);
  }),
            0);
  EXPECT_TRUE(heapTiles(target.ctx()));
  ASSERT_EQ(runBase("r = same(x, 1:100) && same(s, ['a', repmat('b', 1, 100)]) && "
                    "same([c{:}], 1:100) && same([t.f], 0:100); x(101) = 101; s = [s, 'c']; "
                    "c{end+1} = 0; t(end+1).f = 0; r = double(r && same(x, 1:101) && "
                    "numel(s) == 102 && numel(c) == 101 && numel(t) == 102);",
                    target),
            0);
  EXPECT_EQ(result(target), 1);
}

}  // namespace memory_growth_test
