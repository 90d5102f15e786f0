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
