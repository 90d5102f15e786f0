// The two halves of concatenation shared between its sources. Both leave the
// k values they join in place and push one result above them (d counts from
// 0); on failure values already converted or conformed stay so.
#pragma once

#include "engine/core/context.h"

// Numeric, char and logical values: brought to the first value's class and
// joined element by element.
int joinArraysOnTop(EngineContext* ctx, int k, int d);
// Lists and cells, or structs and struct arrays (as the top value decides).
int joinContainersOnTop(EngineContext* ctx, int k, int d);
