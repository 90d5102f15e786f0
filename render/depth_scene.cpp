/*
 * Lays out a depth scene inside a caller's buffer and takes in points, segments and triangles, a
 * quad going in as two triangles. An add first drops what is not finite, what lies beyond the clip
 * box and a triangle whose side is not wanted; then room either counts the primitive in a tally or
 * lets store append it. A counting pass and a filling pass thus judge primitives by the same
 * tests. Clip box, reach and tally live in the scene and are read at every add, so they are set
 * after initDepthScene, which clears them, and before the adds.
 */
#include "render/depth_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool finite(const float* v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// A side of the clip box that every vertex lies beyond by more than the
// primitive's reach.
bool outsideClip(const DepthScene* s, const float* x, const float* y, int n) {
  if (!s->clipOn) return false;
  const float m = s->reach;
  // One side must hold for all the vertices: with clipXmin 0 and a reach of 2, a segment with x of
  // -3 and -5 is dropped, one with -3 and -1 stays. A triangle that misses the box with its
  // vertices beyond different sides stays too.
  bool left = true, right = true, below = true, above = true;
  for (int i = 0; i < n; i++) {
    left = left && x[i] < s->clipXmin - m;
    right = right && x[i] > s->clipXmax + m;
    below = below && y[i] < s->clipYmin - m;
    above = above && y[i] > s->clipYmax + m;
  }
  return left || right || below || above;
}

int32_t clampRow(const DepthSceneTally* t, float y) {
  const float r = std::floor(y) - float(t->firstRow);
  // The bounds are tested before the conversion, so a float too large for an int32_t is never
  // cast. With firstRow 100 and 50 rows, y = 99.5 gives 0, 120.7 gives 20 and 400 gives 49.
  if (!(r > 0)) return 0;
  return r >= float(t->rows - 1) ? t->rows - 1 : int32_t(r);
}

// Counts a primitive on the rows its vertices and its reach span; one
// wholly outside the tally's rows is not counted.
void tallyRows(DepthScene* s, const float* y, int n) {
  DepthSceneTally* t = s->tally;
  const float m = s->reach;
  float low = y[0], high = y[0];
  for (int i = 1; i < n; i++) {
    low = leastOf(low, y[i]);
    high = greatestOf(high, y[i]);
  }
  low -= m;
  high += m;
  // Without this test, clampRow would pull a primitive from outside onto the first or last row and
  // inflate its count.
  if (t->rows <= 0 || std::floor(high) < float(t->firstRow) ||
      std::floor(low) >= float(t->firstRow) + float(t->rows))
    return;
  t->starts[clampRow(t, low)]++;
  t->ends[clampRow(t, high)]++;
  t->counted++;
}

// Room for one more primitive: counted in a tally (true, nothing to
// store), full (false, refused), or room (true).
bool room(DepthScene* s, const float* y, int n, bool* counted) {
  *counted = s->tally != nullptr;
  if (*counted) {
    tallyRows(s, y, n);
    return true;
  }
  // Capacity matters only here, past the tally's return: a count may exceed what the scene could
  // store.
  if (s->count < s->capacity) return true;
  s->refused++;
  return false;
}

DepthSceneItem* store(DepthScene* s, int32_t type, int n, const void* style, const void* data,
                      int32_t value, const float* x, const float* y, const float* z) {
  DepthSceneItem* item = &s->items[s->count++];
  // Clears the vertices a point or segment leaves unused as well: the order cache compares items
  // byte by byte, and leftovers in the buffer would make equal scenes differ.
  std::memset(item, 0, sizeof *item);
  item->type = type;
  item->vertexCount = n;
  item->style = style;
  item->data = data;
  item->value = value;
  float xmin = x[0], xmax = x[0], ymin = y[0], ymax = y[0];
  for (int i = 0; i < n; i++) {
    item->x[i] = x[i];
    item->y[i] = y[i];
    item->z[i] = z[i];
    xmin = leastOf(xmin, x[i]);
    xmax = greatestOf(xmax, x[i]);
    ymin = leastOf(ymin, y[i]);
    ymax = greatestOf(ymax, y[i]);
  }
  item->xmin = xmin;
  item->xmax = xmax;
  item->ymin = ymin;
  item->ymax = ymax;
  return item;
}

}  // namespace

DepthScene* initDepthScene(void* buffer, int64_t bytes, int orientation) {
  if (!buffer || bytes < 0) return nullptr;
  uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
  // Bytes to the next multiple of 8: an address ending at 3 past one skips 5, and the outer
  // remainder turns 8 into 0 for an aligned address.
  uintptr_t skip = (8 - address % 8) % 8;
  if (bytes < int64_t(skip + sizeof(DepthScene))) return nullptr;
  bytes -= int64_t(skip);
  uint8_t* base = static_cast<uint8_t*>(buffer) + skip;
  // The bytes per item must cover the item, its entry in order and its share of the space from
  // reserved on, since capacity alone places all three. A buffer that holds just the header gives
  // a valid scene of capacity 0, which refuses whatever reaches room.
  int64_t capacity = (bytes - int64_t(sizeof(DepthScene))) / DepthSceneBytesPerItem;
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  DepthScene* s = reinterpret_cast<DepthScene*>(base);
  std::memset(s, 0, sizeof *s);
  s->items = reinterpret_cast<DepthSceneItem*>(base + sizeof(DepthScene));
  s->order = reinterpret_cast<int32_t*>(s->items + capacity);
  s->reserved = s->order + capacity;
  s->capacity = int32_t(capacity);
  s->orientation = orientation ? 1 : 0;
  return s;
}

void setDepthSceneReach(DepthScene* scene, float reach) {
  // A NaN fails the comparison and becomes 0, like a negative reach.
  if (scene) scene->reach = reach >= 0 ? reach : 0;
}

// Lets a caller skip a whole group by its bounds: if they are beyond a side, so is every primitive
// within them. Without a scene or a clip box the answer is false, so nothing is skipped.
bool isBeyondDepthSceneClip(const DepthScene* s, float xmin, float xmax, float ymin, float ymax) {
  if (s == nullptr || !s->clipOn) return false;
  const float x[2] = {xmin, xmax}, y[2] = {ymin, ymax};
  // Corners (xmin, ymin) and (xmax, ymax) span the box: beyond a side both are.
  return outsideClip(s, x, y, 2);
}

void setDepthSceneTally(DepthScene* scene, DepthSceneTally* tally) {
  if (scene) scene->tally = tally;
}

// Turns the counts per row into running totals, in place: starts of 2, 1, 0 become 2, 3, 3. It
// runs once, after the counting and before countDepthSceneTallyRows; a second run would sum the
// sums.
void sumDepthSceneTally(DepthSceneTally* t) {
  for (int32_t r = 1; r < t->rows; r++) {
    t->starts[r] += t->starts[r - 1];
    t->ends[r] += t->ends[r - 1];
  }
}

// Those starting on or before the last row, less those ending before the
// first.
int64_t countDepthSceneTallyRows(const DepthSceneTally* t, int32_t first, int32_t last) {
  if (t->rows <= 0) return 0;
  // Rows become offsets from firstRow, in 64 bits so that the subtraction cannot overflow, and are
  // trimmed to the tally; a range wholly outside it, or reversed, gives 0.
  const int64_t a = std::max<int64_t>(int64_t(first) - t->firstRow, 0);
  const int64_t b = std::min<int64_t>(int64_t(last) - t->firstRow, t->rows - 1);
  if (b < 0 || a > b) return 0;
  // With summed starts 2, 3, 3 and ends 1, 1, 3, offsets 1 to 2 give 3 - 1 = 2. A primitive
  // reaching into two bands counts in both.
  return t->starts[b] - (a > 0 ? t->ends[a - 1] : 0);
}

void setDepthSceneClipBox(DepthScene* scene, float xmin, float xmax, float ymin, float ymax) {
  if (!scene) return;
  scene->clipOn = 1;
  scene->clipXmin = xmin;
  scene->clipXmax = xmax;
  scene->clipYmin = ymin;
  scene->clipYmax = ymax;
}

// Coordinates that are not finite (not a number, or too large for a float)
// drop the primitive: the ordering's plane arithmetic needs finite ones.
int addDepthScenePoint(DepthScene* scene, const void* style, const void* data, int32_t value,
                       float x, float y, float z) {
  if (!scene) return DepthNoScene;
  // A dropped primitive reports DepthAdded as well: callers learn of a missing scene or a full
  // one, not of a drop.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return DepthAdded;
  if (outsideClip(scene, &x, &y, 1)) return DepthAdded;
  bool counted = false;
  if (!room(scene, &y, 1, &counted)) return DepthFull;
  if (!counted) store(scene, DepthItemPoint, 1, style, data, value, &x, &y, &z);
  return DepthAdded;
}

int addDepthSceneSegment(DepthScene* scene, const void* style, const void* data, int32_t value,
                         const float* x, const float* y, const float* z) {
  if (!scene) return DepthNoScene;
  if (!finite(x, 2) || !finite(y, 2) || !finite(z, 2)) return DepthAdded;
  if (outsideClip(scene, x, y, 2)) return DepthAdded;
  bool counted = false;
  if (!room(scene, y, 2, &counted)) return DepthFull;
  if (counted) return DepthAdded;
  DepthSceneItem* item = store(scene, DepthItemSegment, 2, style, data, value, x, y, z);
  item->edge[0] = DepthEdgeStart;
  item->edge[1] = DepthEdgeEnd;
  return DepthAdded;
}

int addDepthSceneTriangle(DepthScene* scene, const void* style, const void* data, int32_t value,
                          const float* x, const float* y, const float* z, bool drawFront,
                          bool drawBack, int edgeBits) {
  if (!scene) return DepthNoScene;
  if (!finite(x, 3) || !finite(y, 3) || !finite(z, 3)) return DepthAdded;
  if (outsideClip(scene, x, y, 3)) return DepthAdded;
  // Compares the two halves of a cross product. For (0,0), (1,0), (0,1) it is 0 <= 1, true: front
  // with orientation 0, back with 1. A triangle of no area also compares true, so it gets a side
  // the same way.
  bool back =
      ((x[2] - x[0]) * (y[1] - y[0]) <= (x[1] - x[0]) * (y[2] - y[0])) == (scene->orientation != 0);
  if (back ? !drawBack : !drawFront) return DepthAdded;
  bool counted = false;
  if (!room(scene, y, 3, &counted)) return DepthFull;
  if (counted) return DepthAdded;
  DepthSceneItem* item =
      store(scene, back ? DepthItemBack : DepthItemFront, 3, style, data, value, x, y, z);
  // Bit i stands for the edge from vertex i to the next one, the last closing the triangle.
  for (int i = 0; i < 3; i++) item->edge[i] = (edgeBits >> i) & 1 ? DepthEdgeDrawn : DepthEdgeInner;
  return DepthAdded;
}

int addDepthSceneQuad(DepthScene* scene, const void* style, const void* data, int32_t value,
                      const float* x, const float* y, const float* z, bool drawFront, bool drawBack,
                      int edgeBits) {
  // The cut runs from corner 0 to corner 2. Each half is clipped and given its side separately, so
  // a bent quad may show one half as front and the other as back.
  const float x1[3] = {x[0], x[1], x[2]}, y1[3] = {y[0], y[1], y[2]}, z1[3] = {z[0], z[1], z[2]};
  const float x2[3] = {x[0], x[2], x[3]}, y2[3] = {y[0], y[2], y[3]}, z2[3] = {z[0], z[2], z[3]};
  int first = addDepthSceneTriangle(scene, style, data, value, x1, y1, z1, drawFront, drawBack,
                                    edgeBits & 3);
  // The quad's edges 2 and 3 are this half's edges 1 and 2, hence the shift; its edge 0 is the cut
  // and stays inner. With edgeBits 15 the halves get 3 and 6.
  int second = addDepthSceneTriangle(scene, style, data, value, x2, y2, z2, drawFront, drawBack,
                                     (edgeBits >> 1) & 6);
  // The second half is tried even when the first was refused, and a first half that fitted stays
  // in the scene when the second does not.
  return first ? first : second;
}
