/*
 * Checks the natives that move, repeat, index or combine array elements, from flips and rotations
 * to grids, reshaping, differences and Kronecker products. A test pushes its arguments, then goes
 * through result, which expects one value in their place, or through refused, which expects an
 * error code and an untouched stack. Natives with several outputs and container results are read
 * directly and popped by the test. The stack is shared by all steps of a test, so whatever one
 * step leaves would be counted in the next. The last tests starve the stacks or start from the
 * smallest block, to show that a failed native can simply be run again.
 */
#include "engine/natives/rearrange.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace rearrange_test {

using namespace natives;

// The test kit takes and reads elements in the engine's order: row by row,
// then page by page.

class Rearrange : public ::testing::Test {
 protected:
  // The depth is counted from where the stack stood at the start, so values already on it do not
  // matter.
  Rearrange() : host(1 << 18) { base = ctx()->descTop; }
  EngineContext* ctx() { return host.ctx(); }
  int depth() { return (ctx()->descTop - base) / 3; }

  void push(const std::string& cls, const Dims& dims, const Reals& re, const Reals& im = {}) {
    ASSERT_EQ(pushArray(ctx(), cls, dims, re, im), 0);
  }
  // A matrix of class cls given row by row.
  void pushRows(const std::string& cls, int m, int n, const Reals& byRow, const Reals& imRow = {}) {
    push(cls, {m, n}, byRow, imRow);
  }
  void num(double x) { ASSERT_EQ(pushRealScalar(ctx(), x), 0); }
  void row(const Reals& xs) { ASSERT_EQ(pushRow(ctx(), "double", xs), 0); }
  void empty() { ASSERT_EQ(pushEmptyMatrix(ctx()), 0); }
  // A struct turned into an object of some class: every native refuses it.
  void object() {
    ASSERT_EQ(pushStruct(ctx(), {"a"}, {1}), 0);
    // Only the descriptor of the top value changes; the struct's data stays as pushed.
    descriptorAt(ctx(), 0)[2] = -9;
  }

  // Runs a native and expects one result in place of the arguments.
  Value result(int status) {
    // The native has already run when this body starts, because its status is the argument. Its
    // inputs can therefore no longer be inspected here.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(depth(), 1);
    Value v = readValue(ctx());
    // Pops whatever is there, even after a failed check, so that one wrong result does not upset
    // the following cases.
    popValues(ctx(), depth());
    return v;
  }
  // Runs a native expected to fail before changing its nargin arguments.
  void refused(int nargin, const std::function<int()>& fn, int code) {
    // The native comes as a function, not as a status, so that this snapshot can be taken before
    // it runs. The stack must hold exactly the nargin arguments at this point.
    const std::vector<uint64_t> before = snapshotTop(ctx(), nargin);
    EXPECT_EQ(fn(), code);
    EXPECT_EQ(depth(), nargin);
    EXPECT_EQ(snapshotTop(ctx(), nargin), before);
    popValues(ctx(), depth());
  }

  TestHost host;
  int32_t base;
};

// Compares the real parts only; tests of complex results check the imaginary parts themselves.
void expectMatrix(const Value& v, const std::string& cls, int m, int n, const Reals& byRow) {
  EXPECT_EQ(v.cls, cls);
  EXPECT_EQ(v.dims, (Dims{m, n}));
  EXPECT_EQ(v.re, byRow);
}

// ---- flips ----

TEST_F(Rearrange, FlipsReverseAlongTheirDimensionForEveryClass) {
  pushRows("double", 2, 3, {1, 2, 3, 4, 5, 6});
  expectMatrix(result(fliplr(ctx())), "double", 2, 3, {3, 2, 1, 6, 5, 4});
  // A second argument of 1 names the dimension directly, so the rows change places. Further down,
  // 0 means that the dimension is the top value on the stack.
  pushRows("int8", 2, 3, {1, 2, 3, 4, 5, -6});
  expectMatrix(result(flipAlongDimension(ctx(), 1)), "int8", 2, 3, {4, 5, -6, 1, 2, 3});
  ASSERT_EQ(pushText(ctx(), "abc"), 0);
  Value c = result(fliplr(ctx()));
  EXPECT_EQ(c.cls, "char");
  EXPECT_EQ(c.re, (Reals{'c', 'b', 'a'}));
  pushRows("single", 1, 3, {1, 2, 3}, {4, 5, 6});
  Value s = result(fliplr(ctx()));
  EXPECT_EQ(s.cls, "single");
  EXPECT_EQ(s.re, (Reals{3, 2, 1}));
  EXPECT_EQ(s.im, (Reals{6, 5, 4}));
  pushRows("logical", 2, 1, {1, 0});
  expectMatrix(result(flipAlongDimension(ctx(), 1)), "logical", 2, 1, {0, 1});
  // Along dimension 3 of a 1 x 2 x 2 array; dimension 5 changes nothing.
  push("uint16", {1, 2, 2}, {1, 2, 3, 4});
  num(3);
  // Reversing dimension 3 swaps the pages {1, 2} and {3, 4} and leaves the order within each page
  // alone.
  Value p = result(flipAlongDimension(ctx(), 0));
  EXPECT_EQ(p.dims, (Dims{1, 2, 2}));
  EXPECT_EQ(p.re, (Reals{3, 4, 1, 2}));
  pushRows("double", 2, 2, {1, 2, 3, 4}, {5, 6, 7, 8});
  num(5);
  Value z = result(flipAlongDimension(ctx(), 0));
  EXPECT_EQ(z.re, (Reals{1, 2, 3, 4}));
  EXPECT_EQ(z.im, (Reals{5, 6, 7, 8}));
}

TEST_F(Rearrange, FlipsOfListsAndCells) {
  ASSERT_EQ(pushList(ctx(), {1, 2, 3}), 0);
  // The same value passes through three flips without being popped, so each expectation builds on
  // the one before.
  ASSERT_EQ(fliplr(ctx()), 0);
  EXPECT_EQ(readValue(ctx()).cls, "list");
  EXPECT_EQ(elementScalars(ctx()), (Reals{3, 2, 1}));
  ASSERT_EQ(flipAlongDimension(ctx(), 1), 0);  // nothing to reverse: still a list
  EXPECT_EQ(readValue(ctx()).cls, "list");
  // With the dimension given on the stack, the list comes back as a 1 x 3 cell. The elements 3, 2,
  // 1 are reversed once more to 1, 2, 3.
  num(2);
  ASSERT_EQ(flipAlongDimension(ctx(), 0), 0);
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (Dims{1, 3}));
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 2, 3}));
  popValues(ctx(), 1);
  ASSERT_EQ(pushCell(ctx(), {2, 2}, {1, 2, 3, 4}), 0);  // row by row: {1 2; 3 4}
  ASSERT_EQ(flipAlongDimension(ctx(), 1), 0);
  EXPECT_EQ(elementScalars(ctx()), (Reals{3, 4, 1, 2}));
  popValues(ctx(), 1);
}

TEST_F(Rearrange, FlipRefusals) {
  object();
  refused(
      1, [&] { return fliplr(ctx()); }, ErrorWrongType);
  row({1, 2});
  num(0);
  refused(
      2, [&] { return flipAlongDimension(ctx(), 0); }, ErrorBadDimension);
  ASSERT_EQ(pushList(ctx(), {1, 2}), 0);
  // The dimension is checked for containers as well as for arrays: 0 and -1 are both refused.
  num(-1);
  refused(
      2, [&] { return flipAlongDimension(ctx(), 0); }, ErrorBadDimension);
  row({1, 2});
  num(1.5);
  refused(
      2, [&] { return flipAlongDimension(ctx(), 0); }, ErrorNonIntegerArg);
}

// ---- rot90 ----

TEST_F(Rearrange, Rot90TurnsEachPage) {
  // k counts quarter turns and is taken modulo 4, so -1 and 3 agree and 4 returns the input. An
  // odd k swaps the two sizes. For k = 1 the last column, 3 and 6, becomes the first row.
  struct Case {
    double k;
    int m, n;
    Reals expect;
  } cases[] = {
      {1, 3, 2, {3, 6, 2, 5, 1, 4}},  // counterclockwise
      {-1, 3, 2, {4, 1, 5, 2, 6, 3}}, {3, 3, 2, {4, 1, 5, 2, 6, 3}},
      {2, 2, 3, {6, 5, 4, 3, 2, 1}},  {4, 2, 3, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    pushRows("double", 2, 3, {1, 2, 3, 4, 5, 6});
    num(c.k);
    expectMatrix(result(rot90(ctx(), 2)), "double", c.m, c.n, c.expect);
  }
  pushRows("double", 2, 2, {1, 2, 3, 4});
  // Without a second argument the matrix makes one counterclockwise turn.
  expectMatrix(result(rot90(ctx(), 1)), "double", 2, 2, {2, 4, 1, 3});
  pushRows("double", 2, 2, {1, 2, 3, 4});
  num(-1);
  expectMatrix(result(rot90(ctx(), 2)), "double", 2, 2, {3, 1, 4, 2});
  // Two pages of an int32 array, and a complex double matrix.
  push("int32", {1, 2, 2}, {1, 2, 3, 4});
  Value p = result(rot90(ctx(), 1));
  EXPECT_EQ(p.cls, "int32");
  EXPECT_EQ(p.dims, (Dims{2, 1, 2}));
  // The pages turn separately: {1, 2} becomes the column 2, 1 and {3, 4} becomes the column 4, 3.
  EXPECT_EQ(p.re, (Reals{2, 1, 4, 3}));
  pushRows("double", 1, 2, {1, 2}, {3, 4});
  Value z = result(rot90(ctx(), 1));
  EXPECT_EQ(z.dims, (Dims{2, 1}));
  EXPECT_EQ(z.re, (Reals{2, 1}));
  EXPECT_EQ(z.im, (Reals{4, 3}));
}

TEST_F(Rearrange, Rot90OfContainers) {
  ASSERT_EQ(pushCell(ctx(), {1, 2}, {7, 8}), 0);
  ASSERT_EQ(rot90(ctx(), 1), 0);
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "cell");
  EXPECT_EQ(v.dims, (Dims{2, 1}));
  EXPECT_EQ(elementScalars(ctx()), (Reals{8, 7}));
  popValues(ctx(), 1);
  ASSERT_EQ(pushCell(ctx(), {0, 0}, {}), 0);
  const std::vector<uint64_t> before = snapshotTop(ctx(), 1);
  ASSERT_EQ(rot90(ctx(), 1), 0);
  // An empty cell has nothing to turn and must come back with an unchanged snapshot.
  EXPECT_EQ(snapshotTop(ctx(), 1), before);
  popValues(ctx(), 1);
  object();
  num(1);
  refused(
      2, [&] { return rot90(ctx(), 2); }, ErrorWrongType);
}

// ---- diag, tril, triu ----

TEST_F(Rearrange, DiagBuildsAndExtracts) {
  row({1, 2});
  num(1);
  // A vector of n elements placed on diagonal k needs a square of side n + |k|, here 2 + 1 = 3. A
  // positive k lies above the main diagonal, a negative one below it.
  expectMatrix(result(diag(ctx(), 2)), "double", 3, 3, {0, 1, 0, 0, 0, 2, 0, 0, 0});
  push("double", {2, 1}, {1, 2});
  num(-1);
  expectMatrix(result(diag(ctx(), 2)), "double", 3, 3, {0, 0, 0, 1, 0, 0, 0, 2, 0});
  pushRows("double", 2, 3, {1, 2, 3, 4, 5, 6});
  expectMatrix(result(diag(ctx(), 1)), "double", 2, 1, {1, 5});
  pushRows("double", 2, 3, {1, 2, 3, 4, 5, 6});
  num(-1);
  // Below the main diagonal of a 2 x 3 matrix there is only the element at row 2, column 1.
  expectMatrix(result(diag(ctx(), 2)), "double", 1, 1, {4});
  pushRows("double", 2, 3, {1, 2, 3, 4, 5, 6});
  num(2);
  expectMatrix(result(diag(ctx(), 2)), "double", 1, 1, {3});
  pushRows("double", 2, 3, {1, 2, 3, 4, 5, 6});
  num(3);
  // Diagonal 3 starts past the last column, so nothing is extracted and the result is 0 x 0 rather
  // than an error.
  EXPECT_EQ(result(diag(ctx(), 2)).dims, (Dims{0, 0}));
  ASSERT_EQ(pushRow(ctx(), "int8", {1, 2}), 0);
  expectMatrix(result(diag(ctx(), 1)), "int8", 2, 2, {1, 0, 0, 2});
  ASSERT_EQ(pushText(ctx(), "ab"), 0);
  EXPECT_EQ(result(diag(ctx(), 1)).cls, "char");
  pushRows("single", 2, 2, {1, 2, 3, 4}, {5, 6, 7, 8});
  Value s = result(diag(ctx(), 1));
  EXPECT_EQ(s.cls, "single");
  EXPECT_EQ(s.re, (Reals{1, 4}));
  EXPECT_EQ(s.im, (Reals{5, 8}));
  pushRows("int16", 2, 2, {1, 2, 3, 4});
  num(5);
  Value e = result(diag(ctx(), 2));
  EXPECT_EQ(e.cls, "int16");
  EXPECT_EQ(e.dims, (Dims{0, 0}));
}

TEST_F(Rearrange, DiagRefusals) {
  empty();
  num(2);
  // An empty input stays empty: the offset 2 does not build a 2 x 2 matrix of zeros.
  EXPECT_EQ(result(diag(ctx(), 2)).dims, (Dims{0, 0}));
  push("double", {2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
  refused(
      1, [&] { return diag(ctx(), 1); }, ErrorBadDimension);
  ASSERT_EQ(pushList(ctx(), {1}), 0);
  // A list and an object are both refused, but with different codes, so the two checks cannot be
  // merged.
  refused(
      1, [&] { return diag(ctx(), 1); }, ErrorWrongTypeInternal);
  object();
  refused(
      1, [&] { return diag(ctx(), 1); }, ErrorWrongType);
  row({1, 2});
  num(0.5);
  refused(
      2, [&] { return diag(ctx(), 2); }, ErrorNonIntegerArg);
}

TEST_F(Rearrange, TrianglesClearInPlace) {
  const Reals magic = {8, 1, 6, 3, 5, 7, 4, 9, 2};
  pushRows("double", 3, 3, magic);
  num(1);
  // With 'u' the elements where column minus row is at least k stay, and the others become 0. For
  // k = 1 that keeps 1, 6 and 7.
  expectMatrix(result(extractTriangle(ctx(), 'u', 2)), "double", 3, 3, {0, 1, 6, 0, 0, 7, 0, 0, 0});
  pushRows("double", 3, 3, magic);
  expectMatrix(result(extractTriangle(ctx(), 'l', 1)), "double", 3, 3, {8, 0, 0, 3, 5, 0, 4, 9, 2});
  pushRows("double", 3, 3, magic);
  num(-5);
  // With 'l' the elements where column minus row is at most k stay. The smallest difference in a 3
  // x 3 matrix is -2, so k = -5 clears everything.
  expectMatrix(result(extractTriangle(ctx(), 'l', 2)), "double", 3, 3, Reals(9, 0));
  pushRows("double", 3, 3, magic);
  num(-1);
  // For k = -1 only the corner at row 3, column 1, with difference -2, is cleared.
  expectMatrix(result(extractTriangle(ctx(), 'u', 2)), "double", 3, 3, {8, 1, 6, 3, 5, 7, 0, 9, 2});
  pushRows("uint8", 2, 3, {1, 2, 3, 4, 5, 6});
  expectMatrix(result(extractTriangle(ctx(), 'l', 1)), "uint8", 2, 3, {1, 0, 0, 4, 5, 0});
  pushRows("double", 2, 2, {1, 2, 3, 4}, {5, 6, 7, 8});
  Value z = result(extractTriangle(ctx(), 'u', 1));
  // The real and the imaginary part are cleared at the same places.
  EXPECT_EQ(z.re, (Reals{1, 2, 0, 4}));
  EXPECT_EQ(z.im, (Reals{5, 6, 0, 8}));
  // A 3-D array is refused for both classes, but an integer array gives the dimension code and a
  // double array the type code.
  push("int8", {2, 1, 2}, {1, 2, 3, 4});
  refused(
      1, [&] { return extractTriangle(ctx(), 'l', 1); }, ErrorBadDimension);
  push("double", {2, 1, 2}, {1, 2, 3, 4});
  refused(
      1, [&] { return extractTriangle(ctx(), 'l', 1); }, ErrorWrongType);
  ASSERT_EQ(pushCell(ctx(), {1, 1}, {1}), 0);
  refused(
      1, [&] { return extractTriangle(ctx(), 'u', 1); }, ErrorWrongType);
}

// ---- repmat ----

TEST_F(Rearrange, RepmatTilesArrays) {
  row({1, 2});
  num(2);
  // One count n means n x n tiles, so a 1 x 2 row becomes 2 x 4.
  expectMatrix(result(repmat(ctx(), 2)), "double", 2, 4, {1, 2, 1, 2, 1, 2, 1, 2});
  row({1, 2});
  row({1, 1, 2});
  // A vector of counts can add dimensions: the third count 2 turns the row into two pages.
  Value v = result(repmat(ctx(), 2));
  EXPECT_EQ(v.dims, (Dims{1, 2, 2}));
  EXPECT_EQ(v.re, (Reals{1, 2, 1, 2}));
  row({1, 2});
  num(0);
  Value e = result(repmat(ctx(), 2));
  EXPECT_EQ(e.cls, "double");
  EXPECT_EQ(e.dims, (Dims{0, 0}));
  ASSERT_EQ(pushRow(ctx(), "int8", {1, 2}), 0);
  num(2);
  num(-1);
  Value ei = result(repmat(ctx(), 3));
  // A negative count acts like 0. The result is 0 x 0 and keeps the class of the input.
  EXPECT_EQ(ei.cls, "int8");
  EXPECT_EQ(ei.dims, (Dims{0, 0}));
  pushRows("int16", 2, 1, {5, -6});
  num(2);
  num(2.7);  // two counts given apart are read as integers
  refused(
      3, [&] { return repmat(ctx(), 3); }, ErrorNonIntegerArg);
  pushRows("int16", 2, 1, {5, -6});
  num(1);
  num(3);
  // Counts given as separate arguments work like a vector of counts: 1 x 3 tiles of a 2 x 1 column
  // give 2 x 3.
  expectMatrix(result(repmat(ctx(), 3)), "int16", 2, 3, {5, 5, 5, -6, -6, -6});
  pushRows("double", 1, 2, {1, 2}, {3, 4});
  row({2, 1.9});  // fractions are truncated
  Value z = result(repmat(ctx(), 2));
  EXPECT_EQ(z.dims, (Dims{2, 2}));
  EXPECT_EQ(z.re, (Reals{1, 2, 1, 2}));
  EXPECT_EQ(z.im, (Reals{3, 4, 3, 4}));
  // A 2 x 2 x 2 tiling of a 2 x 1 x 2 array.
  push("uint32", {2, 1, 2}, {1, 2, 3, 4});
  row({1, 2});
  Value n = result(repmat(ctx(), 2));
  EXPECT_EQ(n.dims, (Dims{2, 2, 2}));
  // The second count repeats each one-column row side by side, within its own page.
  EXPECT_EQ(n.re, (Reals{1, 1, 2, 2, 3, 3, 4, 4}));
}

TEST_F(Rearrange, RepmatOfContainersAndRefusals) {
  ASSERT_EQ(pushCell(ctx(), {1, 2}, {1, 2}), 0);
  num(2);
  num(1);
  ASSERT_EQ(repmat(ctx(), 3), 0);
  Value c = readValue(ctx());
  EXPECT_EQ(c.cls, "cell");
  EXPECT_EQ(c.dims, (Dims{2, 2}));
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 2, 1, 2}));
  popValues(ctx(), 1);
  ASSERT_EQ(pushStruct(ctx(), {"a"}, {5}), 0);
  row({1, 3});
  ASSERT_EQ(repmat(ctx(), 2), 0);
  Value s = readValue(ctx());
  // Tiling a single struct makes a struct array, and the third element still has its field a.
  EXPECT_EQ(s.cls, "struct array");
  EXPECT_EQ(s.dims, (Dims{1, 3}));
  EXPECT_EQ(fieldScalar(ctx(), 3, "a"), 5);
  popValues(ctx(), 1);
  ASSERT_EQ(pushList(ctx(), {1, 2}), 0);
  num(0);
  EXPECT_EQ(result(repmat(ctx(), 2)).cls, "list");  // the empty list

  row({1});
  ASSERT_EQ(pushScalar(ctx(), "int32", 2), 0);
  // Counts must be doubles; an int32 count is refused even though its value would do.
  refused(
      2, [&] { return repmat(ctx(), 2); }, ErrorWrongType);
  row({1});
  row(Reals(17, 1));
  refused(
      2, [&] { return repmat(ctx(), 2); }, ErrorArgOutOfRange);
  row({1});
  empty();
  refused(
      2, [&] { return repmat(ctx(), 2); }, ErrorArgOutOfRange);
  object();
  num(2);
  refused(
      2, [&] { return repmat(ctx(), 2); }, ErrorWrongType);
  row({1});
  num(1e10);
  // One count applies to both dimensions, so 1e10 asks for 1e20 elements. Growing the block could
  // not help, hence a size error and not an overflow code.
  refused(
      2, [&] { return repmat(ctx(), 2); }, ErrorObjTooLarge);
}

// ---- grids ----

TEST_F(Rearrange, MeshgridAndNdgrid) {
  row({1, 2, 3});
  row({1, 2});
  // The arguments after the context are the number of inputs, the number of outputs, and 1 for
  // meshgrid or 0 for ndgrid.
  ASSERT_EQ(makeGridArrays(ctx(), 2, 2, 1), 0);
  ASSERT_EQ(depth(), 2);
  // The first output is on top of the stack. In meshgrid the first input runs along the columns,
  // so inputs of 3 and 2 elements give 2 x 3 grids.
  expectMatrix(readValue(ctx(), 0), "double", 2, 3, {1, 2, 3, 1, 2, 3});
  expectMatrix(readValue(ctx(), 1), "double", 2, 3, {1, 1, 1, 2, 2, 2});
  popValues(ctx(), 2);
  row({1, 2});
  ASSERT_EQ(makeGridArrays(ctx(), 1, 2, 0), 0);
  ASSERT_EQ(depth(), 2);
  // A single input serves for both dimensions. In ndgrid the first output varies down the rows,
  // the transpose of the meshgrid layout.
  expectMatrix(readValue(ctx(), 0), "double", 2, 2, {1, 1, 2, 2});
  expectMatrix(readValue(ctx(), 1), "double", 2, 2, {1, 2, 1, 2});
  popValues(ctx(), 2);
  row({1, 2, 3});
  // With one input and one output ndgrid returns the vector as a column.
  expectMatrix(result(makeGridArrays(ctx(), 1, 1, 0)), "double", 3, 1, {1, 2, 3});
  row({1, 2});
  ASSERT_EQ(makeGridArrays(ctx(), 1, 1, 1), 0);  // meshgrid(x): X only
  expectMatrix(result(0), "double", 2, 2, {1, 2, 1, 2});
  // Three inputs, two outputs: two 3-D grids.
  ASSERT_EQ(pushRow(ctx(), "int8", {1, 2}), 0);
  row({1, 2, 3});
  row({7, 8, 9, 10});
  ASSERT_EQ(makeGridArrays(ctx(), 3, 2, 0), 0);
  ASSERT_EQ(depth(), 2);
  // The third input has no output of its own but still sets the number of pages, 4. The first grid
  // takes the class of its own input, int8.
  Value a = readValue(ctx(), 0), b = readValue(ctx(), 1);
  EXPECT_EQ(a.cls, "int8");
  EXPECT_EQ(a.dims, (Dims{2, 3, 4}));
  EXPECT_EQ(b.dims, (Dims{2, 3, 4}));
  EXPECT_EQ(a.re[3], 2);  // (2, 1, 1)
  EXPECT_EQ(b.re[1], 2);  // (1, 2, 1)
  popValues(ctx(), 2);

  row({1, 2});
  row({1, 2});
  refused(
      2, [&] { return makeGridArrays(ctx(), 2, 3, 0); }, ErrorTooManyArgout);
  // The stack is empty here, so the count has to be refused before an argument is read.
  EXPECT_EQ(makeGridArrays(ctx(), 17, 1, 0), ErrorArgOutOfRange);
  object();
  refused(
      1, [&] { return makeGridArrays(ctx(), 1, 2, 0); }, ErrorWrongType);
}

// ---- reshape, squeeze, permute ----

TEST_F(Rearrange, ReshapeKeepsElementOrder) {
  pushRows("double", 2, 2, {1, 2, 3, 4});
  num(1);
  num(4);
  expectMatrix(result(reshapeOrSqueeze(ctx(), 3)), "double", 1, 4, {1, 2, 3, 4});
  row({1, 2, 3, 4, 5, 6});
  empty();
  num(2);
  // An empty matrix in place of a size asks for it to be worked out: 6 elements / 2 columns = 3
  // rows.
  expectMatrix(result(reshapeOrSqueeze(ctx(), 3)), "double", 3, 2, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(pushRow(ctx(), "uint8", {1, 2, 3, 4, 5, 6}), 0);
  row({2, 1, 3});
  Value u = result(reshapeOrSqueeze(ctx(), 2));
  EXPECT_EQ(u.cls, "uint8");
  EXPECT_EQ(u.dims, (Dims{2, 1, 3}));
  row({1, 2, 3, 4, 5, 6});
  row({3, 2, 1, 1});  // trailing ones dropped
  EXPECT_EQ(result(reshapeOrSqueeze(ctx(), 2)).dims, (Dims{3, 2}));
  pushRows("double", 2, 2, {1, 2, 3, 4});
  // Without sizes the elements become one column, taken row by row.
  expectMatrix(result(reshapeOrSqueeze(ctx(), 1)), "double", 4, 1, {1, 2, 3, 4});
  push("int8", {0, 3}, {});
  num(3);
  num(0);
  // The sizes 3 and 0 fit an array without elements, and the result is normalised to 0 x 0.
  EXPECT_EQ(result(reshapeOrSqueeze(ctx(), 3)).dims, (Dims{0, 0}));
  ASSERT_EQ(pushCell(ctx(), {1, 4}, {1, 2, 3, 4}), 0);
  num(2);
  num(2);
  ASSERT_EQ(reshapeOrSqueeze(ctx(), 3), 0);
  Value c = readValue(ctx());
  EXPECT_EQ(c.cls, "cell");
  EXPECT_EQ(c.dims, (Dims{2, 2}));
  popValues(ctx(), 1);
}

TEST_F(Rearrange, ReshapeRefusals) {
  struct Case {
    Reals sizes;  // NaN marks []
    int code;
  } cases[] = {
      {{4, NaN}, ErrorBadSize},   {{-1, -6}, ErrorBadSize},       {{4, 2}, ErrorBadSize},
      {{NaN, NaN}, ErrorBadSize}, {{65536, 65536}, ErrorBadSize}, {{2, 1.5}, ErrorNonIntegerArg},
  };
  for (const Case& c : cases) {
    row({1, 2, 3, 4, 5, 6});
    for (double s : c.sizes) {
      // Only NaN differs from itself, so this picks out the placeholder.
      if (s != s) {
        empty();
      } else {
        num(s);
      }
    }
    const int n = 1 + int(c.sizes.size());
    refused(
        n, [&] { return reshapeOrSqueeze(ctx(), n); }, c.code);
  }
  row({1, 2, 3, 4, 5, 6});
  row(Reals(17, 1));
  refused(
      2, [&] { return reshapeOrSqueeze(ctx(), 2); }, ErrorArgOutOfRange);
  row({1, 2});
  ASSERT_EQ(pushRow(ctx(), "int32", {1, 2}), 0);
  refused(
      2, [&] { return reshapeOrSqueeze(ctx(), 2); }, ErrorWrongTypeInternal);
  object();
  num(1);
  refused(
      2, [&] { return reshapeOrSqueeze(ctx(), 2); }, ErrorWrongType);
}

TEST_F(Rearrange, SqueezeDropsSingletons) {
  row({1, 2, 3});
  // An argument count of -1 selects squeeze. It drops the leading 1 of a plain row as well, so a 1
  // x 3 row becomes 3 x 1.
  EXPECT_EQ(result(reshapeOrSqueeze(ctx(), -1)).dims, (Dims{3, 1}));
  push("single", {1, 1, 3}, {1, 2, 3});
  Value s = result(reshapeOrSqueeze(ctx(), -1));
  EXPECT_EQ(s.cls, "single");
  EXPECT_EQ(s.dims, (Dims{3, 1}));
  push("double", {2, 1, 3}, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(result(reshapeOrSqueeze(ctx(), -1)).dims, (Dims{2, 3}));
  object();
  refused(
      1, [&] { return reshapeOrSqueeze(ctx(), -1); }, ErrorWrongType);
}

TEST_F(Rearrange, PermuteMovesDimensions) {
  // x(i, j, k) = 100 i + 10 j + k, 2 x 3 x 4.
  Reals x;
  // Pages outermost and columns innermost match the order in which the test kit takes elements.
  for (int k = 1; k <= 4; k++)
    for (int i = 1; i <= 2; i++)
      for (int j = 1; j <= 3; j++) x.push_back(100 * i + 10 * j + k);
  push("double", {2, 3, 4}, x);
  row({3, 1, 2});
  Value p = result(permuteDimensions(ctx(), 0));
  // The new dimension d has the size of the old dimension perm[d]: {3, 1, 2} turns 2 x 3 x 4 into
  // 4 x 2 x 3.
  EXPECT_EQ(p.dims, (Dims{4, 2, 3}));
  // p(a, b, c) = x(b, c, a), p being 4 x 2 x 3.
  bool same = true;
  for (int c = 1; c <= 3; c++)
    for (int b = 1; b <= 2; b++)
      for (int a = 1; a <= 4; a++)
        same = same && p.re[size_t((c - 1) * 8 + (a - 1) * 2 + (b - 1))] == 100 * b + 10 * c + a;
  // One flag gathers 24 comparisons, so a wrong order gives a single failure.
  EXPECT_TRUE(same);
  // ipermute undoes permute.
  push("double", {4, 2, 3}, p.re);
  row({3, 1, 2});
  Value q = result(permuteDimensions(ctx(), 1));
  EXPECT_EQ(q.dims, (Dims{2, 3, 4}));
  EXPECT_EQ(q.re, x);
  // A transpose of a complex char-free matrix and of a char matrix.
  pushRows("double", 1, 2, {1, 2}, {3, 4});
  row({2, 1});
  Value z = result(permuteDimensions(ctx(), 0));
  EXPECT_EQ(z.dims, (Dims{2, 1}));
  EXPECT_EQ(z.im, (Reals{3, 4}));
  ASSERT_EQ(pushText(ctx(), "ab"), 0);
  row({2, 1, 3});
  // The permutation may name more dimensions than the matrix has. The third has size 1 and is
  // dropped from the result.
  Value t = result(permuteDimensions(ctx(), 0));
  EXPECT_EQ(t.cls, "char");
  EXPECT_EQ(t.dims, (Dims{2, 1}));
  ASSERT_EQ(pushCell(ctx(), {1, 3}, {1, 2, 3}), 0);
  row({2, 1});
  ASSERT_EQ(permuteDimensions(ctx(), 0), 0);
  EXPECT_EQ(readValue(ctx()).dims, (Dims{3, 1}));
  EXPECT_EQ(elementScalars(ctx()), (Reals{1, 2, 3}));
  popValues(ctx(), 1);
}

TEST_F(Rearrange, PermuteRefusals) {
  empty();
  row({9, 9});
  // An empty matrix is returned before the permutation is looked at, so even {9, 9} passes.
  EXPECT_EQ(result(permuteDimensions(ctx(), 0)).dims, (Dims{0, 0}));
  // A repeated entry, a 0, a number past the length and a NaN: each index from 1 to the length
  // must occur exactly once.
  const Reals bad[] = {{1, 1}, {0, 1}, {1, 3}, {NaN, 1}};
  for (const Reals& perm : bad) {
    row({1, 2});
    row(perm);
    refused(
        2, [&] { return permuteDimensions(ctx(), 0); }, ErrorNonPermutation);
  }
  row({1, 2});
  row(Reals(17, 1));
  refused(
      2, [&] { return permuteDimensions(ctx(), 0); }, ErrorArgOutOfRange);
  row({1, 2});
  ASSERT_EQ(pushText(ctx(), "ab"), 0);
  refused(
      2, [&] { return permuteDimensions(ctx(), 0); }, ErrorWrongType);
  object();
  row({2, 1});
  refused(
      2, [&] { return permuteDimensions(ctx(), 0); }, ErrorWrongType);
}

// ---- sub2ind, ind2sub ----

TEST_F(Rearrange, SubscriptsAndLinearIndicesRowByRow) {
  struct Case {
    Reals sizes;
    Reals subs;
    double index;
  } cases[] = {
      {{2, 3}, {1, 2}, 2},
      {{2, 3}, {2, 1}, 4},
      {{2, 3, 4}, {2, 3, 2}, 12},
      {{3}, {2, 2}, 5},  // one size n means n x n
  };
  for (const Case& c : cases) {
    row(c.sizes);
    for (double s : c.subs) num(s);
    const int n = 1 + int(c.subs.size());
    // Indices count along the rows, then through the pages. In 2 x 3 x 4, subscripts (2, 3, 2)
    // give one full page of 6 plus 6, so 12. In 3 x 3, (2, 2) gives 3 + 2 = 5.
    Value v = result(sub2ind(ctx(), n));
    EXPECT_EQ(v.re, (Reals{c.index}));
  }
  row({2, 3});
  row({1, 2});
  num(3);
  // The scalar 3 is paired with each row subscript: (1, 3) is 3 and (2, 3) is 6.
  Value many = result(sub2ind(ctx(), 3));
  EXPECT_EQ(many.dims, (Dims{1, 2}));
  EXPECT_EQ(many.re, (Reals{3, 6}));
  row({2, 3});
  row({5, 6});
  // A single subscript is already a linear index and comes back as it is.
  EXPECT_EQ(result(sub2ind(ctx(), 2)).re, (Reals{5, 6}));

  row({2, 3});
  num(4);
  // The second argument is the number of outputs, not of inputs. The row subscript ends on top:
  // index 4 of a 2 x 3 matrix is row 2, column 1.
  ASSERT_EQ(ind2sub(ctx(), 2), 0);
  EXPECT_EQ(readValue(ctx(), 0).re, (Reals{2}));
  EXPECT_EQ(readValue(ctx(), 1).re, (Reals{1}));
  popValues(ctx(), 2);
  row({2, 3});
  row({1, 6});
  ASSERT_EQ(ind2sub(ctx(), 3), 0);
  EXPECT_EQ(readValue(ctx(), 0).re, (Reals{1, 2}));
  EXPECT_EQ(readValue(ctx(), 1).re, (Reals{1, 3}));
  // Outputs beyond the given sizes are 1, because those dimensions have size 1.
  EXPECT_EQ(readValue(ctx(), 2).re, (Reals{1, 1}));
  popValues(ctx(), 3);
}

TEST_F(Rearrange, SubscriptRefusals) {
  row({2, 3});
  // Only the sizes are on the stack, so both counts have to be refused before subscripts are read.
  EXPECT_EQ(sub2ind(ctx(), 1), ErrorTooFewArgin);
  EXPECT_EQ(sub2ind(ctx(), 18), ErrorTooManyArgin);
  popValues(ctx(), 1);
  row({2, 3, 4});
  num(1);
  num(1);
  // Sizes of three dimensions need three subscripts or a single linear index; two are too few.
  refused(
      3, [&] { return sub2ind(ctx(), 3); }, ErrorTooFewArgin);
  row({2, 3});
  row({1, 2});
  row({1, 2, 3});
  refused(
      3, [&] { return sub2ind(ctx(), 3); }, ErrorIncompatibleSize);
  row({2, 3});
  num(1);
  ASSERT_EQ(pushScalar(ctx(), "int8", 1), 0);
  refused(
      3, [&] { return sub2ind(ctx(), 3); }, ErrorWrongType);
  row({2, 3, 4});
  num(4);
  // Asking for fewer subscripts than there are sizes is refused, not folded into the last output.
  refused(
      2, [&] { return ind2sub(ctx(), 2); }, ErrorTooFewArgout);
  EXPECT_EQ(ind2sub(ctx(), 17), ErrorTooManyArgout);
  popValues(ctx(), depth());
  ASSERT_EQ(pushText(ctx(), "ab"), 0);
  num(4);
  refused(
      2, [&] { return ind2sub(ctx(), 2); }, ErrorWrongType);
}

// ---- diff, kron ----

TEST_F(Rearrange, DiffTakesForwardDifferences) {
  row({1, 4, 9, 16});
  expectMatrix(result(diff(ctx(), 1)), "double", 1, 3, {3, 5, 7});
  row({1, 4, 9, 16});
  num(2);
  // Order 2 takes differences of the differences: 3, 5, 7 become 2, 2.
  expectMatrix(result(diff(ctx(), 2)), "double", 1, 2, {2, 2});
  row({1, 2});
  num(5);
  // An order at or above the length uses up all elements and gives 0 x 0.
  EXPECT_EQ(result(diff(ctx(), 2)).dims, (Dims{0, 0}));
  pushRows("double", 2, 3, {1, 2, 4, 10, 20, 40});
  empty();
  num(2);
  // An empty order means 1, so a dimension can be given without an order. Along the rows, 1, 2, 4
  // gives 1, 2.
  expectMatrix(result(diff(ctx(), 3)), "double", 2, 2, {1, 2, 10, 20});
  pushRows("double", 2, 2, {1, 2, 4, 8}, {0, 1, 1, 3});
  num(1);
  num(1);
  Value z = result(diff(ctx(), 3));
  // Along dimension 1 the first row is taken from the second, 4 - 1 = 3 and 8 - 2 = 6, and the
  // imaginary parts follow likewise.
  EXPECT_EQ(z.re, (Reals{3, 6}));
  EXPECT_EQ(z.im, (Reals{1, 2}));
  push("double", {1, 2, 3}, {1, 2, 4, 8, 16, 32});
  num(1);
  num(3);
  Value p = result(diff(ctx(), 3));
  EXPECT_EQ(p.dims, (Dims{1, 2, 2}));
  // Along dimension 3 neighbouring pages are subtracted: {4, 8} - {1, 2}, then {16, 32} - {4, 8}.
  EXPECT_EQ(p.re, (Reals{3, 6, 12, 24}));
  row({1, 2, 3});
  num(0);
  // Order 0 is valid and returns the input.
  expectMatrix(result(diff(ctx(), 2)), "double", 1, 3, {1, 2, 3});

  row({1, 2, 3});
  row({1, 2});
  refused(
      2, [&] { return diff(ctx(), 2); }, ErrorBadSize);
  row({1, 2, 3});
  num(-1);
  refused(
      2, [&] { return diff(ctx(), 2); }, ErrorArgOutOfRange);
  row({1, 2, 3});
  num(1);
  num(0);
  refused(
      3, [&] { return diff(ctx(), 3); }, ErrorBadDimension);
  ASSERT_EQ(pushRow(ctx(), "int8", {1, 2}), 0);
  refused(
      1, [&] { return diff(ctx(), 1); }, ErrorWrongType);
}

TEST_F(Rearrange, KronMultipliesEveryPair) {
  row({1, 2});
  push("double", {2, 1}, {1, 1});
  expectMatrix(result(kron(ctx())), "double", 2, 2, {1, 2, 1, 2});
  pushRows("double", 2, 2, {1, 2, 3, 4});
  row({1, 10});
  // Each element of the first matrix is replaced by itself times the whole second one, so the
  // sizes multiply: 2 * 1 rows and 2 * 2 columns.
  expectMatrix(result(kron(ctx())), "double", 2, 4, {1, 10, 2, 20, 3, 30, 4, 40});
  pushRows("double", 1, 2, {1, 2}, {1, 0});
  row({3});
  Value a = result(kron(ctx()));
  EXPECT_EQ(a.re, (Reals{3, 6}));
  // A real factor scales both parts: (1 + i) * 3 and 2 * 3.
  EXPECT_EQ(a.im, (Reals{3, 0}));
  pushRows("double", 1, 1, {2}, {1});
  pushRows("double", 1, 1, {3}, {4});
  Value b = result(kron(ctx()));
  EXPECT_EQ(b.re, (Reals{2}));  // (2+i)(3+4i) = 2 + 11i
  EXPECT_EQ(b.im, (Reals{11}));
  row({1});
  ASSERT_EQ(pushRow(ctx(), "single", {1}), 0);
  refused(
      2, [&] { return kron(ctx()); }, ErrorWrongType);
}

// ---- memory growth ----

// Every native, run with less and less room: an overflow code leaves the
// arguments exactly as they were, and once there is room the result is the
// one a roomy stack gives.
TEST_F(Rearrange, OverflowLeavesArgumentsForTheRetry) {
  // args pushes a fresh set of arguments and run calls the native on them. They are apart because
  // a successful run consumes its arguments, and because the room is cut between the two.
  struct Case {
    const char* name;
    int nargin;
    int results;
    std::function<void()> args;
    std::function<int()> run;
  };
  auto list3 = [&] { ASSERT_EQ(pushList(ctx(), {1, 2, 3}), 0); };
  auto cell22 = [&] { ASSERT_EQ(pushCell(ctx(), {2, 2}, {1, 2, 3, 4}), 0); };
  auto m23 = [&] { pushRows("double", 2, 3, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}); };
  std::vector<Case> cases = {
      {"fliplr list", 1, 1, list3, [&] { return fliplr(ctx()); }},
      {"flipdim cell", 2, 1,
       [&] {
         cell22();
         num(1);
       },
       [&] { return flipAlongDimension(ctx(), 0); }},
      {"rot90", 1, 1, m23, [&] { return rot90(ctx(), 1); }},
      {"rot90 cell", 1, 1, cell22, [&] { return rot90(ctx(), 1); }},
      {"diag", 1, 1,
       [&] {
         row({1, 2, 3});
       },
       [&] { return diag(ctx(), 1); }},
      {"repmat", 2, 1,
       [&] {
         m23();
         row({2, 1, 2});
       },
       [&] { return repmat(ctx(), 2); }},
      {"repmat struct", 3, 1,
       [&] {
         ASSERT_EQ(pushStruct(ctx(), {"a"}, {1}), 0);
         num(2);
         num(2);
       },
       [&] { return repmat(ctx(), 3); }},
      {"meshgrid", 2, 2,
       [&] {
         row({1, 2, 3});
         row({4, 5});
       },
       [&] { return makeGridArrays(ctx(), 2, 2, 1); }},
      {"reshape", 3, 1,
       [&] {
         m23();
         num(3);
         num(2);
       },
       [&] { return reshapeOrSqueeze(ctx(), 3); }},
      {"reshape list", 3, 1,
       [&] {
         list3();
         num(3);
         num(1);
       },
       [&] { return reshapeOrSqueeze(ctx(), 3); }},
      {"permute", 2, 1,
       [&] {
         m23();
         row({2, 3, 1});
       },
       [&] { return permuteDimensions(ctx(), 0); }},
      {"permute cell", 2, 1,
       [&] {
         cell22();
         row({2, 1});
       },
       [&] { return permuteDimensions(ctx(), 0); }},
      {"sub2ind", 3, 1,
       [&] {
         row({2, 3});
         row({1, 2});
         row({3, 1});
       },
       [&] { return sub2ind(ctx(), 3); }},
      {"ind2sub", 2, 2,
       [&] {
         row({2, 3});
         row({1, 5, 6});
       },
       [&] { return ind2sub(ctx(), 2); }},
      {"diff", 1, 1, m23, [&] { return diff(ctx(), 1); }},
      {"kron", 2, 1,
       [&] {
         m23();
         m23();
       },
       [&] { return kron(ctx()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.args();
    ASSERT_EQ(c.run(), 0);
    // The run with full room gives the reference that the starved runs are compared with.
    std::vector<uint64_t> want = snapshotTop(ctx(), c.results);
    popValues(ctx(), depth());
    const int32_t dataCapacity = ctx()->dataCapacity, descCapacity = ctx()->descCapacity;
    bool done = false;
    // Each try allows one more data cell, so the shortage moves through the native's allocations
    // until it first succeeds. The bound of 400 stops a native that keeps asking for room.
    for (int room = 0; room < 400 && !done; room++) {
      c.args();
      // Arguments and snapshot come before the cut, while there is still room to push.
      const std::vector<uint64_t> before = snapshotTop(ctx(), c.nargin);
      // Starve both stacks: the data stack by cells, the descriptor stack by values.
      ctx()->dataCapacity = ctx()->dataUsed + room;
      // Room for one more value is added only every eighth try: none for 0 to 7, one for 8 to 15.
      // Both kinds of shortage can therefore occur.
      ctx()->descCapacity = ctx()->descTop + 3 * (room / 8) + 1;
      const int st = c.run();
      // The full capacities return before the checks, since the next try has to push its arguments
      // again.
      ctx()->dataCapacity = dataCapacity;
      ctx()->descCapacity = descCapacity;
      // Only these two codes ask for a retry; any other failure ends the test.
      if (st == ErrorDataOverflow || st == ErrorStackOverflow) {
        EXPECT_EQ(depth(), c.nargin);
        EXPECT_EQ(snapshotTop(ctx(), c.nargin), before) << "room " << room;
      } else {
        ASSERT_EQ(st, 0) << "room " << room;
        EXPECT_EQ(snapshotTop(ctx(), c.results), want);
        done = true;
      }
      popValues(ctx(), depth());
    }
    // Without this check, a native that overflowed at all 400 sizes would pass unnoticed.
    EXPECT_TRUE(done);
  }
}

TEST(RearrangeGrowth, HostRetriesFromTheSmallestBlock) {
  TestHost host;
  // A stack position rather than a pointer, so it stays usable when the block grows.
  const int32_t base = host.ctx()->descTop;
  Value v;
  // The pushes are inside the function that run repeats, so a failed push is retried as well as a
  // failed repmat. The first error code is passed on, because run needs it to decide on growth.
  const int st = host.run([&](EngineContext* ctx) {
    popValues(ctx, (ctx->descTop - base) / 3);  // what a failed try left
    int s = pushArray(ctx, "double", {1, 3}, {1, 2, 3});
    if (s == 0) s = pushRealScalar(ctx, 200);
    if (s == 0) s = pushRealScalar(ctx, 300);
    if (s == 0) s = repmat(ctx, 3);
    if (s == 0) v = readValue(ctx);
    return s;
  });
  ASSERT_EQ(st, 0);
  // 200 x 300 tiles of a 1 x 3 row make 200 x 900, or 180000 elements, far more than the smallest
  // block holds.
  EXPECT_EQ(v.dims, (Dims{200, 900}));
  EXPECT_EQ(v.re[0], 1);
  EXPECT_EQ(v.re.back(), 3);
}

}  // namespace rearrange_test
