// The markup converter on pathological inputs: a heading followed by a long
// run of blanks, deeply nested list markers and many unclosed styles. Each
// input is timed at a size and at four times that size; the conversion must
// stay linear: four times the input may take at most five times the time,
// in every format (else the benchmark reports an error).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "markup/markup_catalogue.h"
#include "markup/markup_converter.h"

namespace {

// "= a", n blanks, "x": the heading's look-ahead over blanks.
std::string blanksAfterHeading(int64_t n) { return "= a" + std::string(size_t(n), ' ') + "x\n"; }

// n list marker bytes: one run of n markers, then lines that open and close
// up to eight levels of every kind.
std::string nestedListMarkers(int64_t n) {
  std::string text(size_t(n / 2), '*');
  text += " deep\n";
  const char kinds[] = {'*', '#', ';', ':'};
  for (int64_t line = 0; int64_t(text.size()) < n; line++) {
    const int depth = int(line % 8) + 1;
    for (int k = 0; k < depth; k++) text += kinds[(line / 8 + k) % 4];
    text += " item\n";
  }
  return text;
}

// n style, link and image markers that are never closed in one paragraph.
std::string unclosedStyles(int64_t n) {
  const std::string markers[] = {"**a ", "//b ", "__c ", "^^d ", ",,e ", "##f ", "[[g ", "{{h "};
  std::string text;
  for (int64_t k = 0; k < n; k++) text += markers[k % 8];
  return text + "\n";
}

struct Input {
  const char* name;
  std::string (*make)(int64_t);
  int64_t size;  // the larger size; the smaller one is a quarter of it
};

const Input inputs[] = {
    {"blanks after a heading", blanksAfterHeading, 1000000},
    {"nested list markers", nestedListMarkers, 100000},
    {"unclosed styles", unclosedStyles, 100000},
};

// Converts once; false when the conversion fails whatever the buffer.
bool convert(const std::string& text, int format, std::vector<char>* work) {
  for (;;) {
    char* out = nullptr;
    int32_t length = 0;
    const int st =
        convertMarkupText(text.data(), int32_t(text.size()), work->data(), int32_t(work->size()), 0,
                          "\n", getMarkupFormat(format), 0, &out, &length, nullptr, nullptr);
    if (st == 0) {
      benchmark::DoNotOptimize(out);
      return true;
    }
    if (st != 1 || work->size() >= (size_t(1) << 30)) return false;
    work->resize(work->size() * 2);
  }
}

// Seconds of one conversion of each text: the least of eight batches, each
// repeated for at least 30 ms so that short conversions are timed too. The
// batches of the two texts alternate, so that both see the same load.
bool secondsPerConversion(const std::string* texts, double* seconds, int format,
                          std::vector<char>* work) {
  using Clock = std::chrono::steady_clock;
  seconds[0] = seconds[1] = 1e30;
  for (int batch = 0; batch < 16; batch++) {
    const std::string& text = texts[batch % 2];
    int runs = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
      if (!convert(text, format, work)) return false;
      runs++;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.03);
    seconds[batch % 2] = std::min(seconds[batch % 2], elapsed / runs);
  }
  return true;
}

void BM_MarkupLinearBound(benchmark::State& state) {
  const Input& input = inputs[state.range(0)];
  const std::string texts[2] = {input.make(input.size / 4), input.make(input.size)};
  std::vector<char> work(texts[1].size() * 4 + 65536);
  double worst = 0;
  int worstFormat = 0;
  for (auto _ : state) {
    for (int format = 0; format < MarkupFormatCount; format++) {
      double seconds[2];
      if (!secondsPerConversion(texts, seconds, format, &work)) {
        state.SkipWithError("conversion failed");
        return;
      }
      const double ratio = seconds[1] / seconds[0];
      state.counters["format" + std::to_string(format)] = ratio;
      if (ratio > worst) worst = ratio, worstFormat = format;
    }
  }
  state.SetLabel(input.name);
  if (worst > 5) {
    const std::string message = std::string(input.name) + ", format " +
                                std::to_string(worstFormat) + ": four times the input took " +
                                std::to_string(worst) + " times the time";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_MarkupLinearBound)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The larger input of each kind converted to HTML.
void BM_MarkupPathologicalHtml(benchmark::State& state) {
  const Input& input = inputs[state.range(0)];
  const std::string text = input.make(input.size);
  std::vector<char> work(text.size() * 4 + 65536);
  for (auto _ : state)
    if (!convert(text, MarkupFormatHtml, &work)) {
      state.SkipWithError("conversion failed");
      return;
    }
  state.SetLabel(input.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_MarkupPathologicalHtml)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
