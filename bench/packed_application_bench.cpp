// Packed applications: dumping a 16 MiB kernel with a sample application
// through the chunk codec into a file, and restoring it into a fresh
// kernel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "kernel/chunk_codec.h"
#include "kernel/kernel_dump.h"
#include "tests/support/sample_application.h"

namespace {

constexpr int64_t KernelBytes = int64_t(16) << 20;
// Points of the sample's y: its value and its figure fill a good part of
// the kernel.
constexpr int32_t SamplePoints = 200000;

int writeDump(SampleKernel& sample, FILE* file) {
  std::rewind(file);
  PackedFile packed{file, 0};
  return dumpKernel(&sample.handle, int32_t(KernelBytes), "", 0, true, &writePackedChunk,
                    &tellPackedFile, &packed);
}

void dumpThroughTheCodec(benchmark::State& state) {
  SampleKernel sample(KernelBytes, KernelBytes * 4);
  if (!sample.addDemo(SamplePoints)) std::abort();
  FILE* file = std::tmpfile();
  for (auto _ : state) {
    if (writeDump(sample, file) != 0) std::abort();
  }
  state.counters["file bytes"] = double(std::ftell(file));
  std::fclose(file);
}
BENCHMARK(dumpThroughTheCodec)->Unit(benchmark::kMillisecond);

void restoreThroughTheCodec(benchmark::State& state) {
  FILE* file = std::tmpfile();
  {
    SampleKernel sample(KernelBytes, KernelBytes * 4);
    if (!sample.addDemo(SamplePoints) || writeDump(sample, file) != 0) std::abort();
    std::fflush(file);
  }
  for (auto _ : state) {
    state.PauseTiming();
    SampleKernel fresh(KernelBytes, KernelBytes * 4);
    PackedFile packed;
    if (!openPackedDump(&packed, file)) std::abort();
    state.ResumeTiming();
    int64_t memorySize = KernelBytes * 4;
    int status = restoreKernelDump(&fresh.handle, &memorySize, nullptr, nullptr, &readPackedChunk,
                                   &seekPackedFile, &packed, nullptr, nullptr);
    if (status != 0) std::abort();
  }
  std::fclose(file);
}
BENCHMARK(restoreThroughTheCodec)->Unit(benchmark::kMillisecond);

}  // namespace
