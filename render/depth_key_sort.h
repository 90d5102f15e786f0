// The depth ordering's sort: item indices by decreasing largest depth, items
// of equal depth kept in the order they had (a stable sort), so that the
// order depends only on the depths and the order before, never on the
// sorting method or the memory at hand.
#pragma once

#include <cstdint>

#include "render/depth_scene.h"

// Sorts order[0 .. n). scratch, when not null, has room for 2 n values and
// makes the sort linear; without it the sort works in place (the same result).
void sortByLargestDepth(int32_t* order, int32_t n, const DepthSceneItem* items, uint64_t* scratch);
