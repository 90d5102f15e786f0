// `x = {x}` on a variable: the list that holds x's value as its one
// element, made where the value lies.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// OpcodeMakeList of one value that is a reference to a variable: when
// `next` (the following instruction) stores into that variable, the
// variable's block becomes the list (its value stays where it lies, as the
// list's record) and a void value is left for the store; otherwise the
// reference becomes a copy of the variable and the list is made as usual.
int wrapReferenceInList(EngineContext* ctx, const uint16_t* next);
