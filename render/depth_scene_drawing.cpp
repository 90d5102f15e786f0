#include "render/depth_scene_drawing.h"

int addPolylineToDepthScene(const double* record, const double* x, const double* y, const double* z,
                            int32_t count, const PlotStyle* style, const void* data,
                            DepthScene* scene) {
  int result = DepthAdded;
  auto keep = [&result](int r) {
    if (result == DepthAdded) result = r;
  };
  if (style->lineStyle != 0) {
    for (int32_t i = 1; i < count; i++) {
      float sx[2] = {float(x[i - 1]), float(x[i])}, sy[2] = {float(y[i - 1]), float(y[i])};
      float sz[2] = {float(z[i - 1]), float(z[i])};
      keep(addDepthSceneSegment(scene, record, data, i - 1, sx, sy, sz));
    }
  }
  if (style->marker != 0) {
    for (int32_t i = 0; i < count; i++)
      keep(addDepthScenePoint(scene, record, data, i, float(x[i]), float(y[i]), float(z[i])));
  }
  return result;
}
