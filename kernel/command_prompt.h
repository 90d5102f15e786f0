// The command prompt: lines typed at the prompt of the current instance run
// as interactive code (plot commands append to its figure, the current
// subplot is the command subplot), and console reads of fd 0 wait for the
// next line handed over.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "kernel/kernel_context.h"

// The call context at the current instance with its interactive word 1, its
// list open for appending, the current subplot the command subplot (clamped
// into the grid). 10042 without record.
int prepareCommand(KernelHandle* handle);
// Ends a command run with `status`: a suspended run is resumed; a redraw
// asked by a built-in redraws the instance (10201), changed contents give
// 10201; other failures unwind the frames. The list is committed; an
// out-of-memory status grows the block (without retry) and is returned.
int finishCommand(KernelHandle* handle, int status);
// One line: handed to a waiting console read, else run as a command line.
// Nothing in the runtime calls it; its test keeps it working.
int runCommandText(KernelHandle* handle, const char* text, int32_t length);
// Receives the display of an evaluated expression (fd 1); its status is
// evaluateCommandText's.
using CommandOutputFn = int (*)(EngineContext* engine, int fd, const char* text, int32_t length,
                                void* data);
// One expression as typed at the prompt: 126 when it gives more than one
// value; with exactly one value and neither a redraw nor changed contents,
// the value's display goes to output. The display is captured in the
// kernel's scratch space; when that is too short, 10001 (the plot memory
// grows and the caller may evaluate again).
// Nothing in the runtime calls it; its test keeps it working.
int evaluateCommandText(KernelHandle* handle, const char* text, int32_t length,
                        CommandOutputFn output, void* data);
// The "+read" hook of fd 0 for interactive code.
int consoleInputReadHook(EngineContext* engine, int fd, char* buffer, int size, int* count,
                         void* data);
// The largest free part of the plot memory.
void getKernelScratchSpace(KernelContext* context, void** address, int64_t* bytes);
