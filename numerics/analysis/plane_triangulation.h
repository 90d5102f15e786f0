// Delaunay triangulation of plane points by Bowyer-Watson insertion with a
// vertex at infinity: every hull edge carries a ghost triangle whose "circle"
// is the open half-plane beyond the edge (and the edge's own inside), so the
// result covers the convex hull exactly, whatever the points' spread,
// however near collinear they lie. Orientation and in-circle signs are
// exact (filtered floating point, expansion arithmetic near ties).
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Bytes per triangle of the working area: its three vertices and one
// boundary edge.
constexpr int64_t PlaneBytesPerTriangle = 20;

// Triangulates the n points (rows of the n x 2 matrix points) in the area;
// on success *triangles points into it at count counter-clockwise triangles
// of zero-based indices, each a boundary edge followed by the point whose
// insertion made it. Duplicates of earlier points and points with a NaN or
// infinite coordinate are left out; points all on one line give no
// triangle. onHull (n flags, or null) marks the hull's vertices (every
// finite point when there is no triangle). Returns the codes of
// triangulatePoints.
int triangulatePlane(const double* points, int n, uint8_t* onHull, void* area, int64_t areaBytes,
                     int32_t** triangles, int* count, EngineContext* ctx);
