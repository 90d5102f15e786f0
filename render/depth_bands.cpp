#include "render/depth_bands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Each band's scene keeps a fifth of its room for the primitives that the
// ordering splits, and holds no more than a band's worth.
int64_t bandBudget(int64_t capacity) {
  return std::clamp<int64_t>(capacity - capacity / 5, 1, DepthBandItems);
}

struct Bands {
  const DepthBandJob& job;
  uint8_t* sceneRoom;
  int64_t sceneBytes;
  DepthSceneTally tally;
};

// Pixel rows first to last inclusive (below the top edge of row last + 1)
// and the plot's columns.
void clipToRows(const Bands& b, DepthScene* scene, int32_t first, int32_t last) {
  const DepthBandJob& j = b.job;
  const float below = std::nextafter(float(last) + 1.0f, -INFINITY);
  setDepthSceneClipBox(scene, float(std::floor(std::fmin(j.left, j.right))),
                       float(std::ceil(std::fmax(j.left, j.right))), float(first), below);
}

DepthBandTag tagOf(const Bands& b, int32_t first, int32_t last) {
  return {b.job.section, first, last, b.sceneBytes};
}

// The band's rows clipped on the device while `draw` runs.
template <typename Draw>
void clippedToBand(const DepthBandJob& j, int32_t first, int32_t last, Draw draw) {
  const DrawingInterface* d = j.interface;
  if (d->pushClipRect) d->pushClipRect(j.left, j.right, first, double(last) + 1, j.context);
  draw();
  if (d->popClipRect) d->popClipRect(j.context);
}

// Rows [first, last]: filled and drawn, or halved when the scene ran full
// after all (counts and clipping may disagree by a point's rounding). The
// order found is kept under the band's tag.
bool drawBand(const Bands& b, int32_t first, int32_t last) {
  const DepthBandJob& j = b.job;
  DepthScene* scene = initDepthScene(b.sceneRoom, b.sceneBytes, j.orientation);
  if (scene == nullptr) return false;
  clipToRows(b, scene, first, last);
  j.fill(scene, j.data);
  if (scene->refused > 0 && last > first) {
    const int32_t middle = first + (last - first) / 2;
    const bool upper = drawBand(b, first, middle);
    return drawBand(b, middle + 1, last) && upper;
  }
  clippedToBand(j, first, last, [&] {
    setDepthBandTag(tagOf(b, first, last));
    j.draw(scene, j.data);
    setDepthBandTag(DepthBandTag{});
  });
  return scene->refused == 0;
}

// Where the counts of the plot's rows go, and the room left for a band's
// scene.
bool placeRows(Bands& b, int32_t first, int32_t last) {
  const DepthBandJob& j = b.job;
  const int64_t rows = int64_t(last) - first + 1;
  const int64_t arrayBytes = 2 * rows * int64_t(sizeof(int64_t));
  if (rows > INT32_MAX || arrayBytes >= j.roomBytes) return false;
  auto* arrays = static_cast<int64_t*>(j.room);
  b.tally = DepthSceneTally{first, int32_t(rows), arrays, arrays + rows, 0};
  b.sceneRoom = static_cast<uint8_t*>(j.room) + arrayBytes;
  b.sceneBytes = j.roomBytes - arrayBytes;
  return initDepthScene(b.sceneRoom, b.sceneBytes, j.orientation) != nullptr;
}

// Counts the primitives that paint on each row of the plot.
void countRows(Bands& b) {
  const DepthBandJob& j = b.job;
  DepthSceneTally& t = b.tally;
  std::memset(t.starts, 0, size_t(t.rows) * 2 * sizeof(int64_t));
  t.counted = 0;
  DepthScene* counter = initDepthScene(b.sceneRoom, b.sceneBytes, j.orientation);
  clipToRows(b, counter, t.firstRow, t.firstRow + t.rows - 1);
  setDepthSceneTally(counter, &t);
  j.fill(counter, j.data);
  sumDepthSceneTally(&t);
}

// Bands kept with a section.
constexpr int32_t kPlanBands = 512;

// The bands of a kept plan: each drawn from its kept order, or (once the
// rows are counted, as the fills need) filled and drawn.
bool drawPlannedBands(Bands& b, const int32_t* plan, int32_t bands) {
  const DepthBandJob& j = b.job;
  bool whole = true, counted = false;
  for (int32_t k = 0; k < bands; k++) {
    const int32_t from = plan[2 * k], to = plan[2 * k + 1];
    // (Another thread may drop the order between the two calls: the band is
    // then filled, after an empty clip.)
    const DepthBandTag tag = tagOf(b, from, to);
    bool replayed = false;
    if (hasDepthBandOrder(tag))
      clippedToBand(j, from, to, [&] { replayed = j.replay(tag, j.data); });
    if (replayed) continue;
    if (!counted) countRows(b);
    counted = true;
    whole = drawBand(b, from, to) && whole;
  }
  return whole;
}

}  // namespace

bool drawDepthSceneInBands(const DepthBandJob& j) {
  const double top = std::fmin(j.top, j.bottom), bottom = std::fmax(j.top, j.bottom);
  if (!(bottom - top >= 1) || !(top > -1e9) || !(bottom < 1e9)) return true;  // no rows to show
  const int32_t first = int32_t(std::floor(top)), last = int32_t(std::ceil(bottom)) - 1;
  Bands b{j, nullptr, 0, {}};
  if (!placeRows(b, first, last)) {
    // Not even room for the counts: one scene with what fits.
    DepthScene* scene = initDepthScene(j.room, j.roomBytes, j.orientation);
    j.fill(scene, j.data);
    j.draw(scene, j.data);
    return false;
  }
  int32_t plan[2 * kPlanBands];
  const int32_t kept = j.replay ? keptDepthBandPlan(j.section, plan, kPlanBands) : 0;
  if (kept > 0) return drawPlannedBands(b, plan, kept);
  countRows(b);
  const DepthScene* probe = initDepthScene(b.sceneRoom, b.sceneBytes, j.orientation);
  const int64_t budget = bandBudget(probe->capacity);
  bool whole = true;
  int32_t bands = 0;
  for (int32_t from = first; from <= last;) {
    int32_t to = from;
    while (to < last && countDepthSceneTallyRows(&b.tally, from, to + 1) <= budget) to++;
    whole = drawBand(b, from, to) && whole;
    if (bands < kPlanBands) {
      plan[2 * bands] = from;
      plan[2 * bands + 1] = to;
    }
    bands++;
    from = to + 1;
  }
  // Only a plan drawn whole is kept: a section drawn again by it is whole.
  if (whole && j.section > 0 && bands <= kPlanBands) keepDepthBandPlan(j.section, plan, bands);
  return whole;
}
