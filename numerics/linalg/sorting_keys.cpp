// Doubles as unsigned match keys, sorted in place for finding equal values:
// an MSD radix sort (American flag) that moves an optional int32 payload
// with its key. Equal keys are equal values here, so their order among
// themselves does not matter and the sort needs no spare arrays.
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "numerics/linalg/sorting.h"

namespace {

struct KeyRange {
  int32_t from, to, shift;
};
// At most 255 waiting siblings on each of the 8 byte levels.
constexpr int KeyRanges = 8 * 256;
constexpr int32_t ShortKeyRange = 32;

inline uint64_t loadKeyAt(const uint64_t* keys, int64_t k) {
  uint64_t v;
  std::memcpy(&v, keys + k, 8);
  return v;
}
inline void storeKeyAt(uint64_t* keys, int64_t k, uint64_t v) { std::memcpy(keys + k, &v, 8); }

void insertionSortKeys(uint64_t* keys, int32_t* load, int32_t from, int32_t to) {
  for (int32_t k = from + 1; k < to; k++) {
    const uint64_t v = loadKeyAt(keys, k);
    const int32_t p = load ? load[k] : 0;
    int32_t j = k;
    for (; j > from && loadKeyAt(keys, j - 1) > v; j--) {
      storeKeyAt(keys, j, loadKeyAt(keys, j - 1));
      if (load) load[j] = load[j - 1];
    }
    storeKeyAt(keys, j, v);
    if (load) load[j] = p;
  }
}

// Moves every key of [from, to) straight into its bucket of the byte at
// shift (next and end: each bucket's first free place and its end).
void permuteIntoBuckets(uint64_t* keys, int32_t* load, int shift, int64_t* next,
                        const int64_t* end) {
  for (int d = 0; d < 256; d++)
    while (next[d] < end[d]) {
      uint64_t v = loadKeyAt(keys, next[d]);
      int32_t p = load ? load[next[d]] : 0;
      int b = int((v >> shift) & 255);
      while (b != d) {
        const int64_t to = next[b]++;
        const uint64_t w = loadKeyAt(keys, to);
        storeKeyAt(keys, to, v);
        v = w;
        if (load) std::swap(p, load[to]);
        b = int((v >> shift) & 255);
      }
      storeKeyAt(keys, next[d], v);
      if (load) load[next[d]] = p;
      next[d]++;
    }
}

}  // namespace

int64_t matchKeySortWorkspaceCells() { return (int64_t(sizeof(KeyRange)) * KeyRanges + 7) / 8; }

int64_t sortMatchKeysInPlace(uint64_t* keys, int32_t* payload, int32_t count, uint64_t* workspace) {
  KeyRange* pending = reinterpret_cast<KeyRange*>(workspace);
  int top = 0;
  if (count > 1) pending[top++] = {0, count, 56};
  int64_t work = 0;
  while (top > 0) {
    const KeyRange r = pending[--top];
    const int64_t n = r.to - r.from;
    work += n;
    if (n <= ShortKeyRange) {
      insertionSortKeys(keys, payload, r.from, r.to);
      continue;
    }
    int64_t counts[256] = {};
    for (int64_t k = r.from; k < r.to; k++) counts[(loadKeyAt(keys, k) >> r.shift) & 255]++;
    // A byte that every key of the range shares moves nothing.
    if (counts[(loadKeyAt(keys, r.from) >> r.shift) & 255] == n) {
      if (r.shift > 0) pending[top++] = {r.from, r.to, r.shift - 8};
      continue;
    }
    int64_t next[256], end[256];
    int64_t at = r.from;
    for (int d = 0; d < 256; d++) {
      next[d] = at;
      at += counts[d];
      end[d] = at;
    }
    permuteIntoBuckets(keys, payload, r.shift, next, end);
    work += n;
    if (r.shift == 0) continue;
    for (int d = 0; d < 256; d++)
      if (counts[d] > 1)
        pending[top++] = {int32_t(end[d] - counts[d]), int32_t(end[d]), r.shift - 8};
  }
  return work;
}
