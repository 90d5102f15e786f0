// Quaternion values in the engine's block: the header words of the stored
// value, the type taken from the table's registered position, and the
// methods run directly from the smallest block under the grow-and-retry
// driver (an overflow must leave the arguments as they were, so every
// result equals that of a block that never grows).
#include "numerics/analysis/quaternion_builtins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/quaternion_array.h"
#include "tests/support/test_host.h"

namespace quaternion_builtins_test {

using namespace natives;

using Builtin = int (*)(EngineContext*, int, int, void*);

// Makes the quaternion type current, as a call of one of its records does.
void enterQuaternionType(EngineContext* ctx) {
  const BuiltinRecord* r = findBuiltinRecord(ctx, "quaternion", nullptr, 0, nullptr);
  // A failed ASSERT returns from this helper only; the calling test goes on with whatever type was
  // current before.
  ASSERT_NE(r, nullptr);
  ctx->runningExtensionType = getRecordExtensionTypeId(ctx, r);
}

// Reads the start of the top value as 32-bit words, two to a cell. The caller must not ask for
// more words than the value holds.
std::vector<int32_t> headerWords(EngineContext* ctx, int words) {
  std::vector<int32_t> out(size_t(words), 0);
  std::memcpy(out.data(), dataAt(ctx, 0), 4 * size_t(words));
  return out;
}

TEST(QuaternionValue, HeaderWordsAndBlockSize) {
  // The calls below go straight to the context, outside host.run and its retry, so the block has
  // to be roomy from the start.
  TestHost host(int64_t(1) << 20, false);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(registerEngineTables(ctx), 0);
  enterQuaternionType(ctx);
  const int32_t d23[2] = {2, 3}, d234[3] = {2, 3, 4}, d2311[4] = {2, 3, 1, 1};
  double *w, *x, *y, *z;
  ASSERT_EQ(pushQuaternionArray(ctx, 2, d23, &w, &x, &y, &z), 0);
  // ndims, count, headerCells, dims, one zero word of padding.
  EXPECT_EQ(headerWords(ctx, 6), (std::vector<int32_t>{2, 6, 3, 2, 3, 0}));
  // Six header words fill three cells, and the four parts take 6 doubles each: 3 + 24 = 27 cells.
  EXPECT_EQ(valueCells(ctx, 0), 3 + 4 * 6);
  EXPECT_EQ(reinterpret_cast<uint64_t*>(w), dataAt(ctx, 0) + 3);
  // Each part is one contiguous run of count doubles, so neighbouring parts start 6 apart.
  EXPECT_EQ(x - w, 6);
  EXPECT_EQ(z - y, 6);
  ASSERT_EQ(pushQuaternionArray(ctx, 3, d234, &w, &x, &y, &z), 0);
  // A third dimension takes the word that was padding before, so the header stays at three cells.
  EXPECT_EQ(headerWords(ctx, 6), (std::vector<int32_t>{3, 24, 3, 2, 3, 4}));
  EXPECT_EQ(valueCells(ctx, 0), 3 + 4 * 24);
  // Trailing dimensions of 1 go; no dimensions is 1 x 1.
  ASSERT_EQ(pushQuaternionArray(ctx, 4, d2311, &w, &x, &y, &z), 0);
  EXPECT_EQ(headerWords(ctx, 6), (std::vector<int32_t>{2, 6, 3, 2, 3, 0}));
  ASSERT_EQ(pushQuaternionArray(ctx, 0, nullptr, &w, &x, &y, &z), 0);
  // Only five words are compared here: ndims, count, headerCells and the two dimensions.
  EXPECT_EQ(headerWords(ctx, 5), (std::vector<int32_t>{2, 1, 3, 1, 1}));
  int n = 0, count = 0;
  int32_t dims[MaxArrayDims];
  // Positions count down from the top: 0 is the 1 x 1 array, 1 the 2 x 3 one and 2 the 2 x 3 x 4
  // one. The part pointers may be null when only the shape is wanted.
  ASSERT_EQ(getQuaternionArray(ctx, 2, &n, dims, &count, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(count, 24);
  EXPECT_EQ(dims[2], 4);
  // Any other value is no quaternion array.
  ASSERT_EQ(pushRealScalar(ctx, 1), 0);
  EXPECT_EQ(getQuaternionArray(ctx, 0, &n, dims, &count, &w, &x, &y, &z), ErrorWrongTypeInternal);
}

// Empty arrays keep their dimensions inside the class (a double array
// made empty is always 0 x 0, so this one is made directly).
TEST(QuaternionValue, EmptyArrayWithColumns) {
  TestHost host(int64_t(1) << 20, false);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(registerEngineTables(ctx), 0);
  enterQuaternionType(ctx);
  const int32_t d03[2] = {0, 3};
  double *w, *x, *y, *z;
  ASSERT_EQ(pushQuaternionArray(ctx, 2, d03, &w, &x, &y, &z), 0);
  // Runs a method on the values at the top, reads its scalar result and pops it, which brings the
  // empty array back to the top. The start value -1 keeps a failed read from passing as an
  // expected 0.
  auto scalarOf = [&](Builtin fn, intptr_t data, int nargin) {
    double v = -1;
    EXPECT_EQ(fn(ctx, nargin, 1, reinterpret_cast<void*>(data)), 0);
    EXPECT_EQ(getRealScalar(ctx, 0, &v), 0);
    popValues(ctx, 1);
    return v;
  };
  // A method consumes its arguments, so each call but the last gets a copy.
  ASSERT_EQ(copyValuesToTop(ctx, 0, 1), 0);
  // The length is the largest dimension even though the array has no elements: 3, not 0.
  EXPECT_EQ(scalarOf(quaternionLength, 'l', 1), 3);
  ASSERT_EQ(copyValuesToTop(ctx, 0, 1), 0);
  ASSERT_EQ(pushRealScalar(ctx, 5), 0);
  // Dimension 5 lies past the two stored ones, and 0 is expected for it.
  EXPECT_EQ(scalarOf(quaternionSize, 0, 2), 0);
  ASSERT_EQ(copyValuesToTop(ctx, 0, 1), 0);
  ASSERT_EQ(q2str(ctx, 1, 1, nullptr), 0);
  char text[40];
  int length = 0;
  ASSERT_EQ(getByteString(ctx, 0, text, sizeof text, &length), 0);
  // The string is built from the returned length, so nothing depends on a terminator.
  EXPECT_EQ(std::string(text, size_t(length)), "empty quaternion array");
  popValues(ctx, 1);
  // The conversion takes the original itself, as nothing needs it afterwards.
  ASSERT_EQ(quaternionDouble(ctx, 1, 1, nullptr), 0);
  EXPECT_EQ(valueCells(ctx, 0), 0);
  EXPECT_EQ(valueFlags(ctx, 0), 0);
}

// Holds one record with no function behind it. Registering it serves only to move the engine's
// table one place down the list.
const BuiltinRecord frontTable[] = {
    {nullptr, 0, 0, "frontonly", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// The type follows the position of the engine's table in the table list:
// values made while it was first are not recognised once it moved.
TEST(QuaternionValue, TypeComesFromTheTablePosition) {
  TestHost host(int64_t(1) << 20, false);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(registerEngineTables(ctx), 0);
  const BuiltinRecord* record = findBuiltinRecord(ctx, "quaternion", nullptr, 0, nullptr);
  const int32_t table = findRecordTable(ctx, record, nullptr);
  // The type id is computed from the table's position, so it changes whenever that position does.
  EXPECT_EQ(getRecordExtensionTypeId(ctx, record), computeExtensionTypeId(table, 1));
  enterQuaternionType(ctx);
  ASSERT_EQ(quaternion(ctx, 0, 1, nullptr), 0);
  // A value carries the id that was current when it was made in its info word; later moves of the
  // table do not update it.
  EXPECT_EQ(valueInfo(ctx, 0), computeExtensionTypeId(table, 1));
  ASSERT_EQ(registerBuiltinTable(ctx, frontTable, true), 0);
  ASSERT_EQ(findRecordTable(ctx, record, nullptr), table + 1);
  // The running type still holds the old id after the move, so it has to be taken from the record
  // again.
  enterQuaternionType(ctx);
  EXPECT_EQ(ctx->runningExtensionType, computeExtensionTypeId(table + 1, 1));
  EXPECT_FALSE(isQuaternionValue(ctx, 0));
  ASSERT_EQ(quaternion(ctx, 0, 1, nullptr), 0);
  EXPECT_TRUE(isQuaternionValue(ctx, 0));
}

// An argument: a quaternion array of n elements, or a double array.
struct Arg {
  bool quaternion;
  std::vector<int32_t> dims;
  // The value of the first element. A 1 x 1 double argument is therefore the seed itself, which is
  // how the table below passes scalars such as a dimension or an interpolation parameter.
  double seed;
};

struct Call {
  // Used only in failure messages; the function and its data word decide what runs.
  const char* name;
  Builtin fn;
  // The word handed to the built-in. It selects the operation where several names share a
  // function, as 't', 'R' and 'l' do for quaternionLdivide.
  intptr_t data;
  std::vector<Arg> args;
  int nargout;
};

// Pushes one argument and fills it with reproducible numbers. A nonzero status goes back to the
// caller, so that the driver can grow the block and try again.
int pushArg(EngineContext* c, const Arg& a) {
  int count = 1;
  for (int32_t d : a.dims) count *= d;
  // A double array sets only the first pointer; the fill loop skips the parts left null.
  double* parts[4] = {nullptr, nullptr, nullptr, nullptr};
  int st = a.quaternion ? pushQuaternionArray(c, int(a.dims.size()), a.dims.data(), &parts[0],
                                              &parts[1], &parts[2], &parts[3])
                        : pushDoubleArray(c, int(a.dims.size()), a.dims.data(), &parts[0], nullptr);
  if (st) return st;
  // The values differ by element and by part, so a mixed-up index shows. With seed 1, element 2 of
  // part 1 is 1 + 0.5 - 0.5 + 0.25 = 1.25.
  for (int k = 0; k < 4; k++)
    for (int i = 0; parts[k] != nullptr && i < count; i++)
      parts[k][i] = a.seed + 0.25 * i - 0.5 * k + 0.125 * i * k;
  return 0;
}

// The results of the call (descriptors and cells, top first) and the
// growths it needed.
std::vector<int64_t> runCall(const Call& call, int64_t areaBytes, int* growths) {
  // A fresh host for each call, so no growth from an earlier one hides an overflow.
  TestHost host(areaBytes, false);
  EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
  const int32_t base = host.ctx()->descTop;
  // This step can overflow halfway and be run again from its beginning, so it first drops whatever
  // an earlier try left above base.
  EXPECT_EQ(host.run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    enterQuaternionType(c);
    for (const Arg& a : call.args)
      if (int st = pushArg(c, a)) return st;
    return 0;
  }),
            0);
  // Growths made while registering tables and pushing arguments are left out; only those of the
  // call itself count.
  const int before = host.growths;
  const int nargin = int(call.args.size());
  // Unlike the step above, this one does not rebuild the arguments: a second try works on those
  // the first one left, so a method that spoiled them before overflowing would give a different
  // result.
  EXPECT_EQ(host.run([&](EngineContext* c) {
    enterQuaternionType(c);
    return call.fn(c, nargin, call.nargout, reinterpret_cast<void*>(call.data));
  }),
            0)
      << call.name;
  *growths = host.growths - before;
  EngineContext* c = host.ctx();
  const int results = call.nargout < 1 ? 1 : call.nargout;
  // A value takes three descriptor words, so q2rpy with its 3 results must end at base + 9.
  // Leftover arguments or temporaries would show here.
  EXPECT_EQ(c->descTop, base + 3 * results) << call.name;
  std::vector<int64_t> out;
  for (int p = 0; p < results && isValidPosition(c, p); p++) {
    const int32_t* d = descriptorAt(c, p);
    out.insert(out.end(), {d[0], d[1], d[2]});
    const uint64_t* cells = dataAt(c, p);
    // Cells are taken as raw 64-bit integers, so the comparison is bit for bit and equal NaNs
    // compare equal.
    for (int32_t i = 0; i < d[1]; i++) out.push_back(int64_t(cells[i]));
  }
  return out;
}

Arg quat(std::vector<int32_t> dims, double seed = 1) { return {true, std::move(dims), seed}; }
// The default seed differs from that of quat, so operands built with the defaults do not coincide.
Arg real(std::vector<int32_t> dims, double seed = 2) { return {false, std::move(dims), seed}; }

TEST(QuaternionMethods, SameResultsFromTheSmallestBlock) {
  int grown = 0;
  for (int n : {1, 7, 40, 130}) {
    // The list is rebuilt for each n because the shapes depend on it. Shapes have to stay
    // consistent: reshape turns 2 x n into n x 2, which keeps the 2n elements.
    const std::vector<Call> calls = {
        {"quaternion", &quaternion, 0, {real({1, n}), real({1, n}), real({1, n})}, 1},
        {"quaternion(s, v)", &quaternion, 0, {real({n, 1}), real({n, 3})}, 1},
        {"rpy2q", &rpy2q, 0, {real({1, n}), real({1, 1}), real({1, n})}, 1},
        {"double", &quaternionDouble, 0, {quat({n, 1})}, 1},
        {"q2str", &q2str, 0, {quat({1, 1})}, 1},
        {"size", &quaternionSize, 0, {quat({2, n})}, 2},
        {"plus", &quaternionPlus, 0, {real({1, n}), quat({1, 1})}, 1},
        {"minus", &quaternionMinus, 0, {quat({1, n}), quat({1, n}, 3)}, 1},
        {"times", &quaternionLdivide, 't', {quat({1, n}), quat({1, n}, 5)}, 1},
        {"mrdivide", &quaternionLdivide, 'R', {real({1, n}), quat({1, 1})}, 1},
        {"ldivide", &quaternionLdivide, 'l', {quat({1, 1}), quat({n, 1})}, 1},
        {"power", &quaternionMpower, 'p', {real({1, 1}), quat({1, n})}, 1},
        {"eq", &quaternionEq, 'e', {quat({1, n}), real({1, 1})}, 1},
        {"abs", &quaternionAbs, 'a', {quat({n, 2})}, 1},
        {"q2rpy", &q2rpy, 0, {quat({1, n})}, 3},
        {"q2mat", &q2mat, 0, {quat({1, 1})}, 1},
        {"qslerp", &qslerp, 0, {quat({1, n}), quat({1, 1}, 4), real({1, 1}, 0.25)}, 1},
        {"ctranspose", &quaternionCtranspose, 'T', {quat({2, n})}, 1},
        {"reshape",
         &quaternionCtranspose,
         'r',
         {quat({2, n}), real({1, 1}, n), real({1, 1}, 2)},
         1},
        {"sum", &quaternionCtranspose, 'u', {quat({3, n})}, 1},
        {"repmat", &quaternionCtranspose, 'R', {quat({1, n}), real({1, 1}, 2), real({1, 1}, 3)}, 1},
        {"cat",
         &quaternionCat,
         'c',
         {real({1, 1}, 3), quat({2, n}), real({2, n}), quat({2, n})},
         1},
        {"horzcat", &quaternionCat, 'h', {quat({2, n}), real({2, 1})}, 1},
        {"end", &quaternionBeginning, 'e', {quat({2, n}), real({1, 1}, 2), real({1, 1}, 2)}, 1},
    };
    for (const Call& call : calls) {
      SCOPED_TRACE(std::string(call.name) + " n = " + std::to_string(n));
      int growths = 0, none = 0;
      std::vector<int64_t> small = runCall(call, EngineMinimumAreaBytes, &growths);
      std::vector<int64_t> large = runCall(call, int64_t(64) << 20, &none);
      // The reference run must not have grown at all, or both runs could share the same retry
      // error.
      EXPECT_EQ(none, 0);
      EXPECT_EQ(small, large);
      // Summed over the whole table, since a single small call may fit without growing.
      grown += growths;
    }
  }
  // The calls themselves ran out of room and were run again.
  EXPECT_GT(grown, 0);
}

}  // namespace quaternion_builtins_test
