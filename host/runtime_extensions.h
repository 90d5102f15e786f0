// The extensions a packed application names: loaded by name from a folder
// (OVRuntimeExt next to the runtime, or the packer's choice) through the
// process's extension loader, so that the runtime and the packer register
// the same tables in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/extension_layout.h"
#include "kernel/kernel_context.h"

// The mode handed to new-style installs for an application's extensions.
constexpr int32_t ApplicationExtensionMode = 'a';

// Loads the libraries of folder whose file name is the extension's name;
// a missing folder or library is no error (0). *loaded (optional) counts
// the libraries loaded.
int loadApplicationExtension(KernelContext* kernel, const std::string& folder, const char* name,
                             int32_t length, int32_t* loaded = nullptr);
// OVRuntimeExt next to the executable.
std::string runtimeExtensionFolder();

// A library that loaded but lacks functions the application was packed
// with: it is not used, and calls to its functions fail.
struct RefusedExtension {
  std::string library;
  std::vector<std::string> functions;  // the ones it lacks
};

// What a restore learns of the application's extensions: the layout stored
// by the packer (placeholders for a library that does not load, matching
// by name for one whose functions changed), the names of the libraries
// that could not be loaded and those refused.
struct RuntimeExtensionRestore {
  ExtensionLayout layout;
  std::vector<std::string> missing;
  std::vector<RefusedExtension> refused;
};

// "'a', 'b'": the names quoted and joined.
std::string quotedNameList(const std::vector<std::string>& names);

// The restore's extension callback (KernelExtensionLoaderFn): the runtime's
// folder; data, when given, is a RuntimeExtensionRestore. A packed file
// without a layout takes the libraries as they load. Always 0 so that the
// restore goes on.
int loadRuntimeExtension(KernelContext* kernel, const char* name, int32_t length, void* data);
