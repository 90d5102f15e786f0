// Formatted and binary reading, run as Nuvex source: sscanf of a text of
// 10^6 numbers with %f, and fread of a 16 MB file.
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

void BM_SscanfMillionNumbers(benchmark::State& state) {
  runScriptBenchmark(state, "s = sprintf('%.6g ', rand(1, 1e6)); v = sscanf(s, '%f');",
                     "v = sscanf(s, '%f');", int64_t(256) << 20);
}

// The file is written once; each run opens, reads everything and closes.
const char* const WriteFile =
    "f = '/tmp/nvx_fread_bench.bin'; fid = fopen(f, 'w'); "
    "fwrite(fid, mod(1:2^24, 256)); fclose(fid);";

void BM_FreadSixteenMegabytes(benchmark::State& state) {
  runScriptBenchmark(state,
                     std::string(WriteFile) + " fid = fopen(f); x = fread(fid); fclose(fid);",
                     "fid = fopen(f); x = fread(fid); fclose(fid);", int64_t(512) << 20);
}

void BM_FreadSixteenMegabytesKeepingBytes(benchmark::State& state) {
  runScriptBenchmark(state,
                     std::string(WriteFile) +
                         " fid = fopen(f); x = fread(fid, Inf, '*uint8'); "
                         "fclose(fid);",
                     "fid = fopen(f); x = fread(fid, Inf, '*uint8'); fclose(fid);",
                     int64_t(512) << 20);
}

BENCHMARK(BM_SscanfMillionNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSixteenMegabytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSixteenMegabytesKeepingBytes)->Unit(benchmark::kMillisecond);

}  // namespace
