// y = fft(x) of prime lengths as a program runs it, real and complex x:
// primes just above a power of two (4099, 8209, 16411, 32771, 65537,
// 262147, 1048589, 4194319), whose chirp-z convolution fits that power of
// two, and primes elsewhere (5003, 10007, 12007, 40009, 50021, 100003,
// 200003, 999983), whose convolution is a little longer than twice theirs.
// Items: elements.
#include <benchmark/benchmark.h>

#include "bench/script_bench.h"

namespace {

void primes(benchmark::internal::Benchmark* b) {
  for (int n : {4099, 8209, 16411, 32771, 65537, 262147, 1048589, 4194319, 5003, 10007, 12007,
                40009, 50021, 100003, 200003, 999983})
    b->Arg(n);
}

void BM_PrimeFftReal(benchmark::State& state) {
  runSizedScriptBenchmark(state, "x = rand(1, N);", "y = fft(x);");
}
BENCHMARK(BM_PrimeFftReal)->Apply(primes)->Unit(benchmark::kMillisecond);

void BM_PrimeFftComplex(benchmark::State& state) {
  runSizedScriptBenchmark(state, "x = rand(1, N) + 1i * rand(1, N);", "y = fft(x);");
}
BENCHMARK(BM_PrimeFftComplex)->Apply(primes)->Unit(benchmark::kMillisecond);

}  // namespace
