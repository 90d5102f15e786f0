// Exact sign of the in-sphere determinant for 2-D and 3-D simplices, by
// expansion arithmetic (sums of non-overlapping doubles), so that the
// triangulation decides ties between cocircular or cospherical points the
// same way wherever it meets them.
#pragma once

#include <cstdint>

// What exactInSphere gives when it cannot decide: another dimension, a flat
// simplex, or (never seen in practice) an expansion too long for its room.
constexpr int ExactUndecided = 2;

// For the simplex of the d + 1 points (rows of points, d = 2 or 3) named by
// vertices, and the point p: +1 when p lies strictly inside its
// circumsphere, -1 strictly outside, 0 on it; ExactUndecided otherwise.
int exactInSphere(const double* points, int d, const int32_t* vertices, const double* p);

// The sign of the orientation determinant of the plane points a, b, c:
// +1 when c lies left of the line from a to b, -1 right of it, 0 on it.
int exactOrientation2d(const double* a, const double* b, const double* c);
