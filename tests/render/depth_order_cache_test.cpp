// Depth orders kept between drags: an application whose drag handler steps
// a counter that picks the camera of a surf from a seeded table (each view
// held for a few moves) and its seeded data (new every third move), dragged
// with the cache on and off, the kernel block moving or staying: every
// drawing call of every move is the same, and moves that change nothing
// are drawn from the cache. And the same for surfaces drawn in bands, whose
// bands are drawn from the cache without being filled.
#include "render/depth_order_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/core/address_sanitizer.h"
#include "kernel/base/kernel_status.h"
#include "kernel/kernel_context.h"
#include "render/depth_sort.h"
#include "tests/render/mouse_fixture.h"
#include "tests/support/recording_interface.h"
#include "tests/support/sanitizer_share.h"

namespace depth_order_cache_test {

// A 50 x 50 surf (4802 triangles) of seeded bumps, seen from the camera
// position views(k) for the move n: each view for two moves in a row, the data new every third.
std::string paint(const std::vector<std::pair<int, int>>& views) {
  std::string table;
  for (const auto& v : views)
    table += (table.empty() ? "" : "; ") + std::to_string(v.first) + " " + std::to_string(v.second);
  return "function paint(n)\n"
         " v = [" +
         table +
         "];\n"
         " k = mod(floor(n / 2), size(v, 1)) + 1;\n"
         " [x, y] = meshgrid((0:49) * (6 / 49) - 3);\n"
         " rand('seed', 7 + floor(n / 3));\n"
         " surf(x, y, sin(x) .* cos(y) + 0.3 * rand(50));\n"
         " campos([v(k, 1) v(k, 2) 25]);\n"
         "endfunction\n"
         "function n = dragged(n)\n n = n + 1;\nendfunction\n";
}

struct Move {
  std::string drawing;
  int64_t splits, tries;
};

// The drawing of the figure after each of the drags (each a gesture of its
// own from a press in the middle: a drag's handler sees the variables as
// at the press, so the step is kept only at the release), with the
// ordering's work counts. moving: the kernel block moves after every
// handler (so the styles and data the scene points to move, and nothing
// can be replayed); else it stays where it is.
std::vector<Move> drag(const std::string& functions,
                       const std::vector<std::pair<double, double>>& at, bool moving) {
  MouseFigure f(functions, [](ItemBuilder& items, KernelContext* k, int32_t n) {
    items.handler(ItemKindMouseDrag, nameId(k, "dragged"), {n}, {n}, {-1});
  });
  if (!moving) setVariableChangeCallback(f.host.kernel(), nullptr, nullptr);
  std::vector<Move> moves;
  for (const auto& [x, y] : at) {
    const int press = f.down(f.midX(0), f.midY(0));
    EXPECT_TRUE(press == 0 || press == KernelStatusRedraw) << press;
    EXPECT_EQ(f.drag(x, y), KernelStatusRedraw);
    f.host.drawing.log.clear();
    const int64_t splits = depthSplitsMade, tries = depthForcedSplitTries;
    drawInstanceFigure(f.host.kernel(), f.id);
    moves.push_back({withoutMeasures(f.host.drawing.log), depthSplitsMade - splits,
                     depthForcedSplitTries - tries});
    f.up();
  }
  return moves;
}

TEST(DepthOrderCache, DragsDrawTheSameWithTheCacheOnAndOff) {
  std::mt19937 g(23);
  // Camera positions around the surface, at a height of 25.
  std::uniform_int_distribution<int> side(-40, 40);
  std::vector<std::pair<int, int>> views;
  for (int k = 0; k < 5; k++) views.push_back({side(g), side(g)});
  views.push_back({0, 1});  // nearly from above
  std::uniform_real_distribution<double> px(20, 380), py(20, 280);
  std::vector<std::pair<double, double>> at;
  // Fewer under the sanitizers, where a move costs seconds.
  const int drags = testsupport::cutDownUnderSanitizers() ? 9 : 24;
  for (int k = 0; k < drags; k++) at.push_back({px(g), py(g)});
  const std::string functions = paint(views);

  setDepthOrderCacheEnabled(false);
  const std::vector<Move> fresh = drag(functions, at, false);
  setDepthOrderCacheEnabled(true);
  const std::vector<Move> moved = drag(functions, at, true);
  const int64_t replays = depthOrderReplays;
  const std::vector<Move> cached = drag(functions, at, false);
  // A move that keeps the camera and the data of the one before is drawn
  // from the cache: a third of them at most, and at least a fifth.
  EXPECT_GE(depthOrderReplays - replays, int64_t(at.size() / 5));
  ASSERT_EQ(fresh.size(), cached.size());
  ASSERT_EQ(fresh.size(), moved.size());
  for (size_t k = 0; k < fresh.size(); k++) {
    EXPECT_GT(countCalls(fresh[k].drawing, "drawPolyline"), 4000) << k;
    for (const std::vector<Move>* other : {&cached, &moved}) {
      EXPECT_TRUE(fresh[k].drawing == (*other)[k].drawing) << "move " << k;
      EXPECT_EQ(fresh[k].splits, (*other)[k].splits) << k;
      EXPECT_EQ(fresh[k].tries, (*other)[k].tries) << k;
    }
  }
}

}  // namespace depth_order_cache_test

namespace depth_band_keys_test {

// One move's surface: its size, data seed, camera, colour map and light.
struct Frame {
  int size, seed, cx, cy, map, light;
};

// A surf too large for one scene (drawn in bands) whose every setting is
// read from the table row of the move; its limits fixed, so that new data
// leave the view as it was.
std::string paint(const std::vector<Frame>& frames) {
  std::string table;
  for (const Frame& f : frames)
    table += (table.empty() ? "" : "; ") + std::to_string(f.size) + " " + std::to_string(f.seed) +
             " " + std::to_string(f.cx) + " " + std::to_string(f.cy) + " " + std::to_string(f.map) +
             " " + std::to_string(f.light);
  return "function paint(n)\n"
         " t = [" +
         table +
         "];\n"
         " k = mod(n, size(t, 1)) + 1;\n"
         " m = t(k, 1);\n"
         " [x, y] = meshgrid((0:m - 1) * (6 / (m - 1)) - 3);\n"
         " rand('seed', t(k, 2));\n"
         " surf(x, y, sin(x) .* cos(y) + 0.02 * rand(m));\n"
         " scale([-3 3 -3 3 -1.5 1.5]);\n"
         " campos([t(k, 3) t(k, 4) 25]);\n"
         " if t(k, 5)\n  colormap([0 0 1; 1 1 0; 1 0 0]);\n end\n"
         " if t(k, 6)\n  lightangle(30, 40);\n end\n"
         "endfunction\n"
         "function n = dragged(n)\n n = n + 1;\nendfunction\n";
}

// A move's drawing, kept as its hash and size (a banded surface's log is
// megabytes), with the ordering's work counts.
struct Drawn {
  size_t hash, bytes;
  int polylines;
  int64_t splits, tries;
  bool operator==(const Drawn&) const = default;
};

// The drawing after each of `moves` gestures (a press in the middle and a
// move; the handler's step is kept at the release, so each gesture draws
// the next row of the table). moving: the kernel block moves after every
// handler.
std::vector<Drawn> drag(const std::string& functions, int moves, bool moving, int64_t* unfilled) {
  MouseFigure f(functions, [](ItemBuilder& items, KernelContext* k, int32_t n) {
    items.handler(ItemKindMouseDrag, nameId(k, "dragged"), {n}, {n}, {-1});
  });
  if (!moving) setVariableChangeCallback(f.host.kernel(), nullptr, nullptr);
  std::vector<Drawn> drawn;
  const int64_t before = depthBandsUnfilled;
  for (int k = 0; k < moves; k++) {
    const int press = f.down(f.midX(0), f.midY(0));
    EXPECT_TRUE(press == 0 || press == KernelStatusRedraw) << press;
    const int st = f.drag(f.midX(0) + 3, f.midY(0) - 2);
    EXPECT_EQ(st, KernelStatusRedraw);
    f.host.drawing.log.clear();
    const int64_t splits = depthSplitsMade, tries = depthForcedSplitTries;
    drawInstanceFigure(f.host.kernel(), f.id);
    const std::string log = withoutMeasures(f.host.drawing.log);
    drawn.push_back({std::hash<std::string>{}(log), log.size(), countCalls(log, "drawPolyline"),
                     depthSplitsMade - splits, depthForcedSplitTries - tries});
    f.up();
  }
  *unfilled = depthBandsUnfilled - before;
  return drawn;
}

// Drags over surfaces drawn in bands, whose bands may be drawn from their
// kept orders without being filled: every move draws as with the cache
// off, whether the surface stays, the camera moves, the data, the colour
// map or the light change, or the surface's size changes its bands; the
// kernel block moving or staying.
TEST(DepthOrderCache, BandedDragsDrawTheSameWithTheBandsUnfilledOrFilled) {
  std::mt19937 g(41);
  std::uniform_int_distribution<int> side(-40, 40), seed(1, 99);
  // Each surface for three moves (met once, kept, drawn from what was
  // kept), then one setting changed; the size change alters the bands.
  enum Change { Data, Camera, Map, Light, Size };
  // A move costs seconds under the sanitizers.
  const std::vector<Change> changes =
      testsupport::cutDownUnderSanitizers()
          ? std::vector<Change>{Data, Size}
          : std::vector<Change>{Data, Camera, Map, Light, Size, Data};
  Frame f{132, 5, 30, 20, 0, 0};
  std::vector<Frame> frames(3, f);
  for (Change c : changes) {
    if (c == Data) f.seed = seed(g);
    if (c == Camera) f.cx = side(g), f.cy = side(g);
    if (c == Map) f.map = 1 - f.map;
    if (c == Light) f.light = 1 - f.light;
    if (c == Size) f.size = f.size == 132 ? 170 : 132;
    frames.insert(frames.end(), 3, f);
  }
  const std::string functions = paint(frames);
  const int count = int(frames.size());
  int64_t unfilled = 0;
  setDepthOrderCacheEnabled(false);
  const std::vector<Drawn> fresh = drag(functions, count, false, &unfilled);
  setDepthOrderCacheEnabled(true);
  setDepthSectionKeysEnabled(false);
  const std::vector<Drawn> filled = drag(functions, count, false, &unfilled);
  EXPECT_EQ(unfilled, 0);
  setDepthSectionKeysEnabled(true);
  const std::vector<Drawn> moved = drag(functions, count, true, &unfilled);
  const std::vector<Drawn> kept = drag(functions, count, false, &unfilled);
  // A section is kept once met twice: the third move of each surface draws
  // its bands unfilled (those large enough to keep).
  EXPECT_GE(unfilled, int64_t(changes.size() + 1));
  releaseDepthOrderCache();
  ASSERT_EQ(fresh.size(), size_t(count));
  for (int k = 0; k < count; k++) {
    EXPECT_GT(fresh[k].polylines, 30000) << k;
    EXPECT_TRUE(fresh[k] == filled[k]) << "move " << k;
    EXPECT_TRUE(fresh[k] == moved[k]) << "move " << k;
    EXPECT_TRUE(fresh[k] == kept[k]) << "move " << k;
  }
}

}  // namespace depth_band_keys_test

namespace depth_one_element_test {

// One element changed at a time: z(m, m), z(1, 1) or a middle one, by a
// row of the move table [row column step] (row 0: the surface as it is).
// The camera and limits stay, so only that element tells the scenes apart.
std::string paint(int m, const std::vector<std::array<int, 3>>& rows) {
  std::string table;
  for (const auto& r : rows)
    table += (table.empty() ? "" : "; ") + std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
             std::to_string(r[2]);
  const std::string size = std::to_string(m);
  return "function paint(n)\n"
         " t = [" +
         table +
         "];\n"
         " k = mod(n, size(t, 1)) + 1;\n"
         " [x, y] = meshgrid((0:" +
         size + " - 1) * (6 / (" + size +
         " - 1)) - 3);\n"
         " rand('seed', 5);\n"
         " z = sin(x) .* cos(y) + 0.3 * rand(" +
         size +
         ");\n"
         " if t(k, 1) > 0\n  z(t(k, 1), t(k, 2)) = z(t(k, 1), t(k, 2)) + t(k, 3);\n end\n"
         " surf(x, y, z);\n"
         " scale([-3 3 -3 3 -2 5]);\n"
         " campos([30 20 25]);\n"
         "endfunction\n"
         "function n = dragged(n)\n n = n + 1;\nendfunction\n";
}

// Each changed element is met after the surface as it was has been drawn
// (and kept) several times, then several times itself (kept in turn), then
// the unchanged surface again: every move draws as a fresh sort does, in
// one scene (50 x 50) and in bands (132 x 132).
TEST(DepthOrderCache, ADragThatChangesOneElementRedrawsAsAFreshSort) {
  for (int m : {50, 132}) {
    SCOPED_TRACE(m);
    const int mid = m / 2 + 1;
    const std::vector<std::array<int, 3>> elements = {{m, m, 4}, {1, 1, 4}, {mid, mid, -3}};
    std::vector<std::array<int, 3>> rows;
    // A banded move costs seconds under the sanitizers.
    const int each = AddressSanitized && m > 100 ? 2 : 3;
    for (const auto& e : elements) {
      rows.insert(rows.end(), size_t(each), {0, 0, 0});
      rows.insert(rows.end(), size_t(each), e);
    }
    rows.insert(rows.end(), size_t(each), {0, 0, 0});
    const std::string functions = paint(m, rows);
    const int count = int(rows.size());
    int64_t unfilled = 0;
    setDepthOrderCacheEnabled(false);
    const std::vector<depth_band_keys_test::Drawn> fresh =
        depth_band_keys_test::drag(functions, count, false, &unfilled);
    setDepthOrderCacheEnabled(true);
    const int64_t replays = depthOrderReplays;
    const std::vector<depth_band_keys_test::Drawn> cached =
        depth_band_keys_test::drag(functions, count, false, &unfilled);
    // The cache served the repeated moves (else the test proves nothing).
    EXPECT_GT(depthOrderReplays - replays + unfilled, int64_t(elements.size())) << m;
    releaseDepthOrderCache();
    ASSERT_EQ(cached.size(), size_t(count));
    for (int k = 0; k < count; k++) {
      EXPECT_GT(fresh[k].polylines, 4000) << k;
      EXPECT_TRUE(fresh[k] == cached[k])
          << "move " << k << ", element " << rows[size_t(k)][0] << ", " << rows[size_t(k)][1];
    }
    // The element's change shows in the drawing.
    EXPECT_NE(fresh[0].hash, fresh[size_t(each)].hash);
  }
}

}  // namespace depth_one_element_test
