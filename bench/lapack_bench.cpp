// The LAPACK built-ins against the bare LAPACK routines they call, and
// against the engine's own versions.
//
// Pair_<name>/n alternates, in every iteration, the built-in on the
// engine's stack and the routine(s) it calls on a column-major copy of the
// same seeded matrix (restored outside the timing, with the routine's
// optimal workspace from a query made once), so that both meet the same
// load of a shared machine. The counters: builtin_ms and bare_ms, the
// fastest call of each, and their ratio, the cost of the bridge (layout
// conversions, stack values, result building). The operands are copied to
// the stack top outside the timing (a call from a script pushes them
// first, one memcpy). OpenBLAS's thread count is in the context
// ("openblas_threads") and the label; set OPENBLAS_NUM_THREADS=1 for one
// thread.
//
// Then, for n = 100, 300 and 1000, the engine's own A \ b and lu beside the
// built-ins, and the matrix product (engine, and DGEMM: the label names
// the library that provides dgemm_).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/matmul.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_prototypes.h"
#include "numerics/linalg/lu.h"

namespace {

struct Engine : BenchEngine {
  Engine() : BenchEngine(int64_t(1) << 29) {}
};

// The engine of the n = 500 ... 2000 cases, made once: its data stack (an
// eighth of the area) holds the operands, the results and the work area.
EngineContext* largeEngine() {
  static BenchEngine e(int64_t(2) << 30);
  return e.ctx;
}

std::string dgemmProvider() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&dgemm_), &info) == 0 || info.dli_fname == nullptr)
    return "dgemm_: unknown";
  return std::string("dgemm_ from ") + info.dli_fname;
}

int openblasThreads() {
  using Get = int (*)();
  auto get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  return get != nullptr ? get() : 0;
}

const bool contextNoted = [] {
  benchmark::AddCustomContext("openblas_threads", std::to_string(openblasThreads()));
  const char* set = std::getenv("OPENBLAS_NUM_THREADS");
  benchmark::AddCustomContext("OPENBLAS_NUM_THREADS", set != nullptr ? set : "(unset)");
  return true;
}();

// ---- the built-ins on the engine's stack ----

// Runs the built-in on copies of the top `operands` values (copied outside
// the timing) and drops its `results`.
template <typename Call>
void runOnCopies(benchmark::State& state, EngineContext* ctx, int operands, int results,
                 Call call) {
  for (auto _ : state) {
    state.PauseTiming();
    if (copyValuesToTop(ctx, 0, operands) != 0) std::abort();
    state.ResumeTiming();
    if (call(ctx) != 0) std::abort();
    state.PauseTiming();
    popValues(ctx, results);
    state.ResumeTiming();
  }
}

using Fn = int (*)(EngineContext*, int, int, void*);

// Pushes a rows x columns matrix like rand(rows, columns), seeded by the
// size; spd: (M + M') / 2 + n I instead, symmetric positive definite.
void pushSeeded(EngineContext* ctx, int rows, int columns, uint32_t seed, bool spd = false) {
  std::mt19937 gen{seed};
  std::uniform_real_distribution<double> d(0, 1);
  double* re;
  if (pushDoubleMatrix(ctx, rows, columns, &re, nullptr) != 0) std::abort();
  for (int64_t k = 0; k < int64_t(rows) * columns; k++) re[k] = d(gen);
  if (!spd) return;
  for (int i = 0; i < rows; i++) {
    for (int j = i + 1; j < rows; j++)
      re[int64_t(i) * rows + j] = re[int64_t(j) * rows + i] =
          (re[int64_t(i) * rows + j] + re[int64_t(j) * rows + i]) / 2;
    re[int64_t(i) * rows + i] += rows;
  }
}

// The operands of each case: A (n x n), and a right-hand side B.
enum class Rhs { None, Column, Many, ManyRows };
constexpr int ManyRhs = 50;

void setUpOperands(EngineContext* ctx, int n, Rhs rhs, bool spd) {
  if (rhs == Rhs::ManyRows) pushSeeded(ctx, ManyRhs, n, uint32_t(n) + 1);
  pushSeeded(ctx, n, n, uint32_t(n), spd);
  if (rhs == Rhs::Column) pushSeeded(ctx, n, 1, uint32_t(n) + 1);
  if (rhs == Rhs::Many) pushSeeded(ctx, n, ManyRhs, uint32_t(n) + 1);
}

// One side of a comparison: untimed preparation, the timed call, untimed
// cleanup.
struct Side {
  std::function<void()> prepare, call, finish;
};

// Alternates the built-in and the bare routines in every iteration, so
// that both meet the same load of a shared machine, and reports the
// fastest time of each (ms) and their ratio.
void runPair(benchmark::State& state, const Side& builtin, const Side& bare) {
  double fastestBuiltin = 1e300, fastestBare = 1e300;
  auto timed = [](const Side& side) {
    side.prepare();
    const auto start = std::chrono::steady_clock::now();
    side.call();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    side.finish();
    return took.count();
  };
  for (auto _ : state) {
    fastestBuiltin = std::min(fastestBuiltin, timed(builtin));
    fastestBare = std::min(fastestBare, timed(bare));
  }
  state.counters["builtin_ms"] = fastestBuiltin;
  state.counters["bare_ms"] = fastestBare;
  state.counters["ratio"] = fastestBuiltin / fastestBare;
  state.SetLabel("threads " + std::to_string(openblasThreads()));
}

// The built-in's operands on the engine's stack while the case runs; each
// call works on copies of them.
struct BuiltinCase {
  EngineContext* ctx = largeEngine();
  int operands;
  Side side;
  BuiltinCase(int n, Fn fn, int outputs, Rhs rhs = Rhs::None, bool spd = false)
      : operands(rhs == Rhs::None ? 1 : 2) {
    setUpOperands(ctx, n, rhs, spd);
    EngineContext* c = ctx;
    const int count = operands;
    side = Side{[=] {
                  if (copyValuesToTop(c, 0, count) != 0) std::abort();
                },
                [=] {
                  if (fn(c, count, outputs, nullptr) != 0) std::abort();
                },
                [=] { popValues(c, outputs); }};
  }
  ~BuiltinCase() { popValues(ctx, operands); }
  BuiltinCase(const BuiltinCase&) = delete;
  BuiltinCase& operator=(const BuiltinCase&) = delete;
};

// ---- the bare routines on column-major copies ----

// The seeded operands of setUpOperands, column-major, and scratch copies
// that each iteration restores outside the timing.
struct BareOperands {
  int n = 0, rhsColumns = 0;
  std::vector<double> a, b, aWork, bWork;
  std::vector<LapackInt> pivots;

  BareOperands(int size, Rhs rhs, bool spd) : n(size) {
    EngineContext* ctx = largeEngine();
    setUpOperands(ctx, n, rhs, spd);
    int rows, columns;
    double *re, *im;
    getDoubleMatrix(ctx, rhs == Rhs::None || rhs == Rhs::ManyRows ? 0 : 1, &rows, &columns, &re,
                    &im);
    a.resize(size_t(n) * n);
    // B / A is A' \ B': A's and B's rows laid out as columns.
    if (rhs == Rhs::ManyRows)
      std::memcpy(a.data(), re, a.size() * 8);
    else
      packRealForLapack(re, a.data(), n, n);
    if (rhs != Rhs::None) {
      getDoubleMatrix(ctx, rhs == Rhs::ManyRows ? 1 : 0, &rows, &columns, &re, &im);
      rhsColumns = rhs == Rhs::ManyRows ? rows : columns;
      b.resize(size_t(rows) * columns);
      if (rhs == Rhs::ManyRows)
        std::memcpy(b.data(), re, b.size() * 8);
      else
        packRealForLapack(re, b.data(), rows, columns);
    }
    popValues(ctx, rhs == Rhs::None ? 1 : 2);
    aWork = a;
    bWork = b;
    pivots.resize(static_cast<size_t>(n));
  }
  // The n x n identity as the right-hand side (inv, pinv).
  void useIdentityRhs() {
    b.resize(a.size());
    setLapackRealIdentity(b.data(), n);
    bWork = b;
  }
  void restore() {
    std::memcpy(aWork.data(), a.data(), a.size() * 8);
    if (!b.empty()) std::memcpy(bWork.data(), b.data(), b.size() * 8);
  }
};

template <typename Call>
void runBare(benchmark::State& state, const Side& builtin, BareOperands& x, Call call) {
  runPair(state, builtin, Side{[&] { x.restore(); }, call, [] {}});
}

void check(LapackInt info) {
  if (info < 0) std::abort();
}

std::vector<double> workspace(double optimal) { return std::vector<double>(size_t(optimal) + 1); }

// A \ B and B / A: DGETRF, DGETRS.
void bareSolve(benchmark::State& state, Rhs rhs, const Side& builtin) {
  BareOperands x(int(state.range(0)), rhs, false);
  const LapackInt n = x.n, q = x.rhsColumns;
  runBare(state, builtin, x, [&] {
    LapackInt info = 0;
    dgetrf_(&n, &n, x.aWork.data(), &n, x.pivots.data(), &info);
    dgetrs_("N", &n, &q, x.aWork.data(), &n, x.pivots.data(), x.bWork.data(), &n, &info, 1);
    check(info);
  });
}

// lu, det: DGETRF.
void bareGetrf(benchmark::State& state, const Side& builtin) {
  BareOperands x(int(state.range(0)), Rhs::None, false);
  const LapackInt n = x.n;
  runBare(state, builtin, x, [&] {
    LapackInt info = 0;
    dgetrf_(&n, &n, x.aWork.data(), &n, x.pivots.data(), &info);
    check(info);
  });
}

// inv: DGESV with an identity right-hand side.
void bareInv(benchmark::State& state, const Side& builtin) {
  BareOperands x(int(state.range(0)), Rhs::None, false);
  const LapackInt n = x.n;
  x.useIdentityRhs();
  runBare(state, builtin, x, [&] {
    LapackInt info = 0;
    dgesv_(&n, &n, x.aWork.data(), &n, x.pivots.data(), x.bWork.data(), &n, &info);
    check(info);
  });
}

// chol: DPOTRF.
void bareChol(benchmark::State& state, const Side& builtin) {
  BareOperands x(int(state.range(0)), Rhs::None, true);
  const LapackInt n = x.n;
  runBare(state, builtin, x, [&] {
    LapackInt info = 0;
    dpotrf_("U", &n, x.aWork.data(), &n, &info, 1);
    if (info != 0) std::abort();
  });
}

// [Q, R] = qr(A): DGEQRF, DORGQR.
void bareQr(benchmark::State& state, const Side& builtin) {
  BareOperands x(int(state.range(0)), Rhs::None, false);
  const LapackInt n = x.n, query = -1;
  std::vector<double> tau(static_cast<size_t>(n));
  double optimal = 0, optimal2 = 0;
  LapackInt info = 0;
  dgeqrf_(&n, &n, x.aWork.data(), &n, tau.data(), &optimal, &query, &info);
  dorgqr_(&n, &n, &n, x.aWork.data(), &n, tau.data(), &optimal2, &query, &info);
  std::vector<double> work = workspace(std::max(optimal, optimal2));
  const LapackInt lwork = LapackInt(work.size());
  runBare(state, builtin, x, [&] {
    LapackInt info = 0;
    dgeqrf_(&n, &n, x.aWork.data(), &n, tau.data(), work.data(), &lwork, &info);
    dorgqr_(&n, &n, &n, x.aWork.data(), &n, tau.data(), work.data(), &lwork, &info);
    check(info);
  });
}

// eig: DGEEV, values only or right vectors.
void bareEig(benchmark::State& state, bool vectors, const Side& builtin) {
  BareOperands x(int(state.range(0)), Rhs::None, false);
  const LapackInt n = x.n, one = 1, query = -1, ldv = vectors ? n : 1;
  const char* job = vectors ? "V" : "N";
  std::vector<double> wr(static_cast<size_t>(n)), wi(wr), v(vectors ? size_t(n) * n : 1);
  double optimal = 0;
  LapackInt info = 0;
  dgeev_("N", job, &n, x.aWork.data(), &n, wr.data(), wi.data(), nullptr, &one, v.data(), &ldv,
         &optimal, &query, &info, 1, 1);
  std::vector<double> work = workspace(optimal);
  const LapackInt lwork = LapackInt(work.size());
  runBare(state, builtin, x, [&] {
    LapackInt info = 0;
    dgeev_("N", job, &n, x.aWork.data(), &n, wr.data(), wi.data(), nullptr, &one, v.data(), &ldv,
           work.data(), &lwork, &info, 1, 1);
    if (info != 0) std::abort();
  });
}

// svd: DGESVD, values only ("N", "N") or U, S and V ("A", "A").
void bareSvd(benchmark::State& state, bool vectors, const Side& builtin) {
  BareOperands x(int(state.range(0)), Rhs::None, false);
  const LapackInt n = x.n, query = -1, ld = vectors ? n : 1;
  const char* job = vectors ? "A" : "N";
  std::vector<double> s(static_cast<size_t>(n)), u(vectors ? size_t(n) * n : 1), vt(u.size());
  double optimal = 0;
  LapackInt info = 0;
  dgesvd_(job, job, &n, &n, x.aWork.data(), &n, s.data(), u.data(), &ld, vt.data(), &ld, &optimal,
          &query, &info, 1, 1);
  std::vector<double> work = workspace(optimal);
  const LapackInt lwork = LapackInt(work.size());
  runBare(state, builtin, x, [&] {
    LapackInt info = 0;
    dgesvd_(job, job, &n, &n, x.aWork.data(), &n, s.data(), u.data(), &ld, vt.data(), &ld,
            work.data(), &lwork, &info, 1, 1);
    if (info != 0) std::abort();
  });
}

// pinv: DGELSS with an identity right-hand side.
void barePinv(benchmark::State& state, const Side& builtin) {
  BareOperands x(int(state.range(0)), Rhs::None, false);
  const LapackInt n = x.n, query = -1;
  x.useIdentityRhs();
  std::vector<double> s(static_cast<size_t>(n));
  const double rcond = n * 0x1p-52;
  double optimal = 0;
  LapackInt rank = 0, info = 0;
  dgelss_(&n, &n, &n, x.aWork.data(), &n, x.bWork.data(), &n, s.data(), &rcond, &rank, &optimal,
          &query, &info);
  std::vector<double> work = workspace(optimal);
  const LapackInt lwork = LapackInt(work.size());
  runBare(state, builtin, x, [&] {
    LapackInt info = 0;
    dgelss_(&n, &n, &n, x.aWork.data(), &n, x.bWork.data(), &n, s.data(), &rcond, &rank,
            work.data(), &lwork, &info);
    if (info != 0) std::abort();
  });
}

// Pair_<built-in>/n: builtin_ms through the engine, bare_ms the routines.
int size(const benchmark::State& s) { return int(s.range(0)); }

void Pair_MldivideColumn(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackMldivide, 1, Rhs::Column);
  bareSolve(s, Rhs::Column, b.side);
}
void Pair_Mldivide50(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackMldivide, 1, Rhs::Many);
  bareSolve(s, Rhs::Many, b.side);
}
void Pair_Mrdivide50(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackMrdivide, 1, Rhs::ManyRows);
  bareSolve(s, Rhs::ManyRows, b.side);
}
void Pair_LuFactors(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackLu, 1);
  bareGetrf(s, b.side);
}
void Pair_LuLUP(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackLu, 3);
  bareGetrf(s, b.side);
}
void Pair_Det(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackDet, 1);
  bareGetrf(s, b.side);
}
void Pair_Inv(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackInv, 1);
  bareInv(s, b.side);
}
void Pair_Chol(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackChol, 1, Rhs::None, true);
  bareChol(s, b.side);
}
void Pair_QR(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackQr, 2);
  bareQr(s, b.side);
}
void Pair_EigValues(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackEig, 1);
  bareEig(s, false, b.side);
}
void Pair_EigVectors(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackEig, 2);
  bareEig(s, true, b.side);
}
void Pair_SvdValues(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackSvd, 1);
  bareSvd(s, false, b.side);
}
void Pair_SvdUSV(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackSvd, 3);
  bareSvd(s, true, b.side);
}
void Pair_Pinv(benchmark::State& s) {
  BuiltinCase b(size(s), natives::lapackPinv, 1);
  barePinv(s, b.side);
}

#define LARGE(f) BENCHMARK(f)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)
#define SLOW(f) BENCHMARK(f)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)

// The divisions also at 1200, a size of the figures measured elsewhere.
#define DIVISION(f) LARGE(f)->Arg(1200)
DIVISION(Pair_MldivideColumn);
DIVISION(Pair_Mldivide50);
DIVISION(Pair_Mrdivide50);
LARGE(Pair_LuFactors);
LARGE(Pair_LuLUP);
LARGE(Pair_Det);
LARGE(Pair_Inv);
LARGE(Pair_Chol);
LARGE(Pair_QR);
SLOW(Pair_EigValues);
SLOW(Pair_EigVectors);
SLOW(Pair_SvdValues);
SLOW(Pair_SvdUSV);
SLOW(Pair_Pinv);

// ---- the engine's own versions, n = 100, 300, 1000 ----

void setUp(Engine& e, int n, int rhs) {
  std::mt19937 gen{uint32_t(n)};
  pushRandomMatrix(e.ctx, n, n, gen);
  if (rhs > 0) pushRandomMatrix(e.ctx, n, rhs, gen);
}

template <typename Call>
void runSmall(benchmark::State& state, int operands, int results, int rhs, Call call) {
  Engine e;
  setUp(e, int(state.range(0)), rhs);
  runOnCopies(state, e.ctx, operands, results, call);
}

void BM_EngineMldivide(benchmark::State& s) {
  runSmall(s, 2, 1, 1, [](EngineContext* c) { return natives::mldivide(c); });
}
void BM_LapackMldivide(benchmark::State& s) {
  runSmall(s, 2, 1, 1, [](EngineContext* c) { return natives::lapackMldivide(c, 2, 1, nullptr); });
}
void BM_EngineLu(benchmark::State& s) {
  runSmall(s, 1, 3, 0, [](EngineContext* c) { return natives::lu(c, 1, 3, nullptr); });
}
void BM_LapackLu(benchmark::State& s) {
  runSmall(s, 1, 3, 0, [](EngineContext* c) { return natives::lapackLu(c, 1, 3, nullptr); });
}
void BM_Mtimes(benchmark::State& s) {
  const int n = int(s.range(0));
  runSmall(s, 2, 1, n, [](EngineContext* c) { return natives::mtimes(c); });
}
void BM_MultiplyMatricesBlas(benchmark::State& s) {
  const int n = int(s.range(0));
  s.SetLabel(dgemmProvider());
  runSmall(s, 2, 1, n, [](EngineContext* c) { return multiplyMatricesBlas(c, 2, 1, nullptr); });
}

#define SMALL(f) BENCHMARK(f)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)
SMALL(BM_EngineMldivide);
SMALL(BM_LapackMldivide);
SMALL(BM_EngineLu);
SMALL(BM_LapackLu);
SMALL(BM_Mtimes);
SMALL(BM_MultiplyMatricesBlas);

}  // namespace
