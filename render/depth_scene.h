// The depth scene of a 3-D subplot: points, segments and triangles in screen
// coordinates (x, y in pixels, z a depth that grows towards the viewer),
// collected in a buffer the caller lends, to be drawn back to front. Each
// primitive carries three values passed through untouched to the drawing
// callbacks: a style pointer, a data pointer and an integer.
#pragma once

#include <cstddef>
#include <cstdint>

enum DepthItemType : int32_t {
  DepthItemPoint = 1,
  DepthItemSegment = 2,
  DepthItemFront = 3,  // front-facing triangle
  DepthItemBack = 4,   // back-facing triangle
};

// Edge codes of an item: a drawn triangle edge, an edge inside a surface (or
// a segment end made by splitting), and the two ends of a segment.
enum DepthEdgeCode : int32_t {
  DepthEdgeStart = 0,
  DepthEdgeEnd = 1,
  DepthEdgeDrawn = 2,
  DepthEdgeInner = 3,
};

// Results of the add operations.
enum DepthAddResult : int {
  DepthAdded = 0,  // added, counted, or dropped (not a number, clipped, culled)
  DepthNoScene = 1,
  DepthFull = 2,  // also counted in the scene's refused primitives
};

// std::fmin and std::fmax (a NaN operand gives the other) without the
// library call, for the ordering's inner loops.
inline float leastOf(float a, float b) { return b < a || a != a ? b : a; }
inline float greatestOf(float a, float b) { return b > a || a != a ? b : a; }

struct DepthSceneItem {
  int32_t type;  // DepthItemType
  int32_t vertexCount;
  // A segment leaves its third vertex to the code that adds it (kept
  // through splits and ordering).
  float x[3], y[3], z[3];
  int32_t edge[3];  // code of the edge from vertex i to vertex i + 1
  float xmin, xmax, ymin, ymax;
  const void* style;
  const void* data;
  int32_t value;
  uint8_t moved;  // the ordering's marks (moved, and cycles settled with it)
};
static_assert(offsetof(DepthSceneItem, x) == 8);
static_assert(offsetof(DepthSceneItem, edge) == 44);
static_assert(offsetof(DepthSceneItem, xmin) == 56);
static_assert(offsetof(DepthSceneItem, style) == 72);
static_assert(offsetof(DepthSceneItem, value) == 2 * sizeof(void*) + 72);
static_assert(sizeof(DepthSceneItem) == 96);

// Counting instead of storing: for each pixel row of a range, how many
// primitives that would be added start and end there, so that a caller can
// cut a scene too large for its buffer into bands of rows that each fit.
struct DepthSceneTally {
  int32_t firstRow;  // the pixel row of entry 0
  int32_t rows;
  int64_t* starts;  // starts[r]: primitives whose first row is firstRow + r
  int64_t* ends;    // ends[r]: primitives whose last row is firstRow + r
  int64_t counted;
};

// The scene's header at the start of its buffer; the items, the order list
// and a reserved index list follow it in the same buffer.
struct DepthScene {
  DepthSceneItem* items;
  int32_t* order;
  int32_t* reserved;
  int32_t capacity;
  int32_t count;
  int32_t orderLength;
  int32_t orientation;  // 1 when y grows downward
  int32_t clipOn;
  float clipXmin, clipXmax, clipYmin, clipYmax;
  // How far (pixels) beyond its vertices the primitive being added paints:
  // the clip box and the tally take that in. Set by the code that adds a
  // record's primitives (setDepthSceneReach); 0 after init.
  float reach;
  // Primitives refused because the scene was full, since it was made.
  int64_t refused;
  DepthSceneTally* tally;  // non-null: primitives are counted, not stored
};
static_assert(offsetof(DepthScene, capacity) == 3 * sizeof(void*));
static_assert(offsetof(DepthScene, clipXmin) == 3 * sizeof(void*) + 20);
static_assert(offsetof(DepthScene, refused) == 3 * sizeof(void*) + 40);
static_assert(sizeof(DepthScene) == 3 * sizeof(void*) + 48 + sizeof(void*));

// Room each primitive takes: its item and its two list entries.
constexpr int64_t DepthSceneBytesPerItem = sizeof(DepthSceneItem) + 2 * sizeof(int32_t);

// The scene in the buffer (8-byte aligned), or null when the buffer cannot
// hold the header. Empty, clip box off.
DepthScene* initDepthScene(void* buffer, int64_t bytes, int orientation);
void setDepthSceneClipBox(DepthScene* scene, float xmin, float xmax, float ymin, float ymax);
void setDepthSceneReach(DepthScene* scene, float reach);
// True when the clip box is on and everything within the box from (xmin,
// ymin) to (xmax, ymax) lies beyond one side of it by more than the reach:
// the primitives there would all be dropped, so a caller may skip them.
bool isBeyondDepthSceneClip(const DepthScene* scene, float xmin, float xmax, float ymin,
                            float ymax);
// From now on the add operations count what they would store in the tally
// (whose arrays the caller zeroed) on the rows they paint, and never run
// full.
void setDepthSceneTally(DepthScene* scene, DepthSceneTally* tally);
// The primitives of the tally whose rows meet rows [first, last] (pixel
// rows, clamped to the tally's range) once the tally holds running sums
// (sumDepthSceneTally).
void sumDepthSceneTally(DepthSceneTally* tally);
int64_t countDepthSceneTallyRows(const DepthSceneTally* tally, int32_t first, int32_t last);

int addDepthScenePoint(DepthScene* scene, const void* style, const void* data, int32_t value,
                       float x, float y, float z);
int addDepthSceneSegment(DepthScene* scene, const void* style, const void* data, int32_t value,
                         const float* x, const float* y, const float* z);
// edgeBits: bit i set when edge i (vertex i to vertex i + 1) is drawn.
int addDepthSceneTriangle(DepthScene* scene, const void* style, const void* data, int32_t value,
                          const float* x, const float* y, const float* z, bool drawFront,
                          bool drawBack, int edgeBits);
// Two triangles (1, 2, 3) and (1, 3, 4); edgeBits has one bit per quad edge.
int addDepthSceneQuad(DepthScene* scene, const void* style, const void* data, int32_t value,
                      const float* x, const float* y, const float* z, bool drawFront, bool drawBack,
                      int edgeBits);
