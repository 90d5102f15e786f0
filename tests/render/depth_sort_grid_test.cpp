// The screen grid of the depth ordering changes nothing but its speed: on
// surfaces seen from many sides, surfaces that cut each other, and random
// heaps of points, segments and triangles, the drawing calls (order,
// pieces, coordinates bit for bit) are those of the plain scan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/depth_scene.h"
#include "render/depth_sort.h"

namespace depth_sort_grid_test {

struct Call {
  int32_t kind, value, front;
  float x[3], y[3], z[3];
  int32_t edge[3];
  bool operator==(const Call& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

using Calls = std::vector<Call>;

Call blank(int32_t kind, int32_t value) {
  Call c;
  std::memset(&c, 0, sizeof c);
  c.kind = kind;
  c.value = value;
  return c;
}

void onPoint(void* log, const void*, const void*, int32_t value, float x, float y, float z) {
  Call c = blank(1, value);
  c.x[0] = x, c.y[0] = y, c.z[0] = z;
  static_cast<Calls*>(log)->push_back(c);
}

void onSegment(void* log, const void*, const void*, int32_t value, const float* x, const float* y,
               const float* z, const int32_t* edge) {
  Call c = blank(2, value);
  for (int i = 0; i < 2; i++) c.x[i] = x[i], c.y[i] = y[i], c.z[i] = z[i], c.edge[i] = edge[i];
  static_cast<Calls*>(log)->push_back(c);
}

void onTriangle(void* log, const void*, const void*, int32_t value, const float* x, const float* y,
                const float* z, const int32_t* edge, bool front) {
  Call c = blank(3, value);
  c.front = front;
  for (int i = 0; i < 3; i++) c.x[i] = x[i], c.y[i] = y[i], c.z[i] = z[i], c.edge[i] = edge[i];
  static_cast<Calls*>(log)->push_back(c);
}

// The primitives of a scene, added in the same order to each scene built
// from them.
struct Primitive {
  int kind;  // 1 point, 2 segment, 3 triangle, 4 quad
  float x[4], y[4], z[4];
  bool front, back;
  int edges;
};

struct Source {
  std::vector<Primitive> items;
  int32_t capacity;
  int orientation;
};

void fill(const Source& src, DepthScene* s) {
  int32_t value = 0;
  for (const Primitive& p : src.items) {
    value++;
    if (p.kind == 1) addDepthScenePoint(s, nullptr, nullptr, value, p.x[0], p.y[0], p.z[0]);
    if (p.kind == 2) addDepthSceneSegment(s, nullptr, nullptr, value, p.x, p.y, p.z);
    if (p.kind == 3)
      addDepthSceneTriangle(s, nullptr, nullptr, value, p.x, p.y, p.z, p.front, p.back, p.edges);
    if (p.kind == 4)
      addDepthSceneQuad(s, nullptr, nullptr, value, p.x, p.y, p.z, p.front, p.back, p.edges);
  }
}

Calls render(const Source& src, bool grid, int32_t* count) {
  std::vector<uint64_t> buffer(
      size_t(sizeof(DepthScene) + src.capacity * DepthSceneBytesPerItem) / 8 + 1);
  DepthScene* s = initDepthScene(buffer.data(), int64_t(buffer.size()) * 8, src.orientation);
  fill(src, s);
  Calls calls;
  if (grid)
    renderDepthScene(s, onPoint, onSegment, onTriangle, &calls);
  else
    renderDepthSceneByScan(s, onPoint, onSegment, onTriangle, &calls);
  *count = s->count;
  return calls;
}

void expectSameAsScan(const Source& src, const char* what, int seed) {
  int32_t gridCount = 0, scanCount = 0;
  Calls byScan = render(src, false, &scanCount);
  Calls byGrid = render(src, true, &gridCount);
  ASSERT_EQ(byGrid.size(), byScan.size()) << what << " seed " << seed;
  EXPECT_EQ(gridCount, scanCount) << what << " seed " << seed;
  for (size_t i = 0; i < byScan.size(); i++)
    ASSERT_TRUE(byGrid[i] == byScan[i]) << what << " seed " << seed << " call " << i;
}

// A height field over an n x n grid seen from the given azimuth and
// elevation, as quads with their edges; two of them cut each other.
void addSurface(Source& src, std::mt19937& rng, int n, double az, double el, double lift) {
  std::uniform_real_distribution<double> u(0.5, 2.5);
  double fx = u(rng), fy = u(rng), amp = u(rng) - 0.5;
  auto at = [&](int i, int j, float* px, float* py, float* pz) {
    double x = 6.0 * j / (n - 1) - 3, y = 6.0 * i / (n - 1) - 3;
    double z = amp * std::sin(fx * x) * std::cos(fy * y) + lift;
    double ux = std::cos(az) * x - std::sin(az) * y, v = std::sin(az) * x + std::cos(az) * y;
    *px = float(300 + 60 * ux);
    *py = float(300 - 60 * (std::cos(el) * z + std::sin(el) * v));
    *pz = float(-std::cos(el) * v + std::sin(el) * z);
  };
  for (int i = 0; i + 1 < n; i++)
    for (int j = 0; j + 1 < n; j++) {
      Primitive p{4, {}, {}, {}, true, true, 15};
      const int di[4] = {0, 0, 1, 1}, dj[4] = {0, 1, 1, 0};
      for (int m = 0; m < 4; m++) at(i + di[m], j + dj[m], &p.x[m], &p.y[m], &p.z[m]);
      src.items.push_back(p);
    }
}

TEST(DepthSortGrid, SurfacesDrawAsTheScanDraws) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> angle(-3.14, 3.14), tilt(-1.5, 1.5);
  for (int seed = 0; seed < 12; seed++) {
    Source src{{}, 0, seed & 1};
    int n = 8 + seed * 3;
    addSurface(src, rng, n, angle(rng), tilt(rng), 0);
    if (seed % 3 == 2) addSurface(src, rng, n / 2 + 2, angle(rng), tilt(rng), 0.2);
    src.capacity = int32_t(src.items.size()) * 4 + 64;  // room for the splits
    expectSameAsScan(src, "surface", seed);
  }
}

// Random items on a coarse lattice, so that they share planes, cross, form
// cycles and split; sometimes large ones among small ones, sometimes a
// scene too small for all the splits it wants.
Source randomHeap(std::mt19937& rng, int seed) {
  Source src{{}, 0, seed & 1};
  int count = 20 + int(rng() % 600);
  std::uniform_int_distribution<int> lattice(0, 160), small(-12, 12), kind(1, 10);
  std::uniform_real_distribution<float> depth(-40, 40);
  for (int k = 0; k < count; k++) {
    Primitive p{};
    int pick = kind(rng);
    p.kind = pick == 1 ? 1 : pick <= 3 ? 2 : 3;
    bool large = rng() % 25 == 0;
    float cx = float(lattice(rng)), cy = float(lattice(rng)), cz = depth(rng);
    for (int i = 0; i < 3; i++) {
      p.x[i] = large ? float(lattice(rng)) : cx + float(small(rng));
      p.y[i] = large ? float(lattice(rng)) : cy + float(small(rng));
      p.z[i] = seed % 4 == 3 ? float(int(cz + float(small(rng))) / 4 * 4) : cz + depth(rng) / 4;
    }
    p.front = rng() % 8 != 0, p.back = rng() % 8 != 1;
    p.edges = int(rng() % 8);
    src.items.push_back(p);
  }
  src.capacity = seed % 5 == 4 ? count + int32_t(rng() % 8) : count * 6 + 64;
  return src;
}

TEST(DepthSortGrid, RandomHeapsDrawAsTheScanDraws) {
  std::mt19937 rng(2024);
  for (int seed = 0; seed < 60; seed++) expectSameAsScan(randomHeap(rng, seed), "heap", seed);
}

// Degenerate layouts: every item at one point, on one vertical line, and
// items far outside the others' box.
TEST(DepthSortGrid, DegenerateLayoutsDrawAsTheScanDraws) {
  Source same{{}, 256, 1}, line{{}, 256, 0}, far{{}, 1024, 1};
  for (int k = 0; k < 60; k++) {
    float z = float(k % 7);
    same.items.push_back({3, {5, 5, 5}, {5, 5, 5}, {z, z + 1, z}, true, true, 7});
    line.items.push_back({2, {3, 3}, {float(k), float(k + 5)}, {z, 6 - z}, true, true, 0});
    line.items.push_back({3, {3, 3, 3}, {0, 20, float(k)}, {z, z, 1}, true, true, 7});
    float base = k % 10 == 0 ? 1e6f * float(k) : float(k % 13);
    far.items.push_back(
        {3, {base, base + 30, base}, {0, float(k % 5), 30}, {z, 2 * z, 7 - z}, true, true, 7});
    far.items.push_back({1, {base + 3}, {4}, {z + 0.5f}, true, true, 0});
  }
  expectSameAsScan(same, "one point", 0);
  expectSameAsScan(line, "one line", 0);
  expectSameAsScan(far, "far apart", 0);
}

// The drawing calls of seeded scenes, digested: the ordering's output may
// not change when its search is made faster. The digests were taken from
// the ordering as it stood before its searches were reworked.
uint64_t digestCalls(const Calls& calls) {
  uint64_t h = 1469598103934665603ull;
  for (const Call& c : calls) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
    for (size_t i = 0; i < sizeof c; i++) h = (h ^ bytes[i]) * 1099511628211ull;
  }
  return h ^ calls.size();
}

TEST(DepthSortGrid, SeededScenesDrawAsBefore) {
  struct Case {
    const char* what;
    int seed;
    uint64_t digest;
  };
  const Case cases[] = {
      {"surface", 0, 4400127755585330498ull},      {"surface", 1, 13813549189710264957ull},
      {"two surfaces", 2, 4159774448760265734ull}, {"large surface", 3, 11124716553183790588ull},
      {"heap", 4, 16695977003297872468ull},        {"heap", 5, 1153169204171277007ull},
      {"full heap", 9, 14090088184223270219ull},
  };
  for (const Case& k : cases) {
    std::mt19937 rng(unsigned(k.seed) * 31 + 5);
    Source src{{}, 0, k.seed & 1};
    std::string what = k.what;
    if (what == "heap" || what == "full heap") {
      src = randomHeap(rng, k.seed);
    } else {
      std::uniform_real_distribution<double> angle(-3.14, 3.14), tilt(-1.5, 1.5);
      // The draws in the order the digests were taken in (the tilt first):
      // the order of a call's arguments differs between compilers.
      double el = tilt(rng), az = angle(rng);
      addSurface(src, rng, what == "large surface" ? 60 : 24, az, el, 0);
      if (what == "two surfaces") {
        el = tilt(rng), az = angle(rng);
        addSurface(src, rng, 14, az, el, 0.2);
      }
      src.capacity = int32_t(src.items.size()) * 4 + 64;
    }
    int32_t count = 0;
    Calls calls = render(src, true, &count);
    EXPECT_EQ(digestCalls(calls), k.digest)
        << k.what << " seed " << k.seed << " calls " << calls.size() << " items " << count;
  }
}

}  // namespace depth_sort_grid_test
