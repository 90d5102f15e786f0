// Runtime files: fopen and the four stream hooks that serve the descriptors
// it returns, over the files of the host system. A host registers
// runtimeFileTable (fopen sits in a restricted section, so sandboxed code
// cannot open files), clears the table at start-up and closes it at exit.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/tables.h"

// Open files at a time.
constexpr int RuntimeFileSlots = 32;

// Marks every slot free and forgets the descriptor block, for a new context.
void clearRuntimeFileTable();
// Closes every open file.
void closeRuntimeFileTable();

// fopen(path [, mode]): mode 'r' (the default), 'w' or 'a', a second letter
// 't' for text mode. The descriptor, or -1 when the file cannot be opened;
// 304 when all slots are taken, 108 for an unknown mode.
int fopenBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

int runtimeFileWriteHook(EngineContext* ctx, int fd, const char* text, int length, void* data);
int runtimeFileReadHook(EngineContext* ctx, int fd, char* buffer, int size, int* count, void* data);
int runtimeFileCloseHook(EngineContext* ctx, int fd, void* data);
int runtimeFileControlHook(EngineContext* ctx, int fd, int command, int32_t* value, void* data);

// The records: the hooks, then fopen in the "@Nuvex" section; closed by the
// empty record.
extern const BuiltinRecord runtimeFileTable[];
