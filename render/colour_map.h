// The colour map lookup: a value between 0 and 1 becomes a colour of the
// section's colour map (pseudo-colour cells, images, shaded faces), or a grey
// level when there is no map.
#pragma once

#include <cstdint>

// map: rows reds, then rows greens, then rows blues, each between 0 and 1.
// rgba receives red, green, blue and alpha (always 255). rows below 1 means
// no map.
void colourMapLookup(const double* map, int32_t rows, double value, uint8_t* rgba);
