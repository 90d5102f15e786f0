// Whole workloads as Nuvex text through the script runner, as a user runs
// them: each in its own child process, so that the peak memory reported
// (the child's maximum resident set) belongs to that workload alone. The
// setup text runs first and is not timed; the timed text runs twice, the
// second time in the block as the first run left it.
//
//   workloads_bench [NAME-PART ...]   runs the workloads whose name contains
//                                     one of the parts (all without any)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "tools/nvx/runner.h"

namespace {

struct Workload {
  const char* name;
  const char* setup;
  const char* timed;
};

const Workload workloads[] = {
    {"scalar-loop-2e6", "s = 0;", "for i = 1:2e6\n  s = s + i*i;\nend"},
    {"append-1e5", "x = [];", "for k = 1:1e5\n  x(k) = k;\nend"},
    {"append-1e6", "x = [];", "for k = 1:1e6\n  x(k) = k;\nend"},
    {"end-append-1e5", "x = [];", "for k = 1:1e5\n  x(end+1) = k;\nend"},
    {"end-append-1e6", "x = [];", "for k = 1:1e6\n  x(end+1) = k;\nend"},
    {"cell-append-2e4", "c = {};", "for k = 1:2e4\n  c{k} = k;\nend"},
    {"cell-end-append-1e5", "c = {};", "for k = 1:1e5\n  c{end+1} = k;\nend"},
    {"cell-end-append-1e6", "c = {};", "for k = 1:1e6\n  c{end+1} = k;\nend"},
    {"struct-append-1e5", "s = struct('f', 0);", "for k = 1:1e5\n  s(end+1).f = k;\nend"},
    {"struct-append-1e6", "s = struct('f', 0);", "for k = 1:1e6\n  s(end+1).f = k;\nend"},
    {"concat-append-1e5", "x = [];", "for k = 1:1e5\n  x = [x k];\nend"},
    {"concat-append-1e6", "x = [];", "for k = 1:1e6\n  x = [x k];\nend"},
    {"text-append-1e5", "t = '';", "for k = 1:1e5\n  t = [t 'ab'];\nend"},
    {"text-append-1e6", "t = '';", "for k = 1:1e6\n  t = [t 'ab'];\nend"},
    // Transforms (bench/octave/fft_workloads.m has the same list).
    {"fft-2^16-real-x100", "x = rand(1, 2^16);", "for k = 1:100\n  y = fft(x);\nend"},
    {"fft-2^16-complex-x100", "x = complex(rand(1, 2^16), rand(1, 2^16));",
     "for k = 1:100\n  y = fft(x);\nend"},
    {"fft-2^20-real", "x = rand(1, 2^20);", "y = fft(x);"},
    {"fft-2^20-complex", "x = complex(rand(1, 2^20), rand(1, 2^20));", "y = fft(x);"},
    {"fft-3^12-real", "x = rand(1, 3^12);", "y = fft(x);"},
    {"fft-3^12-complex", "x = complex(rand(1, 3^12), rand(1, 3^12));", "y = fft(x);"},
    {"fft-30030-real-x100", "x = rand(1, 30030);", "for k = 1:100\n  y = fft(x);\nend"},
    {"fft-30030-complex-x100", "x = complex(rand(1, 30030), rand(1, 30030));",
     "for k = 1:100\n  y = fft(x);\nend"},
    {"fft-65537-real-x10", "x = rand(1, 65537);", "for k = 1:10\n  y = fft(x);\nend"},
    {"fft-65537-complex-x10", "x = complex(rand(1, 65537), rand(1, 65537));",
     "for k = 1:10\n  y = fft(x);\nend"},
    {"fft-999983-real", "x = rand(1, 999983);", "y = fft(x);"},
    {"fft-999983-complex", "x = complex(rand(1, 999983), rand(1, 999983));", "y = fft(x);"},
    {"fft-1000003-real", "x = rand(1, 1000003);", "y = fft(x);"},
    {"fft-1000003-complex", "x = complex(rand(1, 1000003), rand(1, 1000003));", "y = fft(x);"},
    {"fft-rows-2x499979-real", "x = rand(2, 499979);", "y = fft(x, [], 2);"},
    {"fft-rows-2x499979-complex", "x = complex(rand(2, 499979), rand(2, 499979));",
     "y = fft(x, [], 2);"},
    {"fft-cols-2x499979-real", "x = rand(2, 499979);", "y = fft(x);"},
    {"fft-cols-2x499979-complex", "x = complex(rand(2, 499979), rand(2, 499979));", "y = fft(x);"},
    {"fft2-1024-real-x10", "x = rand(1024);", "for k = 1:10\n  y = fft2(x);\nend"},
    {"fft2-1024-complex-x10", "x = complex(rand(1024), rand(1024));",
     "for k = 1:10\n  y = fft2(x);\nend"},
    {"fft2-2048-real", "x = rand(2048);", "y = fft2(x);"},
    {"fft2-2048-complex", "x = complex(rand(2048), rand(2048));", "y = fft2(x);"},
    {"fft2-4096-real", "x = rand(4096);", "y = fft2(x);"},
    {"fft2-4096-complex", "x = complex(rand(4096), rand(4096));", "y = fft2(x);"},
    {"zeros-4000", "", "z = zeros(4000);"},
    {"elementwise-1e7", "x = rand(1, 1e7);", "y = x .* x + 2 * x;"},
    {"product-1000", "a = rand(1000);", "b = a * a;"},
    {"sum-2000", "a = rand(2000);", "s = sum(a);"},
};

void writeErrors(int fd, const char* text, int length, void*) {
  if (fd == 2) std::fwrite(text, 1, size_t(length), stderr);
}

int run(ScriptRunner* runner, const char* text) {
  return runScriptText(runner, text, int32_t(std::strlen(text)));
}

// Milliseconds that the text takes, or -1 after an error.
double timedRun(ScriptRunner* runner, const char* text) {
  const auto start = std::chrono::steady_clock::now();
  if (run(runner, text) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The child: runs one workload and prints its line; the exit status tells
// whether it ran.
int runWorkload(const Workload& w) {
  RunnerOptions options;
  options.write = writeErrors;
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) return 2;
  if (run(&runner, w.setup) != 0) return 1;
  const double first = timedRun(&runner, w.timed);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double repeat = first < 0 ? -1 : timedRun(&runner, w.timed);
  if (repeat < 0) return 1;
  std::printf("%-18s %10.1f ms %10.1f MB %10.1f MB %10.1f ms\n", w.name, first,
              double(usage.ru_maxrss) / 1024.0, double(runner.size) / (1 << 20), repeat);
  std::fflush(stdout);
  closeScriptRunner(&runner);
  return 0;
}

bool selected(const Workload& w, int argc, char** argv) {
  if (argc < 2) return true;
  for (int i = 1; i < argc; i++)
    if (std::strstr(w.name, argv[i])) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The repeat runs in the block that the first run grew.
  std::printf("%-18s %13s %13s %13s %13s\n", "workload", "time", "peak memory", "block",
              "repeat time");
  std::fflush(stdout);
  int failures = 0;
  for (const Workload& w : workloads) {
    if (!selected(w, argc, argv)) continue;
    const pid_t child = fork();
    if (child == 0) _exit(runWorkload(w));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::printf("%-18s failed\n", w.name);
      failures++;
    }
  }
  return failures == 0 ? 0 : 1;
}
