// Shared by the string natives: a char argument seen as a run of units.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// The code units of a char array in storage order.
struct CharSpan {
  const uint16_t* units;
  int count;
};

// The char array at a stack position; 46 for any other value.
int readCharSpan(EngineContext* ctx, int position, CharSpan* s);

// ASCII upper case of one unit; every other unit is left as it is.
inline uint16_t foldUnit(uint16_t u) { return (u >= 'a' && u <= 'z') ? uint16_t(u - 32) : u; }

// The first n units of a and b are equal (after folding when fold is set).
inline bool unitsEqual(const uint16_t* a, const uint16_t* b, int n, bool fold) {
  for (int i = 0; i < n; i++) {
    uint16_t x = a[i], y = b[i];
    if (fold) {
      x = foldUnit(x);
      y = foldUnit(y);
    }
    if (x != y) return false;
  }
  return true;
}
