// The dumper from C++: number texts, buffer and stream modes under the
// grow-and-retry driver, failures that leave the value alone, objects and
// extension types, and the memory sizes of the listing.
#include "engine/text/dump.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/text/decimal.h"
#include "engine/text/dump_writer.h"
#include "engine/text/introspect.h"
#include "tests/support/random_doubles.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace dump_test {

// The formatter returns a length, and that length alone bounds the string, so no terminator is
// relied on. The defaults suit a double; the cases for singles pass 7 and true.
std::string number(double x, int precision = 15, bool single = false) {
  char text[80];
  return std::string(text, size_t(formatDumpNumber(text, x, precision, single)));
}

// At precision 15 a double still gets as many digits as reading back takes, 16 for 1/3 and 17 for
// 0.1 + 0.2, while a smaller precision cuts: 123456 at 3 becomes 123000. The layout turns to an
// exponent at 2e9 and below 0.1, and negative zero keeps its sign.
TEST(DumpNumber, ShortestTextInGeneralLayout) {
  struct Case {
    double x;
    int precision;
    bool single;
    const char* text;
  } cases[] = {
      {1.0 / 3, 15, false, "0.3333333333333333"},
      {0.1 + 0.2, 15, false, "0.30000000000000004"},
      {100, 15, false, "100"},
      {1999999999, 15, false, "1999999999"},
      {2e9, 15, false, "2e9"},
      {0.1, 15, false, "0.1"},
      {0.099, 15, false, "9.9e-2"},
      {-2.5e-300, 15, false, "-2.5e-300"},
      {9007199254740994.0, 15, false, "9.007199254740994e15"},
      {4.9406564584124654e-324, 15, false, "5e-324"},
      {-0.0, 15, false, "-0"},
      {double(0.1f), 7, true, "0.1"},
      {double(16777217.0f), 7, true, "16777216"},
      {1.0 / 3, 4, false, "0.3333"},
      {123456, 3, false, "123000"},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.x, c.precision, c.single), c.text) << c.x;
}

// The shortest text of every double (and single) reads back through the
// engine's own reader, and one digit fewer would not.
TEST(DumpNumber, ShortestTextReadsBackThroughTheReader) {
  // The fixed seed repeats the same generator sequence on each run, so a failing value can be
  // found again.
  std::mt19937_64 random(4107);
  for (int i = 0; i < 20000; i++) {
    const bool single = i % 4 == 0;
    double x = testsupport::anyFiniteDouble(random);
    if (single) x = double(float(x));
    // Narrowing to a float can turn a double into zero or infinity, and neither has digits to
    // shorten.
    if (x == 0 || std::isinf(x)) continue;
    char text[80];
    const int n = formatDumpNumber(text, x, single ? 7 : 15, single);
    const double back = readDecimalText(text, n);
    if (single) {
      ASSERT_EQ(float(back), float(x)) << std::string(text, size_t(n));
    } else {
      // Comparing bits is stricter than comparing values, and ASSERT ends the test at the first
      // number that fails.
      ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x))
          << std::string(text, size_t(n));
    }
    // Rounded to one significant digit fewer, the value reads back as
    // another number.
    std::string digits;
    // Stopping at 'e' keeps the exponent's digits out of the count; the sign and the point are
    // passed over.
    for (int k = 0; k < n && text[k] != 'e'; k++)
      if (text[k] >= '0' && text[k] <= '9') digits += text[k];
    // Zeros at either end only place the point, so they go: "123000" leaves 123 and "0.099" would
    // leave 99.
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    // A single significant digit cannot be made shorter.
    if (digits.size() < 2) continue;
    DecimalDigits d;
    // The argument is one less than the number of digits kept, so a text of 16 digits passes 14
    // and keeps 15. The sign is taken off here and put back by copysign after reading.
    roundDoubleToDigits(std::fabs(x), int(digits.size()) - 2, &d);
    // The digits are written as a whole number, so the exponent is that of the last digit: 333
    // with a lead of -1 becomes 333e-3.
    const std::string shorter =
        std::string(d.digits, size_t(d.count)) + "e" + std::to_string(d.lead - d.count + 1);
    const double other = std::copysign(readDecimalText(shorter.data(), int(shorter.size())), x);
    if (single) {
      EXPECT_NE(float(other), float(x)) << std::string(text, size_t(n));
    } else {
      EXPECT_NE(other, x) << std::string(text, size_t(n));
    }
  }
}

// Text of the value on top dumped into a buffer of `capacity` units.
int dumpToBuffer(EngineContext* ctx, int capacity, std::string* text, const char* name = nullptr) {
  std::vector<uint16_t> buffer(static_cast<size_t>(capacity));
  int position = 0;
  int st = dumpValueAsSource(ctx, bufferDumpTarget(buffer.data(), capacity, &position), name, -1,
                             false, 15);
  // The text is replaced on failure too and then holds whatever position covers, so callers look
  // at it only after status 0. Narrowing each 16-bit unit to a char is enough for the ASCII these
  // tests dump.
  text->clear();
  for (int i = 0; i < position; i++) text->push_back(char(buffer[size_t(i)]));
  return st;
}

TEST(DumpValue, FullBufferLeavesTheValue) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  std::vector<double> row(40);
  // Squares plus one half are exact in binary, so their texts stay short; the last one is 39 * 39
  // + 0.5 = 1521.5.
  for (size_t i = 0; i < row.size(); i++) row[i] = double(i * i) + 0.5;
  ASSERT_EQ(pushRow(ctx, "double", row), 0);
  std::vector<uint64_t> before = snapshotTop(ctx, 1);
  std::string text;
  EXPECT_EQ(dumpToBuffer(ctx, 20, &text), ErrorDataOverflow);  // below the minimum
  // Forty elements of at least three characters each, with their commas, cannot fit in 120 units,
  // so this call fails for want of room for the text itself.
  EXPECT_EQ(dumpToBuffer(ctx, 120, &text), ErrorDataOverflow);
  // One snapshot taken before both failures shows that neither of them changed the value.
  EXPECT_EQ(snapshotTop(ctx, 1), before);
  ASSERT_EQ(dumpToBuffer(ctx, 4000, &text, "x"), 0);
  EXPECT_EQ(text.substr(0, 14), "x = [0.5,1.5,4");
  EXPECT_EQ(text.substr(text.size() - 9), "1521.5];\n");
  // A dump that succeeds removes its value, unlike the two that failed.
  EXPECT_EQ(ctx->descTop, 0);
}

// Containers nested deeper than the walk keeps levels for.
TEST(DumpValue, DeepNestingIsRefused) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  // Wraps a scalar in one-element lists, one per level, and stops at the first status that is not
  // zero.
  auto nest = [&](int levels) {
    int st = pushRealScalar(ctx, 1);
    for (int i = 0; i < levels && st == 0; i++) st = buildListOrStruct(ctx, 1, false, nullptr, 0);
    return st;
  };
  ASSERT_EQ(nest(30), 0);
  std::string text;
  ASSERT_EQ(host.run([&](EngineContext* c) { return dumpToBuffer(c, 4000, &text); }), 0);
  // The context is fetched again after a run of the driver, since growing the block may move it.
  ctx = host.ctx();
  EXPECT_EQ(text.substr(0, 31), std::string(30, '{') + "1");
  // Thirty levels pass and 31 do not, which pins the limit from both sides.
  ASSERT_EQ(nest(31), 0);
  std::vector<uint64_t> before = snapshotTop(ctx, 1);
  // Room is not the trouble here, so the error comes back through the driver as it is, with the
  // value unchanged.
  EXPECT_EQ(host.run([&](EngineContext* c) { return dumpToBuffer(c, 4000, &text); }),
            ErrorObjTooLarge);
  EXPECT_EQ(snapshotTop(host.ctx(), 1), before);
}

TEST(DumpValue, ObjectIsWrappedInClass) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushStruct(ctx, {"x", "y"}, {1, 2}), 0);
  NameKey key = 0;
  ASSERT_EQ(internName(ctx, "point", 5, 32, &key), 0);
  // Writing the class key over the third descriptor word makes the struct on top an object without
  // running a constructor.
  descriptorAt(ctx, 0)[2] = key;  // an object's kind is its class key
  ASSERT_TRUE(isObjectValue(ctx, 0));
  std::string text;
  ASSERT_EQ(dumpToBuffer(ctx, 400, &text), 0);
  // With no name given the text is a bare expression, without the "x = " in front or the ";" and
  // line feed behind.
  EXPECT_EQ(text, "class(struct('x',1, ...\n'y',2), 'point')");
}

// An extension type dumps through its class's hook; without one it has no
// source form.
int dumpThing(EngineContext*, char* out, int capacity, int* length, void*) {
  // sizeof counts the terminating null, so the hook asks for nine units of room but copies and
  // reports eight.
  const char text[] = "thing(7)";
  if (capacity < int(sizeof text)) return ErrorDataOverflow;
  std::memcpy(out, text, sizeof text - 1);
  *length = int(sizeof text) - 1;
  return 0;
}

// The "+dump" row carries the same 3 as "thing", while "other" has 4 and no hook of its own. A row
// with an empty name closes the table.
const BuiltinRecord thingTable[] = {
    {nullptr, 0, 3, "thing", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&dumpThing), 0, 3, "+dump", 0, 0, 0, 0},
    {nullptr, 0, 4, "other", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

TEST(DumpValue, ExtensionTypesUseTheirHook) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(host.registerTable(thingTable), 0);
  int32_t type = getRecordExtensionTypeId(ctx, &thingTable[0]);
  void* data = nullptr;
  ASSERT_EQ(pushTypedBlock(ctx, type, 8, &data), 0);
  // Inside a list, the hook's text has to land between the braces that the dumper writes itself.
  ASSERT_EQ(buildListOrStruct(ctx, 1, false, nullptr, 0), 0);
  std::string text;
  ASSERT_EQ(dumpToBuffer(ctx, 400, &text), 0);
  EXPECT_EQ(text, "{thing(7)}");
  ASSERT_EQ(pushTypedBlock(ctx, getRecordExtensionTypeId(ctx, &thingTable[2]), 8, &data), 0);
  EXPECT_EQ(dumpToBuffer(ctx, 400, &text), ErrorWrongTypeInternal);
}

// dumpvar with an output, from the smallest block: every retry finds its
// arguments as they were, and the text matches the one written to fd 1.
TEST(Dumpvar, GrowsToTheTextFromTheSmallestBlock) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  std::vector<double> values(600);
  // The first value is 1/3, and 600 such fractions make a text far larger than a small block can
  // hold.
  for (size_t i = 0; i < values.size(); i++) values[i] = 1.0 / double(i + 3);
  int st = host.run([&](EngineContext* c) { return pushArray(c, "double", {20, 30}, values); });
  ASSERT_EQ(st, 0);
  ASSERT_EQ(host.run([&](EngineContext* c) { return pushText(c, "m"); }), 0);
  // Rotating two values by one swaps them, which puts the name below the array. The comma hands
  // the driver a 0 in place of a status.
  ASSERT_EQ(host.run([&](EngineContext* c) { return rotateTopValues(c, 2, 1), 0; }), 0);
  // Each dumpvar call uses up its pair of arguments, so a second pair is made for the run that
  // writes to fd 1.
  ASSERT_EQ(host.run([&](EngineContext* c) { return copyValuesToTop(c, 0, 2); }), 0);
  ASSERT_EQ(host.run([&](EngineContext* c) { return dumpvar(c, 2, 1, nullptr); }), 0);
  // Without at least one growth the test would say nothing about retries.
  EXPECT_GT(host.growths, 0);
  ctx = host.ctx();
  std::string text = readText(ctx);
  popValues(ctx, 1);
  ASSERT_EQ(host.run([&](EngineContext* c) { return dumpvar(c, 2, 0, nullptr); }), 0);
  EXPECT_EQ(host.out, text);
  EXPECT_EQ(text.substr(0, 24), "m = [0.3333333333333333,");
  EXPECT_EQ(text.substr(text.size() - 3), "];\n");
  EXPECT_EQ(host.ctx()->descTop, 0);
}

// One-line text, as the exchange texts take it: rows joined by "; ",
// elements by ", ", no continuation.
TEST(DumpValue, OneLine) {
  // The row of sixteen elements shows that a long row is not broken either, and the 2 x 2 matrix
  // shows the blank after each semicolon.
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushArray(ctx, "double", {2, 2}, {1, 2, 3, 4}), 0);
  ASSERT_EQ(pushRow(ctx, "double",
                    {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5,
                     15.5, 16.5}),
            0);
  ASSERT_EQ(buildListOrStruct(ctx, 2, false, nullptr, 0), 0);
  std::vector<uint16_t> buffer(400);
  int position = 0;
  ASSERT_EQ(dumpValueAsSource(ctx, bufferDumpTarget(buffer.data(), 400, &position), nullptr, -1,
                              true, 15),
            0);
  std::string text(buffer.begin(), buffer.begin() + position);
  EXPECT_EQ(text,
            "{[1,2; 3,4], [1.5,2.5,3.5,4.5,5.5,6.5,7.5,8.5,9.5,10.5,11.5,12.5,13.5,14.5,"
            "15.5,16.5]}");
}

// A dump to a descriptor stops at the user's interrupt.
TEST(DumpValue, StreamStopsAtInterrupt) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  // The callback reports an interrupt at every poll, so the dump halts at the first one it makes.
  setInterruptPollCallback(
      ctx, [](EngineContext*, void*) { return 1; }, nullptr);
  ASSERT_EQ(pushArray(ctx, "double", {3, 2}, {1, 2, 3, 4, 5, 6}), 0);
  EXPECT_EQ(dumpValueAsSource(ctx, streamDumpTarget(1), "x", -1, false, 15), StatusHalted);
  EXPECT_EQ(host.out.find("];"), std::string::npos);  // never claimed complete
  setInterruptPollCallback(ctx, nullptr, nullptr);
}

// The unit changes at 65536 bytes and again at 67108864, and the division truncates: 67108863 /
// 1024 is just under 65536 and prints as 65535 KB.
TEST(Introspect, MemorySizes) {
  struct Case {
    int64_t n;
    const char* text;
  } cases[] = {{65535, "65535 bytes"},
               {65536, "64 KB"},
               {67108863, "65535 KB"},
               {67108864, "64 MB"},
               {0, "0 bytes"}};
  for (const Case& c : cases) {
    char text[32];
    EXPECT_EQ(std::string(text, size_t(formatMemorySize(text, c.n))), c.text);
  }
}

TEST(Introspect, FeaturesAreWholeLines) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  // The blank line in the list must not make the empty name a feature. "file" is only the start of
  // a line, and "net\n" holds the line's end as well, so both are refused.
  const char* list = "net\n\nfileio\n";
  for (auto [name, truth] : std::vector<std::pair<const char*, bool>>{
           {"fileio", true}, {"net", true}, {"file", false}, {"", false}, {"net\n", false}}) {
    ASSERT_EQ(pushText(ctx, name), 0);
    ASSERT_EQ(hasfeature(ctx, 1, 1, const_cast<char*>(list)), 0);
    EXPECT_EQ(readValue(ctx).re, Reals{truth ? 1.0 : 0.0}) << name;
    popValues(ctx, 1);
  }
}

}  // namespace dump_test
