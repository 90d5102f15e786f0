// Reference messages shared by the digest and base64 tests: the same bytes
// that the independent reference values were computed from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/digest.h"

// Bytes of a 32-bit linear congruential generator (seed 12345, byte = bits
// 16 to 23 of each state).
inline std::vector<uint8_t> referenceMessage(size_t n) {
  std::vector<uint8_t> out(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    out[i] = uint8_t(x >> 16);
  }
  return out;
}

inline std::string md5Hex(const uint8_t* bytes, size_t n) {
  Md5State s;
  md5Init(&s);
  md5Update(&s, bytes, n);
  md5Final(&s);
  char hex[Md5HexLength];
  md5HexDigest(&s, hex);
  return std::string(hex, Md5HexLength);
}

inline std::string md5Text(const std::string& t) {
  return md5Hex(reinterpret_cast<const uint8_t*>(t.data()), t.size());
}
