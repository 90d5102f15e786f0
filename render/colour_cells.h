// Pseudo-colour cells: a grid of nodes whose cells are filled with the
// colour of the mean of their four node values, with the mesh drawn on top
// when the record's style has a line. Cell values from 0 to 1 are coloured
// as they are; when any lies outside, all are spread from the smallest
// (first colour) to the largest (last colour) unless they are all equal.
#pragma once

#include <cstdint>

#include "render/raster_pass.h"

// record: the record's kind cell; length: its payload cells (inside the
// list). Payload: short style, flags (bits 0-1 x given, bit 1 per node;
// bits 2-3 y given, bit 3 per node), rows r, columns c, then the x values,
// the y values and the r x c node values row by row. Skipped when the
// coordinates do not fit in the scratch space.
void drawColourCells(const RasterPass& pass, const double* record, int32_t length);

// The grey level of a value without a colour map: trunc(value x 255.49),
// limited to 0..255 (not a number: 0).
uint8_t cellGreyLevel(double value);
