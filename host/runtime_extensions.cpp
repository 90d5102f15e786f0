#include "host/runtime_extensions.h"

#include "host/extension_loader.h"
#include "kernel/kernel_extensions.h"

int loadApplicationExtension(KernelContext* kernel, const std::string& folder, const char* name,
                             int32_t length) {
  useProcessExtensionLoader();
  loadKernelExtensions(kernel, ApplicationExtensionMode, folder.c_str(), false, name, length,
                       nullptr, 0);
  return 0;
}

std::string runtimeExtensionFolder() {
  return getExtensionExecutableFolder(getExtensionRegistry()) + "/OVRuntimeExt";
}

int loadRuntimeExtension(KernelContext* kernel, const char* name, int32_t length, void*) {
  return loadApplicationExtension(kernel, runtimeExtensionFolder(), name, length);
}
