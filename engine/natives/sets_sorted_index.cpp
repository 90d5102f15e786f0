// setdiff, intersect and union of two real double arrays with index
// outputs, without stacking the sets: each set's elements become match keys
// in its own storage (the arguments are the native's, replaced by its
// results), sorted with their positions, and one merge pass over both
// finds every distinct value, the first position of each in a and in b,
// and whether the operation keeps it. The outputs are staged in the
// data-stack tail, the arguments dropped and the outputs pushed in their
// place. They are the stacked unique's, bit for bit: values ascending,
// each once; -0 and 0 one value with the bits of its first occurrence in
// stacking order (a's before b's); index outputs the first positions.
// NaNs equal nothing and come last in an order the stacked sort decides
// when there are two or more, so the caller's stacked path runs for those.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sets.h"
#include "numerics/linalg/sorting.h"

namespace {

// One set: its keys sorted with their positions, and its census.
struct KeyedSide {
  uint64_t* key = nullptr;
  int32_t* position = nullptr;  // null when no output needs them
  int32_t count = 0;
  int32_t numbers = 0;  // keys before the NaNs
  DoubleCensus census;
};

inline uint64_t keyAt(const uint64_t* keys, int64_t k) {
  uint64_t v;
  std::memcpy(&v, keys + k, 8);
  return v;
}

// The end of the run of keys equal to key k, and the least position in it.
int32_t runEnd(const KeyedSide& s, int32_t k, int32_t* first) {
  const uint64_t key = keyAt(s.key, k);
  int32_t e = k, least = INT32_MAX;
  for (; e < s.numbers && keyAt(s.key, e) == key; e++)
    if (s.position) least = std::min(least, s.position[e]);
  *first = least;
  return e;
}

// What the merge keeps: c's values, and the positions of ia and ib, each
// compacted into its side's position array (a kept entry never overtakes
// the run it comes from).
struct Kept {
  double* c;
  int32_t values = 0, inA = 0, inB = 0;
};

void keepValue(Kept* out, double v) { out->c[out->values++] = v; }

// One pass over both sorted sides for op; NaNs (at most one where kept)
// after the numbers.
void mergeSides(SortedSetOp op, KeyedSide& a, KeyedSide& b, Kept* out) {
  int32_t i = 0, j = 0;
  while (i < a.numbers || j < b.numbers) {
    const uint64_t ka = i < a.numbers ? keyAt(a.key, i) : DoubleMatchKeyNaN;
    const uint64_t kb = j < b.numbers ? keyAt(b.key, j) : DoubleMatchKeyNaN;
    const uint64_t key = std::min(ka, kb);
    int32_t firstA = 0, firstB = 0;
    const bool inA = ka == key, inB = kb == key;
    if (inA) i = runEnd(a, i, &firstA);
    if (inB) j = runEnd(b, j, &firstB);
    const bool kept =
        op == SortedSetOp::Union || (op == SortedSetOp::Intersect ? inA && inB : !inB);
    if (!kept || (op != SortedSetOp::Union && !inA)) continue;
    const double v = doubleOfMatchKey(key);
    keepValue(out, v == 0 ? (inA ? a.census.zero : b.census.zero) : v);
    if (inA && a.position) a.position[out->inA++] = firstA;
    if (b.position && inB && (op == SortedSetOp::Intersect || !inA))
      b.position[out->inB++] = firstB;
  }
  // The NaN of a, for setdiff and union, then the NaN of b, for union.
  const double nanA = std::bit_cast<double>(a.census.nanBits);
  if (op != SortedSetOp::Intersect && a.census.nans) {
    keepValue(out, nanA);
    if (a.position) a.position[out->inA++] = a.position[a.numbers];
  }
  if (op == SortedSetOp::Union && b.census.nans) {
    keepValue(out, std::bit_cast<double>(b.census.nanBits));
    if (b.position) b.position[out->inB++] = b.position[b.numbers];
  }
}

// Keys of the double array at position, in its own storage, sorted with
// their positions (into position, when not null).
int64_t sortSide(EngineContext* ctx, int stackPosition, int32_t* position, uint64_t* work,
                 KeyedSide* s) {
  int d;
  int32_t dims[MaxArrayDims];
  double *v, *im;
  getDoubleArray(ctx, stackPosition, &d, dims, &s->count, &v, &im);
  s->position = position;
  s->key = reinterpret_cast<uint64_t*>(v);
  for (int32_t k = 0; k < s->count; k++) {
    const uint64_t key = doubleMatchKey(v[k]);
    std::memcpy(s->key + k, &key, 8);
    if (position) position[k] = k;
  }
  s->numbers = s->count - s->census.nans;
  return 2 * int64_t(s->count) + sortMatchKeysInPlace(s->key, position, s->count, work);
}

// Writes the 1-based positions as doubles from out on; answers the end.
double* writePositions(double* out, const int32_t* position, int32_t count) {
  for (int32_t k = 0; k < count; k++) *out++ = position[k] + 1.0;
  return out;
}

// The descriptor of a plain double row (or column) of count elements, as
// pushDoubleMatrix makes it (the empty matrix for none).
void commitDoubleVector(EngineContext* ctx, int32_t count, bool row) {
  commitPush(ctx, 0, count, count == 0 ? 0 : (row ? count : 1));
}

bool readCensus(EngineContext* ctx, int position, int32_t* count, DoubleCensus* census) {
  int d;
  int32_t dims[MaxArrayDims];
  double *v, *im;
  if (getDoubleArray(ctx, position, &d, dims, count, &v, &im) != StatusOk || im) return false;
  *census = takeDoubleCensus(v, *count, 1);
  return true;
}

}  // namespace

bool indexedSetOfDoubles(EngineContext* ctx, SortedSetOp op, int nargout, bool row, int* status) {
  KeyedSide a, b;
  int32_t n, m;
  if (!readCensus(ctx, 1, &n, &a.census) || !readCensus(ctx, 0, &m, &b.census) || n == 0 || m == 0)
    return false;
  if ((op == SortedSetOp::Diff && a.census.nans > 1) ||
      (op == SortedSetOp::Union && a.census.nans + b.census.nans > 1))
    return false;
  *status = ErrorStackOverflow;
  if (!hasDescriptorRoom(ctx)) return true;
  // Scratch at the far end of the free space: the sort's workspace and the
  // positions; c staged at its near end. All taken before anything changes.
  const bool withB = nargout >= 3;
  const int64_t cBound = op == SortedSetOp::Diff        ? n
                         : op == SortedSetOp::Intersect ? std::min(n, m)
                                                        : int64_t(n) + m;
  const int64_t sortCells = matchKeySortWorkspaceCells();
  const int64_t scratch = sortCells + (int64_t(n) + 1) / 2 + (withB ? (int64_t(m) + 1) / 2 : 0);
  void* tail;
  *status = scratch + cBound > INT32_MAX ? ErrorDataOverflow
                                         : getDataStackTail(ctx, int32_t(scratch + cBound), &tail);
  if (*status) {
    // The block then grows once by what is short, not by halves.
    noteShortfall(ctx, ErrorDataOverflow,
                  8 * (int64_t(ctx->dataUsed) + scratch + cBound - ctx->dataCapacity));
    return true;
  }
  uint64_t* work = static_cast<uint64_t*>(tail) + cBound;
  int32_t* positionA = reinterpret_cast<int32_t*>(work + sortCells);
  int32_t* positionB = withB ? positionA + 2 * ((int64_t(n) + 1) / 2) : nullptr;
  Kept kept{reinterpret_cast<double*>(ctx->dataBase + ctx->dataUsed)};
  ctx->valueStackSteps +=
      sortSide(ctx, 1, positionA, work, &a) + sortSide(ctx, 0, positionB, work, &b);
  mergeSides(op, a, b, &kept);
  ctx->valueStackSteps += int64_t(n) + m + kept.values;
  // The outputs over the arguments, the last deepest: ib, ia, then c (the
  // index rows hold one entry per value of c at most, so c moves down).
  double* out = reinterpret_cast<double*>(dataAt(ctx, 1));
  if (withB) out = writePositions(out, positionB, kept.inB);
  out = writePositions(out, positionA, kept.inA);
  std::memmove(out, kept.c, size_t(kept.values) * 8);
  popValues(ctx, 2);
  if (withB) commitDoubleVector(ctx, kept.inB, true);
  commitDoubleVector(ctx, kept.inA, true);
  commitDoubleVector(ctx, kept.values, row);
  *status = StatusOk;
  return true;
}
