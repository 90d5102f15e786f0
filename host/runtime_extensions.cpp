#include "host/runtime_extensions.h"

#include "host/extension_loader.h"
#include "host/extension_placeholders.h"
#include "kernel/kernel_extensions.h"

namespace {

void countLoaded(const char*, intptr_t data) { ++*reinterpret_cast<int32_t*>(data); }

}  // namespace

int loadApplicationExtension(KernelContext* kernel, const std::string& folder, const char* name,
                             int32_t length, int32_t* loaded) {
  useProcessExtensionLoader();
  int32_t count = 0;
  loadKernelExtensions(kernel, ApplicationExtensionMode, folder.c_str(), false, name, length,
                       &countLoaded, reinterpret_cast<intptr_t>(&count));
  if (loaded != nullptr) *loaded = count;
  return 0;
}

std::string runtimeExtensionFolder() {
  return getExtensionExecutableFolder(getExtensionRegistry()) + "/OVRuntimeExt";
}

int loadRuntimeExtension(KernelContext* kernel, const char* name, int32_t length, void* data) {
  std::string folder = runtimeExtensionFolder();
  int32_t loaded = 0;
  loadApplicationExtension(kernel, folder, name, length, &loaded);
  auto* restore = static_cast<RuntimeExtensionRestore*>(data);
  if (restore == nullptr) return 0;
  // Taken whether or not the library loads: a name listed twice has two.
  const ExtensionLayoutEntry* entry = takeExtensionLayoutEntry(&restore->layout, name, length);
  if (loaded > 0) return 0;
  restore->missing.emplace_back(name, size_t(length));
  if (entry != nullptr)
    registerExtensionPlaceholders(getExtensionRegistry(), getKernelEngine(kernel), *entry);
  return 0;
}
