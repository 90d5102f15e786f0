#include "render/depth_order_cache.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Scenes smaller than this are ordered again: they cost little.
constexpr int32_t kLeastItems = 2000;
// Bytes the kept orders may take in all, and how many (a drag replays
// the last scene of each axes: a few suffice); the oldest go
// first.
constexpr size_t kKeptBytes = size_t(160) << 20;
constexpr int kKeptOrders = 16;
// How many items before its turn a replayed item is announced: first for
// what it points to, then for what that points to.
constexpr int32_t kFarAhead = 16, kNearAhead = 6;

// The header fields the ordering reads or leaves.
struct SceneState {
  int32_t capacity, count, orderLength, orientation, clipOn;
  float clipXmin, clipXmax, clipYmin, clipYmax, reach;
  int64_t refused;
};

SceneState stateOf(const DepthScene* s) {
  return {s->capacity, s->count,    s->orderLength, s->orientation, s->clipOn, s->clipXmin,
          s->clipXmax, s->clipYmin, s->clipYmax,    s->reach,       s->refused};
}

bool sameInput(const SceneState& a, const SceneState& b) {
  return a.capacity == b.capacity && a.count == b.count && a.orientation == b.orientation &&
         a.clipOn == b.clipOn && std::memcmp(&a.clipXmin, &b.clipXmin, 5 * sizeof(float)) == 0 &&
         a.refused == b.refused;
}

// The bytes of an item up to its marks (past them only padding).
constexpr size_t kItemBytes = offsetof(DepthSceneItem, moved) + 1;

bool sameItems(const DepthSceneItem* a, const DepthSceneItem* b, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    if (std::memcmp(&a[i], &b[i], kItemBytes) != 0) return false;
  return true;
}

}  // namespace

struct DepthOrderRecording {
  SceneState input{}, output{};
  DepthSceneItem* items = nullptr;   // the scene as given (input.count)
  DepthSceneItem* result = nullptr;  // the scene as the ordering left it (output.count)
  DepthSceneItem* drawn = nullptr;   // in the order drawn, up to the capacity
  int32_t drawnCount = 0;
  int64_t splits = 0, tries = 0;  // the work counters' growth
  size_t bytes() const {
    return (size_t(input.count) + size_t(output.count) + size_t(drawnCount)) *
           sizeof(DepthSceneItem);
  }
};

namespace {

void freeRecording(DepthOrderRecording* r) {
  if (!r) return;
  std::free(r->items);
  std::free(r->result);
  std::free(r->drawn);
  std::free(r);
}

DepthSceneItem* copyItems(const DepthSceneItem* from, int32_t count) {
  auto* to = static_cast<DepthSceneItem*>(std::malloc(size_t(count) * sizeof(DepthSceneItem) + 1));
  if (to) std::memcpy(static_cast<void*>(to), from, size_t(count) * sizeof(DepthSceneItem));
  return to;
}

// Kept orders, most recent last. A replay holds the lock while it draws,
// so an order is never dropped under it.
std::mutex cacheLock;
bool cacheOn = true;
DepthOrderRecording* kept[kKeptOrders];
int keptCount = 0;

void dropOldest() {
  freeRecording(kept[0]);
  for (int i = 1; i < keptCount; i++) kept[i - 1] = kept[i];
  keptCount--;
}

// The kept order of the scene, moved to the end; null when none.
DepthOrderRecording* find(const DepthScene* s) {
  const SceneState state = stateOf(s);
  for (int i = keptCount; i-- > 0;) {
    DepthOrderRecording* r = kept[i];
    if (!sameInput(r->input, state) || !sameItems(r->items, s->items, s->count)) continue;
    for (int j = i + 1; j < keptCount; j++) kept[j - 1] = kept[j];
    kept[keptCount - 1] = r;
    return r;
  }
  return nullptr;
}

}  // namespace

bool replayDepthOrder(DepthScene* scene, DepthPointCallback point, DepthSegmentCallback segment,
                      DepthTriangleCallback triangle, void* context, DepthLookAhead ahead) {
  if (scene->count < kLeastItems || scene->tally) return false;
  std::lock_guard<std::mutex> lock(cacheLock);
  if (!cacheOn) return false;
  const DepthOrderRecording* r = find(scene);
  if (!r) return false;
  // The scene as the ordering leaves it; its room holds the splits, since
  // the capacity is the same.
  std::memcpy(static_cast<void*>(scene->items), r->result,
              size_t(r->output.count) * sizeof(DepthSceneItem));
  scene->count = r->output.count;
  scene->orderLength = r->output.orderLength;
  scene->refused = r->output.refused;
  depthSplitsMade += r->splits;
  depthForcedSplitTries += r->tries;
  depthOrderReplays++;
  const int32_t n = r->drawnCount;
  for (int32_t i = 0; i < n; i++) {
    if (ahead) {
      if (i + kFarAhead < n) ahead(context, r->drawn[i + kFarAhead], 0);
      if (i + kNearAhead < n) ahead(context, r->drawn[i + kNearAhead], 1);
    }
    drawDepthItem(r->drawn[i], point, segment, triangle, context);
  }
  return true;
}

DepthOrderRecording* beginDepthOrderRecording(const DepthScene* scene) {
  if (scene->count < kLeastItems || scene->tally || scene->capacity < scene->count) return nullptr;
  {
    std::lock_guard<std::mutex> lock(cacheLock);
    if (!cacheOn) return nullptr;
  }
  auto* r = static_cast<DepthOrderRecording*>(std::malloc(sizeof(DepthOrderRecording)));
  if (!r) return nullptr;
  new (r) DepthOrderRecording{};
  r->input = stateOf(scene);
  r->items = copyItems(scene->items, scene->count);
  r->drawn = static_cast<DepthSceneItem*>(
      std::malloc(size_t(scene->capacity) * sizeof(DepthSceneItem) + 1));
  if (!r->items || !r->drawn) {
    freeRecording(r);
    return nullptr;
  }
  r->splits = depthSplitsMade;
  r->tries = depthForcedSplitTries;
  return r;
}

void recordDepthOrderItem(DepthOrderRecording* recording, const DepthSceneItem& item) {
  if (recording->drawnCount < recording->input.capacity)
    recording->drawn[recording->drawnCount] = item;
  recording->drawnCount++;
}

void finishDepthOrderRecording(DepthOrderRecording* recording, const DepthScene* scene) {
  DepthOrderRecording* r = recording;
  r->output = stateOf(scene);
  r->splits = depthSplitsMade - r->splits;
  r->tries = depthForcedSplitTries - r->tries;
  r->result = copyItems(scene->items, scene->count);
  if (!r->result || r->drawnCount > r->input.capacity || r->bytes() > kKeptBytes) {
    freeRecording(r);
    return;
  }
  std::lock_guard<std::mutex> lock(cacheLock);
  if (!cacheOn) {
    freeRecording(r);
    return;
  }
  size_t held = r->bytes();
  for (int i = 0; i < keptCount; i++) held += kept[i]->bytes();
  while (keptCount > 0 && (held > kKeptBytes || keptCount == kKeptOrders)) {
    held -= kept[0]->bytes();
    dropOldest();
  }
  kept[keptCount++] = r;
}

void setDepthOrderCacheEnabled(bool on) {
  std::lock_guard<std::mutex> lock(cacheLock);
  cacheOn = on;
  while (keptCount > 0) dropOldest();
}

void releaseDepthOrderCache() {
  std::lock_guard<std::mutex> lock(cacheLock);
  while (keptCount > 0) dropOldest();
}
