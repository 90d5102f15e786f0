// Bowyer-Watson insertion: each point deletes the simplices whose
// circumsphere holds it and fills the hole with simplices from the hole's
// boundary facets to the point. A new simplex is its facet (in the order of
// the deleted simplex) followed by the point, so every simplex lists its
// vertices in insertion order and equal facets compare position by position.
#include "numerics/analysis/triangulation.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/interrupts.h"
#include "numerics/analysis/exact_predicates.h"
#include "numerics/analysis/plane_triangulation.h"
#include "numerics/linalg/elimination.h"
#include "numerics/linalg/svd.h"

int64_t circumsphereWorkCells(int d) {
  const int64_t e = int64_t(d);
  return e * (e + 1) * (e + 1) / 2 + e * e + 2 * e + e / 2 + 1;
}

void computeCircumsphere(const double* points, int d, const int32_t* vertices, double* centre,
                         double* radiusSquared, double* work) {
  const int m = d * (d + 1) / 2;
  double* a = work;         // m x d
  double* rhs = a + m * d;  // m
  double* v = rhs + m;      // d x d
  double* s = v + d * d;    // d
  double* svdWork = s + d;  // d doubles and d int32
  int row = 0;
  for (int j = 0; j <= d; j++)
    for (int k = j + 1; k <= d; k++, row++) {
      const double* pj = points + int64_t(vertices[j]) * d;
      const double* pk = points + int64_t(vertices[k]) * d;
      double r = 0;
      for (int c = 0; c < d; c++) {
        a[row * d + c] = pj[c] - pk[c];
        r += (pj[c] + pk[c]) * (pj[c] - pk[c]);
      }
      rhs[row] = r / 2;
    }
  decomposeSvdReal(a, m, d, s, v, svdWork);
  for (int c = 0; c < d; c++) centre[c] = 0;
  const double floor = double(d) * d * s[0] * 1.1102230246251565e-12;
  for (int i = 0; i < d && s[i] > floor; i++) {
    double dot = 0;
    for (int r = 0; r < m; r++) dot += a[r * d + i] * rhs[r];
    const double f = dot / s[i];
    for (int c = 0; c < d; c++) centre[c] += v[c * d + i] * f;
  }
  if (!radiusSquared) return;
  const double* p0 = points + int64_t(vertices[0]) * d;
  double r2 = 0;
  for (int c = 0; c < d; c++) r2 += (centre[c] - p0[c]) * (centre[c] - p0[c]);
  *radiusSquared = r2;
}

namespace {

// The working triangulation inside the caller's area.
struct Work {
  double* points;
  int n, d;
  int64_t capacity;  // simplices, also facets
  double* circumWork;
  double* spheres;  // per simplex: centre (d), squared radius
  int32_t* vertices;
  int32_t* facets;
  int64_t count = 0, facetCount = 0;
};

double* sphereOf(const Work& w, int64_t s) { return w.spheres + s * (w.d + 1); }
int32_t* verticesOf(const Work& w, int64_t s) { return w.vertices + s * (w.d + 1); }

void encloseThePoints(Work& w) {
  const int n = w.n, d = w.d;
  double* centre = sphereOf(w, 0);
  for (int c = 0; c < d; c++) {
    double lo = 0, hi = 0;
    for (int i = 0; i < n; i++) {
      const double x = w.points[int64_t(i) * d + c];
      if (i == 0 || x < lo) lo = x;
      if (i == 0 || x > hi) hi = x;
    }
    const double low = lo - (hi - lo) * 100000;
    const double high = hi + 3 * (hi - low);
    for (int k = 0; k <= d; k++) w.points[int64_t(n + k) * d + c] = low;
    w.points[int64_t(n + c) * d + c] = low + d * (high - low);
    centre[c] = (low + high) / 2;
  }
  centre[d] = INFINITY;
  for (int k = 0; k <= d; k++) verticesOf(w, 0)[k] = n + k;
  w.count = 1;
}

// Removes the facet from the boundary when it is there, else appends it.
bool toggleFacet(Work& w, const int32_t* facet) {
  const int d = w.d;
  for (int64_t q = 0; q < w.facetCount; q++) {
    int32_t* f = w.facets + q * d;
    if (std::memcmp(f, facet, sizeof(int32_t) * size_t(d)) != 0) continue;
    std::memmove(f, f + d, sizeof(int32_t) * size_t((w.facetCount - q - 1) * d));
    w.facetCount--;
    return true;
  }
  if (w.facetCount == w.capacity) return false;
  std::memcpy(w.facets + w.facetCount * d, facet, sizeof(int32_t) * size_t(d));
  w.facetCount++;
  return true;
}

// Whether the simplex's circumsphere strictly holds the point. In 2-D and
// 3-D a near tie is decided exactly, so cocircular and cospherical points
// get one answer from every simplex and the cavity stays star-shaped.
bool holds(const Work& w, int64_t s, const double* p) {
  const double* c = sphereOf(w, s);
  double r2 = 0;
  for (int k = 0; k < w.d; k++) r2 += (c[k] - p[k]) * (c[k] - p[k]);
  const double radius2 = c[w.d];
  if ((w.d == 2 || w.d == 3) && std::isfinite(radius2) &&
      !(std::fabs(r2 - radius2) > 1e-6 * std::fmax(r2, radius2))) {
    const int exact = exactInSphere(w.points, w.d, verticesOf(w, s), p);
    if (exact != ExactUndecided) return exact > 0;
  }
  return !(r2 >= radius2);  // NaN counts as inside
}

// Deletes the simplices whose sphere holds point i, collecting the boundary.
bool carveHole(Work& w, int i) {
  const int d = w.d;
  const double* p = w.points + int64_t(i) * d;
  w.facetCount = 0;
  int32_t facet[64];
  int64_t kept = 0;
  for (int64_t s = 0; s < w.count; s++) {
    const int32_t* v = verticesOf(w, s);
    if (holds(w, s, p)) {
      for (int k = 0; k <= d; k++) {
        for (int j = 0, o = 0; j <= d; j++)
          if (j != k) facet[o++] = v[j];
        if (!toggleFacet(w, facet)) return false;
      }
      continue;
    }
    if (kept != s) {
      std::memmove(verticesOf(w, kept), v, sizeof(int32_t) * size_t(d + 1));
      std::memmove(sphereOf(w, kept), sphereOf(w, s), sizeof(double) * size_t(d + 1));
    }
    kept++;
  }
  w.count = kept;
  return true;
}

bool fillHole(Work& w, int i) {
  const int d = w.d;
  for (int64_t q = 0; q < w.facetCount; q++) {
    if (w.count == w.capacity) return false;
    int32_t* v = verticesOf(w, w.count);
    std::memcpy(v, w.facets + q * d, sizeof(int32_t) * size_t(d));
    v[d] = i;
    double* sphere = sphereOf(w, w.count);
    computeCircumsphere(w.points, d, v, sphere, sphere + d, w.circumWork);
    w.count++;
  }
  return true;
}

// Drops the simplices with a corner of the enclosing simplex, marking their
// real vertices, and packs the others' vertices at the start.
void dropEnclosure(Work& w, uint8_t* onHull) {
  const int d = w.d;
  int64_t kept = 0;
  for (int64_t s = 0; s < w.count; s++) {
    const int32_t* v = verticesOf(w, s);
    bool outer = false;
    for (int k = 0; k <= d; k++) outer = outer || v[k] >= w.n;
    if (outer) {
      if (onHull)
        for (int k = 0; k <= d; k++)
          if (v[k] < w.n) onHull[v[k]] = 1;
      continue;
    }
    if (kept != s) std::memmove(verticesOf(w, kept), v, sizeof(int32_t) * size_t(d + 1));
    kept++;
  }
  w.count = kept;
}

}  // namespace

namespace {

// The power of two that brings the largest finite coordinate near 1 when it
// is so large or small that squared distances and the exact predicates'
// products would overflow or underflow; 0 otherwise. Powers of two scale
// exactly and every decision is invariant under scaling.
int unitScaleExponent(const double* points, int64_t count) {
  double largest = 0;
  for (int64_t k = 0; k < count; k++)
    if (std::isfinite(points[k])) largest = std::fmax(largest, std::fabs(points[k]));
  if (largest == 0 || (largest >= 0x1p-100 && largest <= 0x1p100)) return 0;
  return -std::ilogb(largest);
}

void scalePoints(double* points, int64_t count, int exponent) {
  for (int64_t k = 0; k < count; k++) points[k] = std::ldexp(points[k], exponent);
}

int triangulateScaled(double* points, int n, int d, uint8_t* onHull, void* area, int64_t areaBytes,
                      int32_t** simplices, int* count, EngineContext* ctx);

}  // namespace

int triangulatePoints(double* points, int n, int d, uint8_t* onHull, void* area, int64_t areaBytes,
                      int32_t** simplices, int* count, EngineContext* ctx) {
  const int64_t cells = int64_t(n) * d;
  const int exponent = unitScaleExponent(points, cells);
  if (exponent != 0) scalePoints(points, cells, exponent);
  const int st =
      d == 2 ? triangulatePlane(points, n, onHull, area, areaBytes, simplices, count, ctx)
             : triangulateScaled(points, n, d, onHull, area, areaBytes, simplices, count, ctx);
  if (exponent != 0) scalePoints(points, cells, -exponent);
  return st;
}

namespace {

int triangulateScaled(double* points, int n, int d, uint8_t* onHull, void* area, int64_t areaBytes,
                      int32_t** simplices, int* count, EngineContext* ctx) {
  Work w;
  w.points = points;
  w.n = n;
  w.d = d;
  const int64_t reserve = 8 * circumsphereWorkCells(d);
  w.capacity = areaBytes < reserve ? 0 : (areaBytes - reserve) / bytesPerSimplex(d);
  if (w.capacity < int64_t(n) + d || d < 1 || d > 63) return TriangulationFull;
  w.circumWork = static_cast<double*>(area);
  w.spheres = w.circumWork + circumsphereWorkCells(d);
  w.vertices = reinterpret_cast<int32_t*>(w.spheres + w.capacity * (d + 1));
  w.facets = w.vertices + w.capacity * (d + 1);
  if (onHull)
    for (int i = 0; i < n; i++) onHull[i] = 0;
  encloseThePoints(w);
  for (int i = 0; i < n; i++) {
    if (!carveHole(w, i) || !fillHole(w, i)) return TriangulationFull;
    if (ctx && pollUserInterrupt(ctx)) return TriangulationHalted;
  }
  dropEnclosure(w, onHull);
  *simplices = w.vertices;
  *count = int(w.count);
  return TriangulationDone;
}

}  // namespace

namespace {

// Barycentric coordinates this far outside [0, 1] still count as inside.
constexpr double kFaceTolerance = 1e-12;

// Point location over simplices whose k-th vertex of simplex p is given by
// vertexOf(p, k) (zero-based, -1 when invalid).
template <typename VertexOf>
int locate(const double* points, int n, int d, int nt, VertexOf vertexOf, const double* xi, int m,
           int32_t* index, double* bary, double* work) {
  const int e = d + 1;
  double* a = work;         // e x e
  double* inv = a + e * e;  // e x e
  double* q = inv + e * e;  // e
  double* b = q + e;        // e
  int32_t* perm = reinterpret_cast<int32_t*>(b + e);
  for (int i = 0; i < m; i++) index[i] = 0;
  if (bary)
    for (int64_t k = 0; k < int64_t(m) * e; k++) bary[k] = NAN;
  for (int p = 0; p < nt; p++) {
    for (int k = 0; k < e; k++) {
      const int64_t t = vertexOf(p, k);
      if (t < 0 || t >= n) return 29;
      const double* v = points + t * d;
      for (int r = 0; r < d; r++) a[r * e + k] = v[r];
      a[d * e + k] = 1;
    }
    for (int r = 0; r < e; r++)
      for (int c = 0; c < e; c++) inv[r * e + c] = r == c ? 1.0 : 0.0;
    solveRealLinearSystemByRows(a, inv, e, e, perm, false);
    for (int i = 0; i < m; i++) {
      if (index[i]) continue;
      for (int r = 0; r < d; r++) q[r] = xi[int64_t(i) * d + r];
      q[d] = 1;
      bool inside = true;
      for (int r = 0; r < e && inside; r++) {
        double s = 0;
        for (int c = 0; c < e; c++) s += inv[r * e + c] * q[c];
        b[r] = s;
        inside = s >= -kFaceTolerance && s <= 1 + kFaceTolerance;
      }
      if (!inside) continue;
      index[i] = p + 1;
      if (bary)
        for (int r = 0; r < e; r++) bary[int64_t(i) * e + r] = b[r];
    }
  }
  return 0;
}

}  // namespace

int locateInSimplices(const double* points, int n, int d, const double* simplices, int nt,
                      const double* xi, int m, int32_t* index, double* bary, double* work) {
  auto vertexOf = [&](int p, int k) -> int64_t {
    const double t = simplices[int64_t(p) * (d + 1) + k];
    return t >= 1 && t <= n && t == std::floor(t) ? int64_t(t) - 1 : -1;
  };
  return locate(points, n, d, nt, vertexOf, xi, m, index, bary, work);
}

int locateInTriangulation(const double* points, int n, int d, const int32_t* simplices, int nt,
                          const double* xi, int m, int32_t* index, double* bary, double* work) {
  auto vertexOf = [&](int p, int k) -> int64_t { return simplices[int64_t(p) * (d + 1) + k]; };
  return locate(points, n, d, nt, vertexOf, xi, m, index, bary, work);
}
