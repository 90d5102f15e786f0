// Local variables: the slot operations that the interpreter's opcodes run on
// the current variable frame, slot names for messages and the debugger, and
// readers of values stored in the PackedValue layout of variable blocks.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

void clearLocalVariable(EngineContext* ctx, int32_t n);
int loadLocalVariable(EngineContext* ctx, int32_t n);
int isLocalVariableDefined(EngineContext* ctx, int32_t n);
int storeLocalVariable(EngineContext* ctx, int32_t n);
// The 32-byte NUL-padded name of slot n, or null when the frame has none.
const char* getLocalVariableName(EngineContext* ctx, int32_t n);

// Debugger access to the innermost function frame.
int getFrameVariableName(EngineContext* ctx, int32_t n, const char** text, int* length);
int pushFrameVariableValue(EngineContext* ctx, int32_t n);

// Readers of a value in PackedValue layout ({flags, cellCount, info, 0}, cells).
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int countListElements(EngineContext* ctx, const void* packed);
// dims receives up to 16 dimensions; any output may be null.
int getDoubleArrayLayout(EngineContext* ctx, const void* packed, int* ndims, int32_t* dims,
                         int32_t* count, const double** re, const double** im);
int getSingleArrayLayout(EngineContext* ctx, const void* packed, int* ndims, int32_t* dims,
                         int32_t* count, const float** re, const float** im);
