// A depth scene too large for its room, drawn in bands of pixel rows: the
// section's primitives are counted per row first, then each band gets a
// scene of its own holding only the primitives that reach it, drawn clipped
// to the band. Room stays what one band needs, whatever the surface's size.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "render/depth_order_cache.h"
#include "render/depth_scene.h"

// The primitives of one band at most: ordering a scene costs more than in
// proportion to its size, so a large scene is drawn fastest in bands of
// about this many (and in that much room).
constexpr int64_t DepthBandItems = 32768;
// Bytes of a scene for that many primitives and the splits of their
// ordering, with the counts of up to this many rows.
constexpr int64_t DepthBandMaxRows = 16384;
constexpr int64_t DepthBandBytes =
    256 + (DepthBandItems + DepthBandItems / 4 + 16) * DepthSceneBytesPerItem +
    2 * DepthBandMaxRows * 8;

// Scratch cells a banded section keeps below its scene at the least, for
// the layout of its formulas.
constexpr int64_t DepthBandFormulaCells = 8192;

struct DepthBandJob {
  void* room;  // the buffer for the counts and each band's scene
  int64_t roomBytes;
  int orientation;                  // as for initDepthScene
  double left, right, top, bottom;  // the plot rectangle, in pixels
  // Adds the section's primitives to the scene, the same ones every time,
  // each with its reach (a band takes in those that paint on its rows).
  void (*fill)(DepthScene* scene, void* data);
  // Orders and draws the scene.
  void (*draw)(DepthScene* scene, void* data);
  void* data;
  const DrawingInterface* interface;  // where the bands are clipped
  void* context;
  // The section's serial (keepDepthSection; 0: none) and what draws a band
  // of it from its kept order without a scene (true when drawn; null:
  // every band is filled). A section drawn again unchanged reuses its
  // band plan and fills only the bands whose order is not kept.
  int64_t section = 0;
  bool (*replay)(const DepthBandTag& tag, void* data) = nullptr;
};

// Draws the whole scene band by band, each band as many rows as its scene
// holds with room left for splits (or as the section's kept plan says). False when some single row
// holds more primitives than the room (that row is drawn with those that fit).
bool drawDepthSceneInBands(const DepthBandJob& job);
