// The erlocus image: every cell of the plot area, read as z = x + iy, is
// coloured by how close z comes to being a root of a polynomial under a
// weighting matrix, and the rows are sent to the device as colour planes.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "records/subplot_record.h"
#include "render/raster_pass.h"

// p(z)^2 over the weighted square of the power vector [z^(n-1) .. z, 1]: on
// the real axis p(x)^2 / v'Qv, elsewhere the form of the real and imaginary
// parts. coefficients: n + 1, highest power first; matrix: n x n row by row;
// work: 2n doubles.
double erlocusMeasure(const double* coefficients, const double* matrix, int32_t n, double x,
                      double y, double* work);

// Draws the image over the visible plot area, rows mirrored about the real
// axis. levels: m ascending levels; colours: 3m bytes (red, green, blue of
// each level). The scratch space holds the measure's work area and one row of
// three planes; nothing is drawn when they do not fit or the device has no
// drawImage.
void drawErlocusImage(const double* coefficients, const double* matrix, int32_t n, int32_t m,
                      const double* levels, const uint8_t* colours, double* scratch,
                      int32_t capacity, SubplotRecord* subplot, const DrawingInterface* interface,
                      void* context);

// The record's payload: degree n, n + 1 coefficients, the n x n matrix, the
// level count m, m levels, 3m colour bytes packed into cells. A payload
// shorter than its counts say draws nothing.
void drawErlocusRecord(const RasterPass& pass, const double* record, int32_t length);
