// Depth orders of scenes drawn lately, kept so that a scene drawn again
// unchanged (a drag that changes nothing in a 3-D plot, its view and data
// included) is drawn in the order found before instead of being ordered
// again. The key is the whole scene as the ordering sees it: its room, its
// clip box and every item's bytes (geometry, style, data and value), so any
// change of data, view, projection, clipping or styles misses. What the
// ordering leaves behind (the split items, the counts, the work counters)
// is restored as the ordering would leave it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/depth_scene.h"
#include "render/depth_sort.h"

// The items drawn, in order, for a scene being ordered (null when the scene
// is not worth keeping).
struct DepthOrderRecording;

// Draws the scene from the cache when its order is kept: true when drawn.
bool replayDepthOrder(DepthScene* scene, DepthPointCallback point, DepthSegmentCallback segment,
                      DepthTriangleCallback triangle, void* context,
                      DepthLookAhead ahead = nullptr);
// A recording of the scene about to be ordered, or null.
DepthOrderRecording* beginDepthOrderRecording(const DepthScene* scene);
// Notes one item drawn.
void recordDepthOrderItem(DepthOrderRecording* recording, const DepthSceneItem& item);
// Keeps the order once the scene is drawn (and frees the recording).
void finishDepthOrderRecording(DepthOrderRecording* recording, const DepthScene* scene);

// Sections drawn in bands go further: the caller names the inputs its
// fills read (byte spans: display list, view, settings) and gets a serial
// that stays the same while those bytes do. A band of a kept section whose
// order is kept is then drawn without filling its scene at all, and the
// band plan (the rows of each band) is kept with the section, so that a
// section drawn again unchanged is neither counted nor filled.
struct DepthSectionSpan {
  const void* bytes;
  size_t length;
};
// The serial of the section made of these spans: that of the kept section
// holding the same bytes, a new one for a section met before (by its hash)
// but not kept; -1 for one met for the first time, whose bands are then
// not kept at all (a drag that changes the data at every move would never
// draw them again); 0 when the cache or the keys are off, or the section
// is too large to keep.
int64_t keepDepthSection(const DepthSectionSpan* spans, int32_t count);
// Forgets the section: its bands are never drawn by serial again.
void forgetDepthSection(int64_t section);
// The band plan kept with the section: up to `room` pairs of first and
// last rows into rows; the number of bands, 0 when none is kept.
int32_t keptDepthBandPlan(int64_t section, int32_t* rows, int32_t room);
void keepDepthBandPlan(int64_t section, const int32_t* rows, int32_t bands);

// A band of a section: the serial, its rows and the bytes of its
// scene's room (which fix the scene's capacity and clip box).
struct DepthBandTag {
  int64_t section = 0;
  int32_t first = 0, last = 0;
  int64_t bytes = 0;
};
// Orders found while a tag is set (on this thread) are kept under it too:
// the band's fill is set before the scene is ordered, and cleared after.
void setDepthBandTag(const DepthBandTag& tag);
// Whether an order is kept under the tag (one drawn by replayDepthBand).
bool hasDepthBandOrder(const DepthBandTag& tag);
// Draws the band from the order kept under the tag, without a scene: true
// when drawn (an order whose scene ran full is never drawn this way).
bool replayDepthBand(const DepthBandTag& tag, DepthPointCallback point,
                     DepthSegmentCallback segment, DepthTriangleCallback triangle, void* context,
                     DepthLookAhead ahead = nullptr);

// Scenes drawn from the cache (on this thread): a work count for tests.
inline thread_local int64_t depthOrderReplays = 0;
// Of them, bands drawn by their tag without a fill.
inline thread_local int64_t depthBandsUnfilled = 0;

// Turns the cache on or off (on at start), dropping what it holds: the
// tests compare drawings made both ways.
void setDepthOrderCacheEnabled(bool on);
// Turns the keeping of sections on or off (on at start): with it off,
// keepDepthSection gives 0 and every band is filled; the orders stay.
void setDepthSectionKeysEnabled(bool on);
// Drops every kept order.
void releaseDepthOrderCache();
