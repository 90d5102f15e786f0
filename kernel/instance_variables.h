// Kernel operations for a host that works on an instance's variables one by
// one (the n-th user variable, counted among the ids above 105 in the order
// of the instance's variable set), opens undo levels and runs the make pass
// itself, calls public handlers by name and reads the engine's debugger
// state. Nothing in the runtime calls them; they are the kernel's interface
// for such a host.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// The n-th user variable's id: 10010 for a negative n, 10042 when the
// instance has fewer user variables (or no variable set).
// Nothing in the runtime calls it; its test keeps it working.
int findNthVariableId(KernelContext* context, int32_t instance, int32_t n, int32_t* id);
// Its name (NUL-terminated within 28 bytes) and length.
// Nothing in the runtime calls it; its test keeps it working.
int getNthVariableName(KernelContext* context, int32_t instance, int32_t n, const char** name,
                       int32_t* length);
// Pushes its value at the current undo level (the empty matrix when unset).
// Nothing in the runtime calls it; its test keeps it working.
int pushNthVariable(KernelContext* context, int32_t instance, int32_t n);
// Stores the value on top as its value, pops it and unsets the make outputs
// that depend on it.
// Nothing in the runtime calls it; its test keeps it working.
int setNthVariableFromStack(KernelContext* context, int32_t instance, int32_t n);
// Opens an undo level of kind 2.
// Nothing in the runtime calls it; its test keeps it working.
int openVariableUndoLevel(KernelContext* context, int32_t instance);
// Runs the make pass over every variable, then removes the level below the
// newest.
// Nothing in the runtime calls it; its test keeps it working.
int runMakeAndDropLevel(KernelHandle* handle, int32_t instance);
// Sets the instance's redraw-pending mark (nothing without a record).
// Nothing in the runtime calls it; its test keeps it working.
void markInstanceForRedraw(KernelContext* context, int32_t instance);
// Finds the instance's public handler `name` and calls it through ovcall
// with the argc values on top as extra arguments, running the engine until
// it is done. *nargout < 0 asks for every output the function gives beyond
// the handler's own; it receives the count used.
// Nothing in the runtime calls it; its test keeps it working.
int callPublicHandlerByName(KernelContext* context, int32_t instance, const char* name,
                            int32_t argc, int32_t* nargout);

// The engine's debugger accessors for local variable n of the innermost
// function frame.
// Nothing in the runtime calls it; its test keeps it working.
int getKernelFrameVariableName(KernelContext* context, int32_t n, const char** text, int* length);
// Nothing in the runtime calls it; its test keeps it working.
int pushKernelFrameVariableValue(KernelContext* context, int32_t n);
// The last error's location text and failing operation (either may be
// null); returns its line.
// Nothing in the runtime calls it; its test keeps it working.
int getKernelErrorLocation(KernelContext* context, char* location, int locationCapacity,
                           char* operation, int operationCapacity);
// The engine context, right after the kernel context.
// Nothing in the runtime calls it; its test keeps it working.
EngineContext* getEngineContextOfKernel(KernelContext* context);
