// The fast double sorts: a stable radix sort on keys that order doubles as
// the Shell sorts do (-0 and 0 equal, NaNs last in both directions). Every
// order that sorts the keys gives the Shell sort's bits unless the slice
// holds elements that compare equal yet differ (both zeros, NaNs of
// different bits; with positions, two NaNs, whose places the Shell passes
// decide): such slices, and short ones, go to the Shell sort itself.
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "numerics/linalg/sorting.h"

namespace {

// Below this count the Shell sort is as fast and needs no workspace.
constexpr int32_t RadixMinimumCount = 256;
constexpr uint64_t SignBit = uint64_t(1) << 63;
constexpr uint64_t NanKey = ~uint64_t(0);

inline int64_t at(int32_t k, int32_t stride) { return int64_t(k) * stride; }

// Unsigned key in the order of the sort: both zeros map to the key of 0,
// NaNs to the largest key (after +Inf, also when descending).
inline uint64_t orderKey(double x, bool descending) {
  if (std::isnan(x)) return NanKey;
  const uint64_t bits = std::bit_cast<uint64_t>(x == 0 ? 0.0 : x);
  const uint64_t key = bits & SignBit ? ~bits : bits | SignBit;
  return descending ? ~key : key;
}

// What a slice holds that the keys do not tell apart.
using Census = DoubleCensus;
inline Census takeCensus(const double* keys, int32_t count, int32_t stride) {
  return takeDoubleCensus(keys, count, stride);
}

// The value of a key when the slice's zeros and NaNs are all alike.
inline double valueOfKey(uint64_t key, bool descending, const Census& c) {
  if (key == NanKey) return std::bit_cast<double>(c.nanBits);
  if (descending) key = ~key;
  const double x = std::bit_cast<double>(key & SignBit ? key ^ SignBit : ~key);
  return x == 0 ? c.zero : x;
}

// Byte counts of every digit position in one pass.
struct Histograms {
  int64_t count[8][256];
};

// Stable LSD radix sort of keys (with an optional int32 payload), byte by
// byte, skipping the bytes that all keys share. The result ends in keys /
// payload; spare and spareLoad are buffers of count entries. Answers the
// elements visited.
int64_t radixSortKeys(uint64_t* keys, uint64_t* spare, int32_t* payload, int32_t* spareLoad,
                      int32_t count, Histograms* h) {
  std::memset(h, 0, sizeof *h);
  for (int32_t k = 0; k < count; k++) {
    const uint64_t key = keys[k];
    for (int b = 0; b < 8; b++) h->count[b][(key >> (8 * b)) & 255]++;
  }
  int64_t work = count;
  uint64_t *from = keys, *to = spare;
  int32_t *loadFrom = payload, *loadTo = spareLoad;
  for (int b = 0; b < 8; b++) {
    int64_t* c = h->count[b];
    if (c[(from[0] >> (8 * b)) & 255] == count) continue;
    int64_t sum = 0;
    for (int d = 0; d < 256; d++) {
      const int64_t n = c[d];
      c[d] = sum;
      sum += n;
    }
    const int shift = 8 * b;
    if (loadFrom) {
      for (int32_t k = 0; k < count; k++) {
        const int64_t place = c[(from[k] >> shift) & 255]++;
        to[place] = from[k];
        loadTo[place] = loadFrom[k];
      }
      std::swap(loadFrom, loadTo);
    } else {
      for (int32_t k = 0; k < count; k++) to[c[(from[k] >> shift) & 255]++] = from[k];
    }
    std::swap(from, to);
    work += count;
  }
  if (from != keys) {
    std::memcpy(keys, from, size_t(count) * 8);
    if (loadFrom) std::memcpy(payload, loadFrom, size_t(count) * 4);
  }
  return work;
}

// In-place MSD radix sort of unsigned keys (American flag), byte by byte
// from the top: for one output, where equal keys are equal values and
// order among them does not show. Ranges left to sort wait in pending, at
// most 256 a level for 8 levels; short ones take an insertion sort.
// Answers the elements visited.
struct PendingRange {
  int32_t from, to, shift;
};
constexpr int PendingRanges = 8 * 256;
constexpr int64_t PendingCells = (int64_t(sizeof(PendingRange)) * PendingRanges + 7) / 8;

template <typename Key>
int64_t radixSortKeysInPlace(Key* keys, int32_t count, PendingRange* pending) {
  using Range = PendingRange;
  constexpr int64_t ShortRange = 32;
  int top = 0;
  pending[top++] = {0, count, 8 * int(sizeof(Key)) - 8};
  int64_t work = 0;
  while (top > 0) {
    const Range r = pending[--top];
    const int64_t n = r.to - r.from;
    work += n;
    if (n <= ShortRange) {
      for (int64_t k = r.from + 1; k < r.to; k++) {
        const Key v = keys[k];
        int64_t j = k;
        for (; j > r.from && keys[j - 1] > v; j--) keys[j] = keys[j - 1];
        keys[j] = v;
      }
      continue;
    }
    int64_t count256[256] = {};
    for (int64_t k = r.from; k < r.to; k++) count256[(keys[k] >> r.shift) & 255]++;
    // A byte that every key of the range shares moves nothing.
    if (count256[(keys[r.from] >> r.shift) & 255] == n) {
      if (r.shift > 0) pending[top++] = {r.from, r.to, r.shift - 8};
      continue;
    }
    int64_t next[256], end[256];
    int64_t at = r.from;
    for (int d = 0; d < 256; d++) {
      next[d] = at;
      at += count256[d];
      end[d] = at;
    }
    // Each key is swapped straight into its bucket.
    for (int d = 0; d < 256; d++)
      while (next[d] < end[d]) {
        Key v = keys[next[d]];
        int b = int((v >> r.shift) & 255);
        while (b != d) {
          std::swap(v, keys[next[b]++]);
          b = int((v >> r.shift) & 255);
        }
        keys[next[d]++] = v;
      }
    if (r.shift == 0) continue;
    for (int d = 0; d < 256; d++)
      if (count256[d] > 1)
        pending[top++] = {int32_t(end[d] - count256[d]), int32_t(end[d]), r.shift - 8};
  }
  return work;
}

// Integer and single elements of one slice as unsigned keys of their
// width, in the order of the sort; the mapping is its own inverse for the
// integers. A single's NaNs map to the largest key in both directions (all
// of one bit pattern, given back from nanBits).
template <typename Key>
struct ElementKeys {
  ElementOrder order;
  bool descending;
  Key nanBits;
  static constexpr Key SignBit = Key(Key(1) << (8 * sizeof(Key) - 1));
  Key toKey(Key bits) const {
    if (order == ElementOrder::Float) {
      if ((bits & ~SignBit) > Key(0x7F800000)) return Key(~Key(0));
      const Key key = bits & SignBit ? Key(~bits) : Key(bits | SignBit);
      return descending ? Key(~key) : key;
    }
    const Key key = order == ElementOrder::Signed ? Key(bits ^ SignBit) : bits;
    return descending ? Key(~key) : key;
  }
  Key fromKey(Key key) const {
    if (order == ElementOrder::Float) {
      if (key == Key(~Key(0))) return nanBits;
      if (descending) key = Key(~key);
      return key & SignBit ? Key(key ^ SignBit) : Key(~key);
    }
    if (descending) key = Key(~key);
    return order == ElementOrder::Signed ? Key(key ^ SignBit) : key;
  }
};

template <typename Key>
int64_t sortElementKeys(uint8_t* data, ElementOrder order, int32_t count, int32_t stride,
                        bool descending, uint64_t* workspace) {
  ElementKeys<Key> map{order, descending, 0};
  auto load = [data, stride](int32_t k) {
    Key v;
    std::memcpy(&v, data + int64_t(k) * stride * int64_t(sizeof(Key)), sizeof v);
    return v;
  };
  if (order == ElementOrder::Float)
    for (int32_t k = 0; k < count; k++)
      if (map.toKey(load(k)) == Key(~Key(0))) {
        map.nanBits = load(k);
        break;
      }
  // A contiguous slice is sorted in its own storage, a strided one as a copy.
  Key* keys =
      stride == 1 ? reinterpret_cast<Key*>(data) : reinterpret_cast<Key*>(workspace + PendingCells);
  for (int32_t k = 0; k < count; k++) keys[k] = map.toKey(load(k));
  const int64_t work =
      radixSortKeysInPlace(keys, count, reinterpret_cast<PendingRange*>(workspace));
  for (int32_t k = 0; k < count; k++) {
    const Key v = map.fromKey(keys[k]);
    std::memcpy(data + int64_t(k) * stride * int64_t(sizeof(Key)), &v, sizeof v);
  }
  return 2 * int64_t(count) + work;
}

// Cells of a bit set of count bits.
inline int64_t bitCells(int32_t count) { return (int64_t(count) + 63) / 64; }

// Key k of an array of keys that may be a double array's own storage.
inline uint64_t loadKey(const uint64_t* keys, int64_t k) {
  uint64_t v;
  std::memcpy(&v, keys + k, 8);
  return v;
}

}  // namespace

DoubleCensus takeDoubleCensus(const double* keys, int32_t count, int32_t stride) {
  DoubleCensus c;
  for (int32_t k = 0; k < count; k++) {
    const double x = keys[at(k, stride)];
    if (x == 0) {
      if (!c.positiveZero && !c.negativeZero) c.zero = x;
      if (std::signbit(x))
        c.negativeZero = true;
      else
        c.positiveZero = true;
    } else if (std::isnan(x)) {
      const uint64_t bits = std::bit_cast<uint64_t>(x);
      if (c.nans++ == 0)
        c.nanBits = bits;
      else if (bits != c.nanBits)
        c.nanBitsDiffer = true;
    }
  }
  return c;
}

int64_t doubleSortWorkspaceCells(int32_t count, int32_t stride, bool withPositions) {
  if (count < RadixMinimumCount) return 0;
  // Without positions, a contiguous slice is sorted in place (an MSD radix
  // sort: ties are equal values) and a strided one as a copy. With them, the
  // stable LSD sort: a contiguous slice holds its own keys and the positions
  // serve as the spare keys, a strided one has both in the workspace; two
  // int32 arrays of indices and the signs of the zeros besides.
  if (!withPositions) return PendingCells + (stride == 1 ? 0 : count);
  const int64_t histogramCells = int64_t(sizeof(Histograms) / 8);
  const int64_t keyCells = stride == 1 ? 0 : 2 * int64_t(count);
  return keyCells + count + bitCells(count) + histogramCells;
}

int64_t sortDoublesFast(double* keys, int32_t count, int32_t stride, bool descending,
                        uint64_t* workspace) {
  if (count < RadixMinimumCount || !workspace)
    return shellSortDoubles(keys, count, stride, descending);
  const Census c = takeCensus(keys, count, stride);
  if ((c.positiveZero && c.negativeZero) || c.nanBitsDiffer)
    return count + shellSortDoubles(keys, count, stride, descending);
  // A contiguous slice is sorted in its own storage, a strided one as a copy.
  uint64_t* key = stride == 1 ? reinterpret_cast<uint64_t*>(keys) : workspace + PendingCells;
  for (int32_t k = 0; k < count; k++) {
    const uint64_t v = orderKey(keys[at(k, stride)], descending);
    std::memcpy(key + k, &v, 8);
  }
  const int64_t work =
      radixSortKeysInPlace<uint64_t>(key, count, reinterpret_cast<PendingRange*>(workspace));
  for (int32_t k = 0; k < count; k++)
    keys[at(k, stride)] = valueOfKey(loadKey(key, k), descending, c);
  return 2 * int64_t(count) + work;
}

int64_t sortDoublesWithPositions(double* keys, double* positions, int32_t count, int32_t stride,
                                 bool descending, uint64_t* workspace) {
  bool inOrder = count >= RadixMinimumCount && workspace;
  for (int32_t k = 0; k < count && inOrder; k++) inOrder = positions[at(k, stride)] == k + 1;
  const Census c = inOrder ? takeCensus(keys, count, stride) : Census{};
  // Positions other than 1 .. count, or NaNs that the Shell passes place.
  if (!inOrder || c.nans > 1)
    return count + shellSortDoublesWithCompanion(keys, positions, count, stride, descending);
  const bool inPlace = stride == 1;
  uint64_t* key = inPlace ? reinterpret_cast<uint64_t*>(keys) : workspace;
  uint64_t* spare = inPlace ? reinterpret_cast<uint64_t*>(positions) : workspace + count;
  uint64_t* rest = inPlace ? workspace : workspace + 2 * int64_t(count);
  int32_t* index = reinterpret_cast<int32_t*>(rest);
  int32_t* spareIndex = index + count;
  uint64_t* negative = rest + count;  // sign of each zero, by position
  Histograms* h = reinterpret_cast<Histograms*>(negative + bitCells(count));
  const bool mixedZeros = c.positiveZero && c.negativeZero;
  if (mixedZeros) std::memset(negative, 0, size_t(bitCells(count)) * 8);
  for (int32_t k = 0; k < count; k++) {
    const double x = keys[at(k, stride)];
    if (mixedZeros && x == 0 && std::signbit(x)) negative[k / 64] |= uint64_t(1) << (k % 64);
    const uint64_t v = orderKey(x, descending);
    std::memcpy(key + k, &v, 8);
    index[k] = k;
  }
  const int64_t work = radixSortKeys(key, spare, index, spareIndex, count, h);
  // Equal keys kept their order; the zeros get their signs back by position.
  for (int32_t k = 0; k < count; k++) {
    double x = valueOfKey(loadKey(key, k), descending, c);
    const int32_t from = index[k];
    if (mixedZeros && x == 0) x = (negative[from / 64] >> (from % 64)) & 1 ? -0.0 : 0.0;
    keys[at(k, stride)] = x;
    positions[at(k, stride)] = from + 1;
  }
  return 3 * int64_t(count) + work;
}

int64_t elementSortWorkspaceCells(int32_t elementSize, int32_t count, int32_t stride) {
  if (count < RadixMinimumCount) return -1;
  return PendingCells + (stride == 1 ? 0 : (int64_t(count) * elementSize + 7) / 8);
}

bool singlesSortByValue(const float* values, int64_t count) {
  bool positiveZero = false, negativeZero = false, nan = false;
  uint32_t nanBits = 0;
  for (int64_t k = 0; k < count; k++) {
    const float x = values[k];
    if (x == 0) {
      (std::signbit(x) ? negativeZero : positiveZero) = true;
    } else if (std::isnan(x)) {
      const uint32_t bits = std::bit_cast<uint32_t>(x);
      if (nan && bits != nanBits) return false;
      nan = true;
      nanBits = bits;
    }
  }
  return !(positiveZero && negativeZero);
}

int64_t sortElementsFast(void* data, int32_t elementSize, ElementOrder order, int32_t count,
                         int32_t stride, bool descending, uint64_t* workspace) {
  uint8_t* bytes = static_cast<uint8_t*>(data);
  switch (elementSize) {
    case 1:
      return sortElementKeys<uint8_t>(bytes, order, count, stride, descending, workspace);
    case 2:
      return sortElementKeys<uint16_t>(bytes, order, count, stride, descending, workspace);
    case 4:
      return sortElementKeys<uint32_t>(bytes, order, count, stride, descending, workspace);
    default:
      return sortElementKeys<uint64_t>(bytes, order, count, stride, descending, workspace);
  }
}
