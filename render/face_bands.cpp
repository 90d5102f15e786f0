#include "render/face_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Row keys: 0 every row above the range, 1 .. rows the rows, rows + 1
// every row below; a face's first row key rows + 2 means never.
int32_t keyOf(const FaceRowIndex* x, double row) {
  const double key = row - double(x->firstRow) + 1;
  if (!(key > 0)) return 0;
  return key >= double(x->rows) + 1 ? x->rows + 1 : int32_t(key);
}

void freeIndex(FaceRowIndex* x) {
  std::free(x->top);
  std::free(x->bottom);
  std::free(x->byTop);
  std::free(x->active);
  std::free(x->keyStart);
  std::free(x->joined);
  *x = FaceRowIndex{};
}

}  // namespace

void closeFaceBands(FaceBands* b) {
  for (int32_t i = 0; i < b->count; i++) freeIndex(&b->indexes[i]);
  std::free(b->indexes);
  *b = FaceBands{};
}

FaceRowIndex* faceRowIndexOf(FaceBands* b, int32_t record) {
  for (int32_t i = 0; i < b->count; i++)
    if (b->indexes[i].record == record) return &b->indexes[i];
  return nullptr;
}

FaceRowIndex* startFaceRows(FaceBands* b, int32_t record, int32_t faces, int32_t firstRow,
                            int32_t rows) {
  // Beyond 2^23 pixels a band's rows would not read back exactly from its
  // float clip box.
  constexpr int32_t Exact = 1 << 23;
  if (faces <= 0 || rows <= 0 || rows > Exact || firstRow < -Exact || firstRow > Exact ||
      faceRowIndexOf(b, record) != nullptr)
    return nullptr;
  if (b->count == b->capacity) {
    const int32_t grown = b->capacity + 4;
    void* fresh = std::realloc(b->indexes, size_t(grown) * sizeof(FaceRowIndex));
    if (!fresh) return nullptr;
    b->indexes = static_cast<FaceRowIndex*>(fresh);
    b->capacity = grown;
  }
  FaceRowIndex x{};
  x.record = record, x.faces = faces, x.firstRow = firstRow, x.rows = rows;
  const size_t bytes = size_t(faces) * sizeof(int32_t);
  x.top = static_cast<int32_t*>(std::malloc(bytes));
  x.bottom = static_cast<int32_t*>(std::malloc(bytes));
  x.byTop = static_cast<int32_t*>(std::malloc(bytes));
  x.active = static_cast<int32_t*>(std::malloc(bytes));
  x.keyStart = static_cast<int32_t*>(std::malloc((size_t(rows) + 4) * sizeof(int32_t)));
  x.joined = static_cast<uint64_t*>(std::calloc(size_t(faces) / 64 + 1, sizeof(uint64_t)));
  if (!x.top || !x.bottom || !x.byTop || !x.active || !x.keyStart || !x.joined) {
    freeIndex(&x);
    return nullptr;
  }
  std::fill(x.top, x.top + faces, rows + 2);
  std::fill(x.bottom, x.bottom + faces, 0);
  b->indexes[b->count] = x;
  return &b->indexes[b->count++];
}

void setFaceRows(FaceRowIndex* x, int32_t face, float ymin, float ymax, float reach) {
  if (face < 0 || face >= x->faces) return;
  if (!std::isfinite(ymin) || !std::isfinite(ymax)) {
    x->top[face] = 0;
    x->bottom[face] = x->rows + 1;
    return;
  }
  // Wide of the clip test's float rounding (a few units in the last place
  // of the float): a face taken in a band it misses is only tested and left.
  const double low = double(ymin) - reach, high = double(ymax) + reach;
  const double slack = 1e-3 + 1e-6 * std::fmax(std::fabs(low), std::fabs(high));
  x->top[face] = keyOf(x, std::floor(low - slack));
  x->bottom[face] = keyOf(x, std::floor(high + slack));
}

// A stable counting sort by first row key.
void finishFaceRows(FaceRowIndex* x) {
  const int32_t keys = x->rows + 3;
  int32_t* start = x->keyStart;
  std::fill(start, start + keys + 1, 0);
  for (int32_t f = 0; f < x->faces; f++) start[x->top[f] + 1]++;
  for (int32_t k = 0; k < keys; k++) start[k + 1] += start[k];
  for (int32_t f = 0; f < x->faces; f++) x->byTop[start[x->top[f]]++] = f;
  x->activeCount = x->entered = 0;
  x->lastFirst = 0;
}

int32_t facesOfRows(FaceRowIndex* x, int32_t first, int32_t last, const int32_t** faces) {
  const int32_t kf = keyOf(x, first), kl = keyOf(x, last);
  if (kf < x->lastFirst) x->activeCount = x->entered = 0;
  x->lastFirst = kf;
  // Those that ended above the band leave; those that start by its last
  // row join, merged into face order.
  int32_t kept = 0;
  for (int32_t i = 0; i < x->activeCount; i++)
    if (x->bottom[x->active[i]] >= kf) x->active[kept++] = x->active[i];
  // Those joining are put in face order through a bit a face, read back
  // between the least and the greatest (cheaper than sorting them).
  int32_t count = kept, least = x->faces, greatest = -1;
  while (x->entered < x->faces && x->top[x->byTop[x->entered]] <= kl) {
    const int32_t f = x->byTop[x->entered++];
    if (x->bottom[f] < kf) continue;
    x->joined[f >> 6] |= uint64_t(1) << (f & 63);
    least = std::min(least, f), greatest = std::max(greatest, f);
    count++;
  }
  int32_t* out = x->active + kept;
  for (int32_t w = least >> 6; greatest >= 0 && w <= greatest >> 6; w++) {
    for (uint64_t bits = x->joined[w]; bits != 0; bits &= bits - 1)
      *out++ = w * 64 + __builtin_ctzll(bits);
    x->joined[w] = 0;
  }
  std::inplace_merge(x->active, x->active + kept, x->active + count);
  x->activeCount = count;
  *faces = x->active;
  return count;
}
