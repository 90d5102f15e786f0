// conv's outputs computed many at a time in vector lanes. Each lane keeps
// its own sum and adds its terms in ascending i, multiplying then adding
// (no fused multiply-add), so every output has the bits of the plain loop.
#pragma once

#include <cstdint>

namespace convlanes {

// Zero cells the padded copy of y needs before and after its elements.
constexpr int64_t Padding = 64;

// One sequence of conv: x read at x[i * xStep], y contiguous at y[0..ly)
// with Padding readable cells on each side; outputs k in [0, lout) go to
// out[k * outStep], each the sum over i + j = k + offset of x[i] y[j].
struct Run {
  const double* x;
  int64_t xStep, lx;
  const double* y;
  int64_t ly;
  double* out;
  int64_t outStep, lout, offset;
  // No infinity or NaN in x: a term whose y index lies in the padding then
  // adds an exact zero, which changes no sum, and needs no mask.
  bool xFinite;
};

// The kernel the processor runs for a y of ly elements: its outputs per
// block, 0 where none pays (few terms per output run faster in the plain
// loop). pays: whether one may, for some x.
int lanes(int64_t ly, bool xFinite);
bool pays(int64_t ly);

// Outputs [k0, k1) of the run, k0 a multiple of lanes(r.ly, r.xFinite),
// which is not 0.
void convolveBlocks(const Run& r, int64_t k0, int64_t k1);

// Tests: the widest vector in bytes the kernels may use (16, 32 or 64; 0:
// all the processor has), so that each kernel runs where the processor
// has it.
void setWidestVectorForTests(int bytes);

}  // namespace convlanes
