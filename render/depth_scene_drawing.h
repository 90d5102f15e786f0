// The renderer's side of the depth scene: 3-D polylines become scene
// segments and points whose style pointer is their display record, and the
// ordered scene is drawn back through the drawing interface, each primitive
// in the style of its record, surface faces with flat shading.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "render/depth_order_cache.h"
#include "render/depth_scene.h"
#include "render/plot_items.h"

// How far (pixels) the style's lines, and its markers, paint beyond their
// points; texts and formulas at a point reach at most TextReach.
float lineReach(const PlotStyle* style);
float markerReach(const PlotStyle* style);
constexpr float TextReach = 128;

// Segments (point i - 1, point i) with value i - 1 when the style has a line,
// then every point with value i when it has a marker. The first result that
// is not DepthAdded, else DepthAdded.
int addPolylineToDepthScene(const double* record, const double* x, const double* y, const double* z,
                            int32_t count, const PlotStyle* style, const void* data,
                            DepthScene* scene);
// Parts of it for a run of points at x, y, z (the caller sets the reach):
// the segments ending at points from .. to - 1 (from >= 1), the first of
// them at `length` along the curve (its length before point from - 1),
// returning the length before point to - 1; and the points from .. to - 1.
// *result keeps the first result that is not DepthAdded.
double addRunSegments(const double* record, const double* x, const double* y, const double* z,
                      int64_t from, int64_t to, double length, const void* data, DepthScene* scene,
                      int* result);
void addRunPoints(const double* record, const double* x, const double* y, const double* z,
                  int64_t from, int64_t to, const void* data, DepthScene* scene, int* result);

// What the triangles of one surface record share, read once for them all
// while a scene is drawn (its list does not change meanwhile): the record
// last read, whether it is a usable surface, its layout and its style; and
// the faces shaded lately (a face's triangles take the colour of its first
// three vertices), a slot each by face number: record, material, number,
// side and colour. A face's triangles meet again in the depth order a few
// dozen items apart at most, as a rule.
struct DepthShadedFace {
  const void* record = nullptr;  // none: an empty slot
  const void* material = nullptr;
  int32_t face = -1;
  bool front = false;
  uint32_t colour = 0;
};
constexpr int32_t DepthShadedSlots = 128;
struct DepthFaceCache {
  const void* record = nullptr;
  bool usable = false;
  FaceLayout layout{};
  PlotStyle style{};
  DepthShadedFace shaded[DepthShadedSlots];
};

// What the drawing callbacks share.
struct DepthDrawContext {
  const DrawingInterface* interface;
  void* context;
  const double* colourMap;  // rows reds, greens, blues
  int32_t colourMapRows;
  const double* lights;  // six values a light, the first three its direction; null: none
  int32_t lightCount;
  void* scratch;  // lent to the formulas
  int32_t scratchBytes;
  // Kept between triangles while one scene is drawn (null: nothing kept).
  DepthFaceCache* faces = nullptr;
};

// Orders the scene and draws every primitive through the interface.
// scratchLength is in doubles.
void drawDepthScene(DepthScene* scene, const DrawingInterface* interface, void* context,
                    const double* colourMap, int32_t colourMapRows, const double* lights,
                    int32_t lightCount, double* scratch, int32_t scratchLength);

// The band of a kept section drawn as drawDepthScene would draw its scene,
// from the order kept under the tag: false when none is kept (nothing
// drawn).
bool replayDepthBandScene(const DepthBandTag& tag, const DrawingInterface* interface, void* context,
                          const double* colourMap, int32_t colourMapRows, const double* lights,
                          int32_t lightCount, double* scratch, int32_t scratchLength);

// The callbacks (context: a DepthDrawContext; style: the display record,
// from its kind cell). A point is a marker, a text or a formula; a segment a
// line of its record (x, y and z hold three values: its two ends and, in
// the third, the curve's point it starts from and the curve's length
// before it, so that dashes run on along the curve); a triangle part of
// face `value` of a surface record.
void depthPointCallback(void* context, const void* style, const void* data, int32_t value, float x,
                        float y, float z);
void depthSegmentCallback(void* context, const void* style, const void* data, int32_t value,
                          const float* x, const float* y, const float* z, const int32_t* edge);
void depthTriangleCallback(void* context, const void* style, const void* data, int32_t value,
                           const float* x, const float* y, const float* z, const int32_t* edge,
                           bool front);
