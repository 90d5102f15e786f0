// Drawing a depth scene back to front (the painter's algorithm): the items
// are ordered by depth, conflicts are settled by plane tests, by splitting
// one item along the other's plane or by moving items, and each item is then
// handed to the callback of its kind with the values it carries.
#pragma once

#include <cstdint>

#include "render/depth_scene.h"

using DepthPointCallback = void (*)(void* context, const void* style, const void* data,
                                    int32_t value, float x, float y, float z);
using DepthSegmentCallback = void (*)(void* context, const void* style, const void* data,
                                      int32_t value, const float* x, const float* y, const float* z,
                                      const int32_t* edge);
using DepthTriangleCallback = void (*)(void* context, const void* style, const void* data,
                                       int32_t value, const float* x, const float* y,
                                       const float* z, const int32_t* edge, bool front);

// Draws every item once, farthest first; a null callback skips its kind.
// Splits only while the scene has room; an item caught in an ordering cycle
// that no split resolves is drawn anyway, so the walk always ends.
// Pairs the ordering tried to split by force in its cycles, beyond the
// item and those it moved (on this thread): a work count for tests.
inline thread_local int64_t depthForcedSplitTries = 0;
// Splits the ordering made (on this thread): a work count for tests.
inline thread_local int64_t depthSplitsMade = 0;

// Draws one item through the callback of its kind (none if that is null).
void drawDepthItem(const DepthSceneItem& item, DepthPointCallback point,
                   DepthSegmentCallback segment, DepthTriangleCallback triangle, void* context);

// Told of an item some places before it is drawn (stage 0 the farther,
// 1 the nearer), so that what drawing it reads can be fetched meanwhile.
using DepthLookAhead = void (*)(void* context, const DepthSceneItem& item, int stage);

// `ahead`, when given, hears of the items of a kept order before they are
// drawn: they follow no order in memory.
void renderDepthScene(DepthScene* scene, DepthPointCallback point, DepthSegmentCallback segment,
                      DepthTriangleCallback triangle, void* context,
                      DepthLookAhead ahead = nullptr);

// The same order found without the screen grid, every item in the depth
// range tested: the reference the grid's results are checked against.
void renderDepthSceneByScan(DepthScene* scene, DepthPointCallback point,
                            DepthSegmentCallback segment, DepthTriangleCallback triangle,
                            void* context);
