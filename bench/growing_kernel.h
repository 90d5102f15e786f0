// Shared setup of the kernel benchmarks that let the block grow: a kernel
// in a zeroed block of the given size with the kernel's own growth up to
// maxSize, freed (wherever growth moved it) with the fixture.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "kernel/kernel_context.h"

struct GrowingKernel {
  GrowingKernel(int64_t size, int64_t maxSize) {
    void* block = std::calloc(1, size_t(size));
    if (block == nullptr || createKernel(&handle, block, size, nullptr, LineEndLf) != 0) {
      std::free(block);
      handle = KernelHandle{};
      return;
    }
    host = {defaultHostDialog, defaultHostBusy, block, size, maxSize};
    setMemoryGrowCallback(handle.kernel, growKernelMemory, &host);
  }
  ~GrowingKernel() { std::free(handle.kernel); }
  GrowingKernel(const GrowingKernel&) = delete;
  GrowingKernel& operator=(const GrowingKernel&) = delete;
  bool ok() const { return handle.kernel != nullptr; }
  KernelHandle handle{};
  KernelHostInterface host{};
};
