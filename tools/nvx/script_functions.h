// The functions a script defines, kept with their text: the engine reads a
// function's source again when it compiles it after `clear -f`, and a
// script's own functions have no file to be read from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/context.h"

struct ScriptFunctionTexts {
  std::vector<std::string> texts;  // texts that define functions, oldest first
};

// Keeps text when it defines a function.
void keepScriptFunctions(EngineContext* ctx, ScriptFunctionTexts* kept, const char* text,
                         int32_t length);

// The source of function `name` as the latest kept text defines it (its
// header to the next one) in buffer, *line its header's line: 0, 3 when
// the buffer is too small, or StatusHookNotMine when no text defines it. A
// null buffer only asks whether one does.
int readScriptFunction(EngineContext* ctx, const ScriptFunctionTexts& kept, const char* name,
                       char* buffer, int32_t capacity, int32_t* length, int32_t* line);
