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

// Rows [first, last]: filled and drawn, or halved when the scene ran full
// after all (counts and clipping may disagree by a point's rounding).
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
  const DrawingInterface* d = j.interface;
  if (d->pushClipRect) d->pushClipRect(j.left, j.right, first, double(last) + 1, j.context);
  j.draw(scene, j.data);
  if (d->popClipRect) d->popClipRect(j.context);
  return scene->refused == 0;
}

// Counts the primitives that paint on each row of the plot.
bool countRows(Bands& b, int32_t first, int32_t last) {
  const DepthBandJob& j = b.job;
  const int64_t rows = int64_t(last) - first + 1;
  const int64_t arrayBytes = 2 * rows * int64_t(sizeof(int64_t));
  if (rows > INT32_MAX || arrayBytes >= j.roomBytes) return false;
  auto* arrays = static_cast<int64_t*>(j.room);
  std::memset(arrays, 0, size_t(arrayBytes));
  b.tally = DepthSceneTally{first, int32_t(rows), arrays, arrays + rows, 0};
  b.sceneRoom = static_cast<uint8_t*>(j.room) + arrayBytes;
  b.sceneBytes = j.roomBytes - arrayBytes;
  DepthScene* counter = initDepthScene(b.sceneRoom, b.sceneBytes, j.orientation);
  if (counter == nullptr) return false;
  clipToRows(b, counter, first, last);
  setDepthSceneTally(counter, &b.tally);
  j.fill(counter, j.data);
  sumDepthSceneTally(&b.tally);
  return true;
}

}  // namespace

bool drawDepthSceneInBands(const DepthBandJob& j) {
  const double top = std::fmin(j.top, j.bottom), bottom = std::fmax(j.top, j.bottom);
  if (!(bottom - top >= 1) || !(top > -1e9) || !(bottom < 1e9)) return true;  // no rows to show
  const int32_t first = int32_t(std::floor(top)), last = int32_t(std::ceil(bottom)) - 1;
  Bands b{j, nullptr, 0, {}};
  if (!countRows(b, first, last)) {
    // Not even room for the counts: one scene with what fits.
    DepthScene* scene = initDepthScene(j.room, j.roomBytes, j.orientation);
    j.fill(scene, j.data);
    j.draw(scene, j.data);
    return false;
  }
  const DepthScene* probe = initDepthScene(b.sceneRoom, b.sceneBytes, j.orientation);
  const int64_t budget = bandBudget(probe != nullptr ? probe->capacity : 0);
  bool whole = true;
  for (int32_t from = first; from <= last;) {
    int32_t to = from;
    while (to < last && countDepthSceneTallyRows(&b.tally, from, to + 1) <= budget) to++;
    whole = drawBand(b, from, to) && whole;
    from = to + 1;
  }
  return whole;
}
