// The points of a long 3-D curve in blocks of consecutive points, for a
// depth scene drawn in bands: each block keeps the rows its points span and
// where it stands on its run of finite points, so that a band adds the
// segments and markers of the blocks that reach its rows only, in the order
// and with the places on the curve that a walk over every point gives.
// The index lives in the cells after the curve's projected points.
#pragma once

#include <cstdint>

#include "records/plot_style.h"
#include "render/depth_scene.h"

// Points per block.
constexpr int64_t LineBlockPoints = 64;
// Cells of the index of a curve of n points.
constexpr int64_t lineBlockCells(int64_t n) {
  return 4 * ((n + LineBlockPoints - 1) / LineBlockPoints);
}

// A curve's projected points x, y, z (n each) and its index; for a curve
// with stems, the projected feet of its stems too (else null), whose rows
// the index takes in.
struct LineBlocks {
  const double *x, *y, *z;
  int64_t n;
  double* index;  // lineBlockCells(n) cells
  const double *footX = nullptr, *footY = nullptr, *footZ = nullptr;
};

// Points that the bands walked (on this thread): a work count for tests.
inline thread_local int64_t bandedLinePointVisits = 0;

// Adds the stems of points from .. to - 1 (their feet given), each from
// its foot to the point, solid and without marker.
void addLineStemsToScene(const LineBlocks& b, int64_t from, int64_t to, const double* record,
                         const PlotStyle* style, DepthScene* scene);

// Fills the index from the projected points.
void buildLineBlocks(const LineBlocks& b);

// Adds to the scene (clipped to a band) the stems (when there are feet),
// segments (when the style has a line) and markers (when it has a marker)
// of the blocks that may reach the band's rows: the primitives a walk over
// every run of the curve adds there, in the same order (run by run: its
// stems, its segments, its markers).
void addLineBlocksToScene(const LineBlocks& b, const double* record, const PlotStyle* style,
                          DepthScene* scene);
