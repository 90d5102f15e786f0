// Drawing large surfaces end to end, as nvxfig does: the script records a
// surface of N x N points, the kernel makes room for painting it and the
// renderer draws its faces (in bands of rows beyond one band's worth) onto
// a 640 x 480 image. Counters: the kernel block the run grew to and the
// process's peak resident memory, both in MB, beside the surface record's
// own size (its points and vertex numbers). The peak is the process's:
// the sizes run smallest first.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "tools/nvxfig/figure_tool.h"

namespace {

struct Output {
  std::string err;
};

void keep(int fd, const char* text, int length, void* data) {
  if (fd == 2) static_cast<Output*>(data)->err.append(text, size_t(length));
}

// The size the last "OV memory expanded to N MB" line names, in MB.
double grownMegabytes(const std::string& err) {
  const std::string lead = "OV memory expanded to ";
  double megabytes = 0;
  for (size_t at = 0; (at = err.find(lead, at)) != std::string::npos; at++) {
    const char* number = err.c_str() + at + lead.size();
    char* end = nullptr;
    double size = std::strtod(number, &end);
    megabytes = end != nullptr && end[1] == 'K' ? size / 1024 : size;
  }
  return megabytes;
}

double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Runs the script through nvxfig on a 640 x 480 image each iteration; then
// the block the run grew to and the process's peak as counters.
void drawScript(benchmark::State& state, const std::string& script) {
  Output output;
  for (auto _ : state) {
    output.err.clear();
    RunnerOptions options;
    options.write = keep;
    options.writeData = &output;
    const char* args[] = {"nvxfig", "--size", "640x480", "-e", script.c_str()};
    if (runNvxfigCommand(5, args, options) != 0) state.SkipWithError(output.err.c_str());
  }
  state.counters["blockMB"] = grownMegabytes(output.err);
  state.counters["peakMB"] = peakResidentMegabytes();
}

void drawSurface(benchmark::State& state) {
  const int64_t n = state.range(0);
  drawScript(state,
             "v = -3:6/" + std::to_string(n - 1) + ":3;\nz = sin(v') * cos(v);\nsurf(v, v, z);\n");
  const double faces = double(n - 1) * double(n - 1);
  state.counters["surfaceMB"] = 8 * (3.0 * double(n * n) + 2 * faces) / 1048576.0;
}
BENCHMARK(drawSurface)
    ->Arg(100)
    ->Arg(300)
    ->Arg(600)
    ->Arg(700)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A line of N points, as nvxfig draws it: time and the process's peak
// (run it alone, smallest first, for the peak of each size).
void drawLine(benchmark::State& state) {
  const int64_t n = state.range(0);
  drawScript(state, "x = (1:" + std::to_string(n) + ") / " + std::to_string(n) +
                        ";\nplot(x, sin(40 * x) + 0.01 * cos(9000 * x));\n");
  state.counters["pointsMB"] = 16 * double(n) / 1048576.0;
}
BENCHMARK(drawLine)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
