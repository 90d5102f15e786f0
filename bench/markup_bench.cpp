// The markup converter on a 100 KB help text (headings, paragraphs, lists,
// tables, preformatted blocks, styles and links) to plain text, HTML and RTF.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "markup/markup_catalogue.h"
#include "markup/markup_converter.h"

namespace {

// Builds one markup text in memory and times its conversion to each output format. The text is a
// fixed section appended whole until it reaches 102400 bytes, so it ends on a section boundary and
// overshoots by less than one section. convertTo prepares the text and its buffer ahead of the
// timed loop, and the three benchmarks differ only in the format number they hand it.
std::string helpText() {
  const std::string section =
      "= Frequency response\n"
      "The **bode** command draws the //magnitude// and the phase of a system over a range of "
      "frequencies; "
      "see [[help:margin|stability margins]] and __the notes__ below. Values such as 10^^3^^ and "
      "x,,1,, are "
      "written with ##monospace## names.\n"
      "Continuation lines join the paragraph, and a line break\\\\starts a new line.\n\n"
      "== Arguments\n"
      "* //sys//: a transfer function or a state-space model\n"
      "** numerator and denominator rows\n"
      "** four matrices A, B, C and D\n"
      "* //w//: the frequencies in rad/s\n"
      "# first step\n# second step\n# third step\n\n"
      "; gain : the magnitude in dB\n; phase : the phase in degrees\n\n"
      "|=argument|=meaning|\n|sys|the system|\n|w|frequencies|\n\n"
      "{{{\n[mag, ph] = bode(num, den, w);\n\tplot(w, mag)\n}}}\n"
      ": an indented remark with {{pic.png|a picture}} and ~**escaped~** stars\n\n"
      "----\n";
  std::string text;
  while (text.size() < 100 * 1024) text += section;
  return text;
}

void convertTo(benchmark::State& state, int format) {
  const std::string text = helpText();
  // Allocated once, at eight times the input, so the loop measures conversion and not allocation.
  // It is not enlarged later: a conversion that fails for any reason ends the run below.
  std::vector<char> work(text.size() * 8);
  for (auto _ : state) {
    char* out = nullptr;
    int32_t length = 0;
    const int st =
        convertMarkupText(text.data(), int32_t(text.size()), work.data(), int32_t(work.size()), 0,
                          "\n", getMarkupFormat(format), 0, &out, &length, nullptr, nullptr);
    // Stops the whole process, so that a failed conversion cannot be reported as a fast one.
    if (st != 0) std::abort();
    benchmark::DoNotOptimize(out);
  }
  // Counts input bytes, not output, which keeps the three formats' rates comparable.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_MarkupPlainText(benchmark::State& state) { convertTo(state, MarkupFormatPlain); }
void BM_MarkupHtml(benchmark::State& state) { convertTo(state, MarkupFormatHtml); }
void BM_MarkupRtf(benchmark::State& state) { convertTo(state, MarkupFormatRtf); }

BENCHMARK(BM_MarkupPlainText);
BENCHMARK(BM_MarkupHtml);
BENCHMARK(BM_MarkupRtf);

}  // namespace
