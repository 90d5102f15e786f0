#include "render/line_bands.h"

#include <algorithm>
#include <cmath>

#include "render/depth_scene_drawing.h"

namespace {

// Index cells of block k: the run start of its first point (-1 when that
// point is not finite), the curve's length before the point ahead of it
// (when both are on one run), and the least and greatest y it spans.
constexpr int Cells = 4;

bool finitePoint(const LineBlocks& b, int64_t i) {
  return std::isfinite(b.x[i]) && std::isfinite(b.y[i]);
}

int64_t blockCount(const LineBlocks& b) { return lineBlockCells(b.n) / Cells; }

// A maximal piece of one run inside one block: points start .. end - 1 of
// the run that starts at point run, the first segment into it (when start
// is past the run's start) at `length` along the curve.
struct Chunk {
  int64_t start, end, run;
  double length;
};

// Where the walk over the blocks that reach the band stands.
struct Walk {
  const LineBlocks& b;
  double top, bottom;  // rows a block must reach, widened by the reach
  int64_t block, point;
};

bool reachesBand(const Walk& w, int64_t k) {
  const double* c = w.b.index + Cells * k;
  return c[2] <= c[3] && c[3] >= w.top && c[2] <= w.bottom;
}

bool nextChunk(Walk& w, Chunk* out) {
  const LineBlocks& b = w.b;
  const int64_t blocks = blockCount(b);
  while (w.block < blocks) {
    const int64_t first = w.block * LineBlockPoints;
    const int64_t end = std::min(first + LineBlockPoints, b.n);
    if (w.point < first) w.point = first;
    if (reachesBand(w, w.block)) {
      while (w.point < end && !finitePoint(b, w.point)) w.point++;
      if (w.point < end) {
        const double* c = b.index + Cells * w.block;
        const bool atFirst = w.point == first;
        *out = Chunk{w.point, w.point, atFirst ? int64_t(c[0]) : w.point, atFirst ? c[1] : 0};
        while (w.point < end && finitePoint(b, w.point)) w.point++;
        out->end = w.point;
        return true;
      }
    }
    w.block++;
  }
  return false;
}

}  // namespace

void buildLineBlocks(const LineBlocks& b) {
  int64_t run = -1;
  double before = 0;  // the curve's length up to the last point, on its run
  float low = INFINITY, high = -INFINITY;
  auto close = [&](int64_t k) {
    b.index[Cells * k + 2] = low;
    b.index[Cells * k + 3] = high;
    low = INFINITY, high = -INFINITY;
  };
  for (int64_t i = 0; i < b.n; i++) {
    const bool finite = finitePoint(b, i);
    if (i % LineBlockPoints == 0) {
      const int64_t k = i / LineBlockPoints;
      if (k > 0) close(k - 1);
      const bool joined = finite && run >= 0;  // the segment from point i - 1 comes in
      if (joined) low = high = float(b.y[i - 1]);
      b.index[Cells * k] = finite ? double(joined ? run : i) : -1;
      b.index[Cells * k + 1] = joined ? before : 0;
    }
    if (!finite) {
      run = -1;
      continue;
    }
    // As the walk over a run sums it, segment after segment.
    before = run < 0 ? 0 : before + std::hypot(b.x[i] - b.x[i - 1], b.y[i] - b.y[i - 1]);
    if (run < 0) run = i;
    low = std::fmin(low, float(b.y[i]));
    high = std::fmax(high, float(b.y[i]));
    if (b.footY != nullptr) {
      low = std::fmin(low, float(b.footY[i]));
      high = std::fmax(high, float(b.footY[i]));
    }
  }
  if (b.n > 0) close(blockCount(b) - 1);
}

void addLineStemsToScene(const LineBlocks& b, int64_t from, int64_t to, const double* record,
                         const PlotStyle* style, DepthScene* scene) {
  PlotStyle stem = *style;
  stem.lineStyle = '_';
  stem.marker = 0;
  for (int64_t i = from; i < to; i++) {
    const double sx[2] = {b.footX[i], b.x[i]}, sy[2] = {b.footY[i], b.y[i]},
                 sz[2] = {b.footZ[i], b.z[i]};
    addPolylineToDepthScene(record, sx, sy, sz, 2, &stem, nullptr, scene);
  }
}

void addLineBlocksToScene(const LineBlocks& b, const double* record, const PlotStyle* style,
                          DepthScene* scene) {
  const float line = lineReach(style), marker = markerReach(style);
  const double reach = style->marker != 0 ? std::fmax(line, marker) : line;
  // Wide of the clip test's float rounding, as the faces' rows are.
  const double top = double(scene->clipYmin) - reach, bottom = double(scene->clipYmax) + reach;
  const double slack = 1e-3 + 1e-6 * std::fmax(std::fabs(top), std::fabs(bottom));
  Walk walk{b, top - slack, bottom + slack, 0, 0};
  int result = DepthAdded;
  Chunk chunk;
  bool more = nextChunk(walk, &chunk);
  // Run by run: its segments, then its markers, as the walk over every
  // point adds them.
  while (more) {
    bandedLinePointVisits += chunk.end - chunk.start;
    const int64_t run = chunk.run;
    const double *x = b.x + run, *y = b.y + run, *z = b.z + run;
    const Walk from = walk;
    const Chunk first = chunk;
    auto eachChunk = [&](auto add) {
      Walk w = from;
      Chunk c = first;
      do add(c);
      while (nextChunk(w, &c) && c.run == run);
    };
    if (b.footX != nullptr)
      eachChunk(
          [&](const Chunk& c) { addLineStemsToScene(b, c.start, c.end, record, style, scene); });
    if (style->lineStyle != 0) {
      setDepthSceneReach(scene, line);
      eachChunk([&](const Chunk& c) {
        const bool fromRunStart = c.start == run;
        addRunSegments(record, x, y, z, fromRunStart ? 1 : c.start - run, c.end - run,
                       fromRunStart ? 0 : c.length, nullptr, scene, &result);
      });
    }
    if (style->marker != 0) {
      setDepthSceneReach(scene, marker);
      eachChunk([&](const Chunk& c) {
        addRunPoints(record, x, y, z, c.start - run, c.end - run, nullptr, scene, &result);
      });
    }
    while ((more = nextChunk(walk, &chunk)) && chunk.run == run)
      bandedLinePointVisits += chunk.end - chunk.start;
  }
}
