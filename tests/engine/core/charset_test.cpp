/*
 * Checks how a source charset mode is chosen and used. Choosing a mode installs callbacks in the
 * engine context for byte order marks, decoding and encoding, and encodeWideTextToBytes then goes
 * through the installed encoder, or keeps the low byte of each unit when there is none. Decoders
 * and encoders share one calling style: the caller passes a position and a limit, the call
 * advances the position, and the result tells whether a character was read or written.
 */
#include "engine/core/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace charset_test {

std::string bytesOf(const uint8_t* p, int n) {
  return std::string(reinterpret_cast<const char*>(p), size_t(n));
}

// char16_t and uint16_t are distinct types, so the units are copied one by one rather than reached
// through a cast pointer.
std::vector<uint16_t> unitsOf(const std::u16string& s) {
  return std::vector<uint16_t>(s.begin(), s.end());
}

TEST(SourceCharset, ModesInstallTheirCallbacks) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  const uint8_t withMark[] = {0xEF, 0xBB, 0xBF, 0x41};
  // A fresh context is in mode '8', which has no mark detection: the same four bytes give 0 here
  // and 3 once 'u' is set.
  EXPECT_EQ(getSourceCharsetMode(ctx), '8');
  EXPECT_EQ(getByteOrderMarkLength(ctx, withMark, 4), 0);

  setEngineSourceCharset(ctx, 'u');
  EXPECT_EQ(getSourceCharsetMode(ctx), 'u');
  EXPECT_EQ(getByteOrderMarkLength(ctx, withMark, 4), 3);
  // A mark counts only when its three bytes are present from the very start: two bytes of it, or a
  // start one byte late, give 0.
  EXPECT_EQ(getByteOrderMarkLength(ctx, withMark, 2), 0);
  EXPECT_EQ(getByteOrderMarkLength(ctx, withMark + 1, 3), 0);

  setEngineSourceCharset(ctx, 's');
  EXPECT_EQ(getSourceCharsetMode(ctx), 's');
  EXPECT_EQ(getByteOrderMarkLength(ctx, withMark, 4), 0);
  EXPECT_EQ(ctx->charEncoder, &encodeDoubleByteChar);

  setEngineSourceCharset(ctx, 'G');
  EXPECT_EQ(getSourceCharsetMode(ctx), 'G');
  EXPECT_EQ(ctx->charEncoder, &encodeDoubleByteChar);

  // An unknown letter falls back to '8' and clears the three callbacks, so the double-byte encoder
  // of the previous mode does not linger.
  setEngineSourceCharset(ctx, 'x');
  EXPECT_EQ(getSourceCharsetMode(ctx), '8');
  EXPECT_EQ(ctx->bomDetector, nullptr);
  EXPECT_EQ(ctx->charDecoder, nullptr);
  EXPECT_EQ(ctx->charEncoder, nullptr);
}

TEST(SourceCharset, DoubleByteDecoding) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  // 0x82 leads a pair that decodes to 0x82A0, high byte first; 0x41 stands alone; the last 0x82
  // has no trail byte within the limit of 4.
  const uint8_t text[] = {0x82, 0xA0, 0x41, 0x82};
  for (char mode : {'s', 'G'}) {
    setEngineSourceCharset(ctx, mode);
    uint16_t c = 0;
    int p = 0;
    EXPECT_TRUE(ctx->charDecoder(text, &c, &p, 4));
    EXPECT_EQ(c, 0x82A0);
    EXPECT_EQ(p, 2);
    EXPECT_TRUE(ctx->charDecoder(text, &c, &p, 4));
    EXPECT_EQ(c, 0x41);
    EXPECT_EQ(p, 3);
    // A lead byte in the last position gives no character but moves on, so
    // that no decoding loop can stall on it.
    c = 0x1234;
    EXPECT_FALSE(ctx->charDecoder(text, &c, &p, 4));
    EXPECT_EQ(c, 0x1234);
    EXPECT_EQ(p, 4);
    EXPECT_FALSE(ctx->charDecoder(text, &c, &p, 4));  // at the end: nothing
    EXPECT_EQ(p, 4);
  }
}

TEST(SourceCharset, Utf8DecoderSkipsInvalidBytes) {
  // 0xC3 0xA9 decodes to 0xE9, 0x80 is a continuation byte with no lead, and 0x41 is plain ASCII.
  // The stray byte yields false but still moves the position from 2 to 3, so the next call finds
  // the 'A'.
  const uint8_t text[] = {0xC3, 0xA9, 0x80, 0x41};
  uint16_t c = 0;
  int p = 0;
  EXPECT_TRUE(decodeUtf8SourceChar(text, &c, &p, 4));
  EXPECT_EQ(c, 0xE9);
  EXPECT_FALSE(decodeUtf8SourceChar(text, &c, &p, 4));
  EXPECT_EQ(p, 3);
  EXPECT_TRUE(decodeUtf8SourceChar(text, &c, &p, 4));
  EXPECT_EQ(c, 0x41);
}

TEST(SourceCharset, Encoders) {
  uint8_t out[4] = {0, 0, 0, 0};
  int p = 0;
  EXPECT_TRUE(encodeDoubleByteChar(0x82A0, out, &p, 4));
  EXPECT_TRUE(encodeDoubleByteChar(0x41, out, &p, 4));
  EXPECT_EQ(bytesOf(out, p), "\x82\xA0\x41");
  // The pair would need positions 3 and 4, so nothing is written and the position stays at 3. A
  // single byte still fits there, as the next call shows.
  EXPECT_FALSE(encodeDoubleByteChar(0x82A0, out, &p, 4));  // position + 1 not below 4
  EXPECT_EQ(p, 3);
  EXPECT_TRUE(encodeDoubleByteChar(0x42, out, &p, 4));
  EXPECT_FALSE(encodeDoubleByteChar(0x42, out, &p, 4));
  EXPECT_EQ(p, 4);

  p = 0;
  EXPECT_TRUE(encodeUtf8SourceChar(8364, out, &p, 4));
  EXPECT_EQ(bytesOf(out, p), "\xE2\x82\xAC");
  EXPECT_FALSE(encodeUtf8SourceChar('a', out, &p, 4));  // fewer than 3 free: nothing
  EXPECT_EQ(p, 3);
}

// One call of encodeWideTextToBytes with its outcome. The capacity is in bytes, whole is the
// expected return value, and terminated set to false only means that the zero byte is not checked.
struct EncodeCase {
  char charset;  // 0: none
  bool inPlace;
  int mode;
  std::u16string text;
  int capacity;
  bool whole;
  std::string bytes;  // the bytes written, without the terminator
  bool terminated;
};

TEST(EncodeWideTextToBytes, Paths) {
  // The modes differ in what a line feed becomes: 0 writes a carriage return, 1 keeps the line
  // feed, 2 writes both, 3 leaves it out.
  const EncodeCase cases[] = {
      // Without a charset: low bytes.
      {0, false, 2, u"a\nb", 10, true, "a\r\nb", true},
      {0, false, 0, u"a\nb", 10, true, "a\rb", true},
      {0, false, 1, u"a\nb", 10, true, "a\nb", true},
      {0, false, 3, u"a\nb", 10, true, "ab", true},
      {0, false, 1, u"\u0141x", 10, true, "\x41x", true},
      {0, false, 1, u"abcdef", 5, false, "abc", true},
      {0, true, 2, u"a\nb\nc", 20, true, "a\r\nb\r\nc", true},
      // Line feeds left out take no room: nothing is dropped without a cut.
      {0, false, 3, u"\n\n\n\n\n\nab", 5, true, "ab", true},
      // With an encoder, separate buffers.
      {'u', false, 2, u"\u00e9\nb", 10, true, "\xC3\xA9\r\nb", true},
      {'u', false, 3, u"\u00e9\nb", 10, true,
       "\xC3\xA9"
       "b",
       true},
      {'u', false, 1, u"\u00e9\u00e9", 6, false, "\xC3\xA9", true},
      {'s', false, 0, u"\u82a0\nA", 10, true, "\x82\xA0\rA", true},
      // With an encoder, in place.
      {'u', true, 2, u"a\nb", 10, false, "", false},
      {'u', true, 2, u"\u00e9\nx", 20, true, "\xC3\xA9\r\nx", false},
      {'u', true, 3, u"a\nb", 12, true, "ab", false},
      {'u', true, 1, u"\u20ac\u20ac\u20ac\u20ac", 20, true,
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", false},
      // The output would overtake the moved copy of the third euro sign.
      {'u', true, 1, u"\u20ac\u20ac\u20ac\u20ac", 14, false, "\xE2\x82\xAC\xE2\x82\xAC", true},
  };
  for (const EncodeCase& c : cases) {
    // A new host for each case keeps the charset set by one case from reaching the next.
    TestHost host;
    EngineContext* ctx = host.ctx();
    if (c.charset != 0) setEngineSourceCharset(ctx, c.charset);
    std::vector<uint16_t> units = unitsOf(c.text);
    // The filler is not zero, so a terminator that was not written cannot pass for one.
    std::vector<uint8_t> out(size_t(c.capacity), 0xEE);
    const uint16_t* source = units.data();
    // In place, the units lie at the start of the output buffer itself, so the capacity must be at
    // least twice the unit count, as in the last euro case with 8 bytes in 14.
    if (c.inPlace) {
      std::memcpy(out.data(), units.data(), units.size() * 2);
      source = reinterpret_cast<const uint16_t*>(out.data());
    }
    int length = -1;
    bool whole = encodeWideTextToBytes(ctx, c.mode, source, int(units.size()), out.data(),
                                       c.capacity, &length);
    std::string what = std::string(1, c.charset ? c.charset : '-') +
                       (c.inPlace ? " in place " : " ") + std::to_string(c.mode) + " cap " +
                       std::to_string(c.capacity);
    EXPECT_EQ(whole, c.whole) << what;
    EXPECT_EQ(bytesOf(out.data(), length), c.bytes) << what;
    if (c.terminated) {
      EXPECT_EQ(out[size_t(length)], 0) << what;
    }
  }
}

TEST(EncodeWideTextToBytes, NoRoomForTheTerminator) {
  TestHost host;
  const uint16_t text[] = {'a'};
  uint8_t out[1] = {0xEE};
  int length = -1;
  // The array has one byte but the call is told 0, so even the terminator has no place: the call
  // fails, reports length 0 and leaves the byte alone.
  EXPECT_FALSE(encodeWideTextToBytes(host.ctx(), 1, text, 1, out, 0, &length));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(out[0], 0xEE);
}

}  // namespace charset_test
