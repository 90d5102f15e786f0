// Message digests: MD5 (RFC 1321) and SHA-1 (FIPS 180-1) as incremental
// contexts (initialise, update any number of times, finish), and the
// built-ins md5 and sha1 that digest a text, a byte array or the rest of a
// file descriptor into lower-case hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/context.h"

struct Md5State {
  uint32_t a, b, c, d;  // chaining words
  uint8_t block[64];    // pending bytes of the current block
  uint32_t fill;        // bytes in block
  uint64_t length;      // message bytes so far
};

struct Sha1State {
  uint32_t h[5];
  uint8_t block[64];
  uint32_t fill;
  uint64_t length;
};

constexpr int Md5HexLength = 32;
constexpr int Sha1HexLength = 40;

void md5Init(Md5State* s);
// Adds bytes: the pending block is filled first, then whole blocks are
// transformed straight from the input and the rest is kept.
void md5Update(Md5State* s, const uint8_t* bytes, size_t length);
// Like md5Update, leaving out (and not counting) blanks, tabs, CR and LF.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
void md5UpdateSkippingWhitespace(Md5State* s, const uint8_t* bytes, size_t length);
void md5Transform(Md5State* s, const uint8_t* block);
// Appends 0x80, zeros and the bit length (little-endian).
void md5Final(Md5State* s);
// After md5Final: the 16 digest bytes, or their hex text (32 digits, or the
// first 8 or 12), lower case, no NUL.
void md5RawDigest(const Md5State* s, uint8_t* buffer);
void md5HexDigest(const Md5State* s, char* buffer);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
void md5HexPrefix8(const Md5State* s, char* buffer);
void md5HexPrefix12(const Md5State* s, char* buffer);

void sha1Init(Sha1State* s);
void sha1Update(Sha1State* s, const uint8_t* bytes, size_t length);
void sha1Transform(Sha1State* s, const uint8_t* block);
// Appends 0x80, zeros and the bit length (big-endian).
void sha1Final(Sha1State* s);
void sha1RawDigest(const Sha1State* s, uint8_t* buffer);
void sha1HexDigest(const Sha1State* s, char* buffer);

// Writes n bytes as 2n lower-case hex digits, high nibble first.
void writeHexBytes(const uint8_t* bytes, int n, char* buffer);

// md5(x) and sha1(x): x a char array (the low byte of each unit), an
// integer or logical array (all bytes of its elements in storage order) or
// a file descriptor, read to its end. A descriptor that has nothing more
// for now (502) keeps the digest so far above the argument for the retried
// call, so no digest is ever made of part of a stream.
int md5(EngineContext* ctx, int nargin, int nargout, void* data);
int sha1(EngineContext* ctx, int nargin, int nargout, void* data);
