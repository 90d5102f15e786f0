// fix, floor, ceil and round of double arrays, in place, on the real and
// imaginary parts separately.
#pragma once

#include "engine/core/context.h"

enum RoundingSelector : int {
  RoundTowardZero = 't',  // fix
  RoundDown = 'f',        // floor
  RoundUp = 'c',          // ceil
  RoundNearest = 'r',     // round: halves go up (2.5 gives 3, -2.5 gives -2)
};

namespace natives {

int roundToInteger(EngineContext* ctx, int selector);

}  // namespace natives
