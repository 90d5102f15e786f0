// The answer of the plot commands that read and set a subplot setting
// (scale, daspect, scalefactor, the camera commands): the value when an
// output is requested, or when no output count was fixed and nothing is
// set; the void value when no count was fixed and something was set.
#pragma once

#include "engine/core/context.h"

bool wantsSettingValue(int nargin, int nargout);
// Pushes the rows x columns values (row by row) or the void value, as the
// rule above says.
int pushSettingValue(EngineContext* ctx, int nargin, int nargout, const double* values, int rows,
                     int columns);
// Reads the values of a double argument (46 when it is not numeric, 21 when
// it has more than `capacity` values); the caller checks the count.
int getSettingValues(EngineContext* ctx, int position, int capacity, double* values, int* count);
