#include "render/depth_sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/depth_scene.h"

namespace depth_sort_test {

struct Drawn {
  int kind;  // 1 point, 2 segment, 3 triangle
  int32_t value;
  float x[3], y[3], z[3];
  int32_t edge[3];
};

struct Log {
  std::vector<Drawn> items;
};

void onPoint(void* c, const void*, const void*, int32_t value, float x, float y, float z) {
  static_cast<Log*>(c)->items.push_back({1, value, {x}, {y}, {z}, {}});
}

void onSegment(void* c, const void*, const void*, int32_t value, const float* x, const float* y,
               const float* z, const int32_t* edge) {
  static_cast<Log*>(c)->items.push_back(
      {2, value, {x[0], x[1]}, {y[0], y[1]}, {z[0], z[1]}, {edge[0], edge[1]}});
}

void onTriangle(void* c, const void*, const void*, int32_t value, const float* x, const float* y,
                const float* z, const int32_t* edge, bool) {
  static_cast<Log*>(c)->items.push_back({3,
                                         value,
                                         {x[0], x[1], x[2]},
                                         {y[0], y[1], y[2]},
                                         {z[0], z[1], z[2]},
                                         {edge[0], edge[1], edge[2]}});
}

struct Scene {
  std::vector<uint64_t> buffer;
  DepthScene* scene;
  explicit Scene(int items)
      : buffer(size_t(sizeof(DepthScene) + items * DepthSceneBytesPerItem) / 8 + 1),
        scene(initDepthScene(buffer.data(), int64_t(buffer.size()) * 8, 1)) {}
  void triangle(int32_t value, float x0, float y0, float z0, float x1, float y1, float z1, float x2,
                float y2, float z2) {
    float x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, z[3] = {z0, z1, z2};
    ASSERT_EQ(addDepthSceneTriangle(scene, nullptr, nullptr, value, x, y, z, true, true, 7),
              DepthAdded);
  }
  Log render() {
    Log log;
    renderDepthScene(scene, onPoint, onSegment, onTriangle, &log);
    return log;
  }
};

// Depth of a drawn triangle at (px, py) when the point lies well inside it.
bool depthAt(const Drawn& t, float px, float py, float* depth) {
  float area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
  if (std::fabs(area) < 1e-6f) return false;
  float w[3];
  for (int i = 0; i < 3; i++) {
    int j = (i + 1) % 3, k = (i + 2) % 3;
    w[i] = ((t.x[j] - px) * (t.y[k] - py) - (t.x[k] - px) * (t.y[j] - py)) / area;
    if (w[i] < 1e-3f) return false;
  }
  *depth = w[0] * t.z[0] + w[1] * t.z[1] + w[2] * t.z[2];
  return true;
}

// Paints the drawn triangles over a grid of sample points: at every point the
// last triangle drawn there must be the nearest one.
void expectPaintedInOrder(const Log& log, float x0, float x1, float y0, float y1) {
  int wrong = 0, covered = 0;
  for (float y = y0 + 0.137f; y < y1; y += 0.5f)
    for (float x = x0 + 0.291f; x < x1; x += 0.5f) {
      float top = NAN, nearest = -INFINITY, d;
      for (const Drawn& t : log.items)
        if (t.kind == 3 && depthAt(t, x, y, &d)) {
          top = d;
          nearest = std::fmax(nearest, d);
        }
      if (std::isnan(top)) continue;
      covered++;
      if (top < nearest - 0.01f) wrong++;
    }
  EXPECT_GT(covered, 0);
  EXPECT_EQ(wrong, 0);
}

TEST(DepthSort, InterpenetratingTrianglesAreSplitAlongTheirIntersection) {
  Scene s(16);
  s.triangle(0, 0, 0, 5, 20, 0, 5, 0, 20, 5);    // flat at depth 5
  s.triangle(1, 2, 2, 0, 12, 2, 10, 2, 12, 10);  // z = x + y - 4, crosses it
  Log log = s.render();
  EXPECT_GT(log.items.size(), 2u);
  int pieces = 0;
  for (const Drawn& d : log.items) pieces += d.value == 1;
  EXPECT_GE(pieces, 2);
  expectPaintedInOrder(log, 0, 20, 0, 20);
}

// Three bars along the sides of a triangle, each rising from its first corner
// to the next, so each lies over the next one: a cycle.
void addCyclicBars(Scene& s) {
  const float cx[3] = {0, 100, 50}, cy[3] = {0, 0, 86.6f};
  for (int i = 0; i < 3; i++) {
    int j = (i + 1) % 3;
    float dx = cx[j] - cx[i], dy = cy[j] - cy[i], len = std::hypot(dx, dy);
    dx /= len, dy /= len;
    float nx = -dy * 8, ny = dx * 8, e = 20;
    float bx = cx[i] - e * dx, by = cy[i] - e * dy;
    float zb = -10 * e / len, zt = 10 * (len + e) / len;
    s.triangle(i, bx + nx, by + ny, zb, bx - nx, by - ny, zb, cx[j] + e * dx, cy[j] + e * dy, zt);
  }
}

TEST(DepthSort, CyclicOverlapIsResolvedBySplits) {
  Scene s(64);
  addCyclicBars(s);
  Log log = s.render();
  EXPECT_GT(log.items.size(), 3u);
  expectPaintedInOrder(log, -30, 130, -30, 110);
}

TEST(DepthSort, FullSceneDrawsEachItemOfACycleOnce) {
  Scene s(3);
  ASSERT_EQ(s.scene->capacity, 3);
  addCyclicBars(s);
  Log log = s.render();
  ASSERT_EQ(log.items.size(), 3u);
  bool seen[3] = {};
  for (const Drawn& d : log.items) seen[d.value] = true;
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// n segments of a curve that crosses itself over (90 .. 310, 100 .. 300),
// depths -1 .. 1, values 0 .. n - 1.
void addSelfCrossingCurve(Scene& s, int n) {
  float px = 0, py = 0, pz = 0;
  for (int i = 0; i <= n; i++) {
    const float t = 6.2832f * 3 * float(i) / float(n);
    const float x = 200 + 100 * (std::cos(t) + 0.1f * std::sin(50 * t)),
                y = 200 + 100 * std::sin(t), z = std::cos(3 * t);
    float sx[2] = {px, x}, sy[2] = {py, y}, sz[2] = {pz, z};
    if (i > 0) addDepthSceneSegment(s.scene, nullptr, nullptr, i - 1, sx, sy, sz);
    px = x, py = y, pz = z;
  }
}

// A self-crossing curve: its cycles of segments have no pair that splits
// (two segments never do), so none is tried; trying every pair of the
// scene in each cycle took minutes for such a curve of 3e5 points. With a
// triangle in the scene, a segment tries only the triangles it overlaps.
TEST(DepthSort, CyclesOfSegmentsTryNoPairThatCannotSplit) {
  auto tries = [](int n, bool triangle) {
    Scene s(n + 8);
    addSelfCrossingCurve(s, n);
    if (triangle) s.triangle(n, 600, 600, 0, 610, 600, 0, 600, 610, 0);
    const int64_t before = depthForcedSplitTries;
    Log log = s.render();
    EXPECT_GE(log.items.size(), size_t(n));
    return depthForcedSplitTries - before;
  };
  EXPECT_EQ(tries(3000, false), 0);
  EXPECT_LT(tries(3000, true), 3 * 3000);
}

// A self-crossing curve and, away from it, a triangle whose plane cuts the
// curve's segments: the triangle overlaps none of them, so a cycle of the
// curve splits no segment by its plane (that split settled nothing, the
// cycle came back, and the scene filled up with pieces).
TEST(DepthSort, CyclesSplitByForceOnlyItemsThatOverlap) {
  const int n = 3000;
  Scene s(n + 64);
  addSelfCrossingCurve(s, n);
  // The plane z = (x - 600) / 400 passes through the curve where its
  // depth is below -0.725.
  s.triangle(n, 600, 600, 0, 610, 600, 0.025f, 600, 610, 0);
  const int64_t tries = depthForcedSplitTries, splits = depthSplitsMade;
  Log log = s.render();
  EXPECT_EQ(depthForcedSplitTries - tries, 0);
  EXPECT_EQ(depthSplitsMade - splits, 0);
  EXPECT_EQ(log.items.size(), size_t(n) + 1);
}

// Crossing segments compare their depths at the crossing point: there b is
// at 2.67 and a at 4, so b goes first although its far end is nearer.
TEST(DepthSort, CrossingSegmentsOrderByDepthAtTheCrossing) {
  Scene s(4);
  float ax[2] = {0, 10}, ay[2] = {0, 10}, az[2] = {4, 4};
  float bx[2] = {0, 8}, by[2] = {4, 0}, bz[2] = {0, 8};
  ASSERT_EQ(addDepthSceneSegment(s.scene, nullptr, nullptr, 0, ax, ay, az), DepthAdded);
  ASSERT_EQ(addDepthSceneSegment(s.scene, nullptr, nullptr, 1, bx, by, bz), DepthAdded);
  Log log = s.render();
  ASSERT_EQ(log.items.size(), 2u);
  EXPECT_EQ(log.items[0].value, 1);
  EXPECT_EQ(log.items[1].value, 0);
}

// A segment through a triangle is cut by the triangle's plane: its far part
// before the triangle, its near part after it, the cut end marked inner.
TEST(DepthSort, SegmentThroughATriangleIsCutAtItsPlane) {
  Scene s(8);
  s.triangle(0, 0, 0, 5, 20, 0, 5, 0, 20, 5);
  float x[2] = {2, 8}, y[2] = {2, 8}, z[2] = {0, 10};
  ASSERT_EQ(addDepthSceneSegment(s.scene, nullptr, nullptr, 1, x, y, z), DepthAdded);
  Log log = s.render();
  ASSERT_EQ(log.items.size(), 3u);
  EXPECT_EQ(log.items[0].kind, 2);
  EXPECT_EQ(log.items[1].kind, 3);
  EXPECT_EQ(log.items[2].kind, 2);
  EXPECT_NEAR(log.items[2].z[1], 5, 1e-4);
  EXPECT_EQ(log.items[2].edge[1], DepthEdgeInner);
  EXPECT_NEAR(log.items[0].z[0], 5, 1e-4);
}

TEST(DepthSort, NullSceneAndNullCallbacksDrawNothing) {
  renderDepthScene(nullptr, onPoint, onSegment, onTriangle, nullptr);
  Scene s(4);
  ASSERT_EQ(addDepthScenePoint(s.scene, nullptr, nullptr, 0, 1, 1, 1), DepthAdded);
  s.triangle(1, 0, 0, 0, 4, 0, 0, 0, 4, 0);
  renderDepthScene(s.scene, nullptr, nullptr, nullptr, nullptr);
  Log log;
  renderDepthScene(s.scene, onPoint, nullptr, nullptr, &log);
  ASSERT_EQ(log.items.size(), 1u);
  EXPECT_EQ(log.items[0].kind, 1);
}

}  // namespace depth_sort_test
