#include "render/raster_pass.h"

#include <cmath>

void readPixelScale(const DrawingInterface* interface, void* context, double* sx, double* sy) {
  double x = 1, y = 1;
  if (interface->getPixelScale) interface->getPixelScale(&x, &y, context);
  // A zero, negative or infinite size would stall the cell counts.
  *sx = x > 0 && std::isfinite(x) ? x : 1;
  *sy = y > 0 && std::isfinite(y) ? y : 1;
}
