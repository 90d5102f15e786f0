// Reading the one square argument of lu, det, inv and rcond.
#pragma once

#include "engine/core/context.h"

struct SquareArgument {
  int n;
  double* re;
  double* im;  // null for a real matrix
};

// "C" (else 46), then 21 unless square.
int readSquareArgument(EngineContext* ctx, SquareArgument* a);

// Replaces the argument on top by a real scalar, or a complex one when im
// is not 0; the room of two cells was checked by the caller.
void replaceArgumentWithScalar(EngineContext* ctx, double re, double im);
