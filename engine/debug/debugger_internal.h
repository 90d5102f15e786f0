// Pieces shared by the debugger commands' files.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Longest function name the commands print or take.
constexpr int DebuggerNameBytes = 100;

// The qualified name of a function ("(inline)" for -2) into buffer.
int formatDebuggerFunctionName(EngineContext* ctx, int32_t function, char* buffer, int capacity);
// Writes text, ";", the number and a line end to fd 1.
void writeNameAndLine(EngineContext* ctx, const char* name, int length, int32_t line);
// Removes the arguments; the void value for a negative output count.
int finishDebuggerCommand(EngineContext* ctx, int nargin, int nargout);
