// libFuzzer target for the depth ordering: arbitrary bytes become points,
// segments and triangles (any float, not-a-number included) in a scene of a
// size the input picks, drawn back to front. Every item added must be drawn,
// the walk must end, and nothing may touch memory outside the buffer.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja depth_sort_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/depth_scene.h"
#include "render/depth_sort.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // Mostly small coordinates on a coarse grid (so that items overlap and
  // share planes), sometimes any float at all.
  float coordinate() {
    uint8_t b = byte();
    if (b < 240) return float(int(b) - 120) / 4;
    float v = 0;
    size_t n = size - at < 4 ? size - at : 4;
    std::memcpy(&v, data + at, n);
    at += n;
    return v;
  }
};

struct Counts {
  int32_t drawn = 0;
};

void onPoint(void* c, const void*, const void*, int32_t, float, float, float) {
  static_cast<Counts*>(c)->drawn++;
}
void onSegment(void* c, const void*, const void*, int32_t, const float*, const float*, const float*,
               const int32_t*) {
  static_cast<Counts*>(c)->drawn++;
}
void onTriangle(void* c, const void*, const void*, int32_t, const float*, const float*,
                const float*, const int32_t*, bool) {
  static_cast<Counts*>(c)->drawn++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  int capacity = in.byte() % 64;
  std::vector<uint8_t> buffer(sizeof(DepthScene) + size_t(capacity) * DepthSceneBytesPerItem + 8);
  DepthScene* scene = initDepthScene(buffer.data(), int64_t(buffer.size()), in.byte() & 1);
  if (!scene) return 0;
  while (in.at < in.size) {
    int kind = in.byte() % 3;
    float x[3], y[3], z[3];
    for (int i = 0; i <= kind; i++) {
      x[i] = in.coordinate();
      y[i] = in.coordinate();
      z[i] = in.coordinate();
    }
    if (kind == 0) addDepthScenePoint(scene, nullptr, nullptr, 0, x[0], y[0], z[0]);
    if (kind == 1) addDepthSceneSegment(scene, nullptr, nullptr, 0, x, y, z);
    if (kind == 2) addDepthSceneTriangle(scene, nullptr, nullptr, 0, x, y, z, true, true, 7);
  }
  int32_t added = scene->count;
  Counts counts;
  renderDepthScene(scene, onPoint, onSegment, onTriangle, &counts);
  // Splits add items; each item, added or made by a split, is drawn once.
  if (counts.drawn != scene->count || scene->count < added || scene->count > scene->capacity)
    std::abort();
  return 0;
}
