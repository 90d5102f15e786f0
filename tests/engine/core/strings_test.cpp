/*
 * Checks how texts get onto the engine's value stack and back off it, in byte, wide, UTF-8 and
 * host charset form. A push copies a finished text; a reserve hands out a buffer in a new row,
 * which the caller fills and the matching commit turns into a text of 16-bit units. Expected
 * results are mostly compared through unitsAt, which copies the elements out of the block, with
 * position 0 as the top value. Tests for lack of room first cut down the free cells or use the
 * default area, then check that dataUsed and descTop did not change.
 */
#include "engine/core/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/charset.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace strings_test {

// Large enough for the pushes here to fit without the block growing, so a test that needs overflow
// has to use up the room itself.
constexpr int64_t Area = 1 << 16;

// Pushes a binary block so that exactly `free` data cells stay free.
void leaveFreeCells(EngineContext* ctx, int free) {
  // The filler takes what is left after setting `free` aside. A cell is 8 bytes, hence the factor
  // below, and the last assertion proves that the block added no cells beyond that.
  int cells = ctx->dataCapacity - ctx->dataUsed - free;
  // A fatal assertion in a helper returns from the helper only; the calling test runs on with the
  // failure recorded.
  ASSERT_GT(cells, 0);
  void* p = nullptr;
  ASSERT_EQ(pushTypedBlock(ctx, BlockKindBinary, cells * 8, &p), 0);
  ASSERT_EQ(ctx->dataCapacity - ctx->dataUsed, free);
}

// A copy of one array block, so it stays valid after the stack is popped or the block moves. Rows
// and columns of -1 mean that no block could be read at the position.
struct Row {
  int kind = -1;
  int32_t rows = -1, columns = -1;
  std::vector<uint8_t> bytes;  // element bytes
};

// The two-dimensional array block at a position.
Row rowAt(EngineContext* ctx, int position) {
  Row r;
  void* block = nullptr;
  int byteSize = 0;
  if (getTypedBlock(ctx, position, &r.kind, &byteSize, &block) != 0) return r;
  r.rows = blockWord(block, 2);
  r.columns = blockWord(block, 3);
  // Char arrays hold 2-byte units; other kinds are read as one byte per element, which suits the
  // byte rows made by getHostCharsetString but not arrays of wider elements.
  int size = r.kind == BlockKindCharArray ? 2 : 1;
  uint8_t* e = blockElements(block);
  r.bytes.assign(e, e + size_t(r.rows) * size_t(r.columns) * size_t(size));
  return r;
}

std::vector<uint16_t> unitsAt(EngineContext* ctx, int position) {
  Row r = rowAt(ctx, position);
  // Not fatal, so a wrong kind is reported and the caller still gets a vector to compare, empty if
  // no block was read.
  EXPECT_EQ(r.kind, BlockKindCharArray);
  std::vector<uint16_t> u(r.bytes.size() / 2);
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!u.empty()) std::memcpy(u.data(), r.bytes.data(), r.bytes.size());
  return u;
}

std::vector<uint16_t> units(std::u16string s) { return std::vector<uint16_t>(s.begin(), s.end()); }

// A negative request asks for a share of the free room, and the granted length is written back
// through the same variable. A positive request is granted as it stands.
TEST(StringsOnStack, ReserveGrantsFromFreeCells) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  leaveFreeCells(ctx, 100);
  struct Case {
    int (*reserve)(EngineContext*, int*, char**);
    int request;
    int granted;
  };
  // With 100 free cells, -2 grants 50 cells and -1 grants 94. Byte strings are counted in 2-byte
  // units, 50 * 4 = 200 and 94 * 4 = 376, because the commit widens them; UTF-8 and host charset
  // buffers are counted in bytes, 94 * 8 = 752 and 50 * 8 = 400.
  const Case cases[] = {
      {reserveByteString, -2, 200}, {reserveByteString, -1, 376},
      {reserveUtf8String, -1, 752}, {reserveHostCharsetString, -2, 400},
      {reserveByteString, 7, 7},
  };
  for (const Case& c : cases) {
    int length = c.request;
    char* buffer = nullptr;
    ASSERT_EQ(c.reserve(ctx, &length, &buffer), 0) << c.request;
    EXPECT_EQ(length, c.granted) << c.request;
    // Gives the cells back, so that the next case starts from 100 free cells again.
    popValues(ctx, 1);
  }
  int length = -1;
  uint16_t* wide = nullptr;
  ASSERT_EQ(reserveWideString(ctx, &length, &wide), 0);
  EXPECT_EQ(length, 376);
}

TEST(StringsOnStack, ReserveThatDoesNotFitKeepsTheRequest) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  leaveFreeCells(ctx, 6);  // -1 would grant nothing
  int used = ctx->dataUsed, top = ctx->descTop;
  int length = -1;
  char* buffer = nullptr;
  EXPECT_EQ(reserveByteString(ctx, &length, &buffer), ErrorDataOverflow);
  EXPECT_EQ(length, -1);
  // 100 bytes need 13 cells, more than the 6 that are free, so a fixed request fails in the same
  // way and is not cut down to fit.
  length = 100;
  EXPECT_EQ(reserveUtf8String(ctx, &length, &buffer), ErrorDataOverflow);
  EXPECT_EQ(length, 100);
  EXPECT_EQ(ctx->dataUsed, used);
  EXPECT_EQ(ctx->descTop, top);
}

TEST(StringsOnStack, PushByteAndWideStrings) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushByteString(ctx, -1, "abc"), 0);
  Row r = rowAt(ctx, 0);
  EXPECT_EQ(r.rows, 1);
  EXPECT_EQ(r.columns, 3);
  EXPECT_EQ(unitsAt(ctx, 0), units(u"abc"));

  // An empty text is a 0 by 0 row, not 1 by 0, and takes just the two cells that precede the
  // elements.
  ASSERT_EQ(pushByteString(ctx, -1, ""), 0);
  r = rowAt(ctx, 0);
  EXPECT_EQ(r.kind, BlockKindCharArray);
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(r.columns, 0);
  EXPECT_EQ(valueCells(ctx, 0), 2);

  // The explicit length carries the NUL in the middle into the row. Bytes from 0x80 up must widen
  // as unsigned values: 0xE9 gives 233, where sign extension would give 0xFFE9.
  const char high[] = {'\x80', '\xE9', '\xFF', '\0', 'z'};
  ASSERT_EQ(pushByteString(ctx, 5, high), 0);
  EXPECT_EQ(unitsAt(ctx, 0), (std::vector<uint16_t>{128, 233, 255, 0, 'z'}));

  const uint16_t wide[] = {0x20AC, 'x', 0};
  ASSERT_EQ(pushWideString(ctx, -1, wide), 0);
  EXPECT_EQ(unitsAt(ctx, 0), units(u"\u20acx"));
  EXPECT_EQ(unitsAt(ctx, 3), units(u"abc"));  // the values below are intact

  ASSERT_EQ(pushWideString(ctx, 0, nullptr), 0);  // an empty text may have no storage
  EXPECT_TRUE(unitsAt(ctx, 0).empty());
}

TEST(StringsOnStack, PushTextLyingInTheFreeDataStack) {
  // Formatters leave text just above the stack top; pushing it must not
  // overwrite it before it is read.
  TestHost host(Area);
  // The 45 bytes of text widen to 90 bytes that start 16 bytes above the old top, so the new row
  // covers the source at each of the offsets. At offset 16 the source begins exactly where the
  // units go.
  EngineContext* ctx = host.ctx();
  const std::string text = "just above the top, long enough to span cells";
  for (int offset : {0, 8, 16, 40}) {
    char* scratch = reinterpret_cast<char*>(ctx->dataBase + ctx->dataUsed) + offset;
    std::memcpy(scratch, text.data(), text.size());
    ASSERT_EQ(pushByteString(ctx, int(text.size()), scratch), 0);
    std::vector<uint16_t> expected(text.begin(), text.end());
    EXPECT_EQ(unitsAt(ctx, 0), expected) << offset;

    // The first push raised dataUsed, so the scratch address has to be worked out again to lie
    // above the new top.
    scratch = reinterpret_cast<char*>(ctx->dataBase + ctx->dataUsed) + offset;
    std::memcpy(scratch, "h\xC3\xA9llo", 6);
    ASSERT_EQ(pushUtf8String(ctx, 6, scratch), 0);
    EXPECT_EQ(unitsAt(ctx, 0), units(u"h\u00e9llo")) << offset;
  }
}

TEST(StringsOnStack, CommitByteAndWideStrings) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  // Every byte value, and lengths around the 16-byte groups of the widening.
  std::string all;
  // The last n bytes are taken from this string, so the short texts consist of high bytes and the
  // one of length 256 holds each value once.
  for (int b = 0; b < 256; b++) all.push_back(char(b));
  std::vector<std::string> texts = {"", "ab", "abcd", "abcde", "a longer text of bytes \xE9"};
  for (size_t n : {15, 16, 17, 31, 32, 33, 47, 256}) texts.push_back(all.substr(256 - n));
  for (const std::string& text : texts) {
    int length = -1;
    char* buffer = nullptr;
    ASSERT_EQ(reserveByteString(ctx, &length, &buffer), 0);
    // The buffer gets no terminator; the commit relies on the length it is given.
    std::memcpy(buffer, text.data(), text.size());
    ASSERT_EQ(commitByteString(ctx, int(text.size())), 0);
    std::vector<uint16_t> expected;
    // The unsigned loop variable keeps bytes above 127 from becoming negative before they turn
    // into units.
    for (unsigned char c : text) expected.push_back(c);
    EXPECT_EQ(unitsAt(ctx, 0), expected) << text;
    if (text.empty()) {
      EXPECT_EQ(rowAt(ctx, 0).rows, 0);
      EXPECT_EQ(valueCells(ctx, 0), 2);
    }
    popValues(ctx, 1);
  }

  // Two of the three reserved units are committed. The result takes 3 cells: two before the
  // elements and one for the 4 bytes of units.
  int length = 3;
  uint16_t* wide = nullptr;
  ASSERT_EQ(reserveWideString(ctx, &length, &wide), 0);
  wide[0] = 0x3B1;
  wide[1] = 0x3B2;
  ASSERT_EQ(commitWideString(ctx, 2), 0);
  EXPECT_EQ(unitsAt(ctx, 0), units(u"\u03b1\u03b2"));
  EXPECT_EQ(valueCells(ctx, 0), 3);
}

// A commit needs a char row on top and a length within it. Refused commits leave the row in place,
// which is why one reservation serves all the length checks.
TEST(StringsOnStack, CommitRejectsBadLengthsAndValues) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushRealScalar(ctx, 1), 0);
  EXPECT_EQ(commitByteString(ctx, 0), ErrorWrongTypeInternal);
  EXPECT_EQ(commitUtf8String(ctx, 0), ErrorWrongTypeInternal);
  int length = 4;
  char* buffer = nullptr;
  ASSERT_EQ(reserveByteString(ctx, &length, &buffer), 0);
  int used = ctx->dataUsed, top = ctx->descTop;
  // The row has 4 units, which is 8 bytes. Byte and wide commits count units, so 5 is too long,
  // while the UTF-8 commit counts bytes and refuses from 9 on.
  EXPECT_EQ(commitByteString(ctx, 5), ErrorArgOutOfRange);
  EXPECT_EQ(commitByteString(ctx, -1), ErrorArgOutOfRange);
  EXPECT_EQ(commitWideString(ctx, 5), ErrorArgOutOfRange);
  EXPECT_EQ(commitUtf8String(ctx, 9), ErrorArgOutOfRange);  // past the row's 8 bytes
  EXPECT_EQ(ctx->dataUsed, used);
  EXPECT_EQ(ctx->descTop, top);
}

// The bytes go to the calls together with their size, so a case needs no terminator.
struct DecodeCase {
  std::string bytes;
  std::u16string text;
};

TEST(StringsOnStack, CommitUtf8String) {
  // Each byte that cannot be decoded gives its own U+FFFD: a three-byte sequence cut after two
  // bytes gives two of them. Four valid bytes give two units, the surrogate pair.
  const DecodeCase cases[] = {
      {"\xC3\xA9", u"\u00e9"},
      {"a\xFF"
       "b",
       u"a\ufffdb"},  // an invalid byte gives U+FFFD, never an unset unit
      {"\xE2\x82\xAC!", u"\u20ac!"},
      {"x\xE2\x82", u"x\ufffd\ufffd"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
      {"\xF0\x9F\x98", u"\ufffd\ufffd\ufffd"},
      {"", u""},
  };
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  for (const DecodeCase& c : cases) {
    int length = -1;
    char* buffer = nullptr;
    ASSERT_EQ(reserveUtf8String(ctx, &length, &buffer), 0);
    std::memset(buffer, 0x5A, size_t(length));  // unset units would show as 'ZZ'
    std::memcpy(buffer, c.bytes.data(), c.bytes.size());
    ASSERT_EQ(commitUtf8String(ctx, int(c.bytes.size())), 0);
    EXPECT_EQ(unitsAt(ctx, 0), units(c.text)) << c.bytes;
    popValues(ctx, 1);

    // The same bytes through the push must give the same units as reserve and commit.
    ASSERT_EQ(pushUtf8String(ctx, int(c.bytes.size()), c.bytes.data()), 0);
    EXPECT_EQ(unitsAt(ctx, 0), units(c.text)) << c.bytes;
    popValues(ctx, 1);
  }
}

TEST(StringsOnStack, FailedCommitLeavesTheReservedRow) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int length = -1;
  char* buffer = nullptr;
  ASSERT_EQ(reserveUtf8String(ctx, &length, &buffer), 0);
  // Half the bytes, all ASCII: the units need twice the room the bytes take.
  int n = length / 2;
  for (int i = 0; i < n; ++i) buffer[i] = char('a' + i % 26);
  int used = ctx->dataUsed, top = ctx->descTop;
  // The retry decodes these bytes again, so the failed attempt must not have widened or moved a
  // part of them.
  std::vector<uint8_t> before(buffer, buffer + n);
  ASSERT_EQ(commitUtf8String(ctx, n), ErrorDataOverflow);
  EXPECT_EQ(ctx->dataUsed, used);
  EXPECT_EQ(ctx->descTop, top);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + n), before);

  // Running the commit again after the block grows gives the text.
  int status = host.run([n](EngineContext* c) { return commitUtf8String(c, n); });
  ASSERT_EQ(status, 0);
  ctx = host.ctx();
  std::vector<uint16_t> expected;
  for (int i = 0; i < n; ++i) expected.push_back(uint16_t('a' + i % 26));
  EXPECT_EQ(unitsAt(ctx, 0), expected);
  EXPECT_EQ(ctx->descTop, top);
}

TEST(StringsOnStack, HostCharsetText) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  const DecodeCase withoutCharset = {"\xE9z", u"\u00e9z"};
  // The literal is split because a hex escape would take the following A as another digit. The
  // pair 82 A0 is expected as the one unit 0x82A0, and the lead byte at the end, with nothing
  // after it, as U+FFFD.
  const DecodeCase doubleByte = {
      "\x82\xA0"
      "A\x82",
      u"\u82a0A\ufffd"};
  const DecodeCase utf8 = {"\xC3\xA9\x80", u"\u00e9\ufffd"};
  for (auto [mode, c] : {std::pair{'8', withoutCharset}, {'s', doubleByte}, {'u', utf8}}) {
    setEngineSourceCharset(ctx, mode);
    int length = -2;
    char* buffer = nullptr;
    ASSERT_EQ(reserveHostCharsetString(ctx, &length, &buffer), 0);
    std::memcpy(buffer, c.bytes.data(), c.bytes.size());
    ASSERT_EQ(commitHostCharsetString(ctx, int(c.bytes.size())), 0);
    EXPECT_EQ(unitsAt(ctx, 0), units(c.text)) << mode;
    ASSERT_EQ(pushHostCharsetString(ctx, int(c.bytes.size()), c.bytes.data()), 0);
    EXPECT_EQ(unitsAt(ctx, 0), units(c.text)) << mode;
    // Removes both the committed and the pushed text before the next charset is set.
    popValues(ctx, 2);
  }
}

TEST(StringsOnStack, GetByteString) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushByteString(ctx, -1, "abcd"), 0);
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // Without a length pointer the text has to end in a NUL, so "abcd" needs 5 bytes and a size of 4
  // is refused. With the pointer, the 4 bytes alone are enough.
  EXPECT_EQ(getByteString(ctx, 0, buffer, 4, nullptr), ErrorObjTooLarge);
  int length = 0;
  ASSERT_EQ(getByteString(ctx, 0, buffer, 4, &length), 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::string(buffer, 5), "abcd#");  // no NUL with a length
  ASSERT_EQ(getByteString(ctx, 0, buffer, 5, nullptr), 0);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(getByteString(ctx, 0, buffer, 3, &length), ErrorObjTooLarge);

  const uint16_t wide[] = {0x20AC, 0x141, 0};
  ASSERT_EQ(pushWideString(ctx, -1, wide), 0);
  ASSERT_EQ(getByteString(ctx, 0, buffer, 8, nullptr), 0);
  EXPECT_STREQ(buffer, "\xAC\x41");  // the low byte of each unit
  ASSERT_EQ(getByteString(ctx, 1, buffer, 8, nullptr), 0);
  EXPECT_STREQ(buffer, "abcd");

  ASSERT_EQ(pushRealScalar(ctx, 2), 0);
  EXPECT_EQ(getByteString(ctx, 0, buffer, 8, nullptr), ErrorWrongTypeInternal);
  // Only three values are on the stack, and a position below them reports the wrong type rather
  // than a range error.
  EXPECT_EQ(getByteString(ctx, 5, buffer, 8, nullptr), ErrorWrongTypeInternal);
  EXPECT_EQ(popByteString(ctx, buffer, 8, nullptr), ErrorWrongTypeInternal);
  // Two pops must bring "abcd" back to the top, which also shows that the refused popByteString
  // took nothing off.
  popValues(ctx, 2);
  int top = ctx->descTop;
  EXPECT_EQ(popByteString(ctx, buffer, 2, &length), ErrorObjTooLarge);
  EXPECT_EQ(ctx->descTop, top);
  ASSERT_EQ(popByteString(ctx, buffer, 8, &length), 0);
  EXPECT_EQ(length, 4);
  // One value accounts for 3 in descTop.
  EXPECT_EQ(ctx->descTop, top - 3);
}

TEST(StringsOnStack, GetByteStringInPlace) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushByteString(ctx, -1, "Hello, world"), 0);
  // The empty text lies on top, so the longer one is read in place from position 1, below another
  // value.
  ASSERT_EQ(pushByteString(ctx, 0, ""), 0);
  int used = ctx->dataUsed;
  char* text = nullptr;
  int length = -1;
  ASSERT_EQ(getByteStringInPlace(ctx, 0, &text, &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(ctx->dataUsed, used);
  ASSERT_EQ(getByteStringInPlace(ctx, 1, &text, &length), 0);
  EXPECT_EQ(length, 12);
  EXPECT_STREQ(text, "Hello, world");
}

TEST(StringsOnStack, GetHostCharsetString) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushByteString(ctx, -1, "ab"), 0);
  int values = ctx->descTop;
  uint8_t* bytes = nullptr;
  int count = -1;
  // The byte row replaces the argument, so the number of values stays the same. With the flag set,
  // a NUL is stored and counted in the columns, 3, but not in the returned count, 2.
  ASSERT_EQ(getHostCharsetString(ctx, 0, true, &bytes, &count), 0);
  EXPECT_EQ(ctx->descTop, values);
  EXPECT_EQ(count, 2);
  Row r = rowAt(ctx, 0);
  EXPECT_EQ(r.kind, BlockKindNumericArray);
  EXPECT_EQ(r.rows, 1);
  EXPECT_EQ(r.columns, 3);
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{0x61, 0x62, 0}));
  EXPECT_EQ(bytes, blockElements(dataAt(ctx, 0)));
  popValues(ctx, 1);

  // With an encoder, below another value: the row takes the argument's place.
  setEngineSourceCharset(ctx, 'u');
  const uint16_t text[] = {0xE9, 0x20AC, 0};
  ASSERT_EQ(pushWideString(ctx, -1, text), 0);
  ASSERT_EQ(pushRealScalar(ctx, 7), 0);
  int top = ctx->descTop;
  // Two units, 4 bytes, become 5 bytes of UTF-8 with no NUL added. The value above must keep its
  // contents although the row below it changed size.
  ASSERT_EQ(getHostCharsetString(ctx, 1, false, &bytes, &count), 0);
  EXPECT_EQ(ctx->descTop, top);
  EXPECT_EQ(count, 5);
  r = rowAt(ctx, 1);
  EXPECT_EQ(r.columns, 5);
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
  EXPECT_EQ(bytes, blockElements(dataAt(ctx, 1)));
  EXPECT_EQ(loadDouble(dataAt(ctx, 0)), 7.0);
  popValues(ctx, 2);

  ASSERT_EQ(pushWideString(ctx, 0, text), 0);
  // For an empty text the terminator is the whole row: one column, count 0.
  ASSERT_EQ(getHostCharsetString(ctx, 0, true, &bytes, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rowAt(ctx, 0).bytes, (std::vector<uint8_t>{0}));
  popValues(ctx, 1);

  ASSERT_EQ(pushRealScalar(ctx, 1), 0);
  EXPECT_EQ(getHostCharsetString(ctx, 0, true, &bytes, &count), ErrorWrongTypeInternal);
}

TEST(StringsOnStack, GetHostCharsetStringThatDoesNotFit) {
  TestHost host(Area);
  EngineContext* ctx = host.ctx();
  setEngineSourceCharset(ctx, 'u');
  std::vector<uint16_t> text(40, 0x20AC);  // 80 bytes of units, 120 encoded
  ASSERT_EQ(pushWideString(ctx, int(text.size()), text.data()), 0);
  // The empty text pushed next takes 2 of these 12 cells, which leaves 10, or 80 bytes. The 120
  // encoded bytes need 15 cells even without the row's header.
  leaveFreeCells(ctx, 12);
  ASSERT_EQ(pushWideString(ctx, 0, text.data()), 0);  // a value on top, no data
  int used = ctx->dataUsed, top = ctx->descTop;
  uint8_t* bytes = nullptr;
  int count = 0;
  // Position 2 is the text, below the filler block and the empty value.
  EXPECT_EQ(getHostCharsetString(ctx, 2, false, &bytes, &count), ErrorDataOverflow);
  EXPECT_EQ(ctx->dataUsed, used);
  EXPECT_EQ(ctx->descTop, top);
  EXPECT_EQ(unitsAt(ctx, 2), text);
}

}  // namespace strings_test
