// quad on integrals that the former method (Simpson estimates on halved
// grids, then Gauss-Kronrod pieces) already got right: the time of one quad
// and its function values, beside the former method's count for the same
// integral ("former"), which the count is to stay within 10x of, and the
// count before the error estimate looked at the odd part of the values and
// at jumps ("plain"), which it is to stay within 2x of.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script_bench.h"

namespace {

struct Integral {
  const char* name;
  const char* function;
  const char* range;  // a, b and the tolerance when not the default
  int formerCount;
  int plainCount;
};

const Integral integrals[] = {
    {"exp", "exp(x)", "0, 1", 65, 21},
    {"cubic", "x^3", "0, 2", 9, 21},
    {"gauss_wide", "exp(-x^2)", "-5, 5", 65, 147},
    {"gauss_1e-10", "exp(-x^2)", "0, 3, 1e-10", 65, 21},
    {"lorentz_wide", "1/(1 + x^2)", "0, 10", 129, 105},
    {"sin4_period", "sin(x)^4", "0, 2*pi", 33, 63},
    {"sqrt", "sqrt(x)", "0, 1", 5441, 189},
    {"log", "log(x)", "0, 1", 1471, 231},
    {"inverse_sqrt", "x^-0.5", "0, 4", 1345, 231},
    {"lorentz_narrow", "1e-3/((x - 0.5)^2 + 1e-6)", "0, 1", 5735, 735},
    {"chebyshev_weight", "1/sqrt(1 - x^2)", "-1, 1", 1345, 567},
    {"gauss_narrow", "exp(-((x - 0.3137)/0.01)^2)", "0, 1", 1025, 273},
    {"damped_sine", "sin(17.89*x)*exp(-x)", "0, 3.098", 4097, 231},
    {"power_0.95", "x^-0.95", "0, 1", 11719, 231},
    {"cos_over_sqrt", "cos(x)/sqrt(x)", "0, 2", 1345, 273},
    {"normal_1e-4", "1e-8*pdf('norm', x, 2.05219, 0.0003069)", "0, 3", 5903, 2835},
    {"zero", "0", "0, 1", 4097, 5355},
    {"exp_over_lorentz", "exp(0.318*x)/(1 + x^2)", "-0.559, 0.883", 129, 21},
    {"log_right", "log(1 - x)", "0, 1", 1472, 231},
};

// A function that counts its calls; one quad per iteration.
void BM_QuadIntegral(benchmark::State& state) {
  const Integral& i = integrals[state.range(0)];
  const std::string setup =
      std::string("global n\nfunction y = f(x)\n  global n\n  n = n + 1;\n  y = ") + i.function +
      ";\nendfunction\n";
  const std::string body = std::string("n = 0; q = quad(@f, ") + i.range + ");";
  runScriptBenchmark(state, setup, body, int64_t(64) << 20);
  // The count of one run, from a run of its own that prints it.
  std::string printed;
  RunnerOptions options;
  options.write = [](int fd, const char* text, int length, void* data) {
    if (fd == 1) static_cast<std::string*>(data)->append(text, size_t(length));
  };
  options.writeData = &printed;
  ScriptRunner runner;
  const std::string counted = setup + body + "\nfprintf('%d', n);";
  if (openScriptRunner(&runner, options) == 0 &&
      runScriptText(&runner, counted.c_str(), int32_t(counted.size())) == 0 && !printed.empty()) {
    const double n = std::stod(printed);
    state.counters["values"] = n;
    state.counters["former"] = i.formerCount;
    state.counters["ratio"] = n / i.formerCount;
    state.counters["plain"] = i.plainCount;
    state.counters["to_plain"] = n / i.plainCount;
  }
  closeScriptRunner(&runner);
  state.SetLabel(i.name);
}

BENCHMARK(BM_QuadIntegral)
    ->DenseRange(0, sizeof integrals / sizeof integrals[0] - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
