// Embedded data files: efopen opens an embeddedfile declaration of the
// running instance for reading, as text (CR and CR LF read as LF) or as
// base64 decoded on reading; the kernel's stream hooks serve its
// descriptors, so the engine's reading functions work on them.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

struct KernelContext;

// efopen(name) or efopen(name, 'text' | 'base64') -> descriptor.
int efopenBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
// "+write": writing is refused (302) on the kernel's descriptors.
int embeddedFileWriteHook(EngineContext* engine, int fd, const char* text, int length, void* data);
int embeddedFileReadHook(EngineContext* engine, int fd, char* buffer, int size, int* count,
                         void* data);
// fd -1 closes every slot.
int embeddedFileCloseHook(EngineContext* engine, int fd, void* data);
int embeddedFileControlHook(EngineContext* engine, int fd, int command, int32_t* value, void* data);
void clearEmbeddedFiles(KernelContext* context);
// Closes the files that an instance opened (it is being closed).
void closeInstanceEmbeddedFiles(KernelContext* context, int32_t instance);
