// libFuzzer target for the application-file parser: arbitrary bytes parsed
// as an application into a new instance of a fresh kernel. The status is 0
// or an error code; after a failure the item store's used count and the
// instances are what they were. Any other outcome, a crash, a hang or a
// sanitizer report is a fault.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja app_parser_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kernel/app_parser.h"
#include "kernel/instances.h"
#include "kernel/kernel_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const int64_t blockBytes = int64_t(1) << 20;
  void* block = std::calloc(1, size_t(blockBytes));
  if (block == nullptr) return 0;
  KernelHandle handle{};
  if (createKernel(&handle, block, blockBytes, nullptr, LineEndLf) != 0) {
    std::free(block);
    return 0;
  }
  KernelHostInterface host{defaultHostDialog, defaultHostBusy, block, blockBytes,
                           int64_t(32) << 20};
  setMemoryGrowCallback(handle.kernel, growKernelMemory, &host);
  int32_t used = handle.kernel->itemWordCount, instances = handle.kernel->instanceCount;
  int32_t id = -1;
  uint8_t flag = 0;
  ApplicationParseRequest request{
      &handle,       &id, &flag,   "fuzz", 4,    nullptr, reinterpret_cast<const char*>(data),
      int32_t(size), 1,   nullptr, 0,      true, nullptr, nullptr};
  int status = parseApplicationText(&request);
  KernelContext* k = handle.kernel;
  if (status < 0) std::abort();
  if (status != 0 && (k->itemWordCount != used || k->instanceCount != instances)) std::abort();
  if (status == 0 && id > 0 && findInstanceRecord(k, id) == nullptr) std::abort();
  std::free(k);
  return 0;
}
