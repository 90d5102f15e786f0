// Random doubles for property tests: every binary exponent, subnormals
// included, from the caller's seeded generator.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace testsupport {

// A finite, non-zero double with random bits; one in eight is subnormal.
inline double anyFiniteDouble(std::mt19937_64& random) {
  for (;;) {
    uint64_t bits = random();
    if (random() % 8 == 0) bits &= 0x800FFFFFFFFFFFFFu;
    double v = std::bit_cast<double>(bits);
    if (std::isfinite(v) && v != 0) return v;
  }
}

}  // namespace testsupport
