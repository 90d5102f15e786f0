// The vector instruction sets this processor runs, asked once. Kernels built
// for several sets pick theirs from these answers, so that every choice in
// the process rests on the same query.
#pragma once

struct VectorInstructions {
  bool avx2 = false;
  bool avx512 = false;  // the AVX-512 foundation
};

const VectorInstructions& vectorInstructions();
