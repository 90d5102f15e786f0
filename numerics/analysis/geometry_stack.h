// Steps shared by the geometry built-ins: point matrices packed from
// coordinate vectors and triangulations run in the free data stack.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// A plain real matrix read at a stack position (the real part only).
struct PointMatrix {
  int rows, columns;
  const double* data;
};
int readPointMatrix(EngineContext* ctx, int position, PointMatrix* m);

// Pushes the n x 2 matrix [x y] of the real arrays at positions xPos and
// yPos, each read in storage order (20 when their element counts differ).
int pushPackedPoints(EngineContext* ctx, int xPos, int yPos);

// A triangulation whose simplices lie at the top end of the free data
// stack: count rows of d + 1 zero-based int32 indices. Pushes may use the
// free space below it, up to `limit`, as long as reserveBelow allows.
struct StackTriangulation {
  int32_t* simplices;
  int count, d;
  uint64_t* limit;  // the first cell the simplices occupy
  uint8_t* onHull;  // the flags pushed with the work copy, or null
};

// Pushes the (n + d + 1) x d working copy of the points and, with onHull,
// the n x 1 logical array (0 x 0 when n = 0) above it, then triangulates.
// Nothing is left changed on failure (3 with the shortfall noted, 501).
int triangulateOnStack(EngineContext* ctx, const PointMatrix& points, bool onHull,
                       StackTriangulation* t);

// True when cells more cells fit below the triangulation's simplices; notes
// the shortfall otherwise.
bool fitsBelow(EngineContext* ctx, const StackTriangulation& t, int64_t cells);

// Pushes the count x (d + 1) matrix of one-based indices.
int pushSimplexMatrix(EngineContext* ctx, const StackTriangulation& t);
