// ismember of two real double arrays without stacking the sets. Both are
// the native's own values, replaced by t, so their storage serves as
// scratch: b's elements become match keys (-0 and 0 alike, every NaN the
// largest key) sorted in place. A set small against a is then searched by
// bisection for each element of a; a larger one would make every step of
// the search a cache miss, so a's keys are sorted too, with their
// positions, and both sorted arrays are walked once. The answers are those
// of the stacked unique: equal values as unique finds them, a NaN equal to
// nothing.
#include <atomic>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sets.h"
#include "numerics/linalg/sorting.h"

namespace {

// From this set size on (1 MB of keys) the set is walked: below it the
// sorted keys stay in the faster caches and the search wins at any size of
// a; above it each search step goes to memory, and sorting a as well costs
// less even when a is much the larger.
constexpr int32_t MemberWalkMinimumSet = 1 << 17;

std::atomic<int> walkChoice{0};

bool walksBothSets(int32_t m) {
  const int choice = walkChoice.load(std::memory_order_relaxed);
  if (choice != 0) return choice > 0;
  return m >= MemberWalkMinimumSet;
}

inline uint64_t keyAt(const uint64_t* keys, int64_t k) {
  uint64_t v;
  std::memcpy(&v, keys + k, 8);
  return v;
}

// The elements of a double array rewritten in place as match keys.
uint64_t* toMatchKeys(double* v, int32_t count) {
  uint64_t* keys = reinterpret_cast<uint64_t*>(v);
  for (int32_t k = 0; k < count; k++) {
    const uint64_t key = doubleMatchKey(v[k]);
    std::memcpy(keys + k, &key, 8);
  }
  return keys;
}

// Bisection steps to search m sorted entries: the work of one look-up.
int64_t searchSteps(int32_t m) {
  int64_t steps = 1;
  while (m > 0) {
    m /= 2;
    steps++;
  }
  return steps;
}

// t[k] for every element of a, looked up in the numbers' keys of b. The
// search halves its range without branches: the halves it takes depend on
// the data and would be mispredicted half the time.
int64_t searchEach(const double* a, int32_t n, const uint64_t* b, int32_t numbers, uint8_t* t) {
  if (numbers == 0) {
    std::memset(t, 0, size_t(n));
    return n;
  }
  // A few numbers: each element compared with all of them as doubles, a
  // loop the compiler turns into vector compares. == takes -0 for 0 and
  // no NaN for anything, as the keys do.
  constexpr int32_t FewNumbers = 8;
  if (numbers <= FewNumbers) {
    double few[FewNumbers];
    for (int32_t j = 0; j < numbers; j++) few[j] = doubleOfMatchKey(keyAt(b, j));
    for (int32_t j = numbers; j < FewNumbers; j++) few[j] = few[0];
    for (int32_t k = 0; k < n; k++) {
      const double x = a[k];
      bool found = false;
      for (int32_t j = 0; j < FewNumbers; j++) found |= x == few[j];
      t[k] = found;
    }
    return int64_t(n) * numbers;
  }
  for (int32_t k = 0; k < n; k++) {
    const uint64_t key = doubleMatchKey(a[k]);
    int32_t lo = 0, length = numbers;  // the first entry not below key is in [lo, lo + length]
    while (length > 1) {
      const int32_t half = length / 2;
      lo = keyAt(b, lo + half) < key ? lo + half : lo;
      length -= half;
    }
    lo += keyAt(b, lo) < key;
    t[k] = key != DoubleMatchKeyNaN && lo < numbers && keyAt(b, lo) == key;
  }
  return int64_t(n) * searchSteps(numbers);
}

// t by position from a's keys sorted with their positions, walked once
// beside the numbers' keys of b.
int64_t walkBoth(double* a, int32_t n, const uint64_t* b, int32_t numbers, int32_t* position,
                 uint64_t* work, uint8_t* t) {
  uint64_t* keys = toMatchKeys(a, n);
  for (int32_t k = 0; k < n; k++) position[k] = k;
  int64_t steps = 2 * int64_t(n) + sortMatchKeysInPlace(keys, position, n, work);
  int32_t j = 0;
  for (int32_t k = 0; k < n; k++) {
    const uint64_t key = keyAt(keys, k);
    while (j < numbers && keyAt(b, j) < key) j++;
    t[position[k]] = key != DoubleMatchKeyNaN && j < numbers && keyAt(b, j) == key;
  }
  return steps + n + numbers;
}

}  // namespace

void setMemberWalkForTests(int choice) { walkChoice.store(choice, std::memory_order_relaxed); }

int memberOfDoubles(EngineContext* ctx, int ad, const int32_t* adims) {
  int d, n, m;
  int32_t dims[MaxArrayDims];
  double *a, *b, *im;
  getDoubleArray(ctx, 1, &d, dims, &n, &a, &im);
  getDoubleArray(ctx, 0, &d, dims, &m, &b, &im);
  uint8_t* t;
  int st = pushLogicalArray(ctx, ad, adims, &t);
  if (st) return st;
  // Pushes never move data below them: a and b stay where they were. All
  // the scratch is taken before either changes.
  const bool walk = walksBothSets(m);
  const int64_t sortCells = matchKeySortWorkspaceCells();
  const int64_t cells = sortCells + (walk ? (int64_t(n) + 1) / 2 : 0);  // n int32 positions
  void* tail;
  st = cells > INT32_MAX ? ErrorDataOverflow : getDataStackTail(ctx, int32_t(cells), &tail);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  uint64_t* work = static_cast<uint64_t*>(tail);
  uint64_t* keys = toMatchKeys(b, m);
  ctx->valueStackSteps += m + sortMatchKeysInPlace(keys, nullptr, m, work);
  int32_t numbers = m;  // NaNs sort last and equal nothing
  while (numbers > 0 && keyAt(keys, numbers - 1) == DoubleMatchKeyNaN) numbers--;
  ctx->valueStackSteps +=
      walk ? walkBoth(a, n, keys, numbers, reinterpret_cast<int32_t*>(work + sortCells), work, t)
           : searchEach(a, n, keys, numbers, t);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}
