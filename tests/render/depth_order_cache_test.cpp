// Depth orders kept between drags: an application whose drag handler steps
// a counter that picks the camera of a surf from a seeded table (each view
// held for a few moves) and its seeded data (new every third move), dragged
// with the cache on and off, the kernel block moving or staying: every
// drawing call of every move is the same, and moves that change nothing
// are drawn from the cache.
#include "render/depth_order_cache.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "kernel/kernel_context.h"
#include "render/depth_sort.h"
#include "tests/render/mouse_fixture.h"
#include "tests/support/recording_interface.h"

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

// The drawing of the figure after each of the drags (from a press in the
// middle), with the ordering's work counts. moving: the kernel block moves
// after every handler (so the styles and data the scene points to move,
// and nothing can be replayed); else it stays where it is.
std::vector<Move> drag(const std::string& functions,
                       const std::vector<std::pair<double, double>>& at, bool moving) {
  MouseFigure f(functions, [](ItemBuilder& items, KernelContext* k, int32_t n) {
    items.handler(ItemKindMouseDrag, nameId(k, "dragged"), {n}, {n}, {-1});
  });
  if (!moving) setVariableChangeCallback(f.host.kernel(), nullptr, nullptr);
  std::vector<Move> moves;
  const int press = f.down(f.midX(0), f.midY(0));
  EXPECT_TRUE(press == 0 || press == KernelStatusRedraw) << press;
  for (const auto& [x, y] : at) {
    const int st = f.drag(x, y);
    EXPECT_TRUE(st == 0 || st == KernelStatusRedraw) << st;
    f.host.drawing.log.clear();
    const int64_t splits = depthSplitsMade, tries = depthForcedSplitTries;
    drawInstanceFigure(f.host.kernel(), f.id);
    moves.push_back({withoutMeasures(f.host.drawing.log), depthSplitsMade - splits,
                     depthForcedSplitTries - tries});
  }
  f.up();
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
#if defined(__SANITIZE_ADDRESS__)
  const int drags = 9;  // fewer under the sanitizers, where a move costs seconds
#else
  const int drags = 24;
#endif
  for (int k = 0; k < drags; k++) at.push_back({px(g), py(g)});
  const std::string functions = paint(views);

  setDepthOrderCacheEnabled(false);
  const std::vector<Move> fresh = drag(functions, at, false);
  setDepthOrderCacheEnabled(true);
  const std::vector<Move> moved = drag(functions, at, true);
  const int64_t replays = depthOrderReplays;
  const std::vector<Move> cached = drag(functions, at, false);
  // A move that keeps the camera and the data of the one before is drawn
  // from the cache: about a third of them.
  EXPECT_GE(depthOrderReplays - replays, int64_t(at.size() / 4));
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
