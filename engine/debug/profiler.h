// The per-line profiler of one function: a heap block of one double per
// source line (seconds spent on it), charged by the interpreter at line
// markers, and its report.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// 600 without a clock callback or line markers; 121 for an unknown name.
int startProfiler(EngineContext* ctx, const char* name, int32_t nameLength);
void stopProfiler(EngineContext* ctx);
void clearProfiledFunction(EngineContext* ctx);
// The first source line of a function and the number of its lines (up to
// the next function header or the end of its text).
int countFunctionSourceLines(EngineContext* ctx, int32_t function, int32_t* firstLine,
                             int32_t* count);
// Writes one row per line to file descriptor 1 through a format of 16-bit
// units ("%4l%9.3t%6.1p%% %s\n" when empty): l the line number, t the
// seconds, p the share in percent (blanks when not above threshold
// percent), s the source text, %% a percent sign.
int printProfileReport(EngineContext* ctx, const uint16_t* format, int32_t formatLength,
                       double threshold);

// The profile built-in: "on", "off", "reset", "report" [format], "done",
// "function" name, or the name of the function to profile.
int profileCommand(EngineContext* ctx, int nargin, int nargout, void* data);
