// The LAPACK and BLAS built-ins beside the engine's own versions, for
// n = 100, 300 and 1000: A \ b (one right-hand side), lu with three
// outputs, and the product of two n x n matrices. The label of the BLAS
// product names the library that provides dgemm_. Then the decompositions
// of random n x n matrices: eig (values; V and D), svd (values; U, S and
// V) and qr (Q and R); svd_bench and eigen_kernels_bench hold the
// engine's versions.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <random>
#include <string>

#include "bench/bench_support.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/matmul.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_prototypes.h"
#include "numerics/linalg/lu.h"

namespace {

struct Engine : BenchEngine {
  Engine() : BenchEngine(int64_t(1) << 29) {}
};

std::string dgemmProvider() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&dgemm_), &info) == 0 || info.dli_fname == nullptr)
    return "dgemm_: unknown";
  return std::string("dgemm_ from ") + info.dli_fname;
}

// Runs the built-in on copies of the top `operands` values in every
// iteration and drops its `results`.
template <typename Call>
void runOnCopies(benchmark::State& state, Engine& e, int operands, int results, Call call) {
  for (auto _ : state) {
    copyValuesToTop(e.ctx, 0, operands);
    if (call(e.ctx) != 0) std::abort();
    popValues(e.ctx, results);
  }
}

using Fn = int (*)(EngineContext*, int, int, void*);

void setUp(Engine& e, int n, int rhs) {
  std::mt19937 gen{uint32_t(n)};
  pushRandomMatrix(e.ctx, n, n, gen);
  if (rhs > 0) pushRandomMatrix(e.ctx, n, rhs, gen);
}

void BM_EngineMldivide(benchmark::State& state) {
  Engine e;
  setUp(e, int(state.range(0)), 1);
  runOnCopies(state, e, 2, 1, [](EngineContext* c) { return natives::mldivide(c); });
}
void BM_LapackMldivide(benchmark::State& state) {
  Engine e;
  setUp(e, int(state.range(0)), 1);
  runOnCopies(state, e, 2, 1,
              [](EngineContext* c) { return natives::lapackMldivide(c, 2, 1, nullptr); });
}
void BM_EngineLu(benchmark::State& state) {
  Engine e;
  setUp(e, int(state.range(0)), 0);
  runOnCopies(state, e, 1, 3, [](EngineContext* c) { return natives::lu(c, 1, 3, nullptr); });
}
void BM_LapackLu(benchmark::State& state) {
  Engine e;
  setUp(e, int(state.range(0)), 0);
  runOnCopies(state, e, 1, 3, [](EngineContext* c) { return natives::lapackLu(c, 1, 3, nullptr); });
}
void BM_Mtimes(benchmark::State& state) {
  Engine e;
  const int n = int(state.range(0));
  setUp(e, n, n);
  runOnCopies(state, e, 2, 1, [](EngineContext* c) { return natives::mtimes(c); });
}
void BM_MultiplyMatricesBlas(benchmark::State& state) {
  Engine e;
  const int n = int(state.range(0));
  setUp(e, n, n);
  state.SetLabel(dgemmProvider());
  runOnCopies(state, e, 2, 1,
              [](EngineContext* c) { return multiplyMatricesBlas(c, 2, 1, nullptr); });
}

void runDecomposition(benchmark::State& state, Fn fn, int outputs) {
  Engine e;
  setUp(e, int(state.range(0)), 0);
  runOnCopies(state, e, 1, outputs, [&](EngineContext* c) { return fn(c, 1, outputs, nullptr); });
}
void BM_LapackEigValues(benchmark::State& state) { runDecomposition(state, natives::lapackEig, 1); }
void BM_LapackEigVectors(benchmark::State& state) {
  runDecomposition(state, natives::lapackEig, 2);
}
void BM_LapackSvdValues(benchmark::State& state) { runDecomposition(state, natives::lapackSvd, 1); }
void BM_LapackSvdFactors(benchmark::State& state) {
  runDecomposition(state, natives::lapackSvd, 3);
}
void BM_LapackQr(benchmark::State& state) { runDecomposition(state, natives::lapackQr, 2); }

BENCHMARK(BM_EngineMldivide)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapackMldivide)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLu)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapackLu)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mtimes)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiplyMatricesBlas)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LapackEigValues)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapackEigVectors)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapackSvdValues)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapackSvdFactors)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapackQr)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
