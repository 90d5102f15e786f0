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
// Sections kept (their bytes count in the same budget, half of it at most:
// a larger one is not keyed), and the spans and bands one may have.
constexpr int kKeptSections = 8;
constexpr size_t kSectionBytes = kKeptBytes / 2 / kKeptSections;
constexpr int32_t kSectionSpans = 16;
constexpr int32_t kPlanBands = 512;
// Sections met once, by their hash: a section is kept when met again.
constexpr int kSeenSections = 8;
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
  DepthBandTag tag{};                // section 0: none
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
bool cacheOn = true, sectionsOn = true;
DepthOrderRecording* kept[kKeptOrders];
int keptCount = 0;

// A section's bytes, span after span, with the spans' lengths; its band
// plan, pairs of rows.
struct KeptSection {
  int64_t serial;
  uint64_t hash;
  int32_t spans;
  size_t lengths[kSectionSpans];
  uint8_t* bytes;
  size_t length;
  int32_t plan[2 * kPlanBands];
  int32_t bands;
};
KeptSection* sections[kKeptSections];
int sectionCount = 0;
int64_t nextSerial = 1;
uint64_t seen[kSeenSections];
int seenNext = 0;
// The tag of the band being ordered on this thread.
thread_local DepthBandTag armed{};

void dropOldest() {
  freeRecording(kept[0]);
  for (int i = 1; i < keptCount; i++) kept[i - 1] = kept[i];
  keptCount--;
}

void dropSection(int i) {
  std::free(sections[i]->bytes);
  std::free(sections[i]);
  for (int j = i + 1; j < sectionCount; j++) sections[j - 1] = sections[j];
  sectionCount--;
}

size_t sectionBytes() {
  size_t held = 0;
  for (int i = 0; i < sectionCount; i++) held += sections[i]->length;
  return held;
}

// Drops the oldest orders until `more` bytes fit beside what is held, and
// one more order has a place when `order`.
void makeRoom(size_t more, bool order) {
  size_t held = more + sectionBytes();
  for (int i = 0; i < keptCount; i++) held += kept[i]->bytes();
  while (keptCount > 0 && (held > kKeptBytes || (order && keptCount == kKeptOrders))) {
    held -= kept[0]->bytes();
    dropOldest();
  }
}

void moveToEnd(int i) {
  DepthOrderRecording* r = kept[i];
  for (int j = i + 1; j < keptCount; j++) kept[j - 1] = kept[j];
  kept[keptCount - 1] = r;
}

bool sameTag(const DepthBandTag& a, const DepthBandTag& b) {
  return a.section == b.section && a.first == b.first && a.last == b.last && a.bytes == b.bytes;
}

// A hash of the spans' bytes, four words at a time in four lanes.
uint64_t hashSpans(const DepthSectionSpan* spans, int32_t count) {
  constexpr uint64_t m = 0x9E3779B97F4A7C15ull;
  uint64_t lane[4] = {1, 2, 3, 4};
  for (int32_t s = 0; s < count; s++) {
    const auto* p = static_cast<const uint8_t*>(spans[s].bytes);
    const size_t n = spans[s].length;
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
      for (int k = 0; k < 4; k++) {
        uint64_t w;
        std::memcpy(&w, p + i + 8 * k, 8);
        lane[k] = (lane[k] ^ w) * m;
        lane[k] ^= lane[k] >> 29;
      }
    for (; i < n; i++) lane[0] = (lane[0] ^ p[i]) * m;
    lane[1] = (lane[1] ^ n) * m;
  }
  uint64_t h = 0;
  for (uint64_t l : lane) h = ((h ^ l) * m) ^ (h >> 31);
  return h;
}

bool sameSection(const KeptSection* k, const DepthSectionSpan* spans, int32_t count) {
  if (k->spans != count) return false;
  size_t at = 0;
  for (int32_t i = 0; i < count; i++) {
    if (k->lengths[i] != spans[i].length ||
        (spans[i].length > 0 && std::memcmp(k->bytes + at, spans[i].bytes, spans[i].length) != 0))
      return false;
    at += spans[i].length;
  }
  return true;
}

// The order is the one kept under the tag (a band drawn again under the
// same tag replaces the old order).
void claimTag(DepthOrderRecording* r, const DepthBandTag& tag) {
  if (tag.section <= 0) return;
  for (int i = 0; i < keptCount; i++)
    if (sameTag(kept[i]->tag, tag)) kept[i]->tag = DepthBandTag{};
  r->tag = tag;
}

KeptSection* sectionOf(int64_t serial) {
  for (int i = 0; i < sectionCount; i++)
    if (sections[i]->serial == serial) return sections[i];
  return nullptr;
}

// Draws the recorded order, each item announced ahead when asked.
void drawRecorded(const DepthOrderRecording* r, DepthPointCallback point,
                  DepthSegmentCallback segment, DepthTriangleCallback triangle, void* context,
                  DepthLookAhead ahead) {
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
}

// The kept order of the scene, moved to the end; null when none.
DepthOrderRecording* find(const DepthScene* s) {
  const SceneState state = stateOf(s);
  for (int i = keptCount; i-- > 0;) {
    DepthOrderRecording* r = kept[i];
    if (!sameInput(r->input, state) || !sameItems(r->items, s->items, s->count)) continue;
    moveToEnd(i);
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
  DepthOrderRecording* r = find(scene);
  if (!r) return false;
  // Found by its items while its band's fill was tagged: the next draw of
  // the same band needs no fill.
  claimTag(r, armed);
  // The scene as the ordering leaves it; its room holds the splits, since
  // the capacity is the same.
  std::memcpy(static_cast<void*>(scene->items), r->result,
              size_t(r->output.count) * sizeof(DepthSceneItem));
  scene->count = r->output.count;
  scene->orderLength = r->output.orderLength;
  scene->refused = r->output.refused;
  drawRecorded(r, point, segment, triangle, context, ahead);
  return true;
}

namespace {

// The order kept under the tag, one that drew its band whole; -1 if none.
int keptUnder(const DepthBandTag& tag) {
  if (tag.section <= 0 || !cacheOn || !sectionOf(tag.section)) return -1;
  for (int i = keptCount; i-- > 0;) {
    const DepthOrderRecording* r = kept[i];
    if (sameTag(r->tag, tag) && r->input.refused == 0 && r->output.refused == 0) return i;
  }
  return -1;
}

}  // namespace

bool hasDepthBandOrder(const DepthBandTag& tag) {
  std::lock_guard<std::mutex> lock(cacheLock);
  return keptUnder(tag) >= 0;
}

bool replayDepthBand(const DepthBandTag& tag, DepthPointCallback point,
                     DepthSegmentCallback segment, DepthTriangleCallback triangle, void* context,
                     DepthLookAhead ahead) {
  std::lock_guard<std::mutex> lock(cacheLock);
  const int i = keptUnder(tag);
  if (i < 0) return false;
  const DepthOrderRecording* r = kept[i];
  moveToEnd(i);
  depthBandsUnfilled++;
  drawRecorded(r, point, segment, triangle, context, ahead);
  return true;
}

void setDepthBandTag(const DepthBandTag& tag) { armed = tag; }

int64_t keepDepthSection(const DepthSectionSpan* spans, int32_t count) {
  if (count < 0 || count > kSectionSpans) return 0;
  size_t length = 0;
  for (int32_t i = 0; i < count; i++) length += spans[i].length;
  {
    std::lock_guard<std::mutex> lock(cacheLock);
    if (!cacheOn || !sectionsOn || length > kSectionBytes) return 0;
  }
  const uint64_t hash = hashSpans(spans, count);
  std::lock_guard<std::mutex> lock(cacheLock);
  if (!cacheOn || !sectionsOn) return 0;
  for (int i = sectionCount; i-- > 0;)
    if (sections[i]->hash == hash && sameSection(sections[i], spans, count))
      return sections[i]->serial;
  // Met for the first time: noted, not kept.
  int met = 0;
  while (met < kSeenSections && seen[met] != hash) met++;
  if (met == kSeenSections) {
    seen[seenNext] = hash;
    seenNext = (seenNext + 1) % kSeenSections;
    return -1;
  }
  seen[met] = 0;
  auto* k = static_cast<KeptSection*>(std::malloc(sizeof(KeptSection)));
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(length + 1));
  if (!k || !bytes) {
    std::free(k);
    std::free(bytes);
    return 0;
  }
  k->serial = nextSerial++;
  k->hash = hash;
  k->spans = count;
  k->bytes = bytes;
  k->length = length;
  k->bands = 0;
  size_t at = 0;
  for (int32_t i = 0; i < count; i++) {
    k->lengths[i] = spans[i].length;
    if (spans[i].length > 0) std::memcpy(bytes + at, spans[i].bytes, spans[i].length);
    at += spans[i].length;
  }
  if (sectionCount == kKeptSections) dropSection(0);
  makeRoom(length, false);
  sections[sectionCount++] = k;
  return k->serial;
}

void forgetDepthSection(int64_t section) {
  std::lock_guard<std::mutex> lock(cacheLock);
  for (int i = 0; i < sectionCount; i++)
    if (sections[i]->serial == section) dropSection(i--);
}

int32_t keptDepthBandPlan(int64_t section, int32_t* rows, int32_t room) {
  std::lock_guard<std::mutex> lock(cacheLock);
  const KeptSection* k = section > 0 ? sectionOf(section) : nullptr;
  if (!k || k->bands > room) return 0;
  std::memcpy(rows, k->plan, size_t(k->bands) * 2 * sizeof(int32_t));
  return k->bands;
}

void keepDepthBandPlan(int64_t section, const int32_t* rows, int32_t bands) {
  std::lock_guard<std::mutex> lock(cacheLock);
  KeptSection* k = section > 0 ? sectionOf(section) : nullptr;
  if (!k) return;
  k->bands = bands >= 0 && bands <= kPlanBands ? bands : 0;
  std::memcpy(k->plan, rows, size_t(k->bands) * 2 * sizeof(int32_t));
}

DepthOrderRecording* beginDepthOrderRecording(const DepthScene* scene) {
  if (scene->count < kLeastItems || scene->tally || scene->capacity < scene->count) return nullptr;
  // A band of a section met once: most likely a drag that changes the data
  // at every move, whose orders would never be used.
  if (armed.section < 0) return nullptr;
  {
    std::lock_guard<std::mutex> lock(cacheLock);
    if (!cacheOn) return nullptr;
  }
  auto* r = static_cast<DepthOrderRecording*>(std::malloc(sizeof(DepthOrderRecording)));
  if (!r) return nullptr;
  new (r) DepthOrderRecording{};
  r->input = stateOf(scene);
  r->tag = armed;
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
  claimTag(r, r->tag);
  makeRoom(r->bytes(), true);
  if (r->bytes() + sectionBytes() > kKeptBytes) {
    freeRecording(r);
    return;
  }
  kept[keptCount++] = r;
}

void setDepthOrderCacheEnabled(bool on) {
  std::lock_guard<std::mutex> lock(cacheLock);
  cacheOn = on;
  while (keptCount > 0) dropOldest();
  while (sectionCount > 0) dropSection(0);
  for (uint64_t& h : seen) h = 0;
}

void setDepthSectionKeysEnabled(bool on) {
  std::lock_guard<std::mutex> lock(cacheLock);
  sectionsOn = on;
  for (uint64_t& h : seen) h = 0;
  while (sectionCount > 0) dropSection(0);
}

void releaseDepthOrderCache() {
  std::lock_guard<std::mutex> lock(cacheLock);
  while (keptCount > 0) dropOldest();
  while (sectionCount > 0) dropSection(0);
}
