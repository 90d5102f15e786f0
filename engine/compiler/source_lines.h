// A function's source read into the free space of a stack, walked line by
// line, for the listings of the profiler and the debugger.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

struct FunctionSource {
  const char* text;
  int32_t length;
  int32_t firstLine;  // the line number of the function's header
};

// Reads the source of `function` into the free space of the data stack (or
// of the descriptor stack). 0; 3 (or 1) when the free space is too small;
// another error when the source cannot be read.
int readFunctionSourceIntoFreeSpace(EngineContext* ctx, int32_t function, bool descriptorStack,
                                    FunctionSource* source);
// Where the line that starts at `position` ends (before its line end), and
// where the next one starts: a CR LF or LF CR pair is one line end.
int32_t sourceLineEnd(const FunctionSource& source, int32_t position);
int32_t nextSourceLine(const FunctionSource& source, int32_t position);
// True when the first token of the line at `position`, after blanks and
// comments, is "function" (or, with orDefine, "define"): the next function.
bool lineStartsFunction(EngineContext* ctx, const FunctionSource& source, int32_t position,
                        bool orDefine);
