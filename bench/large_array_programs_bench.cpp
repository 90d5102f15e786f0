// Packed programs whose variable holds zeros(n), n from 3,000 to 7,000 in
// steps of 100: each is packed by ovpack onto the runtime, started by the
// runtime (which saves a picture of its window and ends) and restored by
// nvx from the same file. A size that fails ends the run with its reason;
// the time is that of the three steps together.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/nvx/runner.h"
#include "tools/ovpack/ovpack_command.h"

namespace {

std::string folder() {
  static const std::string f = [] {
    char pattern[] = "/tmp/nvx_large_arrays_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made) + "/";
  }();
  return f;
}

void collect(const char* text, int length, void* data) {
  static_cast<std::string*>(data)->append(text, size_t(length));
}

// "" when the program was packed, started and restored; else what failed.
std::string packStartAndRestore(int n) {
  const std::string name = "zeros" + std::to_string(n), app = folder() + name + ".ov",
                    program = folder() + name;
  std::ofstream(app) << "title \"B\"\nvariables a\ninit a = zeros(" << n
                     << ")\nfigure \"F\"\ndraw plot(1:3, [1 size(a, 1) 2])\n";
  std::string err;
  const char* pack[] = {"ovpack", OVRUNTIME_PATH, app.c_str(), program.c_str()};
  if (runOvpackCommand(4, pack, &collect, &err) != 0) return "ovpack: " + err;
  const std::string png = folder() + name + ".png";
  const std::string line = "XDG_CONFIG_HOME='" + folder() +
                           "' QT_QPA_PLATFORM=offscreen OV_SNAPSHOT='" + png + "' '" + program +
                           "' 2>/dev/null";
  int raw = std::system(line.c_str());
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return "the runtime failed";
  RunnerOptions options;
  const char* restore[] = {"nvx", "--restore", program.c_str()};
  if (runNvxCommand(3, restore, options, nullptr) != 0) return "nvx --restore failed";
  std::remove(program.c_str());
  std::remove(png.c_str());
  std::remove(app.c_str());
  return "";
}

void largeArrayProgram(benchmark::State& state) {
  for (auto _ : state) {
    std::string failure = packStartAndRestore(int(state.range(0)));
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
}
BENCHMARK(largeArrayProgram)
    ->DenseRange(3000, 7000, 100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
