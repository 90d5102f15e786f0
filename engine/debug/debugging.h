// The state of the development aids kept in the context: breakpoints and the
// debugging mode, the line trace (the profiler is in profiler.h). The
// interpreter consults them at each line marker.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Debugging mode: an interrupt suspends execution instead of stopping it.
int setDebugMode(EngineContext* ctx, bool flag);
bool isDebugMode(EngineContext* ctx);
// True when the innermost frame holds a position saved by a debugging stop.
bool isSuspendedInDebugger(EngineContext* ctx);
// Unwinds the frames above the suspended one and continues it from its
// saved position; 400 when no frame is suspended.
int resumeSuspendedFrame(EngineContext* ctx);

// Breakpoints {function index, line} in a heap block of 8-byte entries, 8
// at first and 8 more whenever it is full. Line 0: the function's first line.
// A name that names no function gives 121 with its message.
int addBreakpoint(EngineContext* ctx, const char* name, int32_t nameLength, int32_t line);
// With a name: that function's breakpoints (of one line, or all when line
// is negative); without: all of them (negative line) or the one at index
// line (103 past the end).
int removeBreakpoints(EngineContext* ctx, const char* name, int32_t nameLength, int32_t line);
int getBreakpointCount(EngineContext* ctx);
// Function and line of breakpoint n (false past the end).
bool getBreakpoint(EngineContext* ctx, int32_t n, int32_t* function, int32_t* line);
// Where execution is suspended (n < 0) or breakpoint n: the function's name
// (qualified when capacity is above 32), with ";line" when asked for.
int describeBreakpoint(EngineContext* ctx, int32_t n, bool withLine, char* buffer, int32_t capacity,
                       int32_t* line);

int countFunctions(EngineContext* ctx);
// The qualified name of function n of the table, counted from 0; 107 when
// there is none.
int getNthUserFunctionName(EngineContext* ctx, int32_t n, char* buffer, int32_t capacity);

// The function a (possibly class-qualified) name names, looked up from the
// base library; 121 with its message when none.
int findNamedFunction(EngineContext* ctx, const char* name, int32_t nameLength, int32_t* function);

// Off; on for one function (by name) or, without a name, every function.
// The trace lines go to file descriptor `option`.
int setExecutionTrace(EngineContext* ctx, bool on, const char* name, int32_t nameLength,
                      int32_t option);

// Copies the char argument at `position` as 8-bit text (low bytes, at most
// capacity - 1, NUL-terminated); 46 for another value.
int getShortTextArgument(EngineContext* ctx, int position, char* buffer, int capacity, int* length);
