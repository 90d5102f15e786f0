// Char arguments as UTF-8 text for the system's calls (environment names
// and values, titles, paths): every character survives the crossing.
#pragma once

#include <string>

#include "engine/core/context.h"

// The char argument at position as UTF-8, the argument left as it was; 45
// (the engine's error for a value that is not text) for any other value.
int readUtf8Argument(EngineContext* ctx, int position, std::string* text);
