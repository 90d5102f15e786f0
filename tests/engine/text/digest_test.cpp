// MD5 and SHA-1 against digests computed independently (Python's hashlib),
// and the md5 built-in over a descriptor that delivers its bytes in parts.
#include "engine/text/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "tests/engine/text/reference_messages.h"
#include "tests/support/test_host.h"

namespace digest_test {

// Runs one message through a fresh state in the order the digest needs: init, update, final, then
// the hex digits. The string is built with an explicit length, so it does not depend on
// sha1HexDigest ending its text with a zero.
std::string sha1Hex(const uint8_t* bytes, size_t n) {
  Sha1State s;
  sha1Init(&s);
  sha1Update(&s, bytes, n);
  sha1Final(&s);
  char hex[Sha1HexLength];
  sha1HexDigest(&s, hex);
  return std::string(hex, Sha1HexLength);
}

std::string sha1Text(const std::string& t) {
  return sha1Hex(reinterpret_cast<const uint8_t*>(t.data()), t.size());
}

// The lengths 55, 56 and 64 sit on the padding edges of a 64-byte block. Padding adds one marker
// byte and an 8-byte length: 55 + 9 = 64 still fits one block, 56 + 9 = 65 needs a second, and 64
// fills a block so that the padding gets one of its own.
TEST(Digest, PublishedVectors) {
  struct Case {
    std::string text, md5, sha1;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65",
       "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218",
       "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367",
       "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md5Text(c.text), c.md5) << c.text.size();
    EXPECT_EQ(sha1Text(c.text), c.sha1) << c.text.size();
  }
  EXPECT_EQ(md5Text("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(md5Text("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
  EXPECT_EQ(md5Text("1234567890123456789012345678901234567890123456789012345678901234567890"
                    "1234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_EQ(sha1Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

// Every length from 0 to 300 (one, two and more blocks, every padding
// case): the digests, one per line, hash to the reference value.
TEST(Digest, EveryLengthUpTo300AndOneMegabyte) {
  // One buffer serves the whole test, as each shorter message is a prefix of it.
  std::vector<uint8_t> m = referenceMessage(size_t(1) << 20);
  std::string md5s, sha1s;
  for (size_t n = 0; n <= 300; n++) {
    // The line feed goes before each digest but the first, so the joined text has no trailing one.
    // The reference values depend on exactly this layout.
    md5s += (n ? "\n" : "") + md5Hex(m.data(), n);
    sha1s += (n ? "\n" : "") + sha1Hex(m.data(), n);
  }
  EXPECT_EQ(md5Text(md5s), "ad98a9df834c7c809112a47097c58fdd");
  EXPECT_EQ(md5Text(sha1s), "7749235406e270782865b61b8d27c3dd");
  // Single lengths help to place a failure that the joined lists only detect: 63 + 9 = 72 bytes
  // spill into a second block, and 119 + 9 = 128 fill two exactly.
  EXPECT_EQ(md5Hex(m.data(), 63), "0ffbbcff213794129c9133ec2c051894");
  EXPECT_EQ(sha1Hex(m.data(), 119), "f60a483e9834d92c7903dbb5d5d6fc7dd7e1bc4d");
  EXPECT_EQ(md5Hex(m.data(), m.size()), "5eac8d0ba620099beaec1fec522a6be1");
  EXPECT_EQ(sha1Hex(m.data(), m.size()), "a3bb75cf8f195c6e85bd34a13715b90bc8bd4f5f");
}

// Updates of any sizes give the digest of the whole message.
TEST(Digest, UpdatesInPartsMatchOneUpdate) {
  std::vector<uint8_t> m = referenceMessage(1000);
  // The sizes lie below, on and above the 64-byte block, so input is held over between updates in
  // different ways; 200 covers three whole blocks and 8 bytes more.
  for (size_t part : {1, 3, 63, 64, 65, 200}) {
    Md5State a;
    Sha1State b;
    md5Init(&a);
    sha1Init(&b);
    for (size_t at = 0; at < m.size(); at += part) {
      // The last part may be shorter: parts of 63 leave 1000 - 15 * 63 = 55 bytes.
      size_t n = std::min(part, m.size() - at);
      md5Update(&a, m.data() + at, n);
      sha1Update(&b, m.data() + at, n);
    }
    md5Final(&a);
    sha1Final(&b);
    char hex[Sha1HexLength];
    md5HexDigest(&a, hex);
    EXPECT_EQ(std::string(hex, Md5HexLength), md5Hex(m.data(), m.size())) << part;
    sha1HexDigest(&b, hex);
    EXPECT_EQ(std::string(hex, Sha1HexLength), sha1Hex(m.data(), m.size())) << part;
  }
}

// Without its whitespace the text is "abc", so the digest must equal the one for "abc". The
// prefixes and raw bytes are then read from the same finished state, which works only while the
// readers leave that state unchanged.
TEST(Digest, WhitespaceSkippingAndPrefixes) {
  Md5State s;
  md5Init(&s);
  const std::string text = " a\tb\r\nc ";
  md5UpdateSkippingWhitespace(&s, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  md5Final(&s);
  char hex[Md5HexLength];
  md5HexDigest(&s, hex);
  EXPECT_EQ(std::string(hex, Md5HexLength), "900150983cd24fb0d6963f7d28e17f72");
  md5HexPrefix8(&s, hex);
  EXPECT_EQ(std::string(hex, 8), "90015098");
  md5HexPrefix12(&s, hex);
  EXPECT_EQ(std::string(hex, 12), "900150983cd2");
  uint8_t raw[20];
  md5RawDigest(&s, raw);
  EXPECT_EQ(raw[0], 0x90);
  EXPECT_EQ(raw[15], 0x72);
  Sha1State t;
  sha1Init(&t);
  sha1Update(&t, reinterpret_cast<const uint8_t*>("abc"), 3);
  sha1Final(&t);
  sha1RawDigest(&t, raw);
  EXPECT_EQ(raw[0], 0xa9);
  EXPECT_EQ(raw[19], 0x9d);
}

// A descriptor whose read hook serves `input`, where a \x01 stands for
// "nothing available yet".
struct PartsProvider {
  std::string input;
  // Position of the next byte to serve. It outlives a pause, so a retried read goes on from here.
  size_t at = 0;
  int reads = 0;
};

int partsRead(EngineContext*, int fd, char* buffer, int size, int* count, void* data) {
  auto* p = static_cast<PartsProvider*>(data);
  // Tested first, so a read of another descriptor consumes none of the input.
  if (fd != 1040) return StatusHookNotMyFile;
  p->reads++;
  *count = 0;
  if (p->at >= p->input.size()) return ErrorEndOfFile;
  if (p->input[p->at] == '\x01') {
    // The marker is consumed before the pause is reported; otherwise each retry would meet it
    // again and never get further.
    p->at++;
    return StatusBlockedRetry;
  }
  // Stops in front of a marker without consuming it, so the bytes before a pause are delivered
  // first and the next read reports the pause.
  while (*count < size && p->at < p->input.size() && p->input[p->at] != '\x01')
    buffer[(*count)++] = p->input[p->at++];
  return StatusOk;
}

// The digest of a stream that pauses is the digest of all of it: every
// pause keeps the state above the argument and the retried call goes on.
TEST(Digest, SuspendedDescriptorIsDigestedWhole) {
  struct Case {
    // The literals are split after \x01 because a hex escape takes in all hex digits that follow,
    // and b and c are such digits.
    const char* input;
    int pauses;
    const char* digest;
  } cases[] = {
      {"a\x01"
       "bc",
       1, "900150983cd24fb0d6963f7d28e17f72"},
      {"\x01\x01"
       "ab\x01"
       "c\x01",
       4, "900150983cd24fb0d6963f7d28e17f72"},
      {"\x01", 1, "d41d8cd98f00b204e9800998ecf8427e"},
  };
  for (const Case& c : cases) {
    TestHost host;
    PartsProvider p{c.input};
    // The record carries the address of p, which partsRead gets back as its data, so p has to live
    // until the last run.
    BuiltinRecord records[2] = {{reinterpret_cast<void*>(&partsRead),
                                 reinterpret_cast<intptr_t>(&p), 0, "+read", 0, 0, 0, 0},
                                {nullptr, 0, 0, "", 0, 0, 0, 0}};
    ASSERT_EQ(host.registerTable(records), 0);
    EngineContext* ctx = host.ctx();
    ASSERT_EQ(pushRealScalar(ctx, 1040), 0);
    // A value takes three descriptor cells, so this is the stack top below the argument.
    const int32_t base = ctx->descTop - 3;
    int st = 0, pauses = 0;
    while ((st = host.run([](EngineContext* x) { return md5(x, 1, 1, nullptr); })) ==
           StatusBlockedRetry)
      pauses++;
    ASSERT_EQ(st, 0) << c.input;
    EXPECT_EQ(pauses, c.pauses) << c.input;
    ctx = host.ctx();
    EXPECT_EQ(ctx->descTop, base + 3) << "only the digest is left";
    char text[40];
    int n = 0;
    ASSERT_EQ(getByteString(ctx, 0, text, sizeof text, &n), 0);
    EXPECT_EQ(std::string(text, size_t(n)), c.digest) << c.input;
  }
}

}  // namespace digest_test
