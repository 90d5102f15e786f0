// In-place sorting kernels shared by sort, unique, the set operations,
// orderfields, the eigenvalue and singular value code and the indexing of
// the interpreter. The Shell sorts use the gaps 1, 4, 13, 40 ... below
// count, largest first, and one insertion step; the index sort is a merge
// sort (or a heap sort without workspace). They work on caller-owned arrays:
// no allocation, no recursion, no context, no status.
#pragma once

#include <bit>
#include <cstdint>

// Answers -1, 0 or 1 as the element named by indexA sorts before, together
// with, or after the one named by indexB.
using IndexCompareFn = int (*)(int32_t indexA, int32_t indexB, void* userData);

// One strided slice of keys, the user data of the typed comparators. Key k is
// at element offset k * stride from data (and from imaginary when not null).
struct SortKeyView {
  const void* data;
  const void* imaginary;  // single-precision imaginary parts, or null
  uint8_t nanPlacement;   // set for an ascending sort, clear for a descending one
  int32_t stride;
};

// Doubles by value; NaNs last in both directions. Any stride sign. The
// double Shell sorts answer the comparisons they made.
int64_t shellSortDoubles(double* keys, int32_t count, int32_t stride, bool descending);
// int32 ascending, contiguous.
void shellSortInt32(int32_t* keys, int32_t count);
// Nothing in the runtime calls it; its test keeps it working.
void shellSortInt32Pairs(int32_t* keys, int32_t* companion, int32_t count);
// Doubles with a companion moved alike; equal keys keep ascending companion
// values in both directions (stable when the companion holds positions).
int64_t shellSortDoublesWithCompanion(double* keys, double* companion, int32_t count,
                                      int32_t stride, bool descending);
// The same orders in O(n) passes (a stable radix sort) with the bits the
// Shell sorts give: slices whose equal elements differ (both zeros, NaNs of
// other bits; with positions two NaNs) and short slices go to the Shell
// sort. sortDoublesWithPositions expects the positions 1 .. count (else it
// sorts as shellSortDoublesWithCompanion). The workspace is
// doubleSortWorkspaceCells 8-byte cells (none below the radix sort's
// threshold; null runs the Shell sort); a contiguous slice is sorted in its
// own storage and, with positions, in theirs. Both answer the elements
// visited and comparisons made.
int64_t doubleSortWorkspaceCells(int32_t count, int32_t stride, bool withPositions);
// What a slice of doubles holds that the sorts' keys do not tell apart:
// zeros of either sign (zero: the first one) and NaNs (their count, the
// first one's bits, and whether another's differ).
struct DoubleCensus {
  int32_t nans = 0;
  bool positiveZero = false, negativeZero = false, nanBitsDiffer = false;
  uint64_t nanBits = 0;
  double zero = 0;
};
DoubleCensus takeDoubleCensus(const double* keys, int32_t count, int32_t stride);
int64_t sortDoublesFast(double* keys, int32_t count, int32_t stride, bool descending,
                        uint64_t* workspace);
int64_t sortDoublesWithPositions(double* keys, double* positions, int32_t count, int32_t stride,
                                 bool descending, uint64_t* workspace);
// One output of integer or single-precision elements of 1, 2, 4 or 8
// bytes, by value (NaNs last in both directions), in O(n) passes (an
// in-place radix sort): the index sort's bits wherever elements that
// compare equal are equal, which holds for the integers and for singles
// whose zeros are of one sign and whose NaNs of one bit pattern
// (singlesSortByValue over the data). The workspace is
// elementSortWorkspaceCells 8-byte cells, -1 for slices so short that the
// index sort is as fast; a contiguous slice is sorted in its own storage.
// Answers the elements visited.
enum class ElementOrder { Unsigned, Signed, Float };
int64_t elementSortWorkspaceCells(int32_t elementSize, int32_t count, int32_t stride);
bool singlesSortByValue(const float* values, int64_t count);
int64_t sortElementsFast(void* data, int32_t elementSize, ElementOrder order, int32_t count,
                         int32_t stride, bool descending, uint64_t* workspace);
// Complex values by squared magnitude, then |Re|, then Im, in the direction
// of the sort; the optional companion holds integer positions. Positive
// stride only.
void shellSortComplexByMagnitude(double* re, double* im, double* companion, int32_t count,
                                 int32_t stride, bool descending);
// Complex values in a total order for finding equal values: squared
// magnitude, then real part, then imaginary part, then the optional
// positions array (moved alike); values with a NaN part last, by position.
// Equal values end up adjacent. Ascending, contiguous.
void shellSortComplexForSets(double* re, double* im, double* positions, int32_t count);
// Fills indices with 0 .. count-1 and sorts them by compare; stable in both
// directions (ties by ascending index). With a workspace of count entries it
// needs about count log2 count comparisons, without one about twice that.
void sortIndicesWithComparator(int32_t count, IndexCompareFn compare, int32_t* indices,
                               void* userData, bool descending, int32_t* workspace = nullptr);
// Doubles ascending with an int32 array moved alike. Any stride sign.
void shellSortDoublesWithIndex(double* keys, int32_t* index, int32_t count, int32_t stride);
// Contiguous double keys with two strided companions and an optional
// tie-break array (also strided) that orders equal keys ascending.
// Nothing in the runtime calls it; its test keeps it working.
void shellSortDoublesWithTwoCompanions(double* keys, double* companionA, double* companionB,
                                       double* tieBreak, int32_t count, int32_t companionStride,
                                       bool descending);
// Doubles as unsigned keys for finding equal values: ascending in value,
// -0 and 0 alike, every NaN the largest key DoubleMatchKeyNaN (after +Inf).
constexpr uint64_t DoubleMatchKeyNaN = ~uint64_t(0);
// Inline: the look-ups make one key per element.
inline uint64_t doubleMatchKey(double x) {
  if (x != x) return DoubleMatchKeyNaN;
  const uint64_t bits = std::bit_cast<uint64_t>(x == 0 ? 0.0 : x);
  return bits & (uint64_t(1) << 63) ? ~bits : bits | (uint64_t(1) << 63);
}
// The double of a key other than DoubleMatchKeyNaN (+0 for either zero).
inline double doubleOfMatchKey(uint64_t key) {
  return std::bit_cast<double>(key & (uint64_t(1) << 63) ? key ^ (uint64_t(1) << 63) : ~key);
}
// Sorts keys ascending in place, payload (or null) moved alike; the order
// of equal keys is unspecified. The workspace is matchKeySortWorkspaceCells
// 8-byte cells, whatever the count. Answers the elements visited.
int64_t matchKeySortWorkspaceCells();
int64_t sortMatchKeysInPlace(uint64_t* keys, int32_t* payload, int32_t count, uint64_t* workspace);
