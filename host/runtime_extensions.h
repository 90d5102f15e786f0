// The extensions a packed application names: loaded by name from a folder
// (OVRuntimeExt next to the runtime, or the packer's choice) through the
// process's extension loader, so that the runtime and the packer register
// the same tables in the same order.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/kernel_context.h"

// The mode handed to new-style installs for an application's extensions.
constexpr int32_t ApplicationExtensionMode = 'a';

// Loads the libraries of folder whose file name is the extension's name;
// a missing folder or library is no error (0).
int loadApplicationExtension(KernelContext* kernel, const std::string& folder, const char* name,
                             int32_t length);
// OVRuntimeExt next to the executable.
std::string runtimeExtensionFolder();
// The restore's extension callback (KernelExtensionLoaderFn): the runtime's
// folder; always 0 so that the restore goes on.
int loadRuntimeExtension(KernelContext* kernel, const char* name, int32_t length, void* data);
