// Reading numbers and bytes: sscanf over a text of 10^6 numbers and fread of
// a 16 MB file, run as Nuvex source.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/script_bench.h"

namespace {

void BM_SscanfMillionNumbers(benchmark::State& state) {
  const char* setup = "t = sprintf('%.6f ', rand(1, 1000000)); v = sscanf(t, '%f');";
  runScriptBenchmark(state, setup, "v = sscanf(t, '%f');", int64_t(256) << 20);
}

void BM_FreadSixteenMegabytes(benchmark::State& state) {
  std::string path = "/tmp/nvx_streams_bench.bin";
  std::string setup =
      "f = '" + path +
      "'; fid = fopen(f, 'w'); fwrite(fid, zeros(1, 2097152), 'double'); "
      "fclose(fid); fid = fopen(f, 'r'); v = fread(fid, Inf, 'uint8'); fclose(fid);";
  std::string body = "fid = fopen(f, 'r'); v = fread(fid, Inf, 'uint8'); fclose(fid);";
  runScriptBenchmark(state, setup, body, int64_t(512) << 20);
  std::remove(path.c_str());
}

BENCHMARK(BM_SscanfMillionNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSixteenMegabytes)->Unit(benchmark::kMillisecond);

}  // namespace
