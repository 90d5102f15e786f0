// Extension libraries on the kernel's request: the kernel forwards to the
// loader that the host installs (the kernel itself loads nothing).
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "kernel/kernel_context.h"

using KernelExtensionLoadedFn = void (*)(const char* path, intptr_t data);
using KernelExtensionLoadFn = int (*)(EngineContext* ctx, int32_t mode, const char* path,
                                      bool singleFile, const char* filter, int32_t filterLength,
                                      KernelExtensionLoadedFn loaded, intptr_t data);
using KernelExtensionShutdownFn = void (*)(EngineContext* ctx);

// Process-wide: extension libraries belong to the process.
void setKernelExtensionLoader(KernelExtensionLoadFn load, KernelExtensionShutdownFn shutdown);

// Passes the request with the kernel's engine context to the loader; 1000
// ("notSupported") when no loader is installed.
int loadKernelExtensions(KernelContext* kernel, int32_t mode, const char* path, bool singleFile,
                         const char* filter, int32_t filterLength, KernelExtensionLoadedFn loaded,
                         intptr_t data);
void shutdownKernelExtensions(KernelContext* kernel);
