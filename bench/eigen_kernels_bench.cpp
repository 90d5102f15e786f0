// The engine's own dense kernels on random n x n matrices, n = 100, 300 and
// 1000: the matrix exponential (real and complex; the fixed-degree kernel
// and the built-in expm's), the real Schur form with
// its orthogonal factor, and the eigenvalues of a general real matrix. Each
// iteration copies the matrix first, since the kernels work in place.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "numerics/analysis/hessenberg_eigen.h"
#include "numerics/analysis/matrix_exponential.h"
#include "numerics/linalg/pade_exponential.h"
#include "numerics/linalg/schur.h"

namespace {

std::vector<double> randomMatrix(int n, int parts) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> a(size_t(n) * n * parts);
  for (double& x : a) x = d(gen);
  return a;
}

void BM_ExpmReal(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<double> a = randomMatrix(n, 1);
  std::vector<double> work(a.size()), result(a.size()), scratch(2 * a.size() + n);
  for (auto _ : state) {
    work = a;
    computeMatrixExponentialReal(work.data(), n, result.data(), scratch.data());
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_ExpmReal)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ExpmComplex(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<double> a = randomMatrix(n, 2);
  std::vector<double> work(a.size()), result(a.size()), scratch(2 * a.size() + 2 * n);
  for (auto _ : state) {
    work = a;
    computeMatrixExponentialComplex(work.data(), n, result.data(), scratch.data());
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_ExpmComplex)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// The built-in expm's kernel: degree and squarings from the norms of
// A's powers.
void BM_PadeExpm(benchmark::State& state) {
  const int n = int(state.range(0));
  const bool complex = state.range(1) != 0;
  const std::vector<double> a = randomMatrix(n, complex ? 2 : 1);
  std::vector<double> work(a.size()), result(a.size());
  std::vector<double> scratch(size_t(padeExponentialWorkspace(n, complex)));
  for (auto _ : state) {
    work = a;
    computePadeExponential(work.data(), n, complex, result.data(), scratch.data());
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_PadeExpm)->ArgsProduct({{100, 300, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_RealSchurForm(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<double> a = randomMatrix(n, 1);
  std::vector<double> t(a.size()), q(a.size()), scratch(n);
  for (auto _ : state) {
    t = a;
    if (!computeRealSchurForm(t.data(), n, q.data(), nullptr, scratch.data())) std::abort();
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_RealSchurForm)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_EigenvaluesReal(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<double> a = randomMatrix(n, 1);
  std::vector<double> h(a.size()), re(n), im(n);
  std::vector<int32_t> interchanges(n);
  for (auto _ : state) {
    h = a;
    if (!computeEigenvaluesReal(h.data(), n, interchanges.data(), re.data(), im.data()))
      std::abort();
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_EigenvaluesReal)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
