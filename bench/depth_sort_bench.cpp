// The depth ordering of large surfaces alone: an N x N-face height field
// projected obliquely onto about 500 x 400 pixels, as a surf of that size
// lands in a 640 x 480 figure, ordered back to front with callbacks that
// only count. N = 100, 300 and 600 show how the ordering grows with the
// faces (two triangles a face); "drawn" counts the triangles after splits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/depth_scene.h"
#include "render/depth_sort.h"

namespace {

void countTriangle(void* c, const void*, const void*, int32_t, const float* x, const float*,
                   const float*, const int32_t*, bool) {
  benchmark::DoNotOptimize(x);
  ++*static_cast<int64_t*>(c);
}

struct Projected {
  int n;  // faces a side
  std::vector<float> x, y, z;
};

Projected projectSurface(int n) {
  const int m = n + 1;
  Projected p{n, std::vector<float>(size_t(m) * m), std::vector<float>(size_t(m) * m),
              std::vector<float>(size_t(m) * m)};
  const double ca = std::cos(0.6), sa = std::sin(0.6), ce = std::cos(0.5), se = std::sin(0.5);
  for (int i = 0; i < m; i++)
    for (int j = 0; j < m; j++) {
      double x = 6.0 * j / n - 3, y = 6.0 * i / n - 3, z = std::sin(x) * std::cos(y);
      double u = ca * x - sa * y, v = sa * x + ca * y;
      size_t k = size_t(i) * m + j;
      p.x[k] = float(320 + 60 * u);
      p.y[k] = float(240 - 60 * (ce * z + se * v));
      p.z[k] = float(-ce * v + se * z);
    }
  return p;
}

void fillScene(const Projected& p, DepthScene* scene) {
  const int m = p.n + 1;
  for (int i = 0; i < p.n; i++)
    for (int j = 0; j < p.n; j++) {
      const int k[4] = {i * m + j, i * m + j + 1, (i + 1) * m + j + 1, (i + 1) * m + j};
      float x[4], y[4], z[4];
      for (int q = 0; q < 4; q++) x[q] = p.x[k[q]], y[q] = p.y[k[q]], z[q] = p.z[k[q]];
      addDepthSceneQuad(scene, nullptr, nullptr, i * p.n + j, x, y, z, true, true, 15);
    }
}

void sortLargeSurface(benchmark::State& state) {
  const Projected p = projectSurface(int(state.range(0)));
  const int64_t capacity = 4 * int64_t(p.n) * p.n + 1024;  // room for the splits
  std::vector<uint64_t> buffer(size_t(sizeof(DepthScene) + capacity * DepthSceneBytesPerItem) / 8 +
                               1);
  int64_t drawn = 0;
  for (auto _ : state) {
    DepthScene* scene = initDepthScene(buffer.data(), int64_t(buffer.size()) * 8, 1);
    fillScene(p, scene);
    renderDepthScene(scene, nullptr, nullptr, countTriangle, &drawn);
  }
  state.counters["faces"] = double(p.n) * p.n;
  state.counters["drawn"] = double(drawn) / double(state.iterations());
}
BENCHMARK(sortLargeSurface)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
