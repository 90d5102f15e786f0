// strcmp, strcmpi and strmatch: comparisons of whole strings or prefixes.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/strfun.h"
#include "engine/natives/strfun_internal.h"

int readCharSpan(EngineContext* ctx, int position, CharSpan* s) {
  if (!isCharValue(ctx, position)) return ErrorWrongType;
  int size = 0, count = 0;
  bool isUnsigned = false;
  void* data = nullptr;
  int st = getIntegerArray(ctx, position, nullptr, nullptr, &count, &size, &isUnsigned, &data);
  if (st) return toNativeStatus(st);
  s->units = static_cast<const uint16_t*>(data);
  s->count = count;
  return StatusOk;
}

namespace {

// Two strings compared whole, or their first n units (n < 0: no count
// was given); fold ignores letter case.
bool stringsMatch(const CharSpan& a, const CharSpan& b, int64_t n, bool fold) {
  if (n < 0) return a.count == b.count && unitsEqual(a.units, b.units, a.count, fold);
  bool bothLongEnough = a.count >= n && b.count >= n;
  if (!bothLongEnough && a.count != b.count) return false;
  int m = n < b.count ? int(n) : b.count;
  return unitsEqual(a.units, b.units, m, fold);
}

// The count argument of strcmp on top: the signature made it a real
// integer-valued scalar of the int32 range.
int readCompareCount(EngineContext* ctx, int64_t* n) {
  double x = 0;
  int st = getRealScalar(ctx, 0, &x);
  if (st) return toNativeStatus(st);
  *n = truncateToInt64(x);
  return StatusOk;
}

}  // namespace

int natives::compareStrings(EngineContext* ctx, int selector, int nargin) {
  if (selector != StringCompareExact && selector != StringCompareFold) return ErrorIllegal;
  if (nargin > 3) return ErrorTooManyArgin;
  int st = checkArgumentSignature(ctx, nargin, "SS[i");
  if (st) return st;
  int64_t n = -1;
  if (nargin == 3) {
    st = readCompareCount(ctx, &n);
    if (st) return st;
  }
  bool truth = true;
  // A count below 1 asks for nothing to be compared.
  if (nargin != 3 || n >= 1) {
    CharSpan a, b;
    st = readCharSpan(ctx, nargin - 1, &a);
    if (st == 0) st = readCharSpan(ctx, nargin - 2, &b);
    if (st) return st;
    truth = stringsMatch(a, b, nargin == 3 ? n : -1, selector == StringCompareFold);
  }
  st = pushLogicalScalar(ctx, truth ? 1 : 0);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

namespace {

// The strmatch option on top: empty for prefix matching, else its first
// character (low byte) must be 'e' for exact matching.
int readMatchOption(EngineContext* ctx, bool* exact) {
  CharSpan o;
  int st = readCharSpan(ctx, 0, &o);
  if (st) return st;
  if (o.count == 0) return StatusOk;
  if ((o.units[0] & 0xFF) != 'e')
    return reportUnknownOptionArgument(ctx, 0, "strmatch takes 'exact'");
  *exact = true;
  return StatusOk;
}

// A candidate of length `length` qualifies by its length and matches when it
// begins with s.
bool candidateMatches(const CharSpan& s, const uint16_t* units, int64_t length, bool exact) {
  if (exact ? length != s.count : length < s.count) return false;
  return unitsEqual(units, s.units, s.count, false);
}

// Rows of a char array: runs of its second dimension in storage order.
int matchCharRows(EngineContext* ctx, int position, const CharSpan& s, bool exact, int32_t* found) {
  int d = 0, count = 0, size = 0;
  int32_t dims[MaxArrayDims];
  bool isUnsigned = false;
  void* data = nullptr;
  int st = getIntegerArray(ctx, position, &d, dims, &count, &size, &isUnsigned, &data);
  if (st) return toNativeStatus(st);
  int32_t width = dims[1];
  if (exact ? width != s.count : width < s.count) return StatusOk;
  int64_t rows = 1;
  for (int i = 0; i < d; i++)
    if (i != 1) rows *= dims[i];
  const uint16_t* units = static_cast<const uint16_t*>(data);
  for (int64_t r = 0; r < rows; r++) {
    if (candidateMatches(s, units + r * width, width, exact)) {
      *found = int32_t(r + 1);
      return StatusOk;
    }
  }
  return StatusOk;
}

// Elements of a list, read in place; the first that is not a char array
// before a match gives 45.
int matchListElements(EngineContext* ctx, int position, const CharSpan& s, bool exact,
                      int32_t* found) {
  int records = 0;
  ContainerElementHeader* first = nullptr;
  int st = getContainerElements(ctx, position, &records, &first);
  if (st) return toNativeStatus(st);
  const uint64_t* rec = reinterpret_cast<const uint64_t*>(first);
  for (int i = 0; i < records; i++) {
    ContainerElementHeader h;
    std::memcpy(&h, rec, sizeof h);
    const uint64_t* block = rec + ContainerHeaderCells;
    if (h.flags != ValueFlagTypedBlock || h.info != BlockKindCharArray)
      return ErrorWrongTypeInternal;
    int d = blockWord(block, 1);
    int64_t length = 1;
    for (int k = 0; k < d; k++) length *= blockWord(block, 2 + k);
    const uint16_t* units = reinterpret_cast<const uint16_t*>(blockElements(block));
    if (candidateMatches(s, units, length, exact)) {
      *found = i + 1;
      return StatusOk;
    }
    rec = block + h.cellCount;
  }
  return StatusOk;
}

bool isPlainList(EngineContext* ctx, int position) {
  return valueFlags(ctx, position) == ValueFlagContainer &&
         valueInfo(ctx, position) == ContainerKindList;
}

}  // namespace

int natives::strmatch(EngineContext* ctx, int nargin) {
  if (nargin < 2) return ErrorTooFewArgin;
  if (nargin > 3) return ErrorTooManyArgin;
  if (!isValidPosition(ctx, nargin - 1)) return ErrorWrongType;
  int sAt = nargin - 1, candidatesAt = nargin - 2;
  CharSpan s;
  int st = readCharSpan(ctx, sAt, &s);
  if (st) return st;
  bool list = isPlainList(ctx, candidatesAt);
  if (!list && !isCharValue(ctx, candidatesAt)) return ErrorWrongType;
  bool exact = false;
  if (nargin == 3) {
    st = readMatchOption(ctx, &exact);
    if (st) return st;
  }
  int32_t found = 0;
  st = list ? matchListElements(ctx, candidatesAt, s, exact, &found)
            : matchCharRows(ctx, candidatesAt, s, exact, &found);
  if (st) return st;
  st = pushRealScalar(ctx, found);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
