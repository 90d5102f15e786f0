// Numbers to text and back: the formatter at display and round-trip
// precisions and the decimal reader on short and 17-digit texts, each beside
// the C library doing the same work, over random doubles of moderate and of
// any size.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/text/decimal.h"
#include "engine/text/numformat.h"

namespace {

// Times double-to-text and text-to-double conversion, pairing an engine routine with a C library
// one over the same inputs. A fixed seed makes the doubles repeat from one benchmark to the next,
// and the readers get those same doubles printed as text. Inputs are built before timing starts,
// and one iteration goes through all of them, so items are iterations times this count.
constexpr int Count = 4096;

// range 0: magnitudes from 1e-5 to 1e10; range 1: any exponent.
std::vector<double> values(int range) {
  std::mt19937_64 random(2718);
  std::vector<double> v;
  for (int i = 0; i < Count; i++) {
    if (range == 0) {
      // The exponent runs from -5 to 9.99 and the factor from 1 to just under 2: a first remainder
      // of 700 gives 10^2, so a value from 100 to just under 200.
      v.push_back(std::pow(10.0, double(random() % 1500) / 100 - 5) *
                  (1 + double(random() % 1000000) / 1e6));
    } else {
      // The mask clears the sign bit, so values are never negative, while the exponent bits stay
      // random.
      double x = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFu);
      // An exponent field of all ones means infinity or NaN; a plain number takes its place, so
      // the vector still gets Count entries.
      v.push_back(std::isfinite(x) ? x : 1.5);
    }
  }
  return v;
}

void BM_FormatDouble(benchmark::State& state) {
  const std::vector<double> v = values(int(state.range(0)));
  const int precision = int(state.range(1));
  // Benchmark arguments are integers, so the style letter travels as its character code.
  const char style = char(state.range(2));
  char buffer[64];
  for (auto _ : state) {
    for (double x : v) {
      int position = 0;
      formatDoubleText(buffer, &position, x, {.precision = precision, .style = style}, 64);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * Count);
}
BENCHMARK(BM_FormatDouble)
    ->Args({0, 4, 'g'})
    ->Args({0, 15, 'f'})
    ->Args({0, 17, 'g'})
    ->Args({1, 17, 'g'})
    ->Args({1, 16, 'e'});

void BM_SnprintfDouble(benchmark::State& state) {
  const std::vector<double> v = values(int(state.range(0)));
  const int precision = int(state.range(1));
  const char* format = state.range(2) == 'e' ? "%.*e" : state.range(2) == 'f' ? "%.*f" : "%.*g";
  // Wide enough for any double at the registered precisions: the largest one in %.15f takes 309
  // digits, a point and 15 decimals.
  char buffer[400];
  for (auto _ : state) {
    for (double x : v) {
      std::snprintf(buffer, sizeof buffer, format, precision, x);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * Count);
}
// Keep these argument sets equal to those of BM_FormatDouble, or the results no longer pair up.
BENCHMARK(BM_SnprintfDouble)
    ->Args({0, 4, 'g'})
    ->Args({0, 15, 'f'})
    ->Args({0, 17, 'g'})
    ->Args({1, 17, 'g'})
    ->Args({1, 16, 'e'});

// Texts of the values with `digits` significant digits.
std::vector<std::string> texts(int range, int digits) {
  std::vector<std::string> t;
  char buffer[64];
  for (double x : values(range)) {
    // %e puts one digit before the point, so 6 significant digits need precision 5, as in
    // 1.50000e+00.
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, x);
    t.push_back(buffer);
  }
  return t;
}

void BM_ReadDecimal(benchmark::State& state) {
  const std::vector<std::string> t = texts(int(state.range(0)), int(state.range(1)));
  for (auto _ : state)
    for (const std::string& s : t)
      benchmark::DoNotOptimize(readDecimalText(s.data(), int64_t(s.size())));
  state.SetItemsProcessed(int64_t(state.iterations()) * Count);
}
BENCHMARK(BM_ReadDecimal)->Args({0, 6})->Args({0, 17})->Args({1, 17});

void BM_Strtod(benchmark::State& state) {
  const std::vector<std::string> t = texts(int(state.range(0)), int(state.range(1)));
  for (auto _ : state)
    for (const std::string& s : t) benchmark::DoNotOptimize(std::strtod(s.c_str(), nullptr));
  state.SetItemsProcessed(int64_t(state.iterations()) * Count);
}
BENCHMARK(BM_Strtod)->Args({0, 6})->Args({0, 17})->Args({1, 17});

}  // namespace
