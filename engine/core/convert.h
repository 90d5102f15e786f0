// Conversions of arguments between numeric classes, in place on the value
// stack: a converted value keeps its stack position.
#pragma once

#include "engine/core/context.h"

int convertArgsToCommonType(EngineContext* ctx, int n);
int convertArgsToFloat(EngineContext* ctx, int position, bool toSingle, bool* changed);
int convertArgToIntegerType(EngineContext* ctx, int position, int elementSize, bool isUnsigned,
                            bool checked);
int convertArgToLogical(EngineContext* ctx, int position);
int dropImaginaryPart(EngineContext* ctx);
int makeTopValueComplex(EngineContext* ctx, void** im);
// makeTopValueComplex without clearing the new imaginary part, for callers
// that write it whole: *addedBytes is its size (0 when the value was
// complex already).
int widenTopValueToComplex(EngineContext* ctx, void** im, int64_t* addedBytes);
