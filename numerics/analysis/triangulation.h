// Delaunay triangulation in any number of dimensions by Bowyer-Watson
// insertion inside an enclosing simplex, with circumspheres from a
// least-squares fit; and point location in a triangulation by barycentric
// coordinates. Points are rows of a row-major n x d matrix; simplices are
// rows of d + 1 zero-based int32 point indices.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Cells of work computeCircumsphere needs: d (d+1)^2 / 2 + d^2 + 2d +
// floor(d/2) + 1.
int64_t circumsphereWorkCells(int d);

// Centre of the sphere through the d + 1 points (rows of points) named in
// vertices, and its squared radius when radiusSquared is not null.
void computeCircumsphere(const double* points, int d, const int32_t* vertices, double* centre,
                         double* radiusSquared, double* work);

// Bytes of the working triangulation per simplex: circumsphere, vertices
// and one boundary facet.
inline int64_t bytesPerSimplex(int d) { return 16 * int64_t(d) + 12; }

enum TriangulationResult {
  TriangulationDone = 0,
  TriangulationFull = 3,
  TriangulationHalted = 501
};

// Triangulates the n points in the first n rows of points, an
// (n + d + 1) x d matrix whose last d + 1 rows it may fill with the corners
// of an enclosing simplex. area (areaBytes, 8-byte aligned) holds all the
// bookkeeping; on success *simplices points into it at count rows of d + 1
// vertices, in insertion order. onHull (n flags, or null) marks the points
// on the hull. Points far from unit size are scaled by a power of two for
// the work and back. In the plane the exact algorithm of
// triangulatePlane runs; in other dimensions the enclosing simplex's
// corners are real points, and onHull marks the points of simplices that
// touched it. TriangulationFull when the area is too small (checked for
// n + d simplices before any work), 501 when ctx (or null) reports a user
// break.
int triangulatePoints(double* points, int n, int d, uint8_t* onHull, void* area, int64_t areaBytes,
                      int32_t** simplices, int* count, EngineContext* ctx);

// Cells of work locateInSimplices needs: two (d+1) x (d+1) matrices, two
// vectors and the permutation of the elimination.
inline int64_t locationWorkCells(int d) {
  return (2 * int64_t(d) + 2) * (d + 1) + 2 * d + 2 + (d + 2) / 2;
}

// For each of the m query rows of xi (m x d): the 1-based index of the first
// of the nt simplices (rows of d + 1 one-based indices of the n points, as
// doubles) that holds it, 0 for none, and its barycentric coordinates in
// bary (m x (d + 1), NaN for none; bary may be null). A coordinate within
// 1e-12 of [0, 1] counts as inside, so that a point on a shared face, which
// rounding may put just outside both, finds the first. Returns 29 when a
// simplex names a point outside 1 .. n, else 0.
int locateInSimplices(const double* points, int n, int d, const double* simplices, int nt,
                      const double* xi, int m, int32_t* index, double* bary, double* work);
// The same over zero-based int32 simplices (as triangulatePoints leaves them).
int locateInTriangulation(const double* points, int n, int d, const int32_t* simplices, int nt,
                          const double* xi, int m, int32_t* index, double* bary, double* work);
