// Calls of an old-style extension function through its built-in record:
// the callback table filled, one scalar read, one pushed, the input
// dropped, 100,000 calls per iteration.
#include <cstdlib>

#include "bench/bench_support.h"
#include "builtin_tables/engine_tables.h"
#include "engine/core/args.h"
#include "engine/core/tables.h"
#include "host/extension_loader.h"

namespace {

constexpr int CallsPerIteration = 100000;

void oldExtensionCalls(benchmark::State& state) {
  BenchEngine engine(int64_t(1) << 20);
  EngineContext* ctx = engine.ctx;
  if (registerEngineTables(ctx) != 0) std::abort();
  // Loaded once per process; each run's context registers its records.
  static ExtensionRegistry registry;
  int status = registry.oldCount == 0
                   ? loadExtensionLibraries(&registry, ctx, 97, NVX_BENCH_OLD_EXTENSION, true,
                                            nullptr, 0, nullptr, 0)
                   : registerBuiltinTable(ctx, &registry.records[0], true);
  if (status != 0) std::abort();
  const BuiltinRecord* record = findBuiltinRecord(ctx, "addone", nullptr, 0, nullptr);
  if (record == nullptr) std::abort();
  auto fn = reinterpret_cast<BuiltinFn>(record->function);
  void* data = reinterpret_cast<void*>(record->data);
  if (pushRealScalar(ctx, 0) != 0) std::abort();
  for (auto _ : state) {
    for (int i = 0; i < CallsPerIteration; i++)
      if (fn(ctx, 1, 1, data) != 0) std::abort();
  }
  double x = 0;
  if (popRealScalar(ctx, &x) != 0 || x != double(state.iterations()) * CallsPerIteration)
    std::abort();
  state.SetItemsProcessed(int64_t(state.iterations()) * CallsPerIteration);
  unregisterBuiltinTable(ctx, &registry.records[0]);
}
BENCHMARK(oldExtensionCalls)->Unit(benchmark::kMillisecond);

}  // namespace
