// The call stack written after an error that ends a run: the message, then
// one line per caller frame ("-> lib/.Class::name;line"), runs of identical
// frames shortened to a count of recursive calls.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

void printCallStackAfterError(EngineContext* ctx, int32_t code);
