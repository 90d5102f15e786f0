// Bowyer-Watson in the plane with ghost triangles. A ghost (u, v, Ghost)
// stands for the hull edge u -> v with the outside on its left; real
// triangles are counter-clockwise, so each edge appears once in each
// direction. A point deletes the triangles whose circle holds it and the
// hole's boundary edges, each still directed as in its deleted triangle,
// are joined to the point.
#include "numerics/analysis/plane_triangulation.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/interrupts.h"
#include "numerics/analysis/exact_predicates.h"
#include "numerics/analysis/triangulation.h"

namespace {

constexpr int32_t Ghost = -1;
constexpr double Eps = 0x1p-53;
// Error bounds of the floating-point determinants relative to the sums of
// the magnitudes of their terms (Shewchuk's first filters).
constexpr double OrientationBound = (3 + 16 * Eps) * Eps;
constexpr double InCircleBound = (10 + 96 * Eps) * Eps;

struct Plane {
  const double* points;
  int n;
  int64_t capacity;  // triangles, also boundary edges
  int32_t* triangles;
  int32_t* edges;
  int64_t count = 0, edgeCount = 0;
  const double* at(int32_t v) const { return points + 2 * int64_t(v); }
  int32_t* triangle(int64_t s) const { return triangles + 3 * s; }
  // Points with a NaN or infinite coordinate take no part.
  bool finite(int32_t v) const { return std::isfinite(at(v)[0]) && std::isfinite(at(v)[1]); }
};

// +1 when c lies left of the line a -> b, -1 right of it, 0 on it.
int orientation(const double* a, const double* b, const double* c) {
  const double left = (a[0] - c[0]) * (b[1] - c[1]);
  const double right = (a[1] - c[1]) * (b[0] - c[0]);
  const double det = left - right, bound = OrientationBound * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return exactOrientation2d(a, b, c);
}

// +1 when q lies inside the circle of the counter-clockwise triangle t.
int inCircle(const Plane& w, const int32_t* t, const double* q) {
  const double *a = w.at(t[0]), *b = w.at(t[1]), *c = w.at(t[2]);
  const double adx = a[0] - q[0], ady = a[1] - q[1];
  const double bdx = b[0] - q[0], bdy = b[1] - q[1];
  const double cdx = c[0] - q[0], cdy = c[1] - q[1];
  const double bc = bdx * cdy, cb = cdx * bdy, al = adx * adx + ady * ady;
  const double ca = cdx * ady, ac = adx * cdy, bl = bdx * bdx + bdy * bdy;
  const double ab = adx * bdy, ba = bdx * ady, cl = cdx * cdx + cdy * cdy;
  const double det = al * (bc - cb) + bl * (ca - ac) + cl * (ab - ba);
  const double permanent = (std::fabs(bc) + std::fabs(cb)) * al +
                           (std::fabs(ca) + std::fabs(ac)) * bl +
                           (std::fabs(ab) + std::fabs(ba)) * cl;
  const double bound = InCircleBound * permanent;
  if (det > bound) return 1;
  if (-det > bound) return -1;
  const int exact = exactInSphere(w.points, 2, t, q);
  return exact == ExactUndecided ? 0 : exact;
}

// q, on the line through u and v, lies strictly between them.
bool between(const double* u, const double* v, const double* q) {
  const int k = u[0] != v[0] ? 0 : 1;
  return u[k] < v[k] ? u[k] < q[k] && q[k] < v[k] : v[k] < q[k] && q[k] < u[k];
}

bool holds(const Plane& w, const int32_t* t, const double* q) {
  if (t[2] != Ghost) return inCircle(w, t, q) > 0;
  const double *u = w.at(t[0]), *v = w.at(t[1]);
  const int side = orientation(u, v, q);
  return side > 0 || (side == 0 && between(u, v, q));
}

bool addTriangle(Plane& w, int32_t a, int32_t b, int32_t c) {
  if (w.count == w.capacity) return false;
  int32_t* t = w.triangle(w.count++);
  t[0] = a;
  t[1] = b;
  t[2] = c;
  return true;
}

// Removes the edge v -> u from the boundary when it is there (the two
// triangles beside it both went), else appends u -> v.
bool toggleEdge(Plane& w, int32_t u, int32_t v) {
  for (int64_t q = 0; q < w.edgeCount; q++) {
    int32_t* e = w.edges + 2 * q;
    if (e[0] != v || e[1] != u) continue;
    std::memmove(e, e + 2, sizeof(int32_t) * size_t(2 * (w.edgeCount - q - 1)));
    w.edgeCount--;
    return true;
  }
  if (w.edgeCount == w.capacity) return false;
  w.edges[2 * w.edgeCount] = u;
  w.edges[2 * w.edgeCount + 1] = v;
  w.edgeCount++;
  return true;
}

bool insertPoint(Plane& w, int32_t i) {
  const double* q = w.at(i);
  w.edgeCount = 0;
  int64_t kept = 0;
  for (int64_t s = 0; s < w.count; s++) {
    const int32_t* t = w.triangle(s);
    if (holds(w, t, q)) {
      for (int k = 0; k < 3; k++)
        if (!toggleEdge(w, t[k], t[(k + 1) % 3])) return false;
      continue;
    }
    if (kept != s) std::memmove(w.triangle(kept), t, 3 * sizeof(int32_t));
    kept++;
  }
  w.count = kept;
  for (int64_t e = 0; e < w.edgeCount; e++) {
    const int32_t x = w.edges[2 * e], y = w.edges[2 * e + 1];
    // (x, y, i) in cyclic order, the ghost vertex brought to the end.
    const bool ok = y == Ghost   ? addTriangle(w, i, x, Ghost)
                    : x == Ghost ? addTriangle(w, y, i, Ghost)
                                 : addTriangle(w, x, y, i);
    if (!ok) return false;
  }
  return true;
}

// The first triangle: point 0, the first point apart from it and the first
// point off their line, counter-clockwise, with a ghost on each edge. False
// when every point lies on one line.
bool startTriangulation(Plane& w, int32_t corner[3]) {
  int32_t a = 0;
  while (a < w.n && !w.finite(a)) a++;
  int32_t b = a + 1;
  while (b < w.n && (!w.finite(b) || (w.at(b)[0] == w.at(a)[0] && w.at(b)[1] == w.at(a)[1]))) b++;
  if (b >= w.n) return false;
  for (int32_t c = 0; c < w.n; c++) {
    if (!w.finite(c)) continue;
    const int side = orientation(w.at(a), w.at(b), w.at(c));
    if (side == 0) continue;
    if (side < 0) std::swap(b, c);
    corner[0] = a;
    corner[1] = b;
    corner[2] = c;
    addTriangle(w, a, b, c);
    addTriangle(w, b, a, Ghost);
    addTriangle(w, c, b, Ghost);
    addTriangle(w, a, c, Ghost);
    return true;
  }
  return false;
}

}  // namespace

int triangulatePlane(const double* points, int n, uint8_t* onHull, void* area, int64_t areaBytes,
                     int32_t** triangles, int* count, EngineContext* ctx) {
  Plane w;
  w.points = points;
  w.n = n;
  w.capacity = areaBytes / PlaneBytesPerTriangle;
  if (w.capacity < int64_t(n) + 4) return TriangulationFull;
  w.triangles = static_cast<int32_t*>(area);
  w.edges = w.triangles + 3 * w.capacity;
  int32_t corner[3];
  if (!startTriangulation(w, corner)) {
    if (onHull)
      for (int i = 0; i < n; i++) onHull[i] = w.finite(i);
    *triangles = w.triangles;
    *count = 0;
    return TriangulationDone;
  }
  for (int32_t i = 0; i < n; i++) {
    if (i == corner[0] || i == corner[1] || i == corner[2] || !w.finite(i)) continue;
    if (!insertPoint(w, i)) return TriangulationFull;
    if (ctx && pollUserInterrupt(ctx)) return TriangulationHalted;
  }
  if (onHull)
    for (int i = 0; i < n; i++) onHull[i] = 0;
  int64_t kept = 0;
  for (int64_t s = 0; s < w.count; s++) {
    const int32_t* t = w.triangle(s);
    if (t[2] == Ghost) {
      if (onHull) onHull[t[0]] = onHull[t[1]] = 1;
      continue;
    }
    if (kept != s) std::memmove(w.triangle(kept), t, 3 * sizeof(int32_t));
    kept++;
  }
  *triangles = w.triangles;
  *count = int(kept);
  return TriangulationDone;
}
