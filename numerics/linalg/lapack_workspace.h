// The work area of the LAPACK built-ins: the free space above the data
// stack's top, checked against the built-in's minimum before anything on
// the stack changes, then handed out array by array. Arrays start on 16-byte
// boundaries (complex elements are pairs of doubles); the minimum counts
// every array rounded up to 16 bytes and 8 bytes for aligning the start.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "numerics/linalg/lapack_prototypes.h"

// The bytes a sequence of arrays takes in the work area.
struct LapackLayoutSize {
  int64_t bytes = 8;
  LapackLayoutSize& doubles(int64_t count);
  LapackLayoutSize& complexes(int64_t count) { return doubles(2 * count); }
  LapackLayoutSize& ints(int64_t count) { return doubles((count + 1) / 2); }
};

// Room of a built-in: `resultCells` cells of `pushes` values pushed first,
// then the work area of `workBytes` above them. The minimum is the larger
// of `figure` (bytes) and what these need; 3 (the shortfall noted for the
// growth) or 1 when the stacks lack it, else 0.
int checkLapackRoom(EngineContext* ctx, int64_t figure, int64_t resultCells, int pushes,
                    int64_t workBytes);

// The minimum of checkLapackRoom in bytes.
int64_t lapackMinimumBytes(int64_t figure, int64_t resultCells, int64_t workBytes);

struct LapackWorkArea {
  uint8_t* next;
  uint8_t* end;
};

// Opens the work area at the data stack's current top (after the pushes).
LapackWorkArea openLapackWorkArea(EngineContext* ctx);
double* takeLapackDoubles(LapackWorkArea* w, int64_t count);
inline double* takeLapackComplexes(LapackWorkArea* w, int64_t count) {
  return takeLapackDoubles(w, 2 * count);
}
LapackInt* takeLapackInts(LapackWorkArea* w, int64_t count);
// The elements of `elementBytes` left after the arrays, at most INT32_MAX:
// the LWORK handed to a routine with the rest of the area as its workspace.
LapackInt remainingLapackWork(const LapackWorkArea& w, int elementBytes);
