// libFuzzer target for the display-list renderer: arbitrary bytes become a
// subplot state (2-D or 3-D) and a list of records after a section marker,
// drawn through a drawing interface whose slots are present or not as the
// input says. The same list is then committed to an instance of a kernel and
// hit-tested and dragged at a pointer the input gives. Any outcome but a
// crash, a hang or a sanitizer report is acceptable.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja render_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/value_stack.h"
#include "kernel/instances.h"
#include "records/plot_memory.h"
#include "records/subplot_record.h"
#include "records/subplot_scales.h"
#include "records/subplot_view.h"
#include "render/display_renderer.h"
#include "render/element_drag.h"
#include "render/hit_test.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  double raw() {
    double v = 0;
    size_t n = size - at < 8 ? size - at : 8;
    std::memcpy(&v, data + at, n);
    at += n;
    return v;
  }
  // Mostly small integers (kinds, counts, flags), sometimes fractions or
  // any double at all.
  double cell() {
    uint8_t b = byte();
    if (b < 200) return double(int(b) - 20);
    if (b < 248) return (b - 200) / 4.0;
    return raw();
  }
};

void sink(double* x, double* y) {
  if (x) *x = 7;
  if (y) *y = 12;
}

DrawingInterface makeInterface(uint16_t slots) {
  DrawingInterface d{};
  auto on = [&](int bit) { return (slots >> bit) & 1; };
  if (on(0)) d.pushClipRect = [](double, double, double, double, void*) {};
  if (on(1)) d.popClipRect = [](void*) {};
  if (on(2)) d.drawPolyline = [](const double*, const double*, int, const PlotStyle*, void*) {};
  if (on(3)) d.drawEllipse = [](double, double, double, double, const PlotStyle*, void*) {};
  if (on(5))
    d.drawText = [](double, double, const char* t, int n, int, const uint8_t*, void*) {
      volatile char c = 0;
      for (int i = 0; i < n; i++) c = char(c ^ t[i]);
    };
  if (on(6))
    d.measureText = [](const char*, int n, double* w, double* h, double* d, double* a, void*) {
      sink(w, h);
      if (w) *w = 7.0 * n;
      if (d) *d = 0;
      if (a) *a = 5;
    };
  if (on(7)) d.selectFont = [](const char*, double, int, const uint32_t*, void*) {};
  if (on(8)) d.drawFocusRect = [](double, double, double, double, int, void*) {};
  if (on(9)) d.drawFrameRect = [](double, double, double, double, void*) {};
  if (on(10))
    d.drawImage = [](int, int, int, int, int, int, const uint8_t*, const uint8_t*, const uint8_t*,
                     void*) {};
  if (on(11)) d.getPixelScale = [](double* x, double* y, void*) { sink(x, y); };
  if (on(12)) d.fillRect = [](double, double, double, double, int, void*) {};
  d.leftMarginFactor = 5;
  d.rightMarginFactor = 0.5;
  d.topMarginFactor = 1.5;
  d.bottomMarginFactor = 1.5;
  d.yAxisUp = slots >> 15;
  return d;
}

// One kernel with one instance for every input.
struct FuzzKernel {
  static constexpr int64_t Bytes = int64_t(4) << 20;
  void* block = std::calloc(1, size_t(Bytes));
  KernelHandle handle{};
  int32_t id = -1;
  FuzzKernel() {
    if (createKernel(&handle, block, Bytes, nullptr, LineEndLf) != 0 ||
        newInstance(handle.kernel, &id) != 0)
      std::abort();
  }
};

struct Pointer {
  double x, y, dx, dy;
  uint8_t flags;  // 1 modifier, 2 press, 4 force an element id
  double id, nb;
};

void hitAndDrag(const std::vector<double>& list, const SubplotRecord& s, const Pointer& at,
                const DrawingInterface& d) {
  static FuzzKernel f;
  KernelContext* k = f.handle.kernel;
  PlotMemory* memory = getPlotMemory(k);
  freePlotBlock(memory, f.id);
  double* cells;
  int32_t room, total;
  findLargestFreePlotBlock(memory, &cells, &room, true, &total);
  if (room < int32_t(list.size())) return;
  std::memcpy(cells, list.data(), list.size() * sizeof(double));
  commitPlotBlock(memory, f.id, cells, int32_t(list.size()));
  InstanceRecord* record = findInstanceRecord(k, f.id);
  record->subplots[0] = s;
  SubplotRecord* subplot = &record->subplots[0];
  EventRecord e{};
  bool modifier = at.flags & 1;
  hitTestSubplot(k, f.id, 0, subplot, {at.x, at.y, 20, modifier, (at.flags & 2) != 0}, &e, &d,
                 nullptr);
  if (at.flags & 4) {
    // Any double, NaN included, converts as the engine converts cells.
    e.id = truncateToInt32(at.id);
    e.nb = truncateToInt32(at.nb);
  }
  uint8_t clamped = 0;
  updateDraggedElement(k, f.id, 0, subplot, at.x + at.dx, at.y + at.dy, modifier, &e, &clamped, &d,
                       nullptr);
  if (clamped > 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  SubplotRecord s;
  resetSubplotRecord(&s);
  uint16_t slots = uint16_t(in.byte() | in.byte() << 8);
  uint32_t options = 0;
  for (int i = 0; i < 4; i++) options |= uint32_t(in.byte()) << (8 * i);
  s.optionFlags = int32_t(options);
  s.scaleFlags = int32_t(in.byte() | in.byte() << 8);
  uint8_t flags = in.byte();
  s.used = flags & 1;
  s.polar = (flags >> 1) & 1;
  s.hasAlternateScale = (flags >> 2) & 1;
  s.drawUsesAlternate = (flags >> 3) & 1;
  s.rangeUsesAlternate = (flags >> 4) & 1;
  s.axisModes[AxisY] = (flags >> 5) & 1;
  bool layoutOnly = (flags >> 6) & 1;
  bool rawGeometry = flags >> 7;
  setSubplotPixelRect(&s, 0, 400 + in.byte(), 0, 300 + in.byte());
  setSubplotLimits(&s, in.cell(), in.cell(), in.cell(), in.cell());
  s.limitMin[AxisAltY] = in.cell();
  s.limitMax[AxisAltY] = in.cell();
  updateSubplotTransform(&s, 0, 0);
  if (rawGeometry) {
    s.xScale = in.raw();
    s.yScale = in.raw();
    s.altScale = in.raw();
    s.lineHeight = in.raw();
    s.tickLabelFactors[0] = in.raw();
    s.tickLabelFactors[1] = in.raw();
  }
  uint8_t label = in.byte();
  for (int i = 0; i < 3; i++) std::memset(s.axisLabels[i], label & (1 << i) ? 'L' : 0, 16);
  std::memset(s.title, label & 8 ? 'T' : 0, 8);
  s.layoutStale = (label >> 4) & 1;
  // A 3-D subplot under the default camera: its records go through the
  // depth scene and are drawn back from it.
  if (label & 0x20) {
    setSubplot3d(&s, true);
    update3dViewTransform(&s);
  }

  Pointer at{in.cell() * 10, in.cell() * 10, in.cell() * 4, in.cell() * 4,
             in.byte(),      in.cell(),      in.cell()};
  std::vector<double> list = {76, -1, -1, 1, 0};
  while (in.at < in.size) list.push_back(in.cell());
  double scratch[256];
  DrawingInterface d = makeInterface(slots);
  int32_t position = 0;
  renderDisplayListSection(list.data(), int32_t(list.size()), scratch, 256, &s, &position, nullptr,
                           nullptr, layoutOnly, &d, nullptr);
  if (position < 0 || position > int32_t(list.size())) __builtin_trap();
  hitAndDrag(list, s, at, d);
  return 0;
}
