// Formatted and binary reading, run as Nuvex source: sscanf of a text of
// 10^6 numbers with %f, fread of a 16 MB file, and a CSV file of 100,000
// lines of 5 columns read line by line (fgetl and sscanf) and whole (fread
// and sscanf). The line by line read also runs in GNU Octave (octave-cli)
// when it is installed, on the same file with the same text, its loop
// timed by Octave's tic and toc.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// The CSV file: numbers of a few digits, as data files hold them.
std::string csvPath() { return "/tmp/nvx_csv_bench_" + std::to_string(getpid()) + ".csv"; }

std::string writeCsv() {
  return "c = '" + csvPath() +
         "'; fid = fopen(c, 'w'); "
         "fprintf(fid, '%.2f,%.2f,%.2f,%.2f,%.2f\\n', 1000 * rand(5, 1e5)); fclose(fid);";
}

// The same text in both languages.
const char* const CsvLineLoop =
    "fid = fopen(c); s = 0; while ~feof(fid), l = fgetl(fid); "
    "v = sscanf(l, '%f,%f,%f,%f,%f'); s = s + v(5); end, fclose(fid);";

void BM_CsvLinesFgetlSscanf(benchmark::State& state) {
  runScriptBenchmark(state, writeCsv(), CsvLineLoop, int64_t(16) << 20);
  std::remove(csvPath().c_str());
}

void BM_CsvWholeFreadSscanf(benchmark::State& state) {
  runScriptBenchmark(state, writeCsv(),
                     "fid = fopen(c); t = fread(fid, Inf, '*char')'; fclose(fid); "
                     "v = sscanf(t, ['%f,%f,%f,%f,%f' 10]);",
                     int64_t(64) << 20);
  std::remove(csvPath().c_str());
}

// Octave's time for the line loop, as it measures it; skipped without
// octave-cli.
void BM_CsvLinesOctave(benchmark::State& state) {
  if (std::system("command -v octave-cli > /dev/null 2>&1") != 0) {
    state.SkipWithError("octave-cli is not installed");
    return;
  }
  // The file is written by the runner, as for the other two.
  ScriptRunner runner;
  const std::string setup = writeCsv();
  if (openScriptRunner(&runner, RunnerOptions()) != 0 ||
      runScriptText(&runner, setup.c_str(), int32_t(setup.size())) != 0) {
    state.SkipWithError("setup");
    return;
  }
  closeScriptRunner(&runner);
  const std::string command = "octave-cli -q --eval \"c = '" + csvPath() + "'; tic; " +
                              CsvLineLoop + " printf('%.6f\\n', toc);\"";
  for (auto _ : state) {
    FILE* out = popen(command.c_str(), "r");
    double seconds = -1;
    if (out == nullptr || std::fscanf(out, "%lf", &seconds) != 1 || pclose(out) != 0) {
      state.SkipWithError("octave-cli failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::remove(csvPath().c_str());
}

BENCHMARK(BM_CsvLinesFgetlSscanf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvWholeFreadSscanf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvLinesOctave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK(BM_SscanfMillionNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSixteenMegabytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSixteenMegabytesKeepingBytes)->Unit(benchmark::kMillisecond);

}  // namespace
