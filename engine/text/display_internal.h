// Pieces of the value display shared by its source files: the page writers
// of each element type and the one-line summaries of container elements.
#pragma once

#include <cstdint>

#include "engine/text/display_output.h"

// True when an array block's header is well formed and its elements lie
// inside its cells; *d, dims and *count describe it then.
bool readArrayBlockShape(const int32_t* descriptor, const void* block, int* d, int32_t* dims,
                         int64_t* count);

// One page (rows x columns, row by row) per element type; each row ends its
// line. `im` is null for real data.
void displayDoubleMatrix(DisplayOutput* out, int rows, int columns, const double* re,
                         const double* im);
void displaySingleMatrix(DisplayOutput* out, int rows, int columns, const float* re,
                         const float* im);
void displayIntegerMatrix(DisplayOutput* out, int rows, int columns, const void* data, int size,
                          bool isUnsigned);
void displayCharMatrix(DisplayOutput* out, int rows, int columns, const uint16_t* units);
void displayLogicalMatrix(DisplayOutput* out, int rows, int columns, const uint8_t* truth);

// Scalars as a container summary shows them: no blank, no width, with the
// class tag of integers and singles.
void putDoubleScalarSummary(DisplayOutput* out, double re, double im, bool isComplex);
void putSingleScalarSummary(DisplayOutput* out, float re, float im, bool isComplex);
void putIntegerScalarSummary(DisplayOutput* out, const void* data, int size, bool isUnsigned);

// The summary of one value given by its descriptor words and data: a nested
// container, function value, array or scalar, on the current line.
void putValueSummary(DisplayOutput* out, const int32_t* descriptor, const uint64_t* data);
// The type text of an array, cell or struct array on the current line.
void putTypeText(DisplayOutput* out, int d, const int32_t* dims, const char* classWords,
                 bool isLogical, int fieldCount);
