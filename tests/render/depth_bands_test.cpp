#include "render/depth_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "render/depth_scene.h"
#include "tests/support/recording_interface.h"

namespace depth_bands_test {

// A primitive as the fill adds it: 1 to 3 vertices and how far it paints
// beyond them.
struct Primitive {
  int vertices;
  float x[3], y[3], z[3];
  float reach;
};

std::vector<Primitive> randomPrimitives(unsigned seed, int count, float height) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> along(-30, height + 30), size(0, 12), z(-50, 50);
  std::uniform_int_distribution<int> vertices(1, 3);
  std::vector<Primitive> out;
  for (int i = 0; i < count; i++) {
    Primitive p{vertices(random), {}, {}, {}, float(i % 4 == 0 ? 5 : i % 7 == 0 ? 0.5 : 0)};
    float x0 = along(random), y0 = along(random);
    for (int k = 0; k < p.vertices; k++) {
      p.x[k] = x0 + size(random);
      p.y[k] = y0 + size(random);
      p.z[k] = z(random);
    }
    out.push_back(p);
  }
  return out;
}

void addAll(const std::vector<Primitive>& all, DepthScene* scene) {
  for (size_t i = 0; i < all.size(); i++) {
    const Primitive& p = all[i];
    setDepthSceneReach(scene, p.reach);
    int32_t value = int32_t(i);
    if (p.vertices == 1)
      addDepthScenePoint(scene, nullptr, nullptr, value, p.x[0], p.y[0], p.z[0]);
    else if (p.vertices == 2)
      addDepthSceneSegment(scene, nullptr, nullptr, value, p.x, p.y, p.z);
    else
      addDepthSceneTriangle(scene, nullptr, nullptr, value, p.x, p.y, p.z, true, true, 7);
  }
}

struct Buffer {
  std::vector<uint64_t> cells;
  explicit Buffer(int64_t items)
      : cells(size_t((sizeof(DepthScene) + items * DepthSceneBytesPerItem) / 8 + 1)) {}
  DepthScene* scene() { return initDepthScene(cells.data(), int64_t(cells.size()) * 8, 1); }
};

// The tally's count of any range of rows is exactly what a scene clipped to
// those rows stores: bands chosen from the counts never run full by surprise.
TEST(DepthBands, TallyCountsWhatAClippedSceneStores) {
  const int32_t first = 0, rows = 200;
  std::vector<Primitive> all = randomPrimitives(7, 3000, float(rows));
  std::vector<int64_t> arrays(2 * rows);
  DepthSceneTally tally{first, rows, arrays.data(), arrays.data() + rows, 0};
  Buffer counting(0), storing(3000);
  DepthScene* counter = counting.scene();
  setDepthSceneClipBox(counter, -INFINITY, INFINITY, float(first),
                       std::nextafter(float(first + rows), -INFINITY));
  setDepthSceneTally(counter, &tally);
  addAll(all, counter);
  EXPECT_EQ(counter->count, 0);
  EXPECT_EQ(counter->refused, 0);
  sumDepthSceneTally(&tally);
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> row(first - 5, first + rows + 5);
  for (int trial = 0; trial < 200; trial++) {
    int32_t a = row(random), b = row(random);
    if (a > b) std::swap(a, b);
    // Rows outside the tally's range count nothing of their own.
    int32_t from = std::max(a, first), to = std::min(b, first + rows - 1);
    int64_t expected = 0;
    if (from <= to) {
      DepthScene* band = storing.scene();
      setDepthSceneClipBox(band, -INFINITY, INFINITY, float(from),
                           std::nextafter(float(to + 1), -INFINITY));
      addAll(all, band);
      expected = band->count;
    }
    EXPECT_EQ(countDepthSceneTallyRows(&tally, a, b), expected) << a << " " << b;
  }
}

// What a band job's callbacks saw.
struct BandRun {
  const std::vector<Primitive>* all;
  std::vector<std::vector<int32_t>> drawnPerBand;
  int fills = 0;
  static void fill(DepthScene* scene, void* data) {
    auto* run = static_cast<BandRun*>(data);
    run->fills++;
    addAll(*run->all, scene);
  }
  static void draw(DepthScene* scene, void* data) {
    auto* run = static_cast<BandRun*>(data);
    std::vector<int32_t> values;
    for (int32_t i = 0; scene != nullptr && i < scene->count; i++)
      values.push_back(scene->items[i].value);
    run->drawnPerBand.push_back(values);
  }
};

// Every primitive that paints on the plot's rows is drawn in each band it
// reaches, each band within its scene's budget, each band clipped to its
// rows; the bands tile the plot.
TEST(DepthBands, BandsTileThePlotAndHoldWhatReachesThem) {
  const double top = 10.5, bottom = 190.25;
  std::vector<Primitive> all = randomPrimitives(3, 4000, 200);
  const int64_t capacity = 600;
  // The counts of rows 10 to 190, then the scene.
  std::vector<uint64_t> room(
      size_t((2 * 181 * 8 + sizeof(DepthScene) + capacity * DepthSceneBytesPerItem) / 8));
  BandRun run{&all, {}, 0};
  RecordingInterface device;
  DepthBandJob job{room.data(),
                   int64_t(room.size()) * 8,
                   1,
                   -100,
                   400,
                   top,
                   bottom,
                   BandRun::fill,
                   BandRun::draw,
                   &run,
                   &device.interface,
                   device.context()};
  ASSERT_TRUE(drawDepthSceneInBands(job));
  // One counting pass, then one pass a band (no band ran full).
  EXPECT_EQ(size_t(run.fills), run.drawnPerBand.size() + 1);
  EXPECT_GT(run.drawnPerBand.size(), size_t(6));
  std::set<int32_t> drawn;
  for (const std::vector<int32_t>& band : run.drawnPerBand) {
    EXPECT_LE(int64_t(band.size()), capacity - capacity / 5);
    drawn.insert(band.begin(), band.end());
  }
  // Those that paint on rows 10 to 190: every one.
  for (size_t i = 0; i < all.size(); i++) {
    const Primitive& p = all[i];
    float low = *std::min_element(p.y, p.y + p.vertices) - p.reach;
    float high = *std::max_element(p.y, p.y + p.vertices) + p.reach;
    bool reaches = std::floor(high) >= 10 && std::floor(low) <= 190;
    EXPECT_EQ(drawn.count(int32_t(i)), reaches ? 1u : 0u) << i;
  }
  // The clips: rows 10 to 190 in consecutive bands.
  double next = 10;
  size_t at = 0;
  int bands = 0;
  while ((at = device.log.find("pushClipRect", at)) != std::string::npos) {
    double left, right, from, to;
    ASSERT_EQ(std::sscanf(device.log.c_str() + at, "pushClipRect %lf %lf %lf %lf", &left, &right,
                          &from, &to),
              4);
    EXPECT_EQ(from, next);
    EXPECT_GT(to, from);
    next = to;
    at++;
    bands++;
  }
  EXPECT_EQ(next, 191);
  EXPECT_EQ(size_t(bands), run.drawnPerBand.size());
}

// A row that holds more primitives than the room: drawn with those that fit,
// and reported.
TEST(DepthBands, ARowOverTheRoomIsReported) {
  std::vector<Primitive> all;
  for (int i = 0; i < 50; i++) all.push_back({2, {0, 100}, {5, 5.5}, {float(i), float(i)}, 0});
  std::vector<uint64_t> room(
      size_t((2 * 20 * 8 + sizeof(DepthScene) + 20 * DepthSceneBytesPerItem) / 8 + 2));
  BandRun run{&all, {}, 0};
  RecordingInterface device;
  DepthBandJob job{room.data(),
                   int64_t(room.size()) * 8,
                   1,
                   0,
                   300,
                   0,
                   20,
                   BandRun::fill,
                   BandRun::draw,
                   &run,
                   &device.interface,
                   device.context()};
  EXPECT_FALSE(drawDepthSceneInBands(job));
  size_t most = 0;
  for (const std::vector<int32_t>& band : run.drawnPerBand) most = std::max(most, band.size());
  EXPECT_EQ(most, 20u);
  // Not even room for the counts: one scene of what fits, reported.
  DepthBandJob tiny = job;
  tiny.roomBytes = 64;
  run.drawnPerBand.clear();
  EXPECT_FALSE(drawDepthSceneInBands(tiny));
  EXPECT_EQ(run.drawnPerBand.size(), 1u);
}

}  // namespace depth_bands_test
