// Depth orders of scenes drawn lately, kept so that a scene drawn again
// unchanged (a drag that changes nothing in a 3-D plot, its view and data
// included) is drawn in the order found before instead of being ordered
// again. The key is the whole scene as the ordering sees it: its room, its
// clip box and every item's bytes (geometry, style, data and value), so any
// change of data, view, projection, clipping or styles misses. What the
// ordering leaves behind (the split items, the counts, the work counters)
// is restored as the ordering would leave it.
#pragma once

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

// Scenes drawn from the cache (on this thread): a work count for tests.
inline thread_local int64_t depthOrderReplays = 0;

// Turns the cache on or off (on at start), dropping what it holds: the
// tests compare drawings made both ways.
void setDepthOrderCacheEnabled(bool on);
// Drops every kept order.
void releaseDepthOrderCache();
