#include "render/depth_sort.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "render/depth_key_sort.h"
#include "render/depth_order_cache.h"
#include "render/depth_sort_grid.h"

namespace {

constexpr float CrossLow = 0.0001f, CrossHigh = 0.9999f;
constexpr float AreaShare = 0.001f;

// Bits of an item's moved field: moved while the ordering settles a
// conflict (cleared when the list is sorted again), and a cycle with it as
// the candidate has already split a pair of other items (kept).
constexpr uint8_t MovedNow = 1, PairSplitDone = 2;

bool isTriangle(const DepthSceneItem& it) {
  return it.type == DepthItemFront || it.type == DepthItemBack;
}

// Strict overlap of two items' projected boxes.
bool boxesOverlap(const DepthSceneItem& a, const DepthSceneItem& b) {
  return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

// Index of the edge joining vertices i and j of a triangle.
int edgeBetween(int i, int j) { return (i + 1) % 3 == j ? i : j; }

// Vertices by decreasing depth (vertex 0 nearest), edges carried along, and
// the bounding box of the projection.
void normaliseItem(DepthSceneItem& it) {
  int n = it.vertexCount;
  int perm[3] = {0, 1, 2};
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && it.z[perm[j]] > it.z[perm[j - 1]]; j--) {
      int t = perm[j];
      perm[j] = perm[j - 1];
      perm[j - 1] = t;
    }
  float x[3], y[3], z[3];
  int32_t edge[3] = {it.edge[0], it.edge[1], it.edge[2]};
  for (int i = 0; i < n; i++) {
    x[i] = it.x[perm[i]];
    y[i] = it.y[perm[i]];
    z[i] = it.z[perm[i]];
  }
  for (int i = 0; i < n; i++) {
    it.x[i] = x[i];
    it.y[i] = y[i];
    it.z[i] = z[i];
    if (n == 3)
      it.edge[i] = edge[edgeBetween(perm[i], perm[(i + 1) % 3])];
    else if (n == 2)
      it.edge[i] = edge[perm[i]];
  }
  it.xmin = it.xmax = it.x[0];
  it.ymin = it.ymax = it.y[0];
  for (int i = 1; i < n; i++) {
    it.xmin = leastOf(it.xmin, it.x[i]);
    it.xmax = greatestOf(it.xmax, it.x[i]);
    it.ymin = leastOf(it.ymin, it.y[i]);
    it.ymax = greatestOf(it.ymax, it.y[i]);
  }
}

float zmax(const DepthSceneItem& it) { return it.z[0]; }
float zmin(const DepthSceneItem& it) { return it.z[it.vertexCount - 1]; }

// The reserved list holds, for each position p of the order list, the least
// smallest depth of the items at positions 0 .. p: the scan for conflicts of
// an item stops where every item left is wholly nearer than it.
void refreshLeastDepth(DepthScene* s, int32_t from) {
  float least = from > 0 ? std::bit_cast<float>(s->reserved[from - 1]) : INFINITY;
  for (int32_t i = from; i < s->orderLength; i++) {
    least = leastOf(least, zmin(s->items[s->order[i]]));
    s->reserved[i] = std::bit_cast<int32_t>(least);
  }
}

bool restWhollyNearer(const DepthScene* s, int32_t p, float depth) {
  return std::bit_cast<float>(s->reserved[p]) >= depth;
}

// Sorts order[from, length) by largest depth, nearest first, and clears
// the moved flags of the sorted items. scratch, when given, has room for
// twice the sorted part and makes the sort linear (the same order).
void sortOrder(DepthScene* s, int32_t from, uint64_t* scratch) {
  int32_t* o = s->order + from;
  int32_t n = s->orderLength - from;
  if (n <= 0) return;
  sortByLargestDepth(o, n, s->items, scratch);
  for (int32_t i = 0; i < n; i++) s->items[o[i]].moved &= uint8_t(~MovedNow);
  refreshLeastDepth(s, from);
}

struct Plane {
  float a, b, c, d, tol;
  float at(float x, float y, float z) const { return a * x + b * y + c * z + d; }
  float dir(float x, float y, float z) const { return a * x + b * y + c * z; }
};

// The plane of a triangle, its normal turned towards the viewer (c >= 0).
Plane planeOf(const DepthSceneItem& t) {
  float ux = t.x[1] - t.x[0], uy = t.y[1] - t.y[0], uz = t.z[1] - t.z[0];
  float wx = t.x[2] - t.x[0], wy = t.y[2] - t.y[0], wz = t.z[2] - t.z[0];
  Plane p{uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx, 0, 0};
  if (p.c < 0) {
    p.a = -p.a;
    p.b = -p.b;
    p.c = -p.c;
  }
  p.d = -(p.a * t.x[0] + p.b * t.y[0] + p.c * t.z[0]);
  p.tol = 0.0001f * (std::fabs(p.a) + std::fabs(p.b) + std::fabs(p.c) + std::fabs(p.d));
  return p;
}

bool allNear(const Plane& p, const DepthSceneItem& it) {
  for (int i = 0; i < it.vertexCount; i++)
    if (p.at(it.x[i], it.y[i], it.z[i]) < -p.tol) return false;
  return true;
}

bool allFar(const Plane& p, const DepthSceneItem& it) {
  for (int i = 0; i < it.vertexCount; i++)
    if (p.at(it.x[i], it.y[i], it.z[i]) > p.tol) return false;
  return true;
}

float doubledArea(const DepthSceneItem& t) {
  return (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
}

// A point strictly inside the projection of a triangle: every barycentric
// weight above a small relative margin.
bool pointInside(const DepthSceneItem& t, float px, float py) {
  float area = doubledArea(t);
  if (std::fabs(area) < 0.0001f) return false;
  for (int i = 0; i < 3; i++) {
    int j = (i + 1) % 3, k = (i + 2) % 3;
    float w = ((t.x[j] - px) * (t.y[k] - py) - (t.x[k] - px) * (t.y[j] - py)) / area;
    if (!(w > 0.0001f)) return false;
  }
  return true;
}

// Crossing of two segments' projections: u from a's vertex 0, t from b's.
bool segmentsCross(const DepthSceneItem& a, const DepthSceneItem& b, float* u, float* t) {
  float ax = a.x[1] - a.x[0], ay = a.y[1] - a.y[0];
  float bx = b.x[1] - b.x[0], by = b.y[1] - b.y[0];
  float den = ax * by - ay * bx;
  if (den == 0) return false;
  float cx = b.x[0] - a.x[0], cy = b.y[0] - a.y[0];
  *u = (cx * by - cy * bx) / den;
  *t = (cx * ay - cy * ax) / den;
  return *u > CrossLow && *u<CrossHigh&& * t> CrossLow && *t < CrossHigh;
}

// Sign that makes the triangle's edge functions positive inside.
float insideSign(const DepthSceneItem& t) { return doubledArea(t) >= 0 ? 1.0f : -1.0f; }

float edgeFunction(const DepthSceneItem& t, int i, float sign, float px, float py) {
  int j = (i + 1) % 3;
  return sign * ((t.x[j] - t.x[i]) * (py - t.y[i]) - (t.y[j] - t.y[i]) * (px - t.x[i]));
}

// Squared length of the part of segment (x0, y0)-(x1, y1) inside a triangle.
float insideLength2(const DepthSceneItem& t, float x0, float y0, float x1, float y1) {
  float sign = insideSign(t), lo = 0, hi = 1;
  for (int i = 0; i < 3 && lo < hi; i++) {
    float f0 = edgeFunction(t, i, sign, x0, y0), f1 = edgeFunction(t, i, sign, x1, y1);
    if (f0 < 0 && f1 < 0) return 0;
    if (f0 < 0) lo = greatestOf(lo, f0 / (f0 - f1));
    if (f1 < 0) hi = leastOf(hi, f0 / (f0 - f1));
  }
  if (!(lo < hi)) return 0;
  float dx = (x1 - x0) * (hi - lo), dy = (y1 - y0) * (hi - lo);
  return dx * dx + dy * dy;
}

// The intersection of two triangles' projections (a convex polygon).
struct Polygon {
  int n = 0;
  float x[9], y[9];
};

Polygon clipTriangles(const DepthSceneItem& a, const DepthSceneItem& b) {
  Polygon p;
  for (int i = 0; i < 3; i++) {
    p.x[i] = a.x[i];
    p.y[i] = a.y[i];
  }
  p.n = 3;
  float sign = insideSign(b);
  for (int e = 0; e < 3 && p.n > 0; e++) {
    Polygon q;
    for (int i = 0; i < p.n; i++) {
      int j = (i + 1) % p.n;
      float fi = edgeFunction(b, e, sign, p.x[i], p.y[i]);
      float fj = edgeFunction(b, e, sign, p.x[j], p.y[j]);
      if (fi >= 0 && q.n < 9) {
        q.x[q.n] = p.x[i];
        q.y[q.n++] = p.y[i];
      }
      if ((fi >= 0) != (fj >= 0) && q.n < 9) {
        float t = fi / (fi - fj);
        q.x[q.n] = p.x[i] + t * (p.x[j] - p.x[i]);
        q.y[q.n++] = p.y[i] + t * (p.y[j] - p.y[i]);
      }
    }
    p = q;
  }
  return p;
}

float polygonArea(const Polygon& p, float* cx, float* cy) {
  float area2 = 0, sx = 0, sy = 0, mx = 0, my = 0;
  for (int i = 0; i < p.n; i++) {
    int j = (i + 1) % p.n;
    float cross = p.x[i] * p.y[j] - p.x[j] * p.y[i];
    area2 += cross;
    sx += (p.x[i] + p.x[j]) * cross;
    sy += (p.y[i] + p.y[j]) * cross;
    mx += p.x[i];
    my += p.y[i];
  }
  if (cx) {
    if (std::fabs(area2) > 1e-12f) {
      *cx = sx / (3 * area2);
      *cy = sy / (3 * area2);
    } else if (p.n > 0) {
      *cx = mx / float(p.n);
      *cy = my / float(p.n);
    }
  }
  return std::fabs(area2) / 2;
}

// Whether the projections of a and b overlap by more than a sliver.
bool projectionsOverlap(const DepthSceneItem& a, const DepthSceneItem& b) {
  bool ta = isTriangle(a), tb = isTriangle(b);
  if (a.type == DepthItemPoint) return tb && pointInside(b, a.x[0], a.y[0]);
  if (b.type == DepthItemPoint) return ta && pointInside(a, b.x[0], b.y[0]);
  if (!ta && !tb) {
    float u, t;
    return segmentsCross(a, b, &u, &t);
  }
  if (!ta || !tb) {
    const DepthSceneItem& seg = ta ? b : a;
    const DepthSceneItem& tri = ta ? a : b;
    float area = std::fabs(doubledArea(tri)) / 2;
    return insideLength2(tri, seg.x[0], seg.y[0], seg.x[1], seg.y[1]) > AreaShare * area;
  }
  float sum = (std::fabs(doubledArea(a)) + std::fabs(doubledArea(b))) / 2;
  return polygonArea(clipTriangles(a, b), nullptr, nullptr) > AreaShare * sum;
}

// Whether a (farther by largest depth) may be drawn before b; aPlane is
// a's plane when a is a triangle.
bool mayGoFirst(const DepthSceneItem& a, const Plane& aPlane, const DepthSceneItem& b) {
  if (zmax(a) <= zmin(b)) return true;
  if (!boxesOverlap(a, b)) return true;
  if (isTriangle(a) && allNear(aPlane, b)) return true;
  if (isTriangle(b) && allFar(planeOf(b), a)) return true;
  if (a.type == DepthItemSegment && b.type == DepthItemSegment) {
    // Depths of both at the crossing point; u runs from a's vertex 0.
    float u, t;
    if (segmentsCross(a, b, &u, &t)) {
      float depthA = (1 - u) * a.z[0] + u * a.z[1];
      float depthB = (1 - t) * b.z[0] + t * b.z[1];
      if (depthB > depthA) return true;
    }
  }
  return !projectionsOverlap(a, b);
}

// Two triangles whose conflict is only apparent: at the centroid of their
// projected intersection b's plane is at least as near as a's.
bool nearerAtCentroid(const DepthSceneItem& a, const DepthSceneItem& b) {
  float cx = 0, cy = 0;
  Polygon p = clipTriangles(a, b);
  if (p.n == 0) return false;
  polygonArea(p, &cx, &cy);
  Plane pa = planeOf(a), pb = planeOf(b);
  if (pa.c == 0 || pb.c == 0) return false;
  float za = -(pa.a * cx + pa.b * cy + pa.d) / pa.c;
  float zb = -(pb.a * cx + pb.b * cy + pb.d) / pb.c;
  return zb >= za;
}

struct Vertex {
  float x, y, z;
};

Vertex vertexOf(const DepthSceneItem& it, int i) { return {it.x[i], it.y[i], it.z[i]}; }

bool sameVertex(Vertex u, Vertex v) { return u.x == v.x && u.y == v.y && u.z == v.z; }

Vertex cutPoint(const Plane& p, Vertex from, Vertex to) {
  float den = p.dir(from.x - to.x, from.y - to.y, from.z - to.z);
  float t = den != 0 ? p.at(from.x, from.y, from.z) / den : 0;
  return {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z)};
}

void setTriangle(DepthSceneItem& it, Vertex v0, Vertex v1, Vertex v2, int32_t e0, int32_t e1,
                 int32_t e2) {
  const Vertex v[3] = {v0, v1, v2};
  for (int i = 0; i < 3; i++) {
    it.x[i] = v[i].x;
    it.y[i] = v[i].y;
    it.z[i] = v[i].z;
  }
  it.edge[0] = e0;
  it.edge[1] = e1;
  it.edge[2] = e2;
  normaliseItem(it);
}

// A copy of item b appended to the scene and the order list.
DepthSceneItem& appendCopy(DepthScene* s, int32_t b) {
  int32_t index = s->count++;
  s->items[index] = s->items[b];
  s->items[index].moved = 0;
  s->order[s->orderLength++] = index;
  return s->items[index];
}

// The split functions name in *reshaped the item they cut smaller.
bool splitSegment(DepthScene* s, const DepthSceneItem& cutter, int32_t bi, bool forced,
                  int32_t* reshaped) {
  if (!(s->count + 1 < s->capacity)) return false;
  Plane p = planeOf(cutter);
  DepthSceneItem& b = s->items[bi];
  Vertex P = vertexOf(b, 0), Q = vertexOf(b, 1);
  float den = p.dir(P.x - Q.x, P.y - Q.y, P.z - Q.z);
  if (den == 0) return false;
  float t = p.at(P.x, P.y, P.z) / den;
  if (!(t > CrossLow && t < CrossHigh)) return false;
  Vertex c = {P.x + t * (Q.x - P.x), P.y + t * (Q.y - P.y), P.z + t * (Q.z - P.z)};
  // A cut that rounds onto an end leaves the segment as it was: the same
  // conflict would come back and split it again until the scene is full.
  if (sameVertex(c, P) || sameVertex(c, Q)) return false;
  if (!forced && !pointInside(cutter, c.x, c.y)) return false;
  DepthSceneItem& n = appendCopy(s, bi);
  n.x[0] = c.x, n.y[0] = c.y, n.z[0] = c.z;
  n.edge[0] = DepthEdgeInner;
  normaliseItem(n);
  DepthSceneItem& old = s->items[bi];
  old.x[1] = c.x, old.y[1] = c.y, old.z[1] = c.z;
  old.edge[1] = DepthEdgeInner;
  normaliseItem(old);
  *reshaped = bi;
  return true;
}

int side(const Plane& p, const DepthSceneItem& t, int i) {
  float v = p.at(t.x[i], t.y[i], t.z[i]);
  return v > p.tol ? 1 : v < -p.tol ? -1 : 0;
}

// The vertex alone on its side of the plane, or -1 without an opposite pair.
int loneVertex(const int* sd) {
  if (sd[0] * sd[1] < 0) return sd[2] == sd[0] ? 1 : 0;
  if (sd[0] != 0 && sd[0] * sd[2] < 0) return 2;
  if (sd[0] == 0 && sd[1] * sd[2] < 0) return 1;
  return -1;
}

bool splitTriangle(DepthScene* s, int32_t ai, int32_t bi, bool forced, int32_t* reshaped) {
  if (!(s->count + 2 < s->capacity)) return false;
  const DepthSceneItem& a = s->items[ai];
  const DepthSceneItem& b = s->items[bi];
  Plane p = planeOf(a);
  int sd[3] = {side(p, b, 0), side(p, b, 1), side(p, b, 2)};
  int d = loneVertex(sd);
  if (d < 0) return false;
  int d1 = (d + 1) % 3, d2 = (d + 2) % 3;
  Vertex vd = vertexOf(b, d), v1 = vertexOf(b, d1), v2 = vertexOf(b, d2);
  Vertex p1 = sd[d1] == 0 ? v1 : cutPoint(p, vd, v1);
  Vertex p2 = sd[d2] == 0 ? v2 : cutPoint(p, vd, v2);
  // Both cuts on ends of their edges: one piece is b again, the others
  // have no area, and the split would repeat until the scene is full.
  if ((sameVertex(p1, vd) || sameVertex(p1, v1)) && (sameVertex(p2, vd) || sameVertex(p2, v2)))
    return false;
  if (!forced) {
    float area = std::fabs(doubledArea(a)) / 2;
    if (insideLength2(a, p1.x, p1.y, p2.x, p2.y) < AreaShare * area) return false;
  }
  int32_t ed = b.edge[d], e1 = b.edge[d1], e2 = b.edge[d2];
  const int32_t inner = DepthEdgeInner;
  if (sd[d2] == 0) {
    setTriangle(appendCopy(s, bi), v1, v2, p1, e1, inner, ed);
  } else if (sd[d1] == 0) {
    setTriangle(appendCopy(s, bi), v1, v2, p2, e1, e2, inner);
  } else {
    setTriangle(appendCopy(s, bi), v1, v2, p1, e1, inner, ed);
    setTriangle(appendCopy(s, bi), p2, p1, v2, inner, inner, e2);
  }
  // Vertex d keeps its position; the cut replaces the far side.
  Vertex v[3];
  v[d] = vd, v[d1] = p1, v[d2] = p2;
  int32_t e[3];
  e[d] = ed, e[d1] = inner, e[d2] = e2;
  setTriangle(s->items[bi], v[0], v[1], v[2], e[0], e[1], e[2]);
  *reshaped = bi;
  return true;
}

// Splits item b along the plane of item a; true when the scene changed.
bool splitDepthItem(DepthScene* s, int32_t ai, int32_t bi, bool forced, int32_t* reshaped) {
  const DepthSceneItem& a = s->items[ai];
  const DepthSceneItem& b = s->items[bi];
  if (a.type == DepthItemPoint || b.type == DepthItemPoint) return false;
  bool ta = isTriangle(a), tb = isTriangle(b);
  if (!ta && !tb) return false;
  if (!ta) return splitSegment(s, b, ai, forced, reshaped);
  if (!tb) return splitSegment(s, a, bi, forced, reshaped);
  if (splitTriangle(s, ai, bi, forced, reshaped)) return true;
  return forced && splitTriangle(s, bi, ai, forced, reshaped);
}

// The ordering's state: the scene and the grid over its items.
struct Ordering {
  DepthScene* s;
  DepthGrid grid;
  bool hasSortRoom;  // the sort has its scratch room while memory allows
  uint64_t* sortRoom;
  size_t sortRoomBytes;
};

void placeFrom(Ordering& o, int32_t from) {
  if (!o.grid.on) return;
  for (int32_t i = from; i < o.s->orderLength; i++) o.grid.position[o.s->order[i]] = i;
}

void reorder(Ordering& o, int32_t from) {
  const size_t need = 2 * size_t(o.s->orderLength - from) * sizeof(uint64_t);
  if (o.hasSortRoom && o.sortRoom == nullptr) {
    o.sortRoom =
        static_cast<uint64_t*>(borrowDepthSortArray(DepthSlotSortRoom, need, &o.sortRoomBytes));
  } else if (o.hasSortRoom && need > o.sortRoomBytes) {
    void* grown = growDepthSortArray(o.sortRoom, need, &o.sortRoomBytes);
    if (grown) o.sortRoom = static_cast<uint64_t*>(grown);
  }
  o.hasSortRoom = o.sortRoom != nullptr && need <= o.sortRoomBytes;
  sortOrder(o.s, from, o.hasSortRoom ? o.sortRoom : nullptr);
  placeFrom(o, from);
}
// The positions below q of the items whose boxes overlap the box of the
// item at q, nearest last, in o.grid.found (or every position when the
// grid does not answer); their count. Any depth: the plane of a triangle
// reaches beyond its own depths.
int32_t overlapCandidates(Ordering& o, int32_t q, bool* direct) {
  DepthSceneItem probe = o.s->items[o.s->order[q]];
  probe.z[0] = INFINITY;  // no item is wholly nearer than that
  const int32_t count = findInDepthGrid(&o.grid, probe, q);
  *direct = count < 0;
  return *direct ? q : count;
}

// In a cycle: a forced split of a with b, else of a with each moved item,
// else of a pair of positions below r whose boxes overlap (outer position
// from r - 1 down, inner from the outer one down). Two items whose
// projections do not meet have no order to settle, so their split would
// only spend the scene's room; only a pair with a triangle can split
// (points never split, two segments neither).
bool forcedSplit(Ordering& o, int32_t r, int32_t a, int32_t b, int32_t* reshaped) {
  DepthScene* s = o.s;
  if (!(s->count + 1 < s->capacity)) return false;
  if (splitDepthItem(s, a, b, true, reshaped)) return true;
  for (int32_t q = r - 1; q >= 0; q--) {
    int32_t c = s->order[q];
    if (c != b && (s->items[c].moved & MovedNow) && splitDepthItem(s, a, c, true, reshaped))
      return true;
  }
  // A pair split by force leaves the cycle's own items as they were when
  // it cuts neither: the cycle comes back, and searching again would only
  // spend the scene's room. Once per candidate.
  if (s->items[a].moved & PairSplitDone) return false;
  bool triangles = false;
  for (int32_t q = 0; q < r && !triangles; q++) triangles = isTriangle(s->items[s->order[q]]);
  if (!triangles) return false;
  for (int32_t q = r - 1; q >= 0; q--) {
    const int32_t outer = s->order[q];
    if (s->items[outer].type == DepthItemPoint) continue;
    const bool anyPartner = isTriangle(s->items[outer]);
    bool direct = false;
    const int32_t count = overlapCandidates(o, q, &direct);
    for (int32_t k = 0; k < count; k++) {
      const int32_t inner = s->order[direct ? q - 1 - k : o.grid.found[k]];
      const DepthSceneItem& it = s->items[inner];
      if ((!anyPartner && !isTriangle(it)) || !boxesOverlap(s->items[outer], it)) continue;
      depthForcedSplitTries++;
      if (splitDepthItem(s, outer, inner, true, reshaped)) {
        s->items[a].moved |= PairSplitDone;
        return true;
      }
    }
  }
  return false;
}

// The positions below r that the item there is checked against, nearest
// first, up to where every item left is wholly nearer: the ones the grid
// finds in the cells of its box (no other can overlap it), or all of them.
struct Scan {
  int32_t a, next, count, at;
  float depth;
  bool direct;
  Plane plane;  // of a triangle a
};

Scan beginScan(Ordering& o, int32_t r) {
  Scan c{};
  c.a = o.s->order[r];
  const DepthSceneItem& it = o.s->items[c.a];
  c.depth = zmax(it);
  if (isTriangle(it)) c.plane = planeOf(it);
  c.next = r - 1;
  c.count = findInDepthGrid(&o.grid, it, r);
  c.direct = c.count < 0;
  return c;
}

// The next position whose item the scanned one may not simply precede, or
// -1. The least depths only fall along the list, so the first position
// where the rest is wholly nearer ends the scan whether the grid found an
// item there or below it.
int32_t nextConflict(const Ordering& o, Scan& c) {
  const DepthScene* s = o.s;
  const DepthSceneItem& a = s->items[c.a];
  for (;;) {
    int32_t p = c.direct ? c.next-- : c.at < c.count ? o.grid.found[c.at++] : -1;
    if (p < 0 || restWhollyNearer(s, p, c.depth)) {
      c.next = -1, c.at = c.count;
      return -1;
    }
    if (!mayGoFirst(a, c.plane, s->items[s->order[p]])) return p;
  }
}

// The pieces a split made, and the item it cut smaller, entered by their
// boxes.
void enterSplit(Ordering& o, int32_t countBefore, int32_t reshaped) {
  for (int32_t i = countBefore; i < o.s->count && o.grid.on; i++)
    enterDepthGridItem(&o.grid, o.s, i);
  if (reshaped >= 0 && o.grid.on) enterDepthGridItem(&o.grid, o.s, reshaped);
}

void orderAndDraw(DepthScene* s, bool useGrid, DepthPointCallback point,
                  DepthSegmentCallback segment, DepthTriangleCallback triangle, void* context,
                  DepthOrderRecording* recording = nullptr) {
  for (int32_t i = 0; i < s->count; i++) {
    normaliseItem(s->items[i]);
    s->order[i] = i;
  }
  s->orderLength = s->count;
  Ordering o{s, {}, useGrid, nullptr, 0};
  reorder(o, 0);
  if (useGrid) openDepthGrid(&o.grid, s);
  placeFrom(o, 0);
  int32_t r = s->orderLength - 1;
  int32_t lowestMoved = INT32_MAX;
  while (r >= 0) {
    Scan c = beginScan(o, r);
    bool restart = false;
    for (int32_t p = nextConflict(o, c); p >= 0; p = nextConflict(o, c)) {
      int32_t a = c.a, b = s->order[p], countBefore = s->count, reshaped = -1;
      bool split = splitDepthItem(s, a, b, false, &reshaped);
      if (!split && isTriangle(s->items[a]) && isTriangle(s->items[b]) &&
          nearerAtCentroid(s->items[a], s->items[b]))
        continue;
      if (!split && !(s->items[b].moved & MovedNow)) {
        for (int32_t q = p; q < r; q++) s->order[q] = s->order[q + 1];
        s->order[r] = b;
        refreshLeastDepth(s, p);
        placeFrom(o, p);
        s->items[a].moved |= MovedNow;
        if (p < lowestMoved) lowestMoved = p;
        c = beginScan(o, r);  // scan again below r with b as the candidate
        continue;
      }
      if (split || forcedSplit(o, r, a, b, &reshaped)) {
        depthSplitsMade++;
        enterSplit(o, countBefore, reshaped);
        reorder(o, p < lowestMoved ? p : lowestMoved);
        lowestMoved = INT32_MAX;
        r = s->orderLength - 1;
        restart = true;
      }
      break;  // a cycle no split resolves: a is drawn anyway
    }
    if (restart) continue;
    drawDepthItem(s->items[c.a], point, segment, triangle, context);
    if (recording) recordDepthOrderItem(recording, s->items[c.a]);
    if (o.grid.on) o.grid.position[c.a] = -1;
    s->orderLength = r;
    if (lowestMoved < r) reorder(o, lowestMoved);
    lowestMoved = INT32_MAX;
    r = s->orderLength - 1;
  }
  closeDepthGrid(&o.grid);
  returnDepthSortArray(DepthSlotSortRoom, o.sortRoom, o.sortRoomBytes);
}

}  // namespace

void drawDepthItem(const DepthSceneItem& it, DepthPointCallback point, DepthSegmentCallback segment,
                   DepthTriangleCallback triangle, void* context) {
  if (it.type == DepthItemPoint) {
    if (point) point(context, it.style, it.data, it.value, it.x[0], it.y[0], it.z[0]);
  } else if (it.type == DepthItemSegment) {
    if (segment) segment(context, it.style, it.data, it.value, it.x, it.y, it.z, it.edge);
  } else if (triangle) {
    triangle(context, it.style, it.data, it.value, it.x, it.y, it.z, it.edge,
             it.type == DepthItemFront);
  }
}

void renderDepthScene(DepthScene* scene, DepthPointCallback point, DepthSegmentCallback segment,
                      DepthTriangleCallback triangle, void* context, DepthLookAhead ahead) {
  if (!scene || replayDepthOrder(scene, point, segment, triangle, context, ahead)) return;
  DepthOrderRecording* recording = beginDepthOrderRecording(scene);
  orderAndDraw(scene, true, point, segment, triangle, context, recording);
  if (recording) finishDepthOrderRecording(recording, scene);
}

void renderDepthSceneByScan(DepthScene* scene, DepthPointCallback point,
                            DepthSegmentCallback segment, DepthTriangleCallback triangle,
                            void* context) {
  if (scene) orderAndDraw(scene, false, point, segment, triangle, context);
}
