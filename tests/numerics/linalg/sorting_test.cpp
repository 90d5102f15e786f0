#include "numerics/linalg/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace sorting_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
using Doubles = std::vector<double>;

// Equality that treats NaN as equal to NaN.
void expectSame(const Doubles& got, const Doubles& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); k++) {
    if (std::isnan(want[k])) {
      EXPECT_TRUE(std::isnan(got[k])) << "at " << k;
    } else {
      EXPECT_EQ(got[k], want[k]) << "at " << k;
    }
  }
}

TEST(SortingKernels, DoublesPutNanLastInBothDirections) {
  Doubles up = {3, NaN, 1, 2}, down = up;
  shellSortDoubles(up.data(), 4, 1, false);
  shellSortDoubles(down.data(), 4, 1, true);
  expectSame(up, {1, 2, 3, NaN});
  expectSame(down, {3, 2, 1, NaN});
}

TEST(SortingKernels, CountsZeroAndOneAreLeftAlone) {
  Doubles x = {5, 4};
  shellSortDoubles(x.data(), 1, 1, false);
  shellSortDoubles(x.data(), 0, 1, false);
  expectSame(x, {5, 4});
  int32_t idx[2] = {7, 7};
  sortIndicesWithComparator(
      1, [](int32_t, int32_t, void*) { return 0; }, idx, nullptr, false);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 7);
}

// Counts around the gaps 4 and 13, against a reference order; the keys hold
// many repeats and NaNs.
TEST(SortingKernels, DoublesMatchReferenceAcrossGapSizes) {
  for (int count : {2, 4, 5, 13, 14, 40, 41, 200}) {
    Doubles x(static_cast<size_t>(count));
    for (int k = 0; k < count; k++) x[size_t(k)] = (k * 37) % 11 == 3 ? NaN : double((k * 29) % 17);
    Doubles want = x;
    std::stable_sort(want.begin(), want.end(), [](double a, double b) {
      return std::isnan(a) ? false : (std::isnan(b) ? true : a < b);
    });
    shellSortDoubles(x.data(), count, 1, false);
    expectSame(x, want);
  }
}

TEST(SortingKernels, StridedAndNegativeStride) {
  // Every second element: a column of a 3 x 2 matrix stored row by row.
  Doubles m = {3, 9, 1, 8, 2, 7};
  shellSortDoubles(m.data(), 3, 2, false);
  expectSame(m, {1, 9, 2, 8, 3, 7});
  // Ascending from the last element backwards leaves memory descending.
  Doubles x = {1, 3, 2};
  int32_t index[3] = {10, 30, 20};
  shellSortDoublesWithIndex(x.data() + 2, index + 2, 3, -1);
  expectSame(x, {3, 2, 1});
  EXPECT_EQ(index[0], 30);
  EXPECT_EQ(index[1], 20);
  EXPECT_EQ(index[2], 10);
}

TEST(SortingKernels, CompanionKeepsEqualKeysInCompanionOrder) {
  Doubles keys = {2, 1, 2}, comp = {1, 2, 3};
  shellSortDoublesWithCompanion(keys.data(), comp.data(), 3, 1, false);
  expectSame(keys, {1, 2, 2});
  expectSame(comp, {2, 1, 3});
  keys = {2, 1, 2};
  comp = {1, 2, 3};
  shellSortDoublesWithCompanion(keys.data(), comp.data(), 3, 1, true);
  expectSame(keys, {2, 2, 1});
  expectSame(comp, {1, 3, 2});
  // Stable over many repeats, after the larger gaps have mixed them.
  Doubles k2(50), c2(50);
  for (int k = 0; k < 50; k++) k2[size_t(k)] = k % 3, c2[size_t(k)] = k + 1;
  shellSortDoublesWithCompanion(k2.data(), c2.data(), 50, 1, true);
  for (int k = 1; k < 50; k++)
    if (k2[size_t(k)] == k2[size_t(k - 1)]) {
      EXPECT_LT(c2[size_t(k - 1)], c2[size_t(k)]);
    }
}

TEST(SortingKernels, ComplexByMagnitudeThenRealThenImaginary) {
  Doubles re = {0, -3, 3}, im = {3, 0, 0}, comp = {1, 2, 3};
  shellSortComplexByMagnitude(re.data(), im.data(), comp.data(), 3, 1, false);
  expectSame(re, {0, -3, 3});
  expectSame(im, {3, 0, 0});
  expectSame(comp, {1, 2, 3});
  // 1-1i, 2, 1+1i, 0.5: magnitudes 2, 4, 2, 0.25; equal |Re| goes by Im.
  re = {1, 2, 1, 0.5};
  im = {1, 0, -1, 0};
  comp = {1, 2, 3, 4};
  shellSortComplexByMagnitude(re.data(), im.data(), comp.data(), 4, 1, false);
  expectSame(re, {0.5, 1, 1, 2});
  expectSame(im, {0, -1, 1, 0});
  expectSame(comp, {4, 3, 1, 2});
  shellSortComplexByMagnitude(re.data(), im.data(), nullptr, 4, 1, true);
  expectSame(re, {2, 1, 1, 0.5});
  expectSame(im, {0, 1, -1, 0});
}

TEST(SortingKernels, ComplexWithNanPartGoesLast) {
  Doubles re = {NaN, 2, 1}, im = {0, 0, NaN}, comp = {1, 2, 3};
  shellSortComplexByMagnitude(re.data(), im.data(), comp.data(), 3, 1, true);
  expectSame(comp, {2, 1, 3});
}

TEST(SortingKernels, IndexSortIsStableInBothDirections) {
  const int32_t keys[6] = {3, 1, 3, 2, 1, 3};
  auto byKey = [](int32_t a, int32_t b, void* user) {
    const int32_t* k = static_cast<const int32_t*>(user);
    return k[a] < k[b] ? -1 : (k[a] > k[b] ? 1 : 0);
  };
  int32_t idx[6];
  sortIndicesWithComparator(6, byKey, idx, const_cast<int32_t*>(keys), false);
  EXPECT_EQ(std::vector<int32_t>(idx, idx + 6), (std::vector<int32_t>{1, 4, 3, 0, 2, 5}));
  sortIndicesWithComparator(6, byKey, idx, const_cast<int32_t*>(keys), true);
  EXPECT_EQ(std::vector<int32_t>(idx, idx + 6), (std::vector<int32_t>{0, 2, 5, 3, 1, 4}));
  int32_t all[20];
  sortIndicesWithComparator(
      20, [](int32_t, int32_t, void*) { return 0; }, all, nullptr, true);
  for (int k = 0; k < 20; k++) EXPECT_EQ(all[k], k);
}

// The index sort as it was: a Shell sort with the gaps 1, 4, 13 ... and the
// key (answer, index). Its result defines the order the kernel must give.
void referenceIndexSort(int32_t count, IndexCompareFn compare, int32_t* idx, void* user,
                        bool descending) {
  for (int32_t k = 0; k < count; k++) idx[k] = k;
  int64_t h = 1;
  while (h < count) h = 3 * h + 1;
  while (h > 1) {
    h /= 3;
    for (int64_t k = h; k < count; k++) {
      const int32_t v = idx[k];
      int64_t j = k;
      for (; j >= h; j -= h) {
        const int32_t w = idx[j - h];
        int r = compare(v, w, user);
        if (descending) r = -r;
        if (!(r < 0 || (r == 0 && w > v))) break;
        idx[j] = w;
      }
      idx[j] = v;
    }
  }
}

// Seeded keys in a small range (many ties) or answers at random.
struct SeededComparator {
  std::vector<int32_t> keys;
  uint32_t state;
  int64_t calls = 0;
  static int byKey(int32_t a, int32_t b, void* user) {
    auto* c = static_cast<SeededComparator*>(user);
    c->calls++;
    const int32_t x = c->keys.at(size_t(a)), y = c->keys.at(size_t(b));
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  static int atRandom(int32_t a, int32_t b, void* user) {
    auto* c = static_cast<SeededComparator*>(user);
    c->calls++;
    (void)c->keys.at(size_t(a)), (void)c->keys.at(size_t(b));
    c->state = c->state * 1664525u + 1013904223u;
    return int(c->state >> 30) % 3 - 1;
  }
};

std::vector<int32_t> indexCounts() {
  std::vector<int32_t> counts;
  for (int32_t n = 0; n <= 40; n++) counts.push_back(n);
  for (int32_t n : {63, 64, 65, 127, 128, 129, 500, 1023, 1024, 1025, 2000}) counts.push_back(n);
  return counts;
}

// The merge sort (with workspace) and the heap sort (without) give the old
// kernel's order for every count and direction, on keys with few distinct
// values, many distinct values and all equal; the comparisons stay within
// n log2 n (merge) and 2 n log2 n + n (heap).
TEST(SortingKernels, IndexSortGivesTheShellSortOrder) {
  uint32_t seed = 11;
  for (int32_t n : indexCounts()) {
    for (int32_t range : {1, 3, 50, 1 << 20}) {
      SeededComparator c{std::vector<int32_t>(static_cast<size_t>(n)), 0};
      for (auto& k : c.keys) k = int32_t((seed = seed * 1664525u + 1013904223u) >> 8) % range;
      const double log2n = n > 1 ? std::ceil(std::log2(double(n))) : 0;
      for (bool descending : {false, true}) {
        std::vector<int32_t> want(static_cast<size_t>(n)), got(static_cast<size_t>(n)),
            work(static_cast<size_t>(n));
        referenceIndexSort(n, SeededComparator::byKey, want.data(), &c, descending);
        for (bool withWork : {true, false}) {
          c.calls = 0;
          std::fill(got.begin(), got.end(), -1);
          sortIndicesWithComparator(n, SeededComparator::byKey, got.data(), &c, descending,
                                    withWork ? work.data() : nullptr);
          EXPECT_EQ(got, want) << n << " " << range << " " << descending << " " << withWork;
          EXPECT_LE(double(c.calls), withWork ? n * log2n : 2 * n * (log2n + 1))
              << n << " " << withWork;
        }
      }
    }
  }
}

// A comparator that answers at random: both forms end, stay within the
// arrays (checked by the sanitizers and the keys' at()) and leave a
// permutation of 0 .. n-1.
TEST(SortingKernels, IndexSortSurvivesAnInconsistentComparator) {
  for (int32_t n : indexCounts()) {
    for (bool withWork : {true, false}) {
      SeededComparator c{std::vector<int32_t>(static_cast<size_t>(n)), uint32_t(n) * 7u + 1u};
      std::vector<int32_t> got(static_cast<size_t>(n)), work(static_cast<size_t>(n));
      sortIndicesWithComparator(n, SeededComparator::atRandom, got.data(), &c, n % 2 == 1,
                                withWork ? work.data() : nullptr);
      std::sort(got.begin(), got.end());
      for (int32_t k = 0; k < n; k++) ASSERT_EQ(got[size_t(k)], k) << n << " " << withWork;
    }
  }
}

// Input already in order: one comparison per merge, n - 1 in all.
TEST(SortingKernels, IndexSortOfOrderedInputIsLinear) {
  for (int32_t n : {2, 5, 14, 1000}) {
    SeededComparator c{std::vector<int32_t>(static_cast<size_t>(n)), 0};
    for (int32_t k = 0; k < n; k++) c.keys[size_t(k)] = k / 3;
    std::vector<int32_t> got(static_cast<size_t>(n)), work(static_cast<size_t>(n));
    sortIndicesWithComparator(n, SeededComparator::byKey, got.data(), &c, false, work.data());
    EXPECT_EQ(c.calls, n - 1) << n;
  }
}

// Pseudo-random keys with many ties and NaNs, sorted with positions as
// companion in both directions, against a reference stable sort. NaNs are
// not equal to each other, so only their set of positions is fixed.
TEST(SortingKernels, CompanionSortMatchesAReferenceStableSort) {
  uint32_t s = 7;
  for (int count : {3, 17, 100, 1000}) {
    for (bool descending : {false, true}) {
      Doubles keys(static_cast<size_t>(count)), positions(static_cast<size_t>(count));
      for (int k = 0; k < count; k++) {
        s = s * 1664525u + 1013904223u;
        const int r = int(s >> 24) % 12;
        keys[size_t(k)] = r == 0 ? NaN : double(r % 5);
        positions[size_t(k)] = k + 1;
      }
      std::vector<std::pair<double, double>> want;
      for (int k = 0; k < count; k++) want.push_back({keys[size_t(k)], positions[size_t(k)]});
      std::stable_sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
        if (std::isnan(a.first)) return false;
        if (std::isnan(b.first)) return true;
        return descending ? a.first > b.first : a.first < b.first;
      });
      shellSortDoublesWithCompanion(keys.data(), positions.data(), count, 1, descending);
      int numbers = 0;
      while (numbers < count && !std::isnan(want[size_t(numbers)].first)) numbers++;
      for (int k = 0; k < numbers; k++) {
        EXPECT_EQ(positions[size_t(k)], want[size_t(k)].second) << count << " at " << k;
      }
      Doubles nanPositions(positions.begin() + numbers, positions.end()), wantNan;
      for (int k = numbers; k < count; k++) wantNan.push_back(want[size_t(k)].second);
      std::sort(nanPositions.begin(), nanPositions.end());
      EXPECT_EQ(nanPositions, wantNan) << count;
    }
  }
}

// The order of the set operations: squared magnitude, real part, imaginary
// part, position; equal values end adjacent and NaN values last.
TEST(SortingKernels, ComplexForSetsBringsEqualValuesTogether) {
  Doubles re = {3, 0, 3, -3, NaN, 3}, im = {0, 3, 0, 0, 0, 0}, pos = {1, 2, 3, 4, 5, 6};
  shellSortComplexForSets(re.data(), im.data(), pos.data(), 6);
  expectSame(re, {-3, 0, 3, 3, 3, NaN});
  expectSame(im, {0, 3, 0, 0, 0, 0});
  expectSame(pos, {4, 2, 1, 3, 6, 5});
  // Without positions; magnitudes that overflow still order by parts.
  re = {2e200, 1e200, 1, 1};
  im = {0, 0, -1, 1};
  shellSortComplexForSets(re.data(), im.data(), nullptr, 4);
  expectSame(re, {1, 1, 1e200, 2e200});
  expectSame(im, {-1, 1, 0, 0});
}

TEST(SortingKernels, Int32KernelsAndTwoCompanions) {
  std::vector<int32_t> k = {5, -2, 9, 0, -2}, c = {1, 2, 3, 4, 5};
  shellSortInt32Pairs(k.data(), c.data(), 5);
  EXPECT_EQ(k, (std::vector<int32_t>{-2, -2, 0, 5, 9}));
  EXPECT_EQ(c[2], 4);
  std::vector<int32_t> only = {3, -7, 1};
  shellSortInt32(only.data(), 3);
  EXPECT_EQ(only, (std::vector<int32_t>{-7, 1, 3}));
  // Companions and tie-break strided by 2 (interleaved storage).
  Doubles keys = {4, 1, 4, NaN}, a = {10, 0, 20, 0, 30, 0, 40, 0}, b = a,
          tie = {1, 0, 2, 0, 3, 0, 4, 0};
  shellSortDoublesWithTwoCompanions(keys.data(), a.data(), b.data(), tie.data(), 4, 2, true);
  expectSame(keys, {4, 4, 1, NaN});
  expectSame(a, {10, 0, 30, 0, 20, 0, 40, 0});
  expectSame(tie, {1, 0, 3, 0, 2, 0, 4, 0});
}

// The radix sorts give the Shell sorts' bits: random slices past the radix
// threshold, contiguous and strided, both directions, with ties, both
// zeros, NaNs of both signs (one, several), infinities and wide
// magnitudes; with positions the positions too.
TEST(SortingKernels, RadixSortsGiveTheShellSortBits) {
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 33;
  };
  struct Case {
    const char* what;
    double (*value)(uint64_t r);
  };
  const Case cases[] = {
      {"ties", [](uint64_t r) { return double(int(r % 21) - 10); }},
      {"negative zeros", [](uint64_t r) { return r % 5 == 0 ? -0.0 : double(r % 7) - 3 + 0.5; }},
      {"both zeros", [](uint64_t r) { return r % 3 == 0 ? -0.0 : double(int(r % 5) - 2); }},
      {"one kind of NaN", [](uint64_t r) { return r % 9 == 0 ? NaN : double(r % 1000) / 7; }},
      {"NaNs of both signs", [](uint64_t r) { return r % 9 == 0   ? -NaN
                                                     : r % 7 == 0 ? NaN
                                                                  : 1.0; }},
      {"infinities",
       [](uint64_t r) {
         return r % 4 == 0 ? (r % 8 == 0 ? 1e308 : -1e308) * 10 : double(r) * 1e-300;
       }},
      {"wide", [](uint64_t r) { return std::ldexp(double(r % 1000) - 500, int(r % 2000) - 1000); }},
  };
  for (const Case& c : cases)
    for (int32_t count : {255, 256, 1100})
      for (int32_t stride : {1, 3})
        for (bool descending : {false, true})
          for (bool withPositions : {false, true}) {
            Doubles x(size_t(count) * stride), positions(x.size());
            for (double& v : x) v = c.value(next());
            for (int32_t k = 0; k < count; k++) positions[size_t(k) * stride] = k + 1;
            Doubles wantX = x, wantP = positions, gotX = x, gotP = positions;
            std::vector<uint64_t> work(
                size_t(doubleSortWorkspaceCells(count, stride, withPositions)));
            if (withPositions) {
              shellSortDoublesWithCompanion(wantX.data(), wantP.data(), count, stride, descending);
              sortDoublesWithPositions(gotX.data(), gotP.data(), count, stride, descending,
                                       work.data());
            } else {
              shellSortDoubles(wantX.data(), count, stride, descending);
              sortDoublesFast(gotX.data(), count, stride, descending, work.data());
            }
            for (size_t k = 0; k < x.size(); k++) {
              ASSERT_EQ(std::bit_cast<uint64_t>(gotX[k]), std::bit_cast<uint64_t>(wantX[k]))
                  << c.what << " count " << count << " stride " << stride << " descending "
                  << descending << " positions " << withPositions << " at " << k;
              ASSERT_EQ(gotP[k], wantP[k]) << c.what << " count " << count << " at " << k;
            }
          }
}

// Slices whose positions are not 1 .. count are sorted as the companion sort
// does (ties by companion value).
TEST(SortingKernels, RadixSortWithOtherPositionsFallsBackToTheCompanionOrder) {
  const int32_t count = 600;
  Doubles x(count), p(count);
  for (int32_t k = 0; k < count; k++) {
    x[k] = k % 4;
    p[k] = count - k;
  }
  Doubles wantX = x, wantP = p;
  std::vector<uint64_t> work(size_t(doubleSortWorkspaceCells(count, 1, true)));
  shellSortDoublesWithCompanion(wantX.data(), wantP.data(), count, 1, false);
  sortDoublesWithPositions(x.data(), p.data(), count, 1, false, work.data());
  expectSame(x, wantX);
  expectSame(p, wantP);
}

// The radix sort of integer and single elements against a stable sort by
// value (singles: NaNs last in both directions), bit for bit: every width
// and signedness over the whole range of bits, singles with one kind of
// zero and one NaN pattern, contiguous and strided, both directions, on both
// sides of the length from which it sorts at all; the elements between the
// strided keys are left alone.
// The float a 4-byte key holds; the float order is only used with those, and
// keys of other sizes never reach the copy.
template <typename T>
float keyAsFloat(T v) {
  float f = 0;
  if constexpr (sizeof(T) == sizeof(float)) std::memcpy(&f, &v, sizeof f);
  return f;
}

template <typename T>
void checkElementRadixSort(ElementOrder order, uint64_t (*bits)(uint64_t r), const char* what) {
  uint64_t seed = 99;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 17;
  };
  auto less = [order](T a, T b) {
    if (order != ElementOrder::Float) return a < b;
    const float fa = keyAsFloat(a), fb = keyAsFloat(b);
    return !std::isnan(fa) && (std::isnan(fb) || fa < fb);
  };
  ASSERT_LT(elementSortWorkspaceCells(sizeof(T), 255, 1), 0);
  for (int32_t count : {256, 257, 1500})
    for (int32_t stride : {1, 3})
      for (bool descending : {false, true}) {
        std::vector<T> x(size_t(count) * stride);
        for (T& v : x) {
          const uint64_t b = bits(next());
          std::memcpy(&v, &b, sizeof v);
        }
        std::vector<T> keys(static_cast<size_t>(count)), want = x;
        for (int32_t k = 0; k < count; k++) keys[size_t(k)] = x[size_t(k) * stride];
        std::stable_sort(keys.begin(), keys.end(), [&](T a, T b) {
          if (order == ElementOrder::Float) {
            const float fa = keyAsFloat(a), fb = keyAsFloat(b);
            if (std::isnan(fa) || std::isnan(fb)) return !std::isnan(fa) && std::isnan(fb);
          }
          return descending ? less(b, a) : less(a, b);
        });
        for (int32_t k = 0; k < count; k++) want[size_t(k) * stride] = keys[size_t(k)];
        std::vector<uint64_t> work(size_t(elementSortWorkspaceCells(sizeof(T), count, stride)));
        sortElementsFast(x.data(), sizeof(T), order, count, stride, descending, work.data());
        for (size_t k = 0; k < x.size(); k++)
          ASSERT_EQ(x[k], want[k]) << what << " count " << count << " stride " << stride
                                   << " descending " << descending << " at " << k;
      }
}

TEST(SortingKernels, ElementRadixSortGivesTheValueOrder) {
  auto any = [](uint64_t r) -> uint64_t { return r * 0x9E3779B97F4A7C15ULL; };
  auto few = [](uint64_t r) -> uint64_t { return (r % 7) * 0x0101010101010101ULL; };
  checkElementRadixSort<uint8_t>(ElementOrder::Unsigned, any, "uint8");
  checkElementRadixSort<int8_t>(ElementOrder::Signed, any, "int8");
  checkElementRadixSort<uint16_t>(ElementOrder::Unsigned, any, "uint16");
  checkElementRadixSort<int16_t>(ElementOrder::Signed, few, "int16 ties");
  checkElementRadixSort<uint32_t>(ElementOrder::Unsigned, any, "uint32");
  checkElementRadixSort<int32_t>(ElementOrder::Signed, any, "int32");
  checkElementRadixSort<uint64_t>(ElementOrder::Unsigned, any, "uint64");
  checkElementRadixSort<int64_t>(ElementOrder::Signed, any, "int64");
  checkElementRadixSort<int64_t>(ElementOrder::Signed, few, "int64 ties");
  // Singles: wide values and infinities with -0 only, or few values with
  // +0 and one NaN pattern (of the sign bit set, as -NaN).
  checkElementRadixSort<uint32_t>(
      ElementOrder::Float,
      [](uint64_t r) -> uint64_t {
        const uint64_t b = (r * 0x9E3779B97F4A7C15ULL) >> 32;
        if (r % 11 == 0) return uint64_t(r % 2 ? 0xFF800000u : 0x7F800000u);
        if (r % 13 == 0) return uint64_t(0x80000000u);
        return (b & 0x7F800000u) == 0x7F800000u ? b ^ 0x40000000u : b;
      },
      "single wide");
  checkElementRadixSort<uint32_t>(
      ElementOrder::Float,
      [](uint64_t r) -> uint64_t {
        const float v[] = {0.0f, 1.5f, -2.0f, 3e-40f, -3e-40f, 7.0f};
        uint32_t b;
        std::memcpy(&b, &v[r % 6], 4);
        return uint64_t(r % 9 == 0 ? 0xFFC00000u : b);
      },
      "single few");
  std::vector<float> alike = {1.0f, 0.0f, NAN, NAN}, zeros = {0.0f, -0.0f}, nans = {NAN, -NAN};
  EXPECT_TRUE(singlesSortByValue(alike.data(), 4));
  EXPECT_FALSE(singlesSortByValue(zeros.data(), 2));
  EXPECT_FALSE(singlesSortByValue(nans.data(), 2));
}

}  // namespace sorting_test
