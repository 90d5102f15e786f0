// MD5 as RFC 1321 defines it: four rounds of sixteen steps over each
// 64-byte block, words little-endian.
#include <cstring>

#include "engine/text/digest.h"
#include "engine/text/digest_internal.h"

namespace {

// Assembles the word byte by byte, so the result depends neither on the host's byte order nor on
// alignment: the bytes 78 56 34 12 give 0x12345678.
inline uint32_t loadLittle32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void storeLittle32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
// n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value; the steps
// below use 4 to 23.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// A bitwise choice: where a bit of x is set the result takes y, elsewhere z. fG chooses in the
// same way, with z selecting x over y.
inline uint32_t fF(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t fG(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t fH(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t fI(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Changes just the register passed as a, through the reference. The round function is a template
// argument, so it is fixed at compile time.
template <uint32_t (*F)(uint32_t, uint32_t, uint32_t)>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s) {
  a = b + rotl(a + F(b, c, d) + x + t, s);
}

}  // namespace

// Must run before the first update, and again before a state is reused for another message.
void md5Init(Md5State* s) {
  s->a = 0x67452301u;
  s->b = 0xefcdab89u;
  s->c = 0x98badcfeu;
  s->d = 0x10325476u;
  s->fill = 0;
  s->length = 0;
}

// Mixes exactly 64 bytes into the four chaining words and leaves fill and length alone; the digest
// templates call it for the blocks they assemble.
void md5Transform(Md5State* s, const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; i++) x[i] = loadLittle32(block + 4 * i);
  uint32_t a = s->a, b = s->b, c = s->c, d = s->d;

  // The registers trade roles through the argument order instead of being moved: a, d, c and b are
  // updated in turn, and each step needs the result of the one before. This round takes the
  // message words in order.
  step<fF>(a, b, c, d, x[0], 0xd76aa478u, 7);
  step<fF>(d, a, b, c, x[1], 0xe8c7b756u, 12);
  step<fF>(c, d, a, b, x[2], 0x242070dbu, 17);
  step<fF>(b, c, d, a, x[3], 0xc1bdceeeu, 22);
  step<fF>(a, b, c, d, x[4], 0xf57c0fafu, 7);
  step<fF>(d, a, b, c, x[5], 0x4787c62au, 12);
  step<fF>(c, d, a, b, x[6], 0xa8304613u, 17);
  step<fF>(b, c, d, a, x[7], 0xfd469501u, 22);
  step<fF>(a, b, c, d, x[8], 0x698098d8u, 7);
  step<fF>(d, a, b, c, x[9], 0x8b44f7afu, 12);
  step<fF>(c, d, a, b, x[10], 0xffff5bb1u, 17);
  step<fF>(b, c, d, a, x[11], 0x895cd7beu, 22);
  step<fF>(a, b, c, d, x[12], 0x6b901122u, 7);
  step<fF>(d, a, b, c, x[13], 0xfd987193u, 12);
  step<fF>(c, d, a, b, x[14], 0xa679438eu, 17);
  step<fF>(b, c, d, a, x[15], 0x49b40821u, 22);

  // Step i of this round, counted from 0, uses word (5i + 1) mod 16: 1, 6, 11, 0 and so on.
  step<fG>(a, b, c, d, x[1], 0xf61e2562u, 5);
  step<fG>(d, a, b, c, x[6], 0xc040b340u, 9);
  step<fG>(c, d, a, b, x[11], 0x265e5a51u, 14);
  step<fG>(b, c, d, a, x[0], 0xe9b6c7aau, 20);
  step<fG>(a, b, c, d, x[5], 0xd62f105du, 5);
  step<fG>(d, a, b, c, x[10], 0x02441453u, 9);
  step<fG>(c, d, a, b, x[15], 0xd8a1e681u, 14);
  step<fG>(b, c, d, a, x[4], 0xe7d3fbc8u, 20);
  step<fG>(a, b, c, d, x[9], 0x21e1cde6u, 5);
  step<fG>(d, a, b, c, x[14], 0xc33707d6u, 9);
  step<fG>(c, d, a, b, x[3], 0xf4d50d87u, 14);
  step<fG>(b, c, d, a, x[8], 0x455a14edu, 20);
  step<fG>(a, b, c, d, x[13], 0xa9e3e905u, 5);
  step<fG>(d, a, b, c, x[2], 0xfcefa3f8u, 9);
  step<fG>(c, d, a, b, x[7], 0x676f02d9u, 14);
  step<fG>(b, c, d, a, x[12], 0x8d2a4c8au, 20);

  // Here the word is (3i + 5) mod 16: 5, 8, 11, 14, 1 and so on.
  step<fH>(a, b, c, d, x[5], 0xfffa3942u, 4);
  step<fH>(d, a, b, c, x[8], 0x8771f681u, 11);
  step<fH>(c, d, a, b, x[11], 0x6d9d6122u, 16);
  step<fH>(b, c, d, a, x[14], 0xfde5380cu, 23);
  step<fH>(a, b, c, d, x[1], 0xa4beea44u, 4);
  step<fH>(d, a, b, c, x[4], 0x4bdecfa9u, 11);
  step<fH>(c, d, a, b, x[7], 0xf6bb4b60u, 16);
  step<fH>(b, c, d, a, x[10], 0xbebfbc70u, 23);
  step<fH>(a, b, c, d, x[13], 0x289b7ec6u, 4);
  step<fH>(d, a, b, c, x[0], 0xeaa127fau, 11);
  step<fH>(c, d, a, b, x[3], 0xd4ef3085u, 16);
  step<fH>(b, c, d, a, x[6], 0x04881d05u, 23);
  step<fH>(a, b, c, d, x[9], 0xd9d4d039u, 4);
  step<fH>(d, a, b, c, x[12], 0xe6db99e5u, 11);
  step<fH>(c, d, a, b, x[15], 0x1fa27cf8u, 16);
  step<fH>(b, c, d, a, x[2], 0xc4ac5665u, 23);

  // Here the word is 7i mod 16: 0, 7, 14, 5 and so on.
  step<fI>(a, b, c, d, x[0], 0xf4292244u, 6);
  step<fI>(d, a, b, c, x[7], 0x432aff97u, 10);
  step<fI>(c, d, a, b, x[14], 0xab9423a7u, 15);
  step<fI>(b, c, d, a, x[5], 0xfc93a039u, 21);
  step<fI>(a, b, c, d, x[12], 0x655b59c3u, 6);
  step<fI>(d, a, b, c, x[3], 0x8f0ccc92u, 10);
  step<fI>(c, d, a, b, x[10], 0xffeff47du, 15);
  step<fI>(b, c, d, a, x[1], 0x85845dd1u, 21);
  step<fI>(a, b, c, d, x[8], 0x6fa87e4fu, 6);
  step<fI>(d, a, b, c, x[15], 0xfe2ce6e0u, 10);
  step<fI>(c, d, a, b, x[6], 0xa3014314u, 15);
  step<fI>(b, c, d, a, x[13], 0x4e0811a1u, 21);
  step<fI>(a, b, c, d, x[4], 0xf7537e82u, 6);
  step<fI>(d, a, b, c, x[11], 0xbd3af235u, 10);
  step<fI>(c, d, a, b, x[2], 0x2ad7d2bbu, 15);
  step<fI>(b, c, d, a, x[9], 0xeb86d391u, 21);

  // The state from before the block is added back, modulo 2^32, which chains the blocks and keeps
  // the steps from simply being run backwards.
  s->a += a;
  s->b += b;
  s->c += c;
  s->d += d;
}

void md5Update(Md5State* s, const uint8_t* bytes, size_t length) {
  digest::update<Md5State, md5Transform>(s, bytes, length);
}

// Hashes the runs between spaces, tabs, carriage returns and line feeds, so "ab \ncd" gives the
// digest of "abcd". Other control characters are hashed.
void md5UpdateSkippingWhitespace(Md5State* s, const uint8_t* bytes, size_t length) {
  size_t i = 0;
  while (i < length) {
    size_t run = i;
    while (run < length && bytes[run] != ' ' && bytes[run] != '\t' && bytes[run] != '\r' &&
           bytes[run] != '\n')
      run++;
    // Adjacent whitespace produces empty runs, which are passed over; the index then steps beyond
    // the byte that ended the run.
    if (run > i) md5Update(s, bytes + i, run - i);
    i = run + 1;
  }
}

// Call it once, after the last update and before reading a digest. The bit count is taken before
// the padding goes in and stored low byte first: 3 message bytes give 24, so bits[0] is 0x18 and
// the rest are 0.
void md5Final(Md5State* s) {
  uint8_t bits[8];
  uint64_t n = s->length * 8;
  for (int i = 0; i < 8; i++) bits[i] = uint8_t(n >> (8 * i));
  digest::finish<Md5State, md5Transform>(s, bits);
}

// Needs 16 bytes of room. The state is only read, so several digest forms can be taken from one
// finished state.
void md5RawDigest(const Md5State* s, uint8_t* buffer) {
  storeLittle32(buffer, s->a);
  storeLittle32(buffer + 4, s->b);
  storeLittle32(buffer + 8, s->c);
  storeLittle32(buffer + 12, s->d);
}

// Writes 32 characters and no terminating zero.
void md5HexDigest(const Md5State* s, char* buffer) {
  uint8_t raw[16];
  md5RawDigest(s, raw);
  writeHexBytes(raw, 16, buffer);
}

void md5HexPrefix8(const Md5State* s, char* buffer) {
  uint8_t raw[16];
  md5RawDigest(s, raw);
  writeHexBytes(raw, 4, buffer);
}

// Twelve characters come from the first six raw bytes: all of a and the low half of b.
void md5HexPrefix12(const Md5State* s, char* buffer) {
  uint8_t raw[16];
  md5RawDigest(s, raw);
  writeHexBytes(raw, 6, buffer);
}

// The high half of each byte comes first, so 0x3f becomes "3f". The buffer needs 2n characters,
// and the caller adds a terminator if it wants one.
void writeHexBytes(const uint8_t* bytes, int n, char* buffer) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < n; i++) {
    buffer[2 * i] = digits[bytes[i] >> 4];
    buffer[2 * i + 1] = digits[bytes[i] & 15];
  }
}
