// Old-style extension functions through their callback table: arguments by
// number, outputs kept or dropped, the temporary area, strings, scalars of
// every class, structure fields from pairs and the retry with a line read.
#include "host/old_extension_callbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builtin_tables/engine_tables.h"
#include "engine/bytecode/opcodes.h"
#include "engine/core/args.h"
#include "engine/core/callqueue.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "host/extension_loader.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace old_extension_callbacks_test {

// The function under test: a lambda reached through one static trampoline.
std::function<int(OldExtensionCallbackTable*, int, int)> body;
// The loader takes a plain function pointer, which a lambda with captures cannot become. Each test
// therefore sets body before it calls. The lambdas hold references to locals of their test, so
// body must be set anew in the next one.
int trampoline(OldExtensionCallbackTable* t, int nargin, int nargout) {
  return body(t, nargin, nargout);
}

// Descriptor 0 for the retry: its lines, and how often it was read.
std::string inputText;
// Hands out as many bytes as fit and removes them, so the next read goes on where this one
// stopped. It does not stop at a line end: splitting into lines is left to the caller. Descriptors
// other than the input are passed on to other hooks.
int readInput(EngineContext*, int fd, char* buffer, int size, int* count, void*) {
  if (fd != StreamFdInput) return StatusHookNotMyFile;
  if (inputText.empty()) return ErrorEndOfFile;
  int n = size < int(inputText.size()) ? size : int(inputText.size());
  std::memcpy(buffer, inputText.data(), size_t(n));
  inputText.erase(0, size_t(n));
  *count = n;
  return 0;
}
// The record with the empty name ends the table.
const BuiltinRecord inputTable[] = {
    {reinterpret_cast<void*>(&readInput), 0, 0, "+read", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// The target of a queued call: records its two arguments.
std::vector<double> received;
int take2(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 2) return ErrorBadArgument;
  double a = 0, b = 0;
  // The last argument is on top of the stack, so b comes off before a.
  popRealScalar(ctx, &b);
  popRealScalar(ctx, &a);
  received = {a, b};
  return 0;
}
const BuiltinRecord targetTable[] = {
    {reinterpret_cast<void*>(&take2), 0, 0, "take2", 2, 2, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Tests push their inputs straight onto the engine's stack and then use call(), which takes the
// top nargin values as arguments. On success the outputs replace them; on failure they stay, and
// some tests use them again for the next call.
class OldExtension : public ::testing::Test {
 protected:
  // The block is given a size here so that the ordinary tests have room. The overflow test makes
  // its own host with the default size instead.
  OldExtension() : host(1 << 18) {
    EXPECT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
    EXPECT_EQ(host.registerTable(inputTable), 0);
    EXPECT_EQ(host.registerTable(targetTable), 0);
    resetToBaseFrame(ctx());
  }
  EngineContext* ctx() { return host.ctx(); }
  int call(int nargin, int nargout) {
    return callOldExtensionFunction(ctx(), &trampoline, nargin, nargout);
  }

  TestHost host;
};

TEST_F(OldExtension, TableLayoutWhenFilled) {
  OldExtensionCallbackTable t;
  fillOldExtensionCallbackTable(ctx(), &t);
  EXPECT_EQ(t.version, 61);
  EXPECT_EQ(t.version2, 61);
  EXPECT_EQ(t.context, ctx());
  // -1 means that no string is open, the same value extEndString leaves behind.
  EXPECT_EQ(t.openStringLength, -1);
  EXPECT_EQ(t.tempArea, nullptr);
  EXPECT_EQ(t.inputCount + t.outputCount + t.outputsPushed + t.status + t.tempBytes, 0);
  // The callbacks are read as one row of 33 pointers that begins at extGetArgDoubleMatrix, so they
  // must stay adjacent in the table, and a slot left unfilled is reported by its index.
  const void* const* slots = reinterpret_cast<const void* const*>(&t.extGetArgDoubleMatrix);
  for (int i = 0; i < 33; i++) EXPECT_NE(slots[i], nullptr) << i;
}

TEST_F(OldExtension, ArgumentOutsideTheInputsGives125AndLeavesTheStack) {
  ASSERT_EQ(pushScalar(ctx(), "double", 7), 0);
  ASSERT_EQ(pushScalar(ctx(), "double", 8), 0);
  std::vector<uint64_t> before = snapshotTop(ctx(), 2);
  int32_t depth = ctx()->descTop;
  std::vector<int> answers;
  body = [&](OldExtensionCallbackTable* t, int n, int) {
    double x = 0;
    // With two inputs the numbers tried are 0 and 3, one below and one above the valid range. Each
    // round adds 0, 125 and 0 to the answers, which makes the six expected below.
    for (int k : {0, n + 1}) {
      answers.push_back(t->extGetArgScalar(t, k, &x, nullptr));
      answers.push_back(t->status);
      answers.push_back(t->extGetArgDoubleMatrix(t, k, nullptr, nullptr, nullptr, nullptr));
      EXPECT_EQ(ctx()->descTop, depth);
      EXPECT_EQ(snapshotTop(ctx(), 2), before);
    }
    // Argument 1 is the deepest input, also below outputs pushed since.
    t->extPushScalar(t, 99, 0);
    // Counting from the top of the stack would be wrong here: the 99 just pushed lies above both
    // inputs, yet argument 1 must still be the 7.
    t->extGetArgScalar(t, 1, &x, nullptr);
    EXPECT_EQ(x, 7);
    return 1;
  };
  // The function answers 1, so the call succeeds even though callbacks failed on the way.
  EXPECT_EQ(call(2, 1), 0);
  EXPECT_EQ(answers, (std::vector<int>{0, 125, 0, 0, 125, 0}));
  EXPECT_EQ(readValue(ctx()).re, Reals{99});
  // A scalar takes three descriptor entries. Two inputs went and one output came, so the top is
  // one value, or three entries, lower.
  EXPECT_EQ(ctx()->descTop, depth - 3);
}

TEST_F(OldExtension, OutputsBeyondTheAskedAreDroppedTooFewGive126) {
  body = [](OldExtensionCallbackTable* t, int, int) {
    // Three outputs are pushed and two asked for. The first two are kept in the order pushed, so 2
    // ends on top with 1 below it, and the 3 is dropped.
    for (double x : {1.0, 2.0, 3.0}) t->extPushScalar(t, x, 0);
    return 1;
  };
  ASSERT_EQ(pushScalar(ctx(), "double", 5), 0);
  int32_t depth = ctx()->descTop;
  ASSERT_EQ(call(1, 2), 0);
  // One input replaced by two outputs is a net gain of one value, which is three entries.
  EXPECT_EQ(ctx()->descTop, depth + 3);
  EXPECT_EQ(readValue(ctx(), 0).re, Reals{2});
  EXPECT_EQ(readValue(ctx(), 1).re, Reals{1});
  popValues(ctx(), 2);

  body = [](OldExtensionCallbackTable* t, int, int) { return t->extPushScalar(t, 1, 0); };
  ASSERT_EQ(pushScalar(ctx(), "double", 5), 0);
  depth = ctx()->descTop;
  EXPECT_EQ(call(1, 2), 126);
  EXPECT_EQ(ctx()->descTop, depth);  // the input stays for the error's unwinding
  // A failing answer returns the status, 11 when none was left.
  body = [](OldExtensionCallbackTable* t, int, int) {
    t->extPushScalar(t, 1, 0);
    return 0;
  };
  // The 5 left by the failed call above serves as the input here and in the next call. The output
  // pushed before the failure is removed again, as the depth shows.
  EXPECT_EQ(call(1, 1), 11);
  EXPECT_EQ(ctx()->descTop, depth);
  body = [](OldExtensionCallbackTable* t, int, int) {
    return t->extSetError(t, "Nuvex:badArg", nullptr);
  };
  // 107 is the status that extSetError left, so the fallback of 11 does not apply.
  EXPECT_EQ(call(1, 1), 107);
}

TEST_F(OldExtension, NegativeDimensionAnswersTheSizeThatFits) {
  int32_t written = 0;
  body = [&](OldExtensionCallbackTable* t, int, int) {
    int32_t dims[2] = {3, -1};
    void* data = nullptr;
    // With one negative dimension the call is a question: it writes the largest count that fits
    // into dims and pushes nothing. The same call with the filled dims then makes the array.
    EXPECT_EQ(t->extNewArray(t, 2, dims, 8, 2, &data), 1);
    EXPECT_EQ(t->outputsPushed, 0);
    EXPECT_EQ(dims[0], 3);
    EXPECT_GT(dims[1], 0);
    written = dims[1];
    EXPECT_EQ(t->extNewArray(t, 2, dims, 8, 2, &data), 1) << t->status;
    EXPECT_NE(data, nullptr);
    // Just one dimension may be left open, as two unknowns have no single answer.
    int32_t twice[2] = {-1, -2};
    EXPECT_EQ(t->extNewArray(t, 2, twice, 8, 2, &data), 0);
    EXPECT_EQ(t->status, 21);
    int32_t odd[1] = {4};
    EXPECT_EQ(t->extNewArray(t, 1, odd, 8, 0, &data), 0);  // no 8-byte integers
    EXPECT_EQ(t->status, 12);
    return 1;
  };
  ASSERT_EQ(call(0, 1), 0);
  Value v = readValue(ctx());
  EXPECT_EQ(v.cls, "double");
  EXPECT_EQ(v.dims, (Dims{3, written}));
  // It filled the free data stack: nothing but a cell or so is left.
  int free = 0;
  getDataStackFreeSpace(ctx(), &free, nullptr);
  // A column of three doubles takes 24 bytes. Less than 24 + 16 = 40 bytes may remain, so the size
  // answered is at most about one column short of the limit.
  EXPECT_LT(free, 8 * 3 + 16);
}

TEST_F(OldExtension, TemporaryAreaAndPushesShareTheFreeDataStack) {
  body = [](OldExtensionCallbackTable* t, int, int) {
    int32_t bytes = t->tempBytes;
    auto* top = static_cast<uint8_t*>(t->extAllocTemp(t, 100));
    EXPECT_NE(top, nullptr);
    // The 100 bytes asked for are rounded up to 104, a multiple of 8. Temporary memory is taken
    // from the high end: tempArea stays put, tempBytes shrinks, and their sum is the address
    // handed out.
    EXPECT_EQ(t->tempBytes, bytes - 104);
    EXPECT_EQ(top, static_cast<uint8_t*>(t->tempArea) + t->tempBytes);
    // The whole original size no longer fits, since 104 bytes of it are already out.
    EXPECT_EQ(t->extAllocTemp(t, bytes), nullptr);
    EXPECT_EQ(t->status, 3);
    // An output whose data would reach what was handed out fails with 3.
    double* re = nullptr;
    // As many doubles as fit below the memory handed out. One row more would run into it.
    int rows = t->tempBytes / 8;
    EXPECT_EQ(t->extNewDoubleMatrix(t, rows + 1, 1, &re, nullptr), 0);
    EXPECT_EQ(t->status, 3);
    EXPECT_EQ(t->outputsPushed, 0);
    // A negative size is an error, not an empty matrix.
    const int sizes[][2] = {{-1, 2}, {2, -1}, {-3, -3}};
    for (const auto& size : sizes) {
      EXPECT_EQ(t->extNewDoubleMatrix(t, size[0], size[1], &re, nullptr), 0);
      EXPECT_EQ(t->status, 103);
      EXPECT_EQ(t->outputsPushed, 0);
    }
    EXPECT_EQ(t->extNewDoubleMatrix(t, 2, 2, &re, nullptr), 1);
    // Pushed data grows from the low end. Four doubles are 32 bytes, and tempArea moves up to the
    // first byte after them, so later temporary memory cannot overlap the output.
    EXPECT_EQ(static_cast<uint8_t*>(t->tempArea), reinterpret_cast<uint8_t*>(re + 4));
    return 1;
  };
  ASSERT_EQ(call(0, 1), 0);
  EXPECT_EQ(readValue(ctx()).dims, (Dims{2, 2}));
}

TEST_F(OldExtension, ScalarsOfEveryClassReadExactly) {
  struct Case {
    const char* cls;
    double value;
  };
  // 3000000000 is above 2147483647, the largest signed 32-bit value, so reading the uint32 as
  // signed would give a negative number.
  for (const Case& c : {Case{"uint32", 3000000000.0}, Case{"int8", -5}, Case{"single", 0.5},
                        Case{"double", -2.25}, Case{"logical", 1}, Case{"char", 65}}) {
    ASSERT_EQ(pushScalar(ctx(), c.cls, c.value), 0) << c.cls;
    // The 7 shows that the callback itself writes the imaginary part: it has to become 0 for a
    // real argument.
    double re = 0, im = 7;
    body = [&](OldExtensionCallbackTable* t, int, int) {
      return t->extGetArgScalar(t, 1, &re, &im);
    };
    EXPECT_EQ(call(1, 0), 0) << c.cls;
    EXPECT_EQ(re, c.value) << c.cls;
    EXPECT_EQ(im, 0) << c.cls;
  }
  // 5000000000 needs more than 32 bits. Cut to 32 it would read as 705032704.
  ASSERT_EQ(pushIntegers(ctx(), "int64", {1, 1}, {5000000000}), 0);
  double re = 0;
  body = [&](OldExtensionCallbackTable* t, int, int) {
    return t->extGetArgScalar(t, 1, &re, nullptr);
  };
  EXPECT_EQ(call(1, 0), 0);
  EXPECT_EQ(re, 5000000000.0);
  ASSERT_EQ(pushRow(ctx(), "double", {1, 2}), 0);
  body = [&](OldExtensionCallbackTable* t, int, int) {
    EXPECT_EQ(t->extGetArgScalar(t, 1, &re, nullptr), 0);
    return 0;
  };
  // The same body serves both calls: a row of two values gives 104 for its size, and the list
  // pushed above it gives 46 for its type. The row is still on the stack for the second call, but
  // with one input argument 1 is the list on top.
  EXPECT_EQ(call(1, 0), 104);
  ASSERT_EQ(pushList(ctx(), {1}), 0);
  EXPECT_EQ(call(1, 0), 46);
}

TEST_F(OldExtension, NestedValuesReadInPlaceAndBuilt) {
  // The three inputs are the list {3, 4}, a structure with a = 1 and b = 2, and an array of two
  // structures whose b fields are 6 and 8.
  ASSERT_EQ(pushList(ctx(), {3, 4}), 0);
  ASSERT_EQ(pushStruct(ctx(), {"a", "b"}, {1, 2}), 0);
  ASSERT_EQ(pushStruct(ctx(), {"a", "b"}, {5, 6}), 0);
  ASSERT_EQ(pushStruct(ctx(), {"a", "b"}, {7, 8}), 0);
  ASSERT_EQ(buildListOrStruct(ctx(), 2, false, nullptr, 0), 0);
  ASSERT_EQ(convertStructListToStructArray(ctx()), 0);
  std::vector<double> seen;
  std::vector<int> statuses;
  body = [&](OldExtensionCallbackTable* t, int, int) {
    OldExtensionValueDescriptor list, s, array, e;
    int count = 0;
    EXPECT_EQ(t->extGetArgDescriptor(t, 1, &list), 1);
    EXPECT_EQ(t->extGetArgDescriptor(t, 2, &s), 1);
    EXPECT_EQ(t->extGetArgDescriptor(t, 3, &array), 1);
    // The three kinds become the digits of one number: 2 for the list, 3 for the structure and 4
    // for the structure array.
    EXPECT_EQ(list.kind * 100 + s.kind * 10 + array.kind, 234);
    // Reads a descriptor as a real 1 x 1 double, that is 8 bytes per element and class 2.
    // Otherwise it gives -1, so a wrong descriptor shows up in seen as a value none of the inputs
    // holds.
    auto scalarOf = [&](const OldExtensionValueDescriptor& d) {
      int ndims = 0, size = 0, klass = -1;
      int32_t dims[NUVEX_MAX_DIMS];
      void* data = nullptr;
      double x = -1;
      if (t->extGetDescriptorArray(t, &d, &ndims, dims, &size, &klass, &data) == 1 && size == 8 &&
          klass == 2 && dims[0] * dims[1] == 1)
        std::memcpy(&x, data, 8);
      return x;
    };
    t->extGetDescriptorCount(t, &list, &count);
    seen.push_back(count);
    t->extGetListElement(t, &list, 2, &e);
    seen.push_back(scalarOf(e));
    // Element numbers start at 1, so 3 is one past the end of a list of two. The statuses gathered
    // are 29 for an index out of range, here and in the structure array, 39 for an unknown field
    // and 45 for a structure given where a list is needed.
    statuses.push_back(t->extGetListElement(t, &list, 3, &e) == 0 ? t->status : 0);
    t->extGetDescriptorCount(t, &s, &count);
    seen.push_back(count);
    char name[32] = "?";
    t->extGetStructFieldName(t, &s, 2, name);
    EXPECT_STREQ(name, "b");
    t->extGetStructField(t, &s, "a", &e);
    seen.push_back(scalarOf(e));
    statuses.push_back(t->extGetStructField(t, &s, "zz", &e) == 0 ? t->status : 0);
    t->extGetDescriptorCount(t, &array, &count);
    seen.push_back(count);
    t->extGetStructArrayField(t, &array, 2, "b", &e);
    seen.push_back(scalarOf(e));
    statuses.push_back(t->extGetStructArrayField(t, &array, 3, "b", &e) == 0 ? t->status : 0);
    statuses.push_back(t->extGetListElement(t, &s, 1, &e) == 0 ? t->status : 0);

    // {1, struct(k = 2)}, then a 1 x 2 structure array.
    t->extPushEmptyList(t);
    // A container is pushed first, then each value on top of it. extAppendToList and
    // extAddStructField fold the top value into the container below, so a value must be complete
    // before it is added.
    t->extPushScalar(t, 1, 0);
    t->extAppendToList(t);
    t->extPushEmptyStruct(t);
    t->extPushScalar(t, 2, 0);
    t->extAddStructField(t, "k");
    t->extAppendToList(t);
    t->extPushEmptyList(t);
    for (double x : {5.0, 6.0}) {
      t->extPushEmptyStruct(t);
      t->extPushScalar(t, x, 0);
      t->extAddStructField(t, "v");
      t->extAppendToList(t);
    }
    // Values folded into a container no longer count as outputs. What remains is the finished list
    // and the list of two structures, which the last call turns into the array.
    EXPECT_EQ(t->outputsPushed, 2);
    const int32_t row[2] = {1, 2};
    return t->extMakeStructArray(t, 2, row);
  };
  ASSERT_EQ(call(3, 2), 0) << host.err;
  EXPECT_EQ(seen, (std::vector<double>{2, 4, 2, 1, 2, 8}));
  EXPECT_EQ(statuses, (std::vector<int>{29, 39, 29, 45}));
  Value built = readValue(ctx(), 0);
  EXPECT_EQ(built.cls, "struct array");
  EXPECT_EQ(built.dims, (Dims{1, 2}));
  // The array was made last and is on top. Its second element holds the 6 from the second round of
  // the loop.
  EXPECT_EQ(fieldScalar(ctx(), 2, "v"), 6);
  popValues(ctx(), 1);
  EXPECT_EQ(readValue(ctx(), 0).cls, "list");
  EXPECT_EQ(elementScalar(ctx(), 1), 1);
}

TEST_F(OldExtension, ArgumentsPackedForTheCallQueueRunLater) {
  // take2(3, 4) from the function value in argument 1 and the arguments
  // after it, with an output already pushed above them.
  ASSERT_EQ(pushFunctionReference(ctx(), "take2", 5, 0), 0);
  ASSERT_EQ(pushScalar(ctx(), "double", 3), 0);
  ASSERT_EQ(pushScalar(ctx(), "double", 4), 0);
  std::vector<uint64_t> buffer;
  std::vector<int> statuses;
  body = [&](OldExtensionCallbackTable* t, int, int) {
    // The extra output shows that the argument numbers below still count from the inputs and not
    // from the top of the stack.
    t->extPushScalar(t, 1, 0);
    int size = 0;
    // Neither the number of the function value nor the count of first arguments may fall outside
    // its range: a 0 in either place gives 125.
    statuses.push_back(t->extGetArgsBufferSize(t, 0, 1, &size) == 0 ? t->status : 0);
    statuses.push_back(t->extGetArgsBufferSize(t, 1, 0, &size) == 0 ? t->status : 0);
    if (!t->extGetArgsBufferSize(t, 1, 1, &size)) return 0;
    // The size is in bytes, while the buffer is made of 8-byte words so that the interface and the
    // packed values are aligned.
    buffer.assign(size_t(size) / 8, 0);
    return t->extCopyArgs(t, 1, 1, buffer.data());
  };
  ASSERT_EQ(call(3, 1), 0);
  EXPECT_EQ(statuses, (std::vector<int>{125, 125}));
  ASSERT_GT(buffer.size(), sizeof(CallQueueInterface) / 8);
  CallQueueInterface iface;
  std::memcpy(&iface, buffer.data(), sizeof iface);
  // The buffer begins with the interface, and the packed call follows it at the next word. Its
  // first word is the number of arguments, here 2 because the function value is not counted.
  const uint64_t* packed = buffer.data() + sizeof iface / 8;
  EXPECT_EQ(packed[0], 2u);
  received.clear();
  ASSERT_TRUE(iface.queuePackedCall(iface, packed));
  // Queuing does not run the call. A fragment with a single no-op gives the engine something to
  // execute, and take2 has received its arguments by the time that is done.
  const uint16_t code[] = {uint16_t(OpcodeNop)};
  ASSERT_EQ(runCodeFragment(ctx(), code, 1, 0, 0, 0, 0, false), 0);
  ASSERT_EQ(executeBytecode(ctx(), 0), 0);
  EXPECT_EQ(received, (std::vector<double>{3, 4}));
}

TEST_F(OldExtension, StringsOpenAndCloseOnce) {
  body = [](OldExtensionCallbackTable* t, int, int) {
    // Nothing is open yet, so ending a string fails with 12.
    EXPECT_EQ(t->extEndString(t), 0);
    EXPECT_EQ(t->status, 12);
    char* buffer = nullptr;
    EXPECT_EQ(t->extBeginString(t, 3, &buffer), 1);
    std::memcpy(buffer, "abc", 3);
    // While a string is open, neither a second string nor another output can be started. Both
    // attempts fail and leave the open string as it was, so the result is still "abc".
    EXPECT_EQ(t->extBeginString(t, 2, &buffer), 0);
    EXPECT_EQ(t->status, 12);
    EXPECT_EQ(t->extPushScalar(t, 1, 0), 0);
    EXPECT_EQ(t->extEndString(t), 1);
    EXPECT_EQ(t->openStringLength, -1);
    return 1;
  };
  ASSERT_EQ(call(0, 1), 0);
  EXPECT_EQ(readText(ctx()), "abc");
}

TEST_F(OldExtension, FieldsFromPairs) {
  // Count 0: the defaults become a copy of themselves.
  body = [](OldExtensionCallbackTable* t, int, int) {
    EXPECT_EQ(pushStruct(t->context, {"a", "b"}, {1, 2}), 0);
    // The structure is pushed through a test helper and not through a callback, so the output has
    // to be counted by hand or the table would not know of it.
    t->outputsPushed++;
    return t->extSetStructFieldsByPairs(t, 0);
  };
  ASSERT_EQ(call(0, 1), 0);
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "b"), 2);
  popValues(ctx(), 1);

  // An odd count: the first trailing value is the structure worked on.
  ASSERT_EQ(pushStruct(ctx(), {"b"}, {7}), 0);
  ASSERT_EQ(pushText(ctx(), "a"), 0);
  ASSERT_EQ(pushScalar(ctx(), "double", 5), 0);
  int32_t depth = ctx()->descTop;
  body = [](OldExtensionCallbackTable* t, int n, int) {
    EXPECT_EQ(pushStruct(t->context, {"a", "b"}, {1, 2}), 0);
    t->outputsPushed++;
    if (!t->extSetStructFieldsByPairs(t, n)) return 0;
    // The structure worked on has left the inputs, which leaves the two of the pair.
    EXPECT_EQ(t->inputCount, n - 1);
    return 1;
  };
  ASSERT_EQ(call(3, 1), 0) << host.err;
  // Three inputs gave way to one output, two values fewer at three entries each.
  EXPECT_EQ(ctx()->descTop, depth - 6);
  // The fields follow the structure worked on, with b first and a added after it, and not the
  // order of the defaults. The 7 and the 5 replace the defaults 2 and 1.
  EXPECT_EQ(fieldNames(ctx()), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(fieldScalar(ctx(), 1, "a"), 5);
  EXPECT_EQ(fieldScalar(ctx(), 1, "b"), 7);
  popValues(ctx(), 1);

  // A name the defaults lack.
  ASSERT_EQ(pushText(ctx(), "c"), 0);
  ASSERT_EQ(pushScalar(ctx(), "double", 5), 0);
  body = [](OldExtensionCallbackTable* t, int n, int) {
    EXPECT_EQ(pushStruct(t->context, {"a"}, {1}), 0);
    t->outputsPushed++;
    return t->extSetStructFieldsByPairs(t, n);
  };
  // The defaults hold a alone, so the name c is turned down with 108 and is not added as a new
  // field.
  EXPECT_EQ(call(2, 1), 108);
}

TEST_F(OldExtension, AnswerTwoReadsALineAndCallsAgain) {
  inputText = "hello\nrest\n";
  std::vector<int> counts;
  body = [&](OldExtensionCallbackTable* t, int n, int) {
    counts.push_back(n);
    // The first call has one argument and asks for a line. The second has two, the last being
    // "hello" without its line end, and copies that to the output.
    if (n == 1) return 2;
    char* text = nullptr;
    int length = 0;
    if (!t->extGetArgString(t, n, &text, &length)) return 0;
    char* out = nullptr;
    if (!t->extBeginString(t, length, &out)) return 0;
    std::memcpy(out, text, size_t(length));
    return t->extEndString(t);
  };
  ASSERT_EQ(pushScalar(ctx(), "double", 1), 0);
  int32_t depth = ctx()->descTop;
  ASSERT_EQ(call(1, 1), 0);
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
  EXPECT_EQ(readText(ctx()), "hello");
  // The input and the line read are both gone and one output stands in their place, so the depth
  // is the same as before.
  EXPECT_EQ(ctx()->descTop, depth);

  // A function that answers 2 each time does not keep the call going for ever: it ends in an
  // error, and the stack is back at its depth with no line left on it.
  body = [](OldExtensionCallbackTable*, int, int) { return 2; };
  int status = call(1, 1);
  ASSERT_NE(status, 0);
  char message[ErrorMessageCapacity];
  latchLastError(ctx());
  formatErrorMessage(ctx(), status, false, message, sizeof message, nullptr);
  EXPECT_NE(std::string(message).find("Extension status code error"), std::string::npos) << message;
  EXPECT_EQ(ctx()->descTop, depth);
}

TEST_F(OldExtension, OverflowLeavesTheInputsForTheRetry) {
  // From the smallest block: the matrix does not fit, the call fails with 3
  // and runs again on the grown block.
  TestHost small;
  ASSERT_EQ(small.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
  resetToBaseFrame(small.ctx());
  ASSERT_EQ(pushScalar(small.ctx(), "double", 300), 0);
  int32_t depth = small.ctx()->descTop;
  // Counts the attempts. A callback that finds no room makes the body return 0 with status 3, and
  // the host's run then starts the whole call again, so the body must be able to run from the
  // beginning more than once.
  int calls = 0;
  body = [&](OldExtensionCallbackTable* t, int, int) {
    calls++;
    double n = 0;
    double* re = nullptr;
    if (!t->extGetArgScalar(t, 1, &n, nullptr)) return 0;
    // 300 x 300 doubles are 720000 bytes. The size is read from the argument on each attempt,
    // which works because a failed attempt leaves the input in place.
    if (!t->extNewDoubleMatrix(t, int(n), int(n), &re, nullptr)) return 0;
    for (int i = 0; i < int(n * n); i++) re[i] = i;
    return 1;
  };
  ASSERT_EQ(
      small.run([](EngineContext* c) { return callOldExtensionFunction(c, &trampoline, 1, 1); }),
      0);
  EXPECT_GT(calls, 1);
  EXPECT_EQ(readValue(small.ctx()).dims, (Dims{300, 300}));
  // One input was replaced by one output. Outputs or inputs left over from a failed attempt would
  // make the stack deeper.
  EXPECT_EQ(small.ctx()->descTop, depth);
}

}  // namespace old_extension_callbacks_test
