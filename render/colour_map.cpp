#include "render/colour_map.h"

#include <cmath>

#include "engine/core/value_stack.h"

namespace {

// A component scaled to a byte. Components outside 0 to 1 are the caller's
// fault; they wrap to the low byte instead of being undefined.
uint8_t componentByte(double component) {
  return uint8_t(uint32_t(truncateToInt32(std::floor(component * 255.9999))) & 0xFF);
}

}  // namespace

void colourMapLookup(const double* map, int32_t rows, double value, uint8_t* rgba) {
  rgba[3] = 255;
  if (rows < 1 || !map) {
    // A value that is not a number counts as 0.
    uint8_t g = value >= 1 ? 255 : value > 0 ? componentByte(value) : 0;
    rgba[0] = rgba[1] = rgba[2] = g;
    return;
  }
  int32_t index = 0;
  if (value >= 1)
    index = rows - 1;
  else if (value > 0)
    index = int32_t(std::floor(rows * value));
  if (index > rows - 1) index = rows - 1;
  for (int c = 0; c < 3; c++) rgba[c] = componentByte(map[int64_t(c) * rows + index]);
}
