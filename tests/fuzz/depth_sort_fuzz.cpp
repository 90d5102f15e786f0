// libFuzzer target for the depth ordering: arbitrary bytes become points,
// segments and triangles (any float, not-a-number included) in a scene of a
// size the input picks, drawn back to front. Every item added must be drawn,
// the walk must end, nothing may touch memory outside the buffer, and the
// screen grid must give the drawing calls of the plain scan.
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
    if (n > 0) std::memcpy(&v, data + at, n);
    at += n;
    return v;
  }
};

// The drawing calls: kind and coordinates, bit for bit.
struct Calls {
  int32_t drawn = 0;
  std::vector<float> words;
  void add(int kind, int n, const float* x, const float* y, const float* z) {
    drawn++;
    words.push_back(float(kind));
    for (int i = 0; i < n; i++) words.insert(words.end(), {x[i], y[i], z[i]});
  }
};

void onPoint(void* c, const void*, const void*, int32_t, float x, float y, float z) {
  static_cast<Calls*>(c)->add(1, 1, &x, &y, &z);
}
void onSegment(void* c, const void*, const void*, int32_t, const float* x, const float* y,
               const float* z, const int32_t*) {
  static_cast<Calls*>(c)->add(2, 2, x, y, z);
}
void onTriangle(void* c, const void*, const void*, int32_t, const float* x, const float* y,
                const float* z, const int32_t*, bool front) {
  static_cast<Calls*>(c)->add(front ? 3 : 4, 3, x, y, z);
}

// The scene the input describes, in the buffer; null when it has no room.
DepthScene* build(const uint8_t* data, size_t size, std::vector<uint8_t>* buffer) {
  Input in{data, size};
  int capacity = in.byte() % 64;
  buffer->assign(sizeof(DepthScene) + size_t(capacity) * DepthSceneBytesPerItem + 8, 0);
  DepthScene* scene = initDepthScene(buffer->data(), int64_t(buffer->size()), in.byte() & 1);
  if (!scene) return nullptr;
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
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buffer, reference;
  DepthScene* scene = build(data, size, &buffer);
  DepthScene* scanned = build(data, size, &reference);
  if (!scene || !scanned) return 0;
  int32_t added = scene->count;
  Calls calls, scan;
  renderDepthScene(scene, onPoint, onSegment, onTriangle, &calls);
  renderDepthSceneByScan(scanned, onPoint, onSegment, onTriangle, &scan);
  // Splits add items; each item, added or made by a split, is drawn once.
  if (calls.drawn != scene->count || scene->count < added || scene->count > scene->capacity)
    std::abort();
  // The empty input draws nothing: its vectors hold no buffer to compare.
  if (calls.words.size() != scan.words.size() ||
      (!calls.words.empty() &&
       std::memcmp(calls.words.data(), scan.words.data(), calls.words.size() * sizeof(float)) != 0))
    std::abort();
  return 0;
}
