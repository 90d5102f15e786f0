// fft through its built-in for powers of two, 3^12, 10^6 and two primes
// (the chirp-z path), real and complex input: items per second are
// n log2 n, so 1e9 / items_per_second is ns / (n log2 n). delaunay of 2000
// and 10000 random points (items: points).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/fft_builtins.h"
#include "numerics/analysis/geometry_builtins.h"

namespace {

void runFft(benchmark::State& state, bool complex) {
  const int n = int(state.range(0));
  // The prime 1000003 needs a 2^21-point chirp convolution: about 200 MB.
  BenchEngine e(int64_t(1) << 31);
  std::mt19937 g(43);
  std::uniform_real_distribution<double> u(-1, 1);
  double *re, *im = nullptr;
  if (pushDoubleMatrix(e.ctx, 1, n, &re, complex ? &im : nullptr) != 0) std::abort();
  for (int i = 0; i < n; i++) re[i] = u(g);
  if (im)
    for (int i = 0; i < n; i++) im[i] = u(g);
  for (auto _ : state) {
    if (copyValuesToTop(e.ctx, 0, 1) != 0) std::abort();
    if (int st = fftBuiltin(e.ctx, 1, 1, reinterpret_cast<void*>(intptr_t('f')))) {
      state.SkipWithError(std::to_string(st).c_str());
      break;
    }
    popValues(e.ctx, 1);
  }
  state.SetItemsProcessed(int64_t(double(state.iterations()) * n * std::log2(double(n))));
}

void lengths(benchmark::internal::Benchmark* b) {
  for (int k = 10; k <= 20; k += 2) b->Arg(1 << k);
  b->Arg(531441)->Arg(1000000)->Arg(10007)->Arg(1000003);
}

void BM_FftReal(benchmark::State& state) { runFft(state, false); }
BENCHMARK(BM_FftReal)->Apply(lengths)->Unit(benchmark::kMillisecond);

void BM_FftComplex(benchmark::State& state) { runFft(state, true); }
BENCHMARK(BM_FftComplex)->Apply(lengths)->Unit(benchmark::kMillisecond);

void BM_Delaunay(benchmark::State& state) {
  const int n = int(state.range(0));
  BenchEngine e(int64_t(1) << 26);
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(0, 1);
  for (int k = 0; k < 2; k++) {
    double* x;
    if (pushDoubleMatrix(e.ctx, 1, n, &x, nullptr) != 0) std::abort();
    for (int i = 0; i < n; i++) x[i] = u(g);
  }
  for (auto _ : state) {
    if (copyValuesToTop(e.ctx, 0, 2) != 0) std::abort();
    if (delaunayBuiltin(e.ctx, 2, 1, nullptr) != 0) std::abort();
    popValues(e.ctx, 1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Delaunay)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
