// The renderer's side of the depth scene: 3-D polylines become scene
// segments and points whose style pointer is their display record.
#pragma once

#include <cstdint>

#include "figures/plot_style.h"
#include "render/depth_scene.h"

// Segments (point i - 1, point i) with value i - 1 when the style has a line,
// then every point with value i when it has a marker. The first result that
// is not DepthAdded, else DepthAdded.
int addPolylineToDepthScene(const double* record, const double* x, const double* y, const double* z,
                            int32_t count, const PlotStyle* style, const void* data,
                            DepthScene* scene);
