// The mark every runtime program carries, so that ovpack copies a runtime
// and nothing else. The bytes are kept here inverted: the programs that
// look for the mark (ovpack, the tests) do not carry it themselves.
#pragma once

#include <array>
#include <cstddef>
#include <string>

inline constexpr unsigned char InvertedRuntimeMark[] = {
    0xfe, 0x90, 0x89, 0x8d, 0x8a, 0x91, 0x8b, 0x96, 0x92, 0x9a, 0xd2, 0x92, 0x9e, 0x8d,
    0x94, 0xc5, 0xc8, 0x99, 0xcc, 0x9c, 0xc6, 0x9e, 0xc9, 0xcb, 0xce, 0xcd, 0xfd};
inline constexpr size_t RuntimeMarkLength = sizeof InvertedRuntimeMark;

// The mark's bytes, made at compile time where the runtime keeps them.
constexpr std::array<char, RuntimeMarkLength> runtimeMarkBytes() {
  std::array<char, RuntimeMarkLength> bytes{};
  for (size_t i = 0; i < RuntimeMarkLength; i++) bytes[i] = char(~InvertedRuntimeMark[i] & 0xff);
  return bytes;
}

// The mark as text (a fake runtime in a test carries it).
std::string runtimeMark();
// Whether the bytes of a program hold the mark.
bool carriesRuntimeMark(const std::string& program);
