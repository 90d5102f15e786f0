/*
 * Probes the processor on the first call and returns that stored answer afterwards.
 */
#include "engine/core/vector_instructions.h"

const VectorInstructions& vectorInstructions() {
  static const VectorInstructions found = [] {
    // Must come first: it fills the data the support queries read.
    __builtin_cpu_init();
    VectorInstructions v;
    v.avx2 = __builtin_cpu_supports("avx2");
    v.avx512 = __builtin_cpu_supports("avx512f");
    return v;
  }();
  return found;
}
