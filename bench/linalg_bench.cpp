// Matrix product, division, inverse and determinant through the natives:
// A * B of two n x n matrices (n = 200 to 1000, also on one thread), A \ B
// with 1 and 50 right-hand sides, B / A with 1, 40 and 50 rows, inv(A) (the
// solve with n right-hand sides) and det(A), n = 200 to 2000; complex A \ B,
// B / A and inv(A) at 500 and 1000. Each iteration copies the operands to
// the top first, since division and inversion work in place.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "bench/bench_support.h"
#include "engine/core/context.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/matmul.h"

namespace {

// A context in a 256 MiB block (an eighth of it is data stack), or a larger
// one for the largest products.
struct Engine : BenchEngine {
  explicit Engine(int64_t areaBytes = int64_t(1) << 28) : BenchEngine(areaBytes) {}
};

// Runs fn on copies of the top `operands` values in every iteration.
void runOnCopies(benchmark::State& state, Engine& e, int operands, int (*fn)(EngineContext*)) {
  for (auto _ : state) {
    copyValuesToTop(e.ctx, 0, operands);
    if (fn(e.ctx) != 0) std::abort();
    popValues(e.ctx, 1);
  }
}

void BM_MatrixProduct(benchmark::State& state) {
  const int n = int(state.range(0));
  Engine e(n > 500 ? int64_t(1) << 29 : int64_t(1) << 28);
  std::mt19937 gen(1);
  pushRandomMatrix(e.ctx, n, n, gen);
  pushRandomMatrix(e.ctx, n, n, gen);
  runOnCopies(state, e, 2, natives::mtimes);
  state.counters["flops"] =
      benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatrixProduct)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same on one thread: the vector tiles alone.
void BM_MatrixProductOneThread(benchmark::State& state) {
  setProductThreadCount(1);
  BM_MatrixProduct(state);
  setProductThreadCount(0);
}
BENCHMARK(BM_MatrixProductOneThread)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ComplexMatrixProduct(benchmark::State& state) {
  const int n = int(state.range(0));
  Engine e;
  std::mt19937 gen(2);
  for (int k = 0; k < 2; k++) {
    double *re, *im;
    if (pushDoubleMatrix(e.ctx, n, n, &re, &im) != 0) std::abort();
    std::uniform_real_distribution<double> d(-1, 1);
    for (int i = 0; i < 2 * n * n; i++) re[i] = d(gen);
  }
  runOnCopies(state, e, 2, natives::mtimes);
}
BENCHMARK(BM_ComplexMatrixProduct)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

// The block for an n x n operand: data room for copies at n = 2000.
Engine engineFor(int n) { return Engine(n > 1000 ? int64_t(1) << 30 : int64_t(1) << 28); }

// A \ B with B of n x k (args n, k).
void BM_LeftDivision(benchmark::State& state) {
  const int n = int(state.range(0)), k = int(state.range(1));
  Engine e = engineFor(n);
  std::mt19937 gen(3);
  pushRandomMatrix(e.ctx, n, n, gen);
  pushRandomMatrix(e.ctx, n, k, gen);
  runOnCopies(state, e, 2, natives::mldivide);
}
BENCHMARK(BM_LeftDivision)
    ->Args({200, 1})
    ->Args({500, 1})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({500, 50})
    ->Args({1000, 50})
    ->Args({2000, 50})
    ->Unit(benchmark::kMillisecond);

// B / A with B of h x n (args n, h): the column kernels on row-stored data.
void BM_RightDivision(benchmark::State& state) {
  const int n = int(state.range(0)), h = int(state.range(1));
  Engine e = engineFor(n);
  std::mt19937 gen(4);
  pushRandomMatrix(e.ctx, h, n, gen);
  pushRandomMatrix(e.ctx, n, n, gen);
  runOnCopies(state, e, 2, natives::mrdivide);
}
BENCHMARK(BM_RightDivision)
    ->Args({200, 1})
    ->Args({500, 1})
    ->Args({500, 40})
    ->Args({1000, 40})
    ->Args({2000, 40})
    ->Args({500, 50})
    ->Args({1000, 50})
    ->Args({2000, 50})
    ->Unit(benchmark::kMillisecond);

void BM_Inverse(benchmark::State& state) {
  const int n = int(state.range(0));
  Engine e = engineFor(n);
  std::mt19937 gen(5);
  pushRandomMatrix(e.ctx, n, n, gen);
  runOnCopies(state, e, 1, natives::inv);
}
BENCHMARK(BM_Inverse)->Arg(200)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Complex operands: a seeded n x n matrix and an r x c one, both complex.
void pushComplexPair(Engine& e, int n, int r, int c, bool divisorFirst) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> d(-1, 1);
  const int rows[2] = {divisorFirst ? n : r, divisorFirst ? r : n};
  const int cols[2] = {divisorFirst ? n : c, divisorFirst ? c : n};
  for (int v = 0; v < 2; v++) {
    double *re, *im;
    if (pushDoubleMatrix(e.ctx, rows[v], cols[v], &re, &im) != 0) std::abort();
    for (int64_t i = 0; i < 2 * int64_t(rows[v]) * cols[v]; i++) re[i] = d(gen);
  }
}

// Complex A \ B with B of n x k (args n, k).
void BM_ComplexLeftDivision(benchmark::State& state) {
  const int n = int(state.range(0)), k = int(state.range(1));
  Engine e = engineFor(2 * n);
  pushComplexPair(e, n, n, k, true);
  runOnCopies(state, e, 2, natives::mldivide);
}
BENCHMARK(BM_ComplexLeftDivision)
    ->Args({500, 1})
    ->Args({1000, 1})
    ->Args({500, 50})
    ->Args({1000, 50})
    ->Unit(benchmark::kMillisecond);

// Complex B / A with B of h x n (args n, h).
void BM_ComplexRightDivision(benchmark::State& state) {
  const int n = int(state.range(0)), h = int(state.range(1));
  Engine e = engineFor(2 * n);
  pushComplexPair(e, n, h, n, false);
  runOnCopies(state, e, 2, natives::mrdivide);
}
BENCHMARK(BM_ComplexRightDivision)
    ->Args({500, 40})
    ->Args({1000, 40})
    ->Unit(benchmark::kMillisecond);

void BM_ComplexInverse(benchmark::State& state) {
  const int n = int(state.range(0));
  Engine e = engineFor(2 * n);
  std::mt19937 gen(8);
  std::uniform_real_distribution<double> d(-1, 1);
  double *re, *im;
  if (pushDoubleMatrix(e.ctx, n, n, &re, &im) != 0) std::abort();
  for (int64_t i = 0; i < 2 * int64_t(n) * n; i++) re[i] = d(gen);
  runOnCopies(state, e, 1, natives::inv);
}
BENCHMARK(BM_ComplexInverse)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Determinant(benchmark::State& state) {
  const int n = int(state.range(0));
  Engine e = engineFor(n);
  std::mt19937 gen(6);
  pushRandomMatrix(e.ctx, n, n, gen);
  runOnCopies(state, e, 1, natives::det);
}
BENCHMARK(BM_Determinant)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
