/*
 * Keeps one pair of host callbacks in process-wide variables and forwards load and shutdown
 * requests to them with the kernel's engine context.
 */
#include "kernel/kernel_extensions.h"

#include "engine/core/status.h"

namespace {

KernelExtensionLoadFn installedLoad = nullptr;
KernelExtensionShutdownFn installedShutdown = nullptr;

}  // namespace

// Replaces both callbacks together; passing null for one turns that request off.
void setKernelExtensionLoader(KernelExtensionLoadFn load, KernelExtensionShutdownFn shutdown) {
  installedLoad = load;
  installedShutdown = shutdown;
}

int loadKernelExtensions(KernelContext* kernel, int32_t mode, const char* path, bool singleFile,
                         const char* filter, int32_t filterLength, KernelExtensionLoadedFn loaded,
                         intptr_t data) {
  if (installedLoad == nullptr || kernel == nullptr) return ErrorNotSupported;
  return installedLoad(getKernelEngine(kernel), mode, path, singleFile, filter, filterLength,
                       loaded, data);
}

void shutdownKernelExtensions(KernelContext* kernel) {
  // Without a callback or a kernel this does nothing, whereas loading reports ErrorNotSupported.
  if (installedShutdown != nullptr && kernel != nullptr) installedShutdown(getKernelEngine(kernel));
}
