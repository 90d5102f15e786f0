// Subscript arithmetic and the analysis of index arguments.
//
// Numeric index data stay one-based on the stack: a selection that fails for
// room leaves its (converted) indices readable by the retry, so the walk
// subtracts 1 itself instead of rewriting them.
#include "engine/vm/subscripts.h"

#include <cstdio>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sort.h"

// Formats the rejected count with the limit, so that the error names both. snprintf cuts a longer
// wording off at 99 characters.
int reportTooManySubscripts(EngineContext* ctx, int n) {
  char text[100];
  std::snprintf(text, sizeof text, "Bad dimension: %d subscripts, and indexing takes at most %d", n,
                MaxIndexPositions);
  return reportErrorWithText(ctx, ErrorBadDimension, text);
}

namespace {

// The mask has one bit per subscript, the first in bit 0. Positions from 31 on count as non-colon,
// which also keeps the shift within the word.
bool isColon(int32_t mask, int k) { return k < 31 && ((uint32_t(mask) >> k) & 1u) != 0; }

int countColons(int n, int32_t mask) {
  int c = 0;
  for (int k = 0; k < n; k++) c += isColon(mask, k) ? 1 : 0;
  return c;
}

// The flags must equal the typed-block flag exactly; a logical block with a further flag set is
// not taken as a mask.
bool isLogicalAt(EngineContext* ctx, int position) {
  const int32_t* d = descriptorAt(ctx, position);
  return d[0] == ValueFlagTypedBlock && d[2] == BlockKindLogicalArray;
}

int32_t countTrue(const uint8_t* m, int32_t n) {
  int32_t t = 0;
  for (int32_t i = 0; i < n; i++) t += m[i] != 0 ? 1 : 0;
  return t;
}

// Reads the int32 index at a stack position; 45 becomes 27.
int readIndexList(EngineContext* ctx, int position, int* d, int32_t* dims, int32_t** list,
                  int* count) {
  int size = 0;
  bool isUnsigned = false;
  void* data = nullptr;
  int st = getIntegerArray(ctx, position, d, dims, count, &size, &isUnsigned, &data);
  if (st == ErrorWrongTypeInternal) return ErrorBadIndexType;
  if (st) return st;
  // Only signed 4-byte data can be walked as int32_t, so checkIndexArguments has to convert the
  // indices before the analysis reads them.
  if (size != 4 || isUnsigned) return ErrorBadIndexType;
  *list = static_cast<int32_t*>(data);
  return StatusOk;
}

// Checks numeric index values against a limit; the largest value beyond it
// goes to *beyond (0 when none).
int checkListValues(const int32_t* list, int count, int64_t limit, int32_t* beyond) {
  *beyond = 0;
  for (int i = 0; i < count; i++) {
    int32_t v = list[i];
    // A value below 1 fails at once, whatever the limit, since growing can't help it. Values above
    // the limit are only recorded: {3, 9, 7} against 5 gives *beyond = 9, and the caller decides
    // between growth and an error.
    if (v < 1) return ErrorIndexOutOfRange;
    if (v > limit && v > *beyond) *beyond = v;
  }
  return StatusOk;
}

// Sorts a one-based list and drops duplicates; returns the distinct count.
int32_t sortUniqueList(int32_t* list, int32_t count) {
  // Works in place on the index data itself: {3, 1, 3} becomes {1, 3} with 2 returned, and the
  // cell after them keeps a stale value. Callers must use the returned count from then on.
  shellSortInt32(list, count);
  int32_t m = 0;
  for (int32_t i = 0; i < count; i++)
    if (m == 0 || list[i] != list[m - 1]) list[m++] = list[i];
  return m;
}

}  // namespace

// Zero-based subscripts to a zero-based position. Dimension 1 varies fastest, then 0, then 2, 3
// and so on, hence the last two steps outside the loop. With sizes {2, 3, 4} and subs {1, 2, 3}:
// 3, then 3 * 2 + 1 = 7, then 7 * 3 + 2 = 23. A single subscript is already the position.
int64_t subscriptsToLinearIndex(int nd, const int32_t* sizes, int ns, const int32_t* subs) {
  if (ns <= 0) return 0;
  if (ns == 1) return subs[0];
  auto size = [&](int k) -> int64_t {
    if (k >= nd) return 1;
    if (k == 1 && nd < 2) return 1;
    return sizes[k];
  };
  int64_t p = 0;
  for (int k = ns - 1; k >= 2; k--) p = p * size(k) + subs[k];
  p = p * size(0) + subs[0];
  return p * size(1) + subs[1];
}

// The inverse of subscriptsToLinearIndex, peeling dimensions off fastest first: 23 with sizes {2,
// 3, 4} gives 23 % 3 = 2 for dimension 1, 7 % 2 = 1 for dimension 0, and 3 for dimension 2. sizes
// must hold ns entries, and the position must lie below their product, as the last dimension is
// reduced by its size too.
void linearIndexToSubscripts(int ns, const int32_t* sizes, int64_t position, int32_t* subs) {
  if (ns <= 0) return;
  if (ns == 1) {
    subs[0] = int32_t(position);
    return;
  }
  int64_t rest = position;
  for (int s = 0; s < ns; s++) {
    int k = s == 0 ? 1 : (s == 1 ? 0 : s);
    // A size of 0 counts as 1 to avoid dividing by zero.
    int64_t d = sizes[k] > 0 ? sizes[k] : 1;
    subs[k] = int32_t(rest % d);
    rest /= d;
  }
}

// Splits the array around one dimension into {outer count, inner stride, length}. A negative *dim
// is replaced by the first dimension longer than 1, or 0 if there is none. Sizes {2, 3, 4} with
// *dim 0 give {4, 3, 2}: neighbours along dimension 0 lie 3 apart, as dimension 1 is stored inside
// it.
void getDimensionStrides(int nd, const int32_t* sizes, int* dim, int32_t out[3]) {
  if (*dim < 0) {
    *dim = 0;
    for (int k = 0; k < nd; k++)
      if (sizes[k] > 1) {
        *dim = k;
        break;
      }
  }
  const int k = *dim;
  // Storage position: dimension 1 (index 1) first, then 0, then 2, 3 ...
  auto storage = [](int j) { return j == 0 ? 1 : (j == 1 ? 0 : j); };
  int64_t inner = 1, outer = 1;
  for (int j = 0; j < nd; j++) {
    if (j == k) continue;
    if (storage(j) < storage(k)) {
      inner *= sizes[j];
    } else {
      outer *= sizes[j];
    }
  }
  out[0] = int32_t(outer);
  out[1] = int32_t(inner);
  // A dimension past the last has length 1, and all others are then inner.
  out[2] = k < nd ? sizes[k] : 1;
}

int checkIndexArguments(EngineContext* ctx, int n, int32_t colonMask, int* nonColon,
                        bool targetCheck) {
  const int q = n - countColons(n, colonMask);
  if (nonColon) *nonColon = q;
  // The q non-colon indices occupy positions q - 1 (first) to 0 (last), colons take no stack
  // place, and the target lies just below at q. Without a target, an all-colon call needs nothing
  // on the stack.
  if (!isValidPosition(ctx, targetCheck ? q : q - 1) && (targetCheck || q > 0)) return ErrorIllegal;
  if (targetCheck) {
    const int32_t* d = descriptorAt(ctx, q);
    int32_t flags = d[0], info = d[2];
    if (flags == ValueFlagReference) {
      // The element the reference designates: its header opens the part.
      const uint64_t* ref = dataAt(ctx, q);
      int32_t w[8];
      std::memcpy(w, ref, sizeof w);
      const int32_t* h = reinterpret_cast<const int32_t*>(ctx->heapBase + w[3] + w[4]);
      std::memcpy(&flags, h, 4);
      std::memcpy(&info, h + 2, 4);
    }
    bool container = (flags & ValueFlagContainer) != 0;
    // An object's indices are the arguments of its method, so they stay unconverted, as do those
    // of the function blocks below.
    if (container && (info < 0 || info >= ContainerKindValueSequence + 1)) return StatusOk;
    if (flags == ValueFlagTypedBlock &&
        (info == BlockKindInlineFunction || info == BlockKindFunctionReference))
      return StatusOk;
  }
  for (int j = 0; j < q; j++) {
    const int position = q - 1 - j;
    // Logical indices stay as they are: the analysis reads them as masks, and converted to
    // integers they would turn into the positions 0 and 1.
    if (isLogicalAt(ctx, position)) continue;
    int st = convertArgToIntegerType(ctx, position, 4, false, true);
    if (st == ErrorWrongTypeInternal) return ErrorBadIndexType;
    if (st == ErrorNonIntegerArg) return ErrorNonIntegerIndex;
    if (st == ErrorArgOutOfRange) return ErrorIndexOutOfRange;
    if (st) return st;
  }
  return StatusOk;
}

namespace {

struct Source {
  int d;
  const int32_t* sizes;
  // True for no dimensions or a first size of 0; a zero in a later dimension shows only in total.
  bool empty;
  int64_t total;
};

int32_t sizeOf(const Source& s, int k) { return k < s.d ? s.sizes[k] : 1; }

// Linear indexing: the single position.
int analyzeLinear(EngineContext* ctx, const Source& s, int rhsD, const int32_t* rhsSizes,
                  bool colon, bool sortUnique, bool wantGrown, IndexAnalysis* a) {
  if (colon) {
    int64_t size = s.total;
    // Assigning through a colon to an empty target takes as many elements as the right side has.
    if (s.empty && rhsSizes) {
      size = 1;
      for (int i = 0; i < rhsD; i++) size *= rhsSizes[i];
    }
    a->sizes[0] = int32_t(size);
    return StatusOk;
  }
  const int position = a->firstStack;
  if (isLogicalAt(ctx, position)) {
    int md = 0, mcount = 0;
    int32_t mdims[MaxArrayDims];
    void* data = nullptr;
    int st = getIntegerArray(ctx, position, &md, mdims, &mcount, nullptr, nullptr, &data);
    if (st) return st;
    // A vector mask needs only the right element count, whatever its orientation; another shape
    // must match the source in each dimension, missing ones counting as 1. A 2 x 3 source takes a
    // 1 x 6 or a 2 x 3 mask but not a 3 x 2 one.
    bool vectorMask = md <= 2 && (mdims[0] <= 1 || mdims[1] <= 1);
    bool fits = vectorMask ? mcount == s.total : true;
    if (!vectorMask) {
      int m = md > s.d ? md : s.d;
      for (int k = 0; k < m && fits; k++) fits = (k < md ? mdims[k] : 1) == sizeOf(s, k);
    }
    if (!fits) return ErrorIncompatibleSelection;
    a->masks[0] = static_cast<const uint8_t*>(data);
    a->maskCount[0] = mcount;
    a->sizes[0] = countTrue(a->masks[0], mcount);
    return StatusOk;
  }
  int ld = 0, count = 0;
  int32_t ldims[MaxArrayDims];
  int32_t* list = nullptr;
  int st = readIndexList(ctx, position, &ld, ldims, &list, &count);
  if (st) return st;
  int32_t beyond = 0;
  st = checkListValues(list, count, s.total, &beyond);
  if (st) return st;
  if (beyond) {
    // One index can't tell which dimension of a true matrix should grow, so only vectors and empty
    // values may. Index 5 makes a 1 x 3 or an empty source 1 x 5, and a 3 x 1 source 5 x 1.
    bool vector = s.d <= 1 || (s.d == 2 && (s.sizes[0] <= 1 || s.sizes[1] <= 1)) || s.empty;
    if (!wantGrown || !vector) return ErrorIndexOutOfRange;
    bool row = s.d < 1 || s.sizes[0] <= 1;
    a->grown[0] = row ? 1 : beyond;
    a->grown[1] = row ? beyond : 1;
  }
  a->lists[0] = list;
  a->listCount[0] = count;
  a->sizes[0] = sortUnique ? sortUniqueList(list, count) : count;
  a->listCount[0] = a->sizes[0];
  return StatusOk;
}

// One position of several.
int analyzePosition(EngineContext* ctx, const Source& s, int rhsD, const int32_t* rhsSizes, int k,
                    int position, bool colon, bool sortUnique, bool wantGrown, IndexAnalysis* a) {
  const int32_t dk = sizeOf(s, k);
  if (colon) {
    a->sizes[k] = dk;
    if (s.empty && rhsSizes) {
      // In an empty source the colon takes its extent from the same dimension of the right side,
      // so a 5 x 1 value stored through (:, 1) gives 5 rows.
      a->sizes[k] = k < rhsD ? rhsSizes[k] : 1;
      if (wantGrown) a->grown[k] = a->sizes[k];
    }
    return StatusOk;
  }
  if (isLogicalAt(ctx, position)) {
    int mcount = 0;
    void* data = nullptr;
    int st = getIntegerArray(ctx, position, nullptr, nullptr, &mcount, nullptr, nullptr, &data);
    if (st) return st;
    // Here only the mask's length counts, not its shape.
    if (mcount != dk) return ErrorIncompatibleSelection;
    a->masks[k] = static_cast<const uint8_t*>(data);
    a->maskCount[k] = mcount;
    a->sizes[k] = countTrue(a->masks[k], mcount);
    return StatusOk;
  }
  int count = 0;
  int32_t* list = nullptr;
  int st = readIndexList(ctx, position, nullptr, nullptr, &list, &count);
  if (st) return st;
  int32_t beyond = 0;
  st = checkListValues(list, count, dk, &beyond);
  if (st) return st;
  if (beyond) {
    if (!wantGrown) return ErrorIndexOutOfRange;
    // grown[k] already holds the source's size, set by analyzeIndices, so it is only ever raised.
    if (beyond > a->grown[k]) a->grown[k] = beyond;
  }
  a->lists[k] = list;
  a->sizes[k] = sortUnique ? sortUniqueList(list, count) : count;
  a->listCount[k] = a->sizes[k];
  return StatusOk;
}

}  // namespace

int analyzeIndices(EngineContext* ctx, int srcD, const int32_t* srcSizes, int rhsD,
                   const int32_t* rhsSizes, int n, int32_t colonMask, bool sortUnique,
                   bool wantGrown, IndexAnalysis* a) {
  static const int32_t emptySizes[2] = {0, 0};
  if (!srcSizes) {
    srcD = 2;
    srcSizes = emptySizes;
  }
  *a = IndexAnalysis{};
  // Several subscripts may be fewer than the dimensions only when the last is a colon, which then
  // stands for the remaining ones. A single subscript is linear and passes.
  if (n >= 2 && n < srcD && !isColon(colonMask, n - 1)) return ErrorWrongNumIndices;
  if (n > MaxIndexPositions) return reportTooManySubscripts(ctx, n);
  if (n < 1) return ErrorIllegal;
  const int q = n - countColons(n, colonMask);
  int count = n;
  int32_t mask = colonMask;
  // For three dimensions (1, :) becomes (1, :, :), while for a matrix (:, :, :, :) shrinks to (:,
  // :). Only colons are added or dropped, so q and the stack positions still hold.
  if (n >= 2 && isColon(colonMask, n - 1)) {
    if (n < srcD) {
      for (int k = n; k < srcD; k++) mask |= int32_t(1u << k);
      count = srcD;
    }
    while (count > srcD && count > 2 && isColon(mask, count - 1)) count--;
  }
  Source s{srcD, srcSizes, srcD == 0 || srcSizes[0] == 0, 1};
  for (int k = 0; k < srcD; k++) s.total *= srcSizes[k];
  a->nonColon = q;
  a->firstStack = q - 1;
  // Reading an empty source through a colon gives a 0 x 0 result before the other indices are
  // looked at, so their values are not checked here.
  if (s.empty && countColons(count, mask) > 0 && !wantGrown) {
    a->count = 2;
    a->sizes[0] = a->sizes[1] = 0;
    a->resultCount = 0;
    return StatusOk;
  }
  // The grown sizes start as the source's own, padded with 1 to at least two dimensions; the
  // position analysis raises them.
  if (wantGrown) {
    a->grownCount = count > 2 ? count : 2;
    if (srcD > a->grownCount) a->grownCount = srcD;
    for (int k = 0; k < a->grownCount; k++) a->grown[k] = sizeOf(s, k);
  }
  a->count = count;
  int st;
  if (count == 1) {
    st = analyzeLinear(ctx, s, rhsD, rhsSizes, isColon(mask, 0), sortUnique, wantGrown, a);
    if (st) return st;
  } else {
    // The first non-colon index lies deepest. For (2, :, 3) q is 2: the 2 is read at position 1,
    // the colon moves nothing, and the 3 is read at 0.
    int position = q - 1;
    for (int k = 0; k < count; k++) {
      bool colon = isColon(mask, k);
      st = analyzePosition(ctx, s, rhsD, rhsSizes, k, position, colon, sortUnique, wantGrown, a);
      if (st) return st;
      if (!colon) position--;
    }
  }
  a->resultCount = 1;
  for (int k = 0; k < count; k++) a->resultCount *= a->sizes[k];
  if (wantGrown) {
    // Extra positions count as growth even at size 1: (1, 1, 1) on a 2 x 2 target has grownCount 3
    // and sets grow.
    a->grow = a->grownCount > srcD;
    for (int k = 0; k < a->grownCount && !a->grow; k++) a->grow = a->grown[k] > sizeOf(s, k);
  }
  return StatusOk;
}
