// Base64 against Python's base64 module (lines of 60 characters joined by
// LF), round trips, the decoder's tolerance, and the built-in from the
// smallest block.
#include "engine/text/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/digest.h"
#include "tests/engine/text/reference_messages.h"
#include "tests/support/test_host.h"

namespace base64_test {

std::string encode(const uint8_t* data, size_t n) {
  std::string out(size_t(base64EncodedLength(int64_t(n)) + 1), '\0');
  int64_t length = -1;
  EXPECT_TRUE(encodeBase64(data, int64_t(n), out.data(), int64_t(out.size()), &length));
  EXPECT_EQ(length, base64EncodedLength(int64_t(n)));
  out.resize(size_t(length));
  return out;
}

std::string decode(const std::string& text) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  int64_t length = -1;
  EXPECT_TRUE(
      decodeBase64(text.data(), int64_t(text.size()), out.data(), int64_t(out.size()), &length));
  return std::string(out.begin(), out.begin() + length);
}

// Every length from 0 to 300 and 1 MB: the encodings match the reference
// (through their MD5), and each decodes back to its bytes.
TEST(Base64, EncodingsMatchReferenceAndRoundTrip) {
  std::vector<uint8_t> m = referenceMessage(size_t(1) << 20);
  std::string all;
  for (size_t n = 0; n <= 300; n++) {
    std::string text = encode(m.data(), n);
    all += (n ? "\n" : "") + text;
    EXPECT_EQ(decode(text), std::string(m.begin(), m.begin() + long(n))) << n;
  }
  EXPECT_EQ(md5Text(all), "00d906618addf59405cd55f0f8f5b782");
  EXPECT_EQ(encode(m.data(), 50),
            "3ARlqh+tHVra5awbHl8TcHls/RD/Ga9gHQSstB0CK0Z4czry31+utwhZ0e45\nEMtIlbU=");
  std::string big = encode(m.data(), m.size());
  EXPECT_EQ(big.size(), 1421405u);
  EXPECT_EQ(md5Text(big), "04257af3813c18b88652ec8e6e13d1ad");
  EXPECT_EQ(decode(big), std::string(m.begin(), m.end()));
}

TEST(Base64, DecoderSkipsSeparatorsAndStopsAfterPadding) {
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"YW Jj", "abc"},
      {"YW\r\nJj\n", "abc"},
      {"YQ==YWJj", "a"},
      {"YWI=", "ab"},
      {"YWJ", "ab"},  // a text ending inside a group reads as padded
      {"YW", "a"},
      {"Y", ""},
      {"YWJjY", "abc"},
      {" \n", ""},
      {"/+/+", "\xff\xef\xfe"},
      {"AID/", std::string("\x00\x80\xff", 3)},
      {"YW\x80Jj", "abc"},  // bytes above 'z' are separators
      {"Y:Jj",
       "c\xf2"
       "c"},  // ':' lies inside '0' .. 'z': it counts as 63
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.bytes) << c.text;
}

TEST(Base64, SmallBuffersFail) {
  char out[8];
  int64_t n = 0;
  // "YWJj" needs 4 bytes and the encoder one more.
  EXPECT_FALSE(encodeBase64(reinterpret_cast<const uint8_t*>("abc"), 3, out, 4, &n));
  EXPECT_TRUE(encodeBase64(reinterpret_cast<const uint8_t*>("abc"), 3, out, 5, &n));
  uint8_t bytes[8];
  EXPECT_FALSE(decodeBase64("YWJjYWJj", 8, bytes, 5, &n));
  EXPECT_TRUE(decodeBase64("YWJjYWJj", 8, bytes, 6, &n));
  EXPECT_EQ(n, 6);
}

// From the smallest block the result does not fit at first: the retry
// after growth must meet the char argument unchanged.
TEST(Base64, BuiltinGrowsWithArgumentIntact) {
  std::vector<uint8_t> m = referenceMessage(3000);
  const std::string expected = encode(m.data(), m.size());
  TestHost host;
  EngineContext* ctx = host.ctx();
  std::vector<uint16_t> units(m.begin(), m.end());
  units[0] = uint16_t(0x1200 | m[0]);  // only the low byte counts
  ASSERT_EQ(host.run([&](EngineContext* x) {
    return pushWideString(x, int(units.size()), units.data());
  }),
            0);
  const int growths = host.growths;
  ASSERT_EQ(
      host.run([](EngineContext* x) { return base64(x, 1, 1, reinterpret_cast<void*>('e')); }), 0);
  EXPECT_GT(host.growths, growths);
  ctx = host.ctx();
  std::string text(expected.size() + 1, '\0');
  int n = 0;
  ASSERT_EQ(getByteString(ctx, 0, text.data(), int(text.size()), &n), 0);
  text.resize(size_t(n));
  EXPECT_EQ(text, expected);
  EXPECT_EQ(ctx->descTop, 3);
  ASSERT_EQ(
      host.run([](EngineContext* x) { return base64(x, 1, 1, reinterpret_cast<void*>('d')); }), 0);
  ctx = host.ctx();
  std::string bytes(m.size() + 1, '\0');
  ASSERT_EQ(getByteString(host.ctx(), 0, bytes.data(), int(bytes.size()), &n), 0);
  EXPECT_EQ(bytes.substr(0, size_t(n)), std::string(m.begin(), m.end()));
}

}  // namespace base64_test
