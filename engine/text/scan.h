// Formatted reading: the scan engine behind sscanf and fscanf. The format is
// applied cyclically to the input; a conversion that does not match ends the
// scan without error, so any text (outside input included) gives the values
// read so far.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Scans count units of input with the char array on top of the stack as the
// format (107 otherwise). Pushes the outputs above it: with nargout >= 3 the
// number of units consumed, with nargout >= 2 the number of conversions, and
// on top the values (a double column, 0x0 when none, or a char row when
// every conversion was %c or %s). The input must not lie in the free data
// stack. 3 when the values do not fit; nothing is pushed on failure.
int scanFormattedText(EngineContext* ctx, const uint16_t* input, int count, int nargout);

// sscanf(text, format): 46 unless both are char arrays.
int nativeSscanf(EngineContext* ctx, int nargout);
