// SHA-1 as FIPS 180-1 defines it: eighty steps over each 64-byte block,
// words big-endian, the message schedule kept in a rolling window of 16.
#include <cstring>

#include "engine/text/digest.h"
#include "engine/text/digest_internal.h"

namespace {

inline uint32_t loadBig32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void storeBig32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
// n must stay between 1 and 31, since a shift by 32 is undefined for a 32-bit word; the callers
// here pass 1, 5 and 30.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void sha1Init(Sha1State* s) {
  s->h[0] = 0x67452301u;
  s->h[1] = 0xefcdab89u;
  s->h[2] = 0x98badcfeu;
  s->h[3] = 0x10325476u;
  s->h[4] = 0xc3d2e1f0u;
  s->fill = 0;
  s->length = 0;
}

void sha1Transform(Sha1State* s, const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = loadBig32(block + 4 * i);
  uint32_t a = s->h[0], b = s->h[1], c = s->h[2], d = s->h[3], e = s->h[4];
  for (int t = 0; t < 80; t++) {
    if (t >= 16)
      w[t & 15] = rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    uint32_t f, k;
    if (t < 20) {
      // Bitwise choice without a NOT: a set bit in b takes the bit of c, a clear one the bit of d.
      f = d ^ (b & (c ^ d));
      k = 0x5a827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1u;
    } else if (t < 60) {
      // Bitwise majority of b, c and d.
      f = (b & c) | (d & (b | c));
      k = 0x8f1bbcdcu;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6u;
    }
    // Computed before the shift below, because it needs the old a and e; the sums wrap modulo
    // 2^32.
    uint32_t temp = rotl(a, 5) + f + e + k + w[t & 15];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = temp;
  }
  // Adding to the previous state, rather than replacing it, chains each block to those before it.
  s->h[0] += a;
  s->h[1] += b;
  s->h[2] += c;
  s->h[3] += d;
  s->h[4] += e;
}

void sha1Update(Sha1State* s, const uint8_t* bytes, size_t length) {
  digest::update<Sha1State, sha1Transform>(s, bytes, length);
}

void sha1Final(Sha1State* s) {
  uint8_t bits[8];
  uint64_t n = s->length * 8;
  // Most significant byte first: a length of 3 gives 24 bits, stored as seven zero bytes and then
  // 0x18.
  for (int i = 0; i < 8; i++) bits[i] = uint8_t(n >> (56 - 8 * i));
  digest::finish<Sha1State, sha1Transform>(s, bits);
}

void sha1RawDigest(const Sha1State* s, uint8_t* buffer) {
  for (int i = 0; i < 5; i++) storeBig32(buffer + 4 * i, s->h[i]);
}

void sha1HexDigest(const Sha1State* s, char* buffer) {
  uint8_t raw[20];
  sha1RawDigest(s, raw);
  writeHexBytes(raw, 20, buffer);
}
