// Reading a 1 MB library source through the host's "+readlib" hook: the
// search path's candidate, the read-only mapping and the copy into the
// engine's buffer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/library/library_path.h"
#include "host/library_reader.h"

namespace {

constexpr int SourceBytes = 1 << 20;

void BM_ReadLibraryThroughHook(benchmark::State& state) {
  // The process id keeps runs going on at the same time from writing or removing each other's
  // file.
  const std::string name = "nvx_libread_" + std::to_string(getpid()) + "_big";
  const std::string path = "/tmp/" + name + ".nvx";
  std::string source;
  while (int(source.size()) < SourceBytes)
    source += "function r = f(x)\n  r = x + 1;\nendfunction\n";
  // The loop stops at the first whole 43-byte function past the goal, 24,386 of them or 1,048,598
  // bytes; cutting the last 22 makes the length check below exact.
  source.resize(SourceBytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(source.data(), 1, source.size(), f) != source.size()) {
    state.SkipWithError("cannot write the source");
    return;
  }
  // Closing flushes stdio's buffer, so the reads below find the whole source on disk.
  std::fclose(f);
  setLibrarySearchPath("/tmp/%f", -1);
  std::vector<char> buffer(size_t(SourceBytes) * 2);
  for (auto _ : state) {
    // Reset in every pass, so a length left by an earlier read cannot satisfy the check.
    int32_t length = 0, line = 0;
    uint8_t sandboxed = 0;
    int st = readLibraryFromSearchPath(nullptr, name.c_str(), "nvx", nullptr, buffer.data(),
                                       int32_t(buffer.size()), &length, &line, &sandboxed,
                                       reinterpret_cast<void*>(&readLibraryHook));
    if (st != 0 || length != SourceBytes) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  // Reports the result as bytes per second too.
  state.SetBytesProcessed(int64_t(state.iterations()) * SourceBytes);
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadLibraryThroughHook);

}  // namespace
