// Images of 8-bit or 16-bit samples (one grey plane or red, green and blue
// planes) resampled to device pixels and drawn row by row.
#pragma once

#include <cstdint>

#include "render/raster_pass.h"

// record: the record's kind cell (10: bytes, 11: 16-bit samples); length:
// its payload cells (inside the list). Payload: flags (bit 0 three planes,
// bit 1 integer scaling, bits 2-3 resampling: 1 bilinear, 3 bicubic, else
// nearest), rows R, columns C, the corner x, y and the width and height in
// data units, then the planes of R x C samples row by row. Only the rows and
// columns inside the plot rectangle are drawn; rows and a grey image's
// colour table live in the scratch space, and what does not fit is skipped.
void drawImageRecord(const RasterPass& pass, const double* record, int32_t kind, int32_t length);
