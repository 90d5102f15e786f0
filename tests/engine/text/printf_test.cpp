/*
 * Runs the printf natives end to end, from values on the engine's stack to finished text.
 * Arguments are described by pushers, small functions that put one value on the stack, so that a
 * retry after the block has grown can push them all over again. One helper drives a native this
 * way, and others read the resulting char row and compare tables of cases. The fprintf tests catch
 * output through the test host or through write hooks that record it.
 */
#include "engine/text/printf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "tests/support/test_host.h"

namespace printf_test {

using Pusher = std::function<int(EngineContext*)>;

// The text is captured by value, so the pusher can outlive the caller's string and run more than
// once.
Pusher str(std::string text) {
  return [text](EngineContext* ctx) { return pushByteString(ctx, int(text.size()), text.data()); };
}
Pusher num(double x) {
  return [x](EngineContext* ctx) { return pushRealScalar(ctx, x); };
}
// An empty list becomes a 0 x 0 matrix, which the format has to skip as an argument without
// elements.
Pusher row(std::vector<double> values) {
  return [values](EngineContext* ctx) {
    double* re = nullptr;
    int n = int(values.size());
    int status = pushDoubleMatrix(ctx, n > 0 ? 1 : 0, n, &re, nullptr);
    if (status == 0)
      for (int i = 0; i < n; i++) storeDouble(re + i, values[size_t(i)]);
    return status;
  };
}
// A 1 x 1 integer-class value.
Pusher integer(int size, bool isUnsigned, uint64_t bits) {
  // Negative numbers arrive as two's complement bits, for example uint64_t(int64_t(-5)).
  return [=](EngineContext* ctx) {
    int32_t dims[2] = {1, 1};
    void* data = nullptr;
    int status = pushIntegerArray(ctx, 2, dims, size, isUnsigned, &data);
    if (status == 0) storeIntegerElement(data, size, 0, bits);
    return status;
  };
}
Pusher single(float x) {
  return [x](EngineContext* ctx) {
    int32_t dims[2] = {1, 1};
    float* re = nullptr;
    int status = pushSingleArray(ctx, 2, dims, &re, nullptr);
    // Copying the bytes makes no demand on the alignment of the element.
    if (status == 0) std::memcpy(re, &x, 4);
    return status;
  };
}
// A value that no printf conversion can read.
Pusher binaryBlock() {
  return [](EngineContext* ctx) { return pushTypedBlock(ctx, BlockKindBinary, 8, nullptr); };
}

// Pushes the arguments and runs the native under the grow-and-retry driver;
// a failure removes what was pushed, so a retry starts afresh.
int callNative(TestHost& host, const std::vector<Pusher>& args,
               const std::function<int(EngineContext*, int)>& native) {
  return host.run([&](EngineContext* ctx) {
    // Values are counted from this mark, three descriptor words to each, so cleaning up removes
    // only what this attempt pushed and leaves older values alone.
    int32_t top = ctx->descTop;
    for (const Pusher& push : args) {
      int status = push(ctx);
      if (status != 0) {
        popValues(ctx, (ctx->descTop - top) / 3);
        return status;
      }
    }
    int status = native(ctx, int(args.size()));
    // A native that fails leaves its arguments in place; they go here, or the next attempt would
    // push a second set on top of them.
    if (status != 0) popValues(ctx, (ctx->descTop - top) / 3);
    return status;
  });
}

// The char row on top, as 16-bit units narrowed to bytes.
std::string topText(EngineContext* ctx) {
  void* block = nullptr;
  int kind = 0;
  if (getTypedBlock(ctx, 0, &kind, nullptr, &block) != 0 || kind != BlockKindCharArray)
    return "<not a char row>";
  // The element count is the product of the two dimension words of the block.
  int n = blockWord(block, 2) * blockWord(block, 3);
  const uint8_t* units = blockElements(block);
  std::string s;
  for (int i = 0; i < n; i++) {
    uint16_t u;
    std::memcpy(&u, units + 2 * i, 2);
    // Units from 256 up cannot be held in a byte and show as '?', which is what the case with
    // character code 266 expects.
    s += u < 256 ? char(u) : '?';
  }
  return s;
}

struct SprintfResult {
  int status;
  std::string text;
  int values;  // values on the stack afterwards
};

// Every call gets a host of its own, so cases cannot affect one another. The text is read only
// after success, since a failure leaves no result on the stack.
SprintfResult runSprintf(const std::vector<Pusher>& args) {
  TestHost host;
  int status = callNative(host, args, [](EngineContext* c, int n) { return nativeSprintf(c, n); });
  EngineContext* ctx = host.ctx();
  return {status, status == 0 ? topText(ctx) : "", ctx->descTop / 3};
}

struct SprintfCase {
  const char* name;
  std::vector<Pusher> args;
  std::string expected;
};

void expectCases(const std::vector<SprintfCase>& cases) {
  for (const SprintfCase& c : cases) {
    SprintfResult r = runSprintf(c.args);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.text, c.expected) << c.name;
    // One value left means that the arguments were used up and only the result remains.
    EXPECT_EQ(r.values, 1) << c.name;
  }
}

// The format repeats while elements remain, and output ends at the first conversion that finds
// none, so "%d and %d" with one number gives "5 and ". A %s takes a whole argument: "%.1s" writes
// the 'a' of "abc" and discards the rest, and the row 72, 105 becomes "Hi" in one go.
TEST(Printf, AcceptanceCases) {
  expectCases({
      {"format repeats", {str("%d,"), row({1, 2, 3})}, "1,2,3,"},
      {"output stops without element", {str("%d and %d"), num(5)}, "5 and "},
      {"%s drops the rest", {str("%.1s%s"), str("abc"), str("de")}, "ade"},
      {"%s of numbers", {str("%s"), row({72, 105})}, "Hi"},
      {"width and precision", {str("%5.2f"), num(M_PI)}, " 3.14"},
      {"SI prefix", {str("%.2P"), num(4700)}, "4.7 k"},
      {"%d rounds", {str("%d"), num(2.5)}, "3"},
      {"%d beyond 32 bits", {str("%d"), num(3e9)}, "3000000000"},
  });
  // Without even a format the native reports 125, and nothing stays on the stack.
  SprintfResult none = runSprintf({});
  EXPECT_EQ(none.status, 125);
  EXPECT_EQ(none.values, 0);
}

TEST(Printf, Conversions) {
  // Numbers an integer conversion cannot take, such as 2^63 for %d or -1 for %x, are written by
  // the 'g' rule instead. A star takes its width or precision from the next argument, and a
  // negative width aligns left.
  expectCases({
      {"%g", {str("%g"), num(M_PI)}, "3.1416"},
      {"text and number", {str("%s=%d;"), str("ab"), num(7)}, "ab=7;"},
      {"%d of a char", {str("%d"), str("A")}, "65"},
      {"%c", {str("%c"), num(66)}, "B"},
      {"%d rounds half up", {str("%d|"), row({2.5, -2.5, -2.6})}, "3|-2|-3|"},
      {"%d negative beyond 32 bits", {str("%d"), num(-3e9)}, "-3000000000"},
      {"%d near 2^52 stays exact", {str("%d"), num(4503599627370497.0)}, "4503599627370497"},
      {"%d of Inf", {str("%d"), num(INFINITY)}, "inf"},
      {"%d of 2^63 by the g rule", {str("%d"), num(9223372036854775808.0)}, "9.2234e18"},
      {"%x negative by the g rule", {str("%x"), num(-1)}, "-1"},
      {"%x", {str("%x %X %#x"), num(255), num(255), num(255)}, "ff FF 0xff"},
      {"%x beyond 32 bits", {str("%x"), num(4294967296.0)}, "100000000"},
      {"%o", {str("%o %#o"), num(8), num(8)}, "10 010"},
      {"unknown conversion", {str("%5u")}, "%u"},
      {"%05.1f pads with zeros", {str("%05.1f"), num(3.14159)}, "003.1"},
      {"%05d pads with blanks", {str("%05d"), num(42)}, "   42"},
      {"%.3d minimum digits", {str("%.3d"), num(7)}, "007"},
      {"flags", {str("%-4d|%+d|% d"), num(7), num(5), num(5)}, "7   |+5| 5"},
      {"star width", {str("%*d"), num(5), num(42)}, "   42"},
      {"negative star width", {str("%*d|"), num(-3), num(42)}, "42|"},
      {"star precision", {str("%.*f"), num(2), num(3.14159)}, "3.14"},
      {"upper case letter", {str("%E %G"), num(1234.5), num(INFINITY)}, "1.2345E3 Inf"},
      {"engineering", {str("%.4n"), num(12345)}, "12.3450e3"},
      {"%K is k upper case", {str("%K"), num(0.000123)}, "123E-6"},
      {"%c and %s widths",
       {str("[%3c][%-3s][%4.2s]"), num(65), str("b"), str("xyz")},
       "[  A][b  ][  xy]"},
      {"%%", {str("100%%")}, "100%"},
      {"trailing %", {str("a%")}, "a%"},
      {"format ends in a conversion", {str("a%5"), num(1)}, "a5"},
      {"sprintf keeps line feeds", {str("a\nb")}, "a\nb"},
  });
}

// Elements are drawn across argument borders, so "%d-%d;" takes 3 from the row and 4 from the next
// argument. A value that cannot be read ends the output there, and the 3 behind it is never
// reached.
TEST(Printf, ArgumentsAndPasses) {
  // 9007199254740993 is 2^53 + 1, which no double can hold, so 64-bit integers must reach the text
  // without passing through one.
  expectCases({
      {"no conversion: written once", {str("hi"), num(1), num(2)}, "hi"},
      {"empty argument skipped", {str("%d,"), row({}), num(4)}, "4,"},
      {"arguments taken in turn", {str("%d-%d;"), row({1, 2, 3}), num(4)}, "1-2;3-4;"},
      {"unreadable argument stops", {str("%d|%d|"), num(1), binaryBlock(), num(3)}, "1|"},
      {"int8", {str("%d"), integer(1, false, uint64_t(int64_t(-5)))}, "-5"},
      {"int64 exact", {str("%d"), integer(8, false, 9007199254740993u)}, "9007199254740993"},
      {"uint64 max", {str("%d"), integer(8, true, ~uint64_t(0))}, "18446744073709551615"},
      {"int64 in hex", {str("%x"), integer(8, true, 0x123456789abcdefu)}, "123456789abcdef"},
      {"negative int64 in hex", {str("%x"), integer(8, false, uint64_t(int64_t(-2)))}, "-2"},
      {"single", {str("%g"), single(2.5f)}, "2.5"},
      {"char code 266 as %c", {str("%c"), num(266)}, "?"},
  });
}

TEST(Printf, BadFormatAndOverflowRetry) {
  // A number where the format should be gives 107, and the helper clears the stack.
  SprintfResult r = runSprintf({num(5)});
  EXPECT_EQ(r.status, 107);
  EXPECT_EQ(r.values, 0);
  // Output larger than the smallest block: the native reports 3 with its
  // arguments intact, the driver grows the block, and the text is whole.
  std::vector<double> many;
  std::string expected;
  for (int i = 1; i <= 3000; i++) {
    many.push_back(i);
    expected += std::to_string(i) + ",";
  }
  // The expected text is 13893 characters long: 18 for the one-digit numbers with their commas,
  // then 270, 3600 and 10005.
  r = runSprintf({str("%d,"), row(many)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text, expected);
  {
    TestHost host;
    // The values are pushed without the driver so that the native's own overflow status can be
    // seen. The fifty numbers need 141 units with their commas.
    ASSERT_EQ(str("%d,")(host.ctx()), 0);
    ASSERT_EQ(row(std::vector<double>(many.begin(), many.begin() + 50))(host.ctx()), 0);
    EngineContext* ctx = host.ctx();
    // Leave 20 free cells: room for 80 units, less than the text needs.
    void* filler = nullptr;
    ASSERT_EQ(
        pushTypedBlock(ctx, BlockKindBinary, (ctx->dataCapacity - ctx->dataUsed - 20) * 8, &filler),
        0);
    // The filler was pushed last; rotating three values by two moves it below the format and the
    // row, which are then the native's arguments.
    rotateTopValues(ctx, 3, 2);
    int32_t top = ctx->descTop, used = ctx->dataUsed;
    EXPECT_EQ(nativeSprintf(ctx, 2), ErrorDataOverflow);
    // Both marks unchanged means that no half-written text stays behind to confuse the retry.
    EXPECT_EQ(ctx->descTop, top);
    EXPECT_EQ(ctx->dataUsed, used);
  }
  // A single field wider than the numbers around it must also grow the block: 1999 blanks and the
  // digit.
  r = runSprintf({str("[%2000d]"), num(1)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text, "[" + std::string(1999, ' ') + "1]");
}

// With true the text comes back through the pointer and length, and the stack still holds just the
// two arguments. With false it is also pushed as a third value above them.
TEST(Printf, BytesEntryPointsLeaveValuesOnStack) {
  TestHost host;
  const char* text = nullptr;
  int length = 0;
  int status = callNative(host, {str("x is %d"), num(3)}, [&](EngineContext* c, int n) {
    return formatPrintfArguments(c, n, true, &text, &length);
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::string(text, size_t(length)), "x is 3");
  EXPECT_EQ(host.ctx()->descTop / 3, 2);

  // The arguments are still on the stack from the first call, so the driver is used directly and
  // nothing is pushed again.
  status = host.run(
      [&](EngineContext* c) { return formatPrintfArguments(c, 2, false, &text, &length); });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(topText(host.ctx()), "x is 3");
  EXPECT_EQ(host.ctx()->descTop / 3, 3);
}

// ---- fprintf ----

struct Recorder {
  int fd;
  std::string text;
};

// The recorder arrives through the data pointer of the hook's record. Other descriptors are
// declined with StatusHookNotMyFile, and text is appended because output may come in several
// pieces.
int recordWrite(EngineContext*, int fd, const char* text, int length, void* data) {
  auto* r = static_cast<Recorder*>(data);
  if (fd != r->fd) return StatusHookNotMyFile;
  r->text.append(text, size_t(length));
  return 0;
}

TEST(Printf, FprintfWritesToDescriptors) {
  TestHost host;
  auto fprintfWith = [&](std::vector<Pusher> args, int nargout) {
    return callNative(host, args,
                      [nargout](EngineContext* c, int n) { return nativeFprintf(c, n, nargout); });
  };
  // Without a leading number the text goes to descriptor 1. The requested output is the count of
  // characters written, 4 for "x=3" and its line feed.
  EXPECT_EQ(fprintfWith({str("x=%d\n"), num(3)}, 1), 0);
  EXPECT_EQ(host.out, "x=3\n");
  double count = 0;
  ASSERT_EQ(getRealScalar(host.ctx(), 0, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(host.ctx()->descTop / 3, 1);
  popValues(host.ctx(), 1);

  // A single number in front of the format selects the descriptor, here 2.
  EXPECT_EQ(fprintfWith({num(2), str("e%s"), str("rr")}, 0), 0);
  EXPECT_EQ(host.err, "err");
  EXPECT_EQ(host.ctx()->descTop, 0);

  // No one serves descriptor 7, so the hook status comes back. A row of two numbers cannot be a
  // descriptor and gives 104, while a descriptor with no format gives 125.
  EXPECT_EQ(fprintfWith({num(7), str("x")}, 0), StatusHookNotMyFile);
  EXPECT_EQ(fprintfWith({row({1, 2}), str("x")}, 0), 104);
  EXPECT_EQ(fprintfWith({}, 0), 125);
  EXPECT_EQ(fprintfWith({num(1)}, 0), 125);
  EXPECT_EQ(host.ctx()->descTop, 0);
}

TEST(Printf, FprintfLineEndComesFromDescriptorOne) {
  TestHost host;
  Recorder console{1, ""}, file{1030, ""};
  // The two hook rows differ in the recorder they carry and in the field after the name. Nothing
  // is written to the console recorder; its row is there for the line end it sets.
  const BuiltinRecord crlfTable[] = {
      {reinterpret_cast<void*>(&recordWrite), reinterpret_cast<intptr_t>(&console), 0, "+write", 2,
       0, 0, 0},
      {reinterpret_cast<void*>(&recordWrite), reinterpret_cast<intptr_t>(&file), 0, "+write", 1, 0,
       0, 0},
      {nullptr, 0, 0, "", 0, 0, 0, 0},
  };
  ASSERT_EQ(host.registerTable(crlfTable), 0);
  int status = callNative(host, {num(1030), str("a\nb%c%s"), num(10), str("\n")},
                          [](EngineContext* c, int n) { return nativeFprintf(c, n, 0); });
  EXPECT_EQ(status, 0);
  // The line feeds from the format, from %c with 10 and from %s each become a carriage return and
  // a line feed.
  EXPECT_EQ(file.text, "a\r\nb\r\n\r\n");
  // Code 266 is an ordinary character (its low byte reaches the provider).
  status = callNative(host, {num(1030), str("%c"), num(266)},
                      [](EngineContext* c, int n) { return nativeFprintf(c, n, 0); });
  EXPECT_EQ(status, 0);
  // 266 is 256 + 10, so it is not taken for a line feed and gets no carriage return, though the
  // byte recorded is 10. The earlier text is still there because the recorder only appends.
  EXPECT_EQ(file.text, "a\r\nb\r\n\r\n\n");
}

}  // namespace printf_test
