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

// `x = x{k}`, `x = x.f`: OpcodeResolveReference of a reference to a part
// of a variable when the store that follows writes storedWord, the
// reference's own slot word: the variable's block
// becomes the part (the rest of the block is freed, the part stays where
// it lies) and a void value is left for the store; *done false, nothing
// changed, for any other case.
int unwrapReferenceInPlace(EngineContext* ctx, int32_t* storedWord, bool* done);
