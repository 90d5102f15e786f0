// Shared by apply, map and cellfun.
#pragma once

#include "engine/core/context.h"

// Library scope of the calls made from the running frame.
int callScope(EngineContext* ctx);

// cellfun's result array: the first result fixes its
// class, and each result is stored at its element index.
int storeCellfunResult(EngineContext* ctx, int arrayPosition, int containerPosition, int index);
// The finished array on top: real when every imaginary part is 0.
int finishCellfunArray(EngineContext* ctx);
