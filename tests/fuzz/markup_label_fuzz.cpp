// libFuzzer target for formulas in figures: arbitrary text drawn with
// drawMarkupLabel on a device whose slots, y direction and scratch size come
// from the first bytes. Malformed MathML draws nothing; nothing may crash,
// hang or trouble the sanitizers.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja markup_label_fuzz
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/figure_text.h"

namespace {

void polyline(const double* x, const double* y, int count, const PlotStyle*, void*) {
  volatile double sink = 0;
  for (int k = 0; k < count; k++) sink = sink + x[k] + y[k];
}
void ellipse(double, double, double, double, const PlotStyle*, void*) {}
void text(double, double, const char* s, int length, int, const uint8_t*, void*) {
  volatile char sink = length > 0 ? s[length - 1] : 0;
  (void)sink;
}
void measure(const char*, int length, double* w, double* h, double* d, double* a, void*) {
  if (w) *w = 7.0 * length;
  if (h) *h = 12;
  if (d) *d = -3;
  if (a) *a = 4;
}
void font(const char*, double, int, const uint32_t*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint8_t flags = data[0];
  int32_t scratchSize = int32_t(data[1]) * 64 + int32_t(data[2]) * 16;
  std::vector<uint8_t> scratch(size_t(scratchSize) + 1);
  DrawingInterface di{};
  if (flags & 1) di.drawPolyline = polyline;
  if (flags & 2) di.drawEllipse = ellipse;
  if (flags & 4) di.drawText = text;
  if (flags & 8) di.measureText = measure;
  if (flags & 16) di.selectFont = font;
  di.yAxisUp = (flags & 32) != 0;
  uint32_t colour = 0xFF336699u;
  drawMarkupLabel(10, 20, flags >> 4, reinterpret_cast<const char*>(data + 3), int32_t(size - 3),
                  (flags & 64) ? 0 : 12.5, (flags & 128) ? &colour : nullptr, uint8_t(flags & 1),
                  scratch.data() + 1, scratchSize, &di, nullptr);
  return 0;
}
