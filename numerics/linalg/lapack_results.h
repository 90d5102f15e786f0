// Results that replace the arguments of a LAPACK built-in. The results are
// computed in the work area and only then pushed, from the arguments' first
// cell upwards. A placeholder pushed before the work area opens holds the
// cells by which the results may exceed the arguments, so the pushes never
// reach the arrays they are copied from, and nothing on the stack changes
// before the whole room is known to suffice.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

struct LapackRoom {
  int64_t figure = 0;       // the built-in's own minimum in bytes
  int64_t resultCells = 0;  // the most the results may take
  int outputs = 1;          // values pushed in the end
  int64_t workBytes = 0;    // the work area (LapackLayoutSize::bytes)
};

// Checks the room for the results of `nargs` arguments and the work area
// (3 or 1 when short, the stack unchanged), then pushes the placeholder.
int reserveLapackResults(EngineContext* ctx, int nargs, const LapackRoom& room);
// On success: drops the arguments and the placeholder; the caller pushes
// its results, each at most as large as the room counted.
void dropLapackArguments(EngineContext* ctx, int nargs);
// On an error after the reservation: drops the placeholder only.
void releaseLapackResults(EngineContext* ctx);

// The cells of a plain double matrix.
inline int64_t matrixCells(int64_t rows, int64_t columns, bool complex) {
  return rows * columns * (complex ? 2 : 1);
}

// Reads the optional last argument of svd and qr as a truth value (a
// logical or a real scalar); 46 unless the first is a plain matrix.
int readEconomyFlag(EngineContext* ctx, int nargin, bool* economy);

// Pushes `count` empty matrices (room checked by the caller).
void pushEmptyResults(EngineContext* ctx, int count);

// Exact zeros below the diagonal (subdiagonals 0) or below the first
// subdiagonal (1) of an n x n engine matrix (im null when real).
void clearBelowDiagonals(double* re, double* im, int n, int subdiagonals);

// Pushes an m x n result read from a LAPACK array of leading dimension ld.
void pushFromLapack(EngineContext* ctx, const double* src, int ld, int m, int n, bool complex);
