// Vector lanes for conv: a block of outputs t0 .. t0 + L - 1 takes, for
// each i, the term x[i] y[t - i] of every lane at once; the y elements of
// the lanes are contiguous. Terms that only some lanes have (near the ends
// of y) are masked to +0: a sum that starts at +0 is never -0, so adding +0
// changes no bit.
#include "engine/natives/conv_lanes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "engine/core/vector_instructions.h"

// The wide vector helpers below are always inlined into functions compiled
// for their instruction set, so the ABI of a wide vector return that g++
// warns about never crosses a call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace convlanes {

namespace {

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));
using U2 = uint64_t __attribute__((vector_size(16)));
using U4 = uint64_t __attribute__((vector_size(32)));
using U8 = uint64_t __attribute__((vector_size(64)));

// The vector of bit masks as wide as V.
template <class V>
struct MaskOf;
template <>
struct MaskOf<V2> {
  using type = U2;
};
template <>
struct MaskOf<V4> {
  using type = U4;
};
template <>
struct MaskOf<V8> {
  using type = U8;
};

template <class V>
constexpr int Width = int(sizeof(V) / sizeof(double));

// Every lane s, as one initializer: filled lane by lane the compiler makes a
// chain of masked broadcasts, each waiting for the one before.
template <class V, size_t... Lane>
[[gnu::always_inline]] inline V splatLanes(double s, std::index_sequence<Lane...>) {
  return V{((void)Lane, s)...};
}
template <class V>
[[gnu::always_inline]] inline V splat(double s) {
  return splatLanes<V>(s, std::make_index_sequence<size_t(Width<V>)>{});
}

template <class V>
[[gnu::always_inline]] inline V load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline int64_t firstTerm(int64_t t, int64_t ly) { return std::max<int64_t>(0, t - (ly - 1)); }
inline int64_t lastTerm(int64_t t, int64_t lx) { return std::min(lx - 1, t); }

// Lane masks read from tables: 64 zero words then 64 of all ones, and the
// reverse. From suffixMask + 64 - s lanes s and above are on; from
// prefixMask + 63 - c lanes c and below.
struct MaskTables {
  uint64_t suffix[128], prefix[128];
  constexpr MaskTables() : suffix(), prefix() {
    for (int k = 0; k < 64; k++) suffix[64 + k] = prefix[k] = ~uint64_t(0);
  }
};
constexpr MaskTables masks;

// The terms i in [from, to] of the block at t0, each kept only in the lanes
// whose y index t0 + lane - i lies in [0, ly): lanes i - t0 and above, and
// ly - 1 - t0 + i and below.
template <class V, int Vectors>
[[gnu::always_inline]] inline void maskedTerms(const Run& r, int64_t t0, int64_t from, int64_t to,
                                               V* acc) {
  using M = typename MaskOf<V>::type;
  constexpr int W = Width<V>, L = W * Vectors;
  for (int64_t i = from; i <= to; i++) {
    const int64_t s = std::clamp<int64_t>(i - t0, 0, L);
    const int64_t c = std::clamp<int64_t>(r.ly - 1 - t0 + i, -1, L - 1);
    const uint64_t* low = masks.suffix + 64 - s;
    const uint64_t* high = masks.prefix + 63 - c;
    const V a = splat<V>(r.x[i * r.xStep]);
    const double* yi = r.y + (t0 - i);
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; v++) {
      M keep, below;
      std::memcpy(&keep, low + v * W, sizeof keep);
      std::memcpy(&below, high + v * W, sizeof below);
      const V p = a * load<V>(yi + v * W);
      acc[v] = acc[v] + (V)((M)p & keep & below);
    }
  }
}

// The terms i in [from, to] that every lane of the block has.
template <class V, int Vectors>
[[gnu::always_inline]] inline void commonTerms(const Run& r, int64_t t0, int64_t from, int64_t to,
                                               V* acc) {
  constexpr int W = Width<V>;
  for (int64_t i = from; i <= to; i++) {
    const V a = splat<V>(r.x[i * r.xStep]);
    const double* yi = r.y + (t0 - i);
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; v++) acc[v] = acc[v] + a * load<V>(yi + v * W);
  }
}

template <class V, int Vectors>
[[gnu::always_inline]] inline void blocks(const Run& r, int64_t k0, int64_t k1) {
  constexpr int L = Width<V> * Vectors;
  for (int64_t k = k0; k < k1; k += L) {
    const int64_t t0 = k + r.offset;
    // Lanes' terms together span [first, last]; all lanes have [lo, hi].
    const int64_t first = firstTerm(t0, r.ly), last = lastTerm(t0 + L - 1, r.lx);
    const int64_t lo = firstTerm(t0 + L - 1, r.ly), hi = lastTerm(t0, r.lx);
    V acc[Vectors];
    for (int v = 0; v < Vectors; v++) acc[v] = splat<V>(0);
    if (r.xFinite) {
      commonTerms<V, Vectors>(r, t0, first, last, acc);
    } else if (lo > hi) {
      maskedTerms<V, Vectors>(r, t0, first, last, acc);
    } else {
      maskedTerms<V, Vectors>(r, t0, first, lo - 1, acc);
      commonTerms<V, Vectors>(r, t0, lo, hi, acc);
      maskedTerms<V, Vectors>(r, t0, hi + 1, last, acc);
    }
    double sums[L];
    std::memcpy(sums, acc, sizeof sums);
    const int64_t n = std::min<int64_t>(L, k1 - k);
    for (int64_t j = 0; j < n; j++) r.out[(k + j) * r.outStep] = sums[j];
  }
}

// Eight accumulators per block; four where y is too short for eight to
// pay, so that its outputs still go a vector at a time.
__attribute__((target("avx512f"))) void blocksAvx512(const Run& r, int64_t k0, int64_t k1) {
  blocks<V8, 8>(r, k0, k1);
}
__attribute__((target("avx512f"))) void halfBlocksAvx512(const Run& r, int64_t k0, int64_t k1) {
  blocks<V8, 4>(r, k0, k1);
}
__attribute__((target("avx2"))) void blocksAvx2(const Run& r, int64_t k0, int64_t k1) {
  blocks<V4, 8>(r, k0, k1);
}
void blocksBase(const Run& r, int64_t k0, int64_t k1) { blocks<V2, 8>(r, k0, k1); }

struct Kernel {
  int lanes;
  void (*run)(const Run&, int64_t, int64_t);
};

// A block takes ly + lanes - 1 steps. Masked steps (about 2 x lanes of
// them) cost some three plain ones: below two blocks' worth of terms a
// narrower kernel, and in the end the eight sums of the plain loop, run
// faster. Without masks the widest kernel pays from half a block's worth.
// lanes 0: none pays.
Kernel chooseKernel(int widest, int64_t ly, bool xFinite) {
  const Kernel none{0, nullptr};
  const auto pick = [&](Kernel whole, Kernel half) {
    if (xFinite) return 2 * ly >= whole.lanes ? whole : none;
    if (ly >= 2 * whole.lanes) return whole;
    return half.run && ly >= 2 * half.lanes ? half : none;
  };
  if (widest >= 64 && vectorInstructions().avx512)
    return pick({Width<V8> * 8, blocksAvx512}, {Width<V8> * 4, halfBlocksAvx512});
  if (widest >= 32 && vectorInstructions().avx2) return pick({Width<V4> * 8, blocksAvx2}, none);
  return pick({Width<V2> * 8, blocksBase}, none);
}

std::atomic<int> widestVector{64};

Kernel kernel(int64_t ly, bool xFinite) {
  return chooseKernel(widestVector.load(std::memory_order_relaxed), ly, xFinite);
}

}  // namespace

int lanes(int64_t ly, bool xFinite) { return kernel(ly, xFinite).lanes; }

bool pays(int64_t ly) { return kernel(ly, true).lanes > 0 || kernel(ly, false).lanes > 0; }

void convolveBlocks(const Run& r, int64_t k0, int64_t k1) {
  kernel(r.ly, r.xFinite).run(r, k0, k1);
}

void setWidestVectorForTests(int bytes) { widestVector.store(bytes > 0 ? bytes : 64); }

}  // namespace convlanes
