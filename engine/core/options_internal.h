// Helpers shared by the option-structure operations.
#pragma once

#include "engine/core/names.h"
#include "engine/core/options.h"
#include "engine/core/value_stack.h"

// Pushes a record's default value; 12 for a type without one.
int pushOptionDefault(EngineContext* ctx, const OptionDescriptor& d);
int pushEmptyStruct(EngineContext* ctx);
// [] as an options argument: a plain value without cells.
inline bool isEmptyPlainValue(EngineContext* ctx, int p) {
  return isPlainFlags(valueFlags(ctx, p)) && valueCells(ctx, p) == 0;
}
