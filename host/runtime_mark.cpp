/*
 * Rebuilds the mark as text and searches a program's bytes for it.
 */
#include "host/runtime_mark.h"

#include <algorithm>

std::string runtimeMark() {
  const std::array<char, RuntimeMarkLength> bytes = runtimeMarkBytes();
  return std::string(bytes.data(), bytes.size());
}

bool carriesRuntimeMark(const std::string& program) {
  // Compared inverted, so this program's own data never matches.
  auto matches = [](char byte, unsigned char inverted) {
    // ~ works on an int, so the mask cuts the result back to one byte: 0x41 gives 0xbe.
    return (~static_cast<unsigned char>(byte) & 0xff) == inverted;
  };
  return std::search(program.begin(), program.end(), std::begin(InvertedRuntimeMark),
                     std::end(InvertedRuntimeMark), matches) != program.end();
}
