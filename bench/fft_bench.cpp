// fft through its built-in for powers of two, 3^12, 10^6, 30030 and primes
// (the chirp-z path), real and complex input; fft(x, [], 2) of 2 x 499979
// (two prime rows), fft(x) of 2 x 499979 (columns of length 2; items:
// elements) and fft2 of 1024 x 1024 and 2048 x 2048: items per second are
// n log2 n, so 1e9 / items_per_second is ns / (n log2 n). delaunay of 2000
// and 10000 random points (items: points). The same transforms as program
// statements (y = fft(x), the store included).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/bench_support.h"
#include "bench/script_bench.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/fft_builtins.h"
#include "numerics/analysis/geometry_builtins.h"

namespace {

// Pushes a rows x columns matrix of random values, complex or real.
void pushRandom(EngineContext* ctx, int rows, int columns, bool complex) {
  std::mt19937 g(43);
  std::uniform_real_distribution<double> u(-1, 1);
  double *re, *im = nullptr;
  if (pushDoubleMatrix(ctx, rows, columns, &re, complex ? &im : nullptr) != 0) std::abort();
  const int64_t count = int64_t(rows) * columns;
  for (int64_t i = 0; i < count; i++) re[i] = u(g);
  if (im)
    for (int64_t i = 0; i < count; i++) im[i] = u(g);
}

// Runs fn on copies of the nargin values pushed first; items: count log2 n
// for transforms of length n.
template <typename Fn>
void runTransform(benchmark::State& state, BenchEngine& e, int nargin, double items, Fn fn) {
  for (auto _ : state) {
    if (copyValuesToTop(e.ctx, 0, nargin) != 0) std::abort();
    if (int st = fn(e.ctx)) {
      state.SkipWithError(std::to_string(st).c_str());
      break;
    }
    popValues(e.ctx, 1);
  }
  state.SetItemsProcessed(int64_t(double(state.iterations()) * items));
}

void runFft(benchmark::State& state, bool complex) {
  const int n = int(state.range(0));
  // The prime 1000003 needs a 2^21-point chirp convolution: about 200 MB.
  BenchEngine e(int64_t(1) << 31);
  pushRandom(e.ctx, 1, n, complex);
  runTransform(state, e, 1, n * std::log2(double(n)), [](EngineContext* ctx) {
    return natives::fftBuiltin(ctx, 1, 1, reinterpret_cast<void*>(intptr_t('f')));
  });
}

void lengths(benchmark::internal::Benchmark* b) {
  for (int k = 10; k <= 20; k += 2) b->Arg(1 << k);
  b->Arg(531441)->Arg(1000000)->Arg(10007)->Arg(1000003);
  b->Arg(30030)->Arg(65537)->Arg(999983);
}

void BM_FftReal(benchmark::State& state) { runFft(state, false); }
BENCHMARK(BM_FftReal)->Apply(lengths)->Unit(benchmark::kMillisecond);

void BM_FftComplex(benchmark::State& state) { runFft(state, true); }
BENCHMARK(BM_FftComplex)->Apply(lengths)->Unit(benchmark::kMillisecond);

// fft(x, [], 2) of a 2 x 499979 matrix: two prime-length rows.
void BM_FftRows(benchmark::State& state) {
  const int n = 499979;
  BenchEngine e(int64_t(1) << 31);
  pushRandom(e.ctx, 2, n, state.range(0) != 0);
  if (pushDoubleMatrix(e.ctx, 0, 0, nullptr, nullptr) != 0 || pushRealScalar(e.ctx, 2) != 0)
    std::abort();
  runTransform(state, e, 3, 2 * n * std::log2(double(n)), [](EngineContext* ctx) {
    return natives::fftBuiltin(ctx, 3, 1, reinterpret_cast<void*>(intptr_t('f')));
  });
}
BENCHMARK(BM_FftRows)->ArgName("complex")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// fft(x) of a 2 x 499979 matrix: 499979 columns of length 2.
void BM_FftColumns(benchmark::State& state) {
  const int n = 499979;
  BenchEngine e(int64_t(1) << 30);
  pushRandom(e.ctx, 2, n, state.range(0) != 0);
  runTransform(state, e, 1, 2.0 * n, [](EngineContext* ctx) {
    return natives::fftBuiltin(ctx, 1, 1, reinterpret_cast<void*>(intptr_t('f')));
  });
}
BENCHMARK(BM_FftColumns)->ArgName("complex")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// fft2 of an n x n matrix.
void BM_Fft2(benchmark::State& state) {
  const int n = int(state.range(1));
  // The data stack is an eighth of the block: x, its copy, the work and the
  // result array take 256 MB when complex.
  BenchEngine e(int64_t(state.range(0) ? 4 : 2) << 30);
  pushRandom(e.ctx, n, n, state.range(0) != 0);
  runTransform(state, e, 1, double(n) * n * std::log2(double(n) * n), [](EngineContext* ctx) {
    return natives::fftnBuiltin(ctx, 1, 1, reinterpret_cast<void*>(intptr_t('2')));
  });
}
BENCHMARK(BM_Fft2)
    ->ArgNames({"complex", "n"})
    ->ArgsProduct({{0, 1}, {1024, 2048}})
    ->Unit(benchmark::kMillisecond);

// The transforms as statements of a program, y = fft(x) and the like with
// x a variable: what a user waits for, the store of the result included.
// The text runs once before the timing, so that y exists with its size.
struct Statement {
  const char* name;
  const char* setup;
  const char* body;
};
const Statement statements[] = {
    {"BM_FftStatement/2^16-real", "x = rand(1, 2^16);", "y = fft(x);"},
    {"BM_FftStatement/2^16-complex", "x = complex(rand(1, 2^16), rand(1, 2^16));", "y = fft(x);"},
    {"BM_FftStatement/2^20-real", "x = rand(1, 2^20);", "y = fft(x);"},
    {"BM_FftStatement/2^20-complex", "x = complex(rand(1, 2^20), rand(1, 2^20));", "y = fft(x);"},
    {"BM_FftStatement/rows-2x499979-real", "x = rand(2, 499979);", "y = fft(x, [], 2);"},
    {"BM_FftStatement/rows-2x499979-complex", "x = complex(rand(2, 499979), rand(2, 499979));",
     "y = fft(x, [], 2);"},
    {"BM_FftStatement/cols-2x499979-real", "x = rand(2, 499979);", "y = fft(x);"},
    {"BM_FftStatement/cols-2x499979-complex", "x = complex(rand(2, 499979), rand(2, 499979));",
     "y = fft(x);"},
    {"BM_FftStatement/fft2-1024-real", "x = rand(1024);", "y = fft2(x);"},
    {"BM_FftStatement/fft2-1024-complex", "x = complex(rand(1024), rand(1024));", "y = fft2(x);"},
    {"BM_FftStatement/fft2-4096-real", "x = rand(4096);", "y = fft2(x);"},
    {"BM_FftStatement/fft2-4096-complex", "x = complex(rand(4096), rand(4096));", "y = fft2(x);"},
};

const bool registeredStatements = [] {
  for (const Statement& s : statements)
    benchmark::RegisterBenchmark(s.name, [s](benchmark::State& state) {
      runScriptBenchmark(state, s.setup, s.body, EngineMinimumAreaBytes, true);
    })->Unit(benchmark::kMillisecond);
  return true;
}();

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
    if (natives::delaunayBuiltin(e.ctx, 2, 1, nullptr) != 0) std::abort();
    popValues(e.ctx, 1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Delaunay)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
