// md5, sha1 and base64encode of 64 MB, run as Nuvex source on a uint8
// array (bytes per second reported), and the same three over a raw buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/script_bench.h"
#include "engine/text/base64.h"
#include "engine/text/digest.h"

namespace {

constexpr int64_t Bytes = int64_t(64) << 20;
const char* const Setup = "x = repmat(uint8(0:255), 1, 2^18);";

// Four calls per text, so that the block's growth after the runner gave
// memory back between texts is paid once for 256 MB.
void runOverArray(benchmark::State& state, const std::string& call) {
  runScriptBenchmark(state, Setup, "for i = 1:4, " + call + "; end", int64_t(768) << 20);
  state.SetBytesProcessed(int64_t(state.iterations()) * 4 * Bytes);
}

void BM_Md5Builtin(benchmark::State& state) { runOverArray(state, "d = md5(x)"); }
void BM_Sha1Builtin(benchmark::State& state) { runOverArray(state, "d = sha1(x)"); }
// The 89 MB result is counted, not stored in a variable.
void BM_Base64EncodeBuiltin(benchmark::State& state) {
  runOverArray(state, "n = numel(base64encode(x))");
}

std::vector<uint8_t> bytes() {
  std::vector<uint8_t> b(static_cast<size_t>(Bytes));
  for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i % 251);
  return b;
}

void BM_Md5Kernel(benchmark::State& state) {
  std::vector<uint8_t> b = bytes();
  char hex[Md5HexLength];
  for (auto _ : state) {
    Md5State s;
    md5Init(&s);
    md5Update(&s, b.data(), b.size());
    md5Final(&s);
    md5HexDigest(&s, hex);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Bytes);
}

void BM_Sha1Kernel(benchmark::State& state) {
  std::vector<uint8_t> b = bytes();
  char hex[Sha1HexLength];
  for (auto _ : state) {
    Sha1State s;
    sha1Init(&s);
    sha1Update(&s, b.data(), b.size());
    sha1Final(&s);
    sha1HexDigest(&s, hex);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Bytes);
}

void BM_Base64EncodeKernel(benchmark::State& state) {
  std::vector<uint8_t> b = bytes();
  std::string out(size_t(base64EncodedLength(Bytes) + 1), '\0');
  for (auto _ : state) {
    int64_t n = 0;
    encodeBase64(b.data(), Bytes, out.data(), int64_t(out.size()), &n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Bytes);
}

BENCHMARK(BM_Md5Builtin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Builtin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64EncodeBuiltin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64EncodeKernel)->Unit(benchmark::kMillisecond);

}  // namespace
