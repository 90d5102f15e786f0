// What the drawing rules of colour-filled records share: the lent scratch
// space, the subplot, the section's colour map and the device. Pseudo-colour
// cells, images and the erlocus image are drawn only in 2-D subplots and
// never in layout-only calls.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "records/subplot_record.h"

struct RasterPass {
  double* scratch;
  int32_t scratchLength;  // in doubles
  SubplotRecord* subplot;
  const double* colourMap;  // reds, greens, blues of the section's last map
  int32_t colourMapRows;    // 0: no map
  const DrawingInterface* interface;
  void* context;
};

// The size of one device pixel in the units images are computed in: the
// device's answer, or 1 x 1 without the operation or for an answer that is
// not a positive finite size.
void readPixelScale(const DrawingInterface* interface, void* context, double* sx, double* sy);
