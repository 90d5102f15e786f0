// The unit header as the frame module reads it.
#include <cstdint>

#include "engine/compiler/compile.h"
#include "engine/core/frames.h"

int32_t getCompiledUnitHeaderLength(const uint16_t* unit) {
  return getUnitHeaderLength(reinterpret_cast<const int16_t*>(unit));
}

const char* getCompiledUnitNameTable(const uint16_t* unit) {
  return getUnitNameTable(reinterpret_cast<const int16_t*>(unit));
}
