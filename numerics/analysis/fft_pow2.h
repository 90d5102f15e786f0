// The butterflies of a forward power-of-two transform.
#pragma once

#include <cstdint>

// Forward butterflies of a contiguous complex sequence of power-of-two
// length n already in bit-reversed order, in place. The inverse is the same
// with the real and imaginary arrays exchanged.
void computePow2Butterflies(double* re, double* im, int64_t n);
