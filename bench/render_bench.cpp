// Rendering a framed 2-D section of ten 10,000-point polylines (with and
// without markers), a framed 3-D surface of 50 x 50 vertices and a 100 x 100
// pcolor, through a device whose operations do nothing: the cost of the
// renderer itself in a redraw.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "records/display_list.h"
#include "records/plot_style.h"
#include "records/subplot_scales.h"
#include "render/depth_scene.h"
#include "render/depth_sort.h"
#include "render/display_renderer.h"

namespace {

// Builds display lists in memory and redraws them through callbacks that do nothing, so the time
// is the renderer's and not a device's. The polyline, pcolor and surface cases follow one order:
// reset the subplot record, set its pixel rectangle, write a section marker and the records behind
// it, extend the limits, then update the transform. Only the render call is inside the timed loop,
// with a scratch buffer allocated beforehand. The sorting case skips the display list and feeds
// projected quads straight to a depth scene.
constexpr int32_t Lines = 10;
constexpr int32_t Points = 10000;

void noClip(double, double, double, double, void*) {}
void noPop(void*) {}
void noPolyline(const double* x, const double*, int, const PlotStyle*, void*) {
  benchmark::DoNotOptimize(x);
}
void noEllipse(double x, double, double, double, const PlotStyle*, void*) {
  benchmark::DoNotOptimize(x);
}
void noText(double, double, const char*, int, int, const uint8_t*, void*) {}
// Gives text a fixed size so that layout has plausible numbers without a font: a length of 5 is 35
// wide and 12 high. A null output pointer is skipped.
void measure(const char*, int length, double* w, double* h, double* d, double* a, void*) {
  if (w) *w = 7.0 * length;
  if (h) *h = 12;
  if (d) *d = 3;
  if (a) *a = 6;
}
void noFill(double, double, double, double, int, void*) {}
// A device whose operations do nothing.
DrawingInterface silentDevice() {
  // The empty braces zero the whole structure, so an operation that isn't assigned below stays
  // null.
  DrawingInterface device{};
  device.pushClipRect = noClip;
  device.popClipRect = noPop;
  device.drawPolyline = noPolyline;
  device.drawEllipse = noEllipse;
  device.drawText = noText;
  device.measureText = measure;
  device.fillRect = noFill;
  device.hitDistance = 20;
  return device;
}

// A subplot with its display list, scratch space and device. The default initializers of scratch
// and device run before the constructor body, which fills the list and the subplot.
struct Section {
  explicit Section(bool markers) {
    resetSubplotRecord(&subplot);
    subplot.used = 1;
    subplot.optionFlags = SubplotDefaultOptions | OptionGridX | OptionGridY;
    setSubplotPixelRect(&subplot, 0, 800, 0, 600);
    int32_t fill = 0;
    // The records are written by index into the list, so it must have its full size, the marker
    // plus ten polylines of two coordinates, before the first one is written.
    list.resize(DisplaySectionMarkerCells + Lines * polylineRecordCells(Points, 2));
    appendSubplotSectionMarker(list.data(), int32_t(list.size()), &fill, 0);
    PlotStyle style;
    initPlotStyle(&style);
    if (markers) style.marker = 'o';
    std::vector<double> x(Points), y(Points);
    for (int32_t line = 0; line < Lines; line++) {
      int32_t at = fill, n = Points;
      // The length in the header leaves out the header itself, hence the whole record's size less
      // DisplayHeaderCells.
      writeDisplayRecordHeader(list.data(), at, DisplayItemKindPlot, -1, line + 1,
                               int32_t(polylineRecordCells(n, 2) - DisplayHeaderCells));
      packPlotStyle(list.data(), at, &style, false);
      list[at + DisplayPointCountCell] = n;
      for (int32_t i = 0; i < n; i++) {
        x[i] = i * 0.001;
        y[i] = line + std::sin(i * 0.01);
        // Coordinates are stored as planes, all n x values and then all n y values, not as pairs.
        list[at + DisplayPointCells + i] = x[i];
        list[at + DisplayPointCells + n + i] = y[i];
      }
      extendSubplotLimits(&subplot, x.data(), y.data(), nullptr, n);
      fill = int32_t(at + polylineRecordCells(n, 2));
    }
    // Comes after the loop because the transform depends on the final limits.
    updateSubplotTransform(&subplot, 0, 0);
  }
  SubplotRecord subplot;
  std::vector<double> list;
  std::vector<double> scratch = std::vector<double>(3 * Points + 64);
  DrawingInterface device = silentDevice();
};

void renderPolylines(benchmark::State& state) {
  Section s(state.range(0) != 0);
  for (auto _ : state) {
    // The position is passed by pointer, so it is set back to 0 to make each iteration draw the
    // section from its start.
    int32_t position = 0;
    renderDisplayListSection(s.list.data(), int32_t(s.list.size()), s.scratch.data(),
                             int32_t(s.scratch.size()), &s.subplot, &position, nullptr, nullptr,
                             false, &s.device, nullptr);
    benchmark::DoNotOptimize(position);
  }
  state.SetItemsProcessed(state.iterations() * Lines * Points);
}
// 0 lines only, 1 with circle markers.
BENCHMARK(renderPolylines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 100 x 100 pcolor (99 x 99 cells) under a 64-row colour map, without
// and with its mesh lines, in a framed 800 x 600 subplot.
void renderPcolor(benchmark::State& state) {
  constexpr int32_t N = 100, MapRows = 64;
  SubplotRecord subplot;
  resetSubplotRecord(&subplot);
  subplot.used = 1;
  subplot.optionFlags = SubplotDefaultOptions;
  setSubplotPixelRect(&subplot, 0, 800, 0, 600);
  // Room for the marker, a colour map record (a row count and three columns of 64) and a pcolor
  // record (short style, three leading cells and N * N values).
  std::vector<double> list(DisplaySectionMarkerCells + DisplayHeaderCells + 1 + 3 * MapRows +
                           DisplayHeaderCells + DisplayStyleShortCells + 3 + N * N);
  int32_t fill = 0;
  appendSubplotSectionMarker(list.data(), int32_t(list.size()), &fill, 0);
  writeDisplayRecordHeader(list.data(), fill, DisplayItemKindColormap, -1, 0, 1 + 3 * MapRows);
  list[fill + DisplayCellPayload] = MapRows;
  // Fills the three columns one after the other with the same grey ramp: k = 0 gives 0, k = 63
  // gives 1, and k = 64 starts the second column at 0 again.
  for (int32_t k = 0; k < 3 * MapRows; k++)
    list[fill + DisplayCellPayload + 1 + k] = double(k % MapRows) / (MapRows - 1);
  fill += DisplayHeaderCells + 1 + 3 * MapRows;
  PlotStyle style;
  initPlotStyle(&style);
  // Line style 0 leaves out the mesh lines, which is the difference between the two arguments.
  if (state.range(0) == 0) style.lineStyle = 0;
  writeDisplayRecordHeader(list.data(), fill, DisplayItemKindPcolor, -1, 0,
                           DisplayStyleShortCells + 3 + N * N);
  // The last argument true goes with the short style, so the payload offset below adds
  // DisplayStyleShortCells; the records packed with false use the full style.
  packPlotStyle(list.data(), fill, &style, true);
  double* p = list.data() + fill + DisplayCellPayload + DisplayStyleShortCells;
  p[0] = 0, p[1] = N, p[2] = N;
  // The values stay within 0 to 1, stored with a stride of N from the fourth payload cell on.
  for (int32_t i = 0; i < N; i++)
    for (int32_t j = 0; j < N; j++)
      p[3 + i * N + j] = 0.5 + 0.5 * std::sin(i * 0.1) * std::cos(j * 0.1);
  // The opposite corners (1, 1) and (100, 100) are enough to set the limits; the first row holds x
  // and the second y.
  double corners[2][2] = {{1, N}, {1, N}};
  extendSubplotLimits(&subplot, corners[0], corners[1], nullptr, 2);
  updateSubplotTransform(&subplot, 0, 0);
  DrawingInterface device = silentDevice();
  std::vector<double> scratch(4 * N + 64);
  for (auto _ : state) {
    int32_t position = 0;
    renderDisplayListSection(list.data(), int32_t(list.size()), scratch.data(),
                             int32_t(scratch.size()), &subplot, &position, nullptr, nullptr, false,
                             &device, nullptr);
    benchmark::DoNotOptimize(position);
  }
  // Counts cells, not vertices: 99 * 99 = 9,801 per redraw.
  state.SetItemsProcessed(state.iterations() * (N - 1) * (N - 1));
}
// 0 cells only, 1 with the mesh.
BENCHMARK(renderPcolor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 3-D surface of 50 x 50 vertices (4,802 triangles with their edges),
// viewed obliquely, ordered back to front and handed to callbacks that do
// nothing: the cost of the depth ordering in a redraw.
void noTriangle(void* c, const void*, const void*, int32_t, const float* x, const float*,
                const float*, const int32_t*, bool) {
  benchmark::DoNotOptimize(x);
  ++*static_cast<int*>(c);
}

// Projects the vertices once before the loop, so the time covers filling the scene with quads and
// drawing it in depth order.
void sortSurface(benchmark::State& state) {
  constexpr int N = 50;
  std::vector<float> px(N * N), py(N * N), pz(N * N);
  const double ca = std::cos(0.6), sa = std::sin(0.6), ce = std::cos(0.5), se = std::sin(0.5);
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      // 49 steps of 1/7 take x and y from -3.5 to 3.5.
      double x = j / 7.0 - 3.5, y = i / 7.0 - 3.5, z = std::sin(x) * std::cos(y);
      // Turns the surface by 0.6 radians about the vertical axis. The lines below tilt it by 0.5
      // radians and scale it by 60 around pixel 300; the minus sign in py makes greater heights
      // smaller pixel rows, and pz is the component perpendicular to both screen axes.
      double u = ca * x - sa * y, v = sa * x + ca * y;
      px[i * N + j] = float(300 + 60 * u);
      py[i * N + j] = float(300 - 60 * (ce * z + se * v));
      pz[i * N + j] = float(-ce * v + se * z);
    }
  // Elements of uint64_t keep the buffer aligned to 8 bytes. The room for 20,000 items is well
  // above the 4,802 triangles.
  std::vector<uint64_t> buffer((sizeof(DepthScene) + 20000 * DepthSceneBytesPerItem) / 8);
  int drawn = 0;
  for (auto _ : state) {
    // The scene is set up anew in the same buffer, so quads of the previous iteration don't add
    // up.
    DepthScene* scene = initDepthScene(buffer.data(), int64_t(buffer.size()) * 8, 1);
    for (int i = 0; i + 1 < N; i++)
      for (int j = 0; j + 1 < N; j++) {
        // The corners run around the cell, so the quad doesn't cross itself: the first cell has
        // the vertices 0, 1, 51 and 50.
        int k[4] = {i * N + j, i * N + j + 1, (i + 1) * N + j + 1, (i + 1) * N + j};
        float x[4], y[4], z[4];
        for (int m = 0; m < 4; m++) x[m] = px[k[m]], y[m] = py[k[m]], z[m] = pz[k[m]];
        addDepthSceneQuad(scene, nullptr, nullptr, i * N + j, x, y, z, true, true, 15);
      }
    renderDepthScene(scene, nullptr, nullptr, noTriangle, &drawn);
  }
  // The callback adds to drawn over all iterations; the division gives the triangles of one
  // redraw.
  state.counters["drawn"] = double(drawn) / double(state.iterations());
}
BENCHMARK(sortSurface)->Unit(benchmark::kMillisecond);

// The same surface as a display record (coloured by height, shaded faces,
// one light) in a 3-D subplot drawn by the renderer: projection, triangles,
// ordering, shading and the device calls of a redraw, the device doing
// nothing.
struct SurfaceSection {
  static constexpr int32_t N = 50;
  SurfaceSection() {
    resetSubplotRecord(&subplot);
    subplot.used = 1;
    subplot.optionFlags = SubplotDefaultOptions;
    setSubplotPixelRect(&subplot, 0, 800, 0, 600);
    int32_t vertices = N * N, faces = (N - 1) * (N - 1);
    std::vector<double> x(vertices), y(vertices), z(vertices);
    for (int32_t i = 0; i < N; i++)
      for (int32_t j = 0; j < N; j++) {
        int32_t k = i * N + j;
        x[k] = j / 7.0 - 3.5;
        y[k] = i / 7.0 - 3.5;
        z[k] = std::sin(x[k]) * std::cos(y[k]);
      }
    int32_t fill = 0;
    // An upper bound with some slack; the list is cut to its exact length once both records are
    // written.
    list.resize(DisplaySectionMarkerCells + 10 + 32 + 3 * vertices + 2 * faces + 8);
    appendSubplotSectionMarker(list.data(), int32_t(list.size()), &fill, 0);
    int32_t at = fill;
    std::vector<double> payload = {0x400 | 0x10 | 3, 4, double(vertices)};
    for (const auto* plane : {&x, &y, &z})
      payload.insert(payload.end(), plane->begin(), plane->end());
    payload.insert(payload.end(), {-1, 1, double(faces)});
    for (int32_t i = 0; i + 1 < N; i++)
      for (int32_t j = 0; j + 1 < N; j++) {
        int32_t v[4] = {N * i + j, N * i + j + 1, N * (i + 1) + j + 1, N * (i + 1) + j};
        double cells[2];
        // Copies the bytes of four 32-bit indices into two cells, so a cell holds two indices and
        // its value as a double means nothing. The 2,401 faces therefore take 4,802 cells.
        std::memcpy(cells, v, sizeof v);
        payload.insert(payload.end(), cells, cells + 2);
      }
    writeDisplayRecordHeader(list.data(), at, DisplayItemKindPolygon3, -1, 1,
                             int32_t(DisplayStyleFullCells + payload.size()));
    PlotStyle style;
    initPlotStyle(&style);
    style.lineStyle = 0;
    packPlotStyle(list.data(), at, &style, false);
    std::copy(payload.begin(), payload.end(),
              list.begin() + at + DisplayHeaderCells + DisplayStyleFullCells);
    // Moves past the surface record, so the light's record starts right behind it.
    at += DisplayHeaderCells + DisplayStyleFullCells + int32_t(payload.size());
    const double light[6] = {0.5, -0.5, 0.7071, 1, 1, 1};
    writeDisplayRecordHeader(list.data(), at, DisplayItemKindLightAngle, -1, -1, 6);
    std::copy(light, light + 6, list.begin() + at + DisplayHeaderCells);
    list.resize(size_t(at + DisplayHeaderCells + 6));
    // The subplot is made 3-D before the limits take in z and the transform is computed.
    setSubplot3d(&subplot, true);
    extendSubplotLimits(&subplot, x.data(), y.data(), z.data(), vertices);
    updateSubplotTransform(&subplot, 0, 0);
  }
  SubplotRecord subplot;
  std::vector<double> list;
  // Half for the projected points, half for a scene of 20,000 primitives.
  std::vector<double> scratch =
      std::vector<double>(2 * (sizeof(DepthScene) + 20000 * DepthSceneBytesPerItem) / 8);
  DrawingInterface device = silentDevice();
};

// Kept outside the callback's data pointer, which countPolyline doesn't read.
int polylines = 0;
void countPolyline(const double* x, const double*, int, const PlotStyle*, void*) {
  benchmark::DoNotOptimize(x);
  polylines++;
}

void drawSurface(benchmark::State& state) {
  SurfaceSection s;
  s.device.drawPolyline = countPolyline;
  // The library may call this function more than once to settle the iteration count, so the total
  // starts from 0 each time and matches state.iterations().
  polylines = 0;
  for (auto _ : state) {
    int32_t position = 0;
    renderDisplayListSection(s.list.data(), int32_t(s.list.size()), s.scratch.data(),
                             int32_t(s.scratch.size()), &s.subplot, &position, nullptr, nullptr,
                             false, &s.device, nullptr);
    benchmark::DoNotOptimize(position);
  }
  state.counters["polylines"] = double(polylines) / double(state.iterations());
}
BENCHMARK(drawSurface)->Unit(benchmark::kMillisecond);

}  // namespace
