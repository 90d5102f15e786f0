// strfind and strrep: occurrences of a pattern in a string.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/strfun.h"
#include "engine/natives/strfun_internal.h"

namespace {

bool occursAt(const CharSpan& t, int at, const CharSpan& p) {
  return t.units[at] == p.units[0] && unitsEqual(t.units + at + 1, p.units + 1, p.count - 1, false);
}

// Writes the 1-based starts of every occurrence to out (when not null) and
// returns how many there are; starts advance by one, so overlaps count.
int findOccurrences(const CharSpan& t, const CharSpan& p, double* out) {
  int k = 0;
  for (int s = 0; s + p.count <= t.count; s++) {
    if (!occursAt(t, s, p)) continue;
    if (out) storeDouble(out + k, double(s) + 1);
    k++;
  }
  return k;
}

}  // namespace

int natives::strfind(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 2, "SS");
  if (st) return st;
  CharSpan t, p;
  st = readCharSpan(ctx, 1, &t);
  if (st == 0) st = readCharSpan(ctx, 0, &p);
  if (st) return st;
  int k = (t.count == 0 || p.count == 0) ? 0 : findOccurrences(t, p, nullptr);
  double* out = nullptr;
  st = k == 0 ? pushEmptyMatrix(ctx) : pushDoubleMatrix(ctx, 1, k, &out, nullptr);
  if (st) return st;
  if (k > 0) findOccurrences(t, p, out);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

namespace {

// Fills the reserved buffer of `room` units with s, each occurrence of p
// replaced by r. Before a replacement the room left must hold r and the rest
// of s after the occurrence, so plain units always fit once the whole of s
// did; 3 otherwise. *written is the length of the result.
int replaceInto(const CharSpan& s, const CharSpan& p, const CharSpan& r, uint16_t* out, int room,
                int* written) {
  if (room < s.count) return ErrorDataOverflow;
  int64_t w = 0;
  int i = 0;
  while (s.count - i >= p.count) {
    if (!occursAt(s, i, p)) {
      out[w++] = s.units[i++];
      continue;
    }
    int64_t after = int64_t(s.count) - i - p.count;
    if (room - w < int64_t(r.count) + after) return ErrorDataOverflow;
    std::memcpy(out + w, r.units, size_t(r.count) * 2);
    w += r.count;
    i += p.count;
  }
  while (i < s.count) out[w++] = s.units[i++];
  *written = int(w);
  return StatusOk;
}

// The length of s with each occurrence of p replaced by r, occurrences
// taken from the left without overlap as replaceInto takes them.
int64_t replacedLength(const CharSpan& s, const CharSpan& p, const CharSpan& r) {
  int64_t length = s.count;
  for (int i = 0; s.count - i >= p.count;) {
    if (!occursAt(s, i, p)) {
      i++;
      continue;
    }
    length += int64_t(r.count) - p.count;
    i += p.count;
  }
  return length;
}

}  // namespace

int natives::strrep(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 3, "SSS");
  if (st) return st;
  CharSpan s, p, r;
  st = readCharSpan(ctx, 2, &s);
  if (st == 0) st = readCharSpan(ctx, 1, &p);
  if (st == 0) st = readCharSpan(ctx, 0, &r);
  if (st) return st;
  // Nothing to replace: s stays as it was, shape included.
  if (s.count == 0 || p.count == 0) {
    popValues(ctx, 2);
    return StatusOk;
  }
  // The result's length is known before any room is asked for: a result
  // longer than a char row can be fails at once, and a full data stack
  // notes exactly what it is short of.
  int64_t length = replacedLength(s, p, r);
  if (length > MaxIntegerArrayCount) return ErrorObjTooLarge;
  // The buffer lies above the arguments, whose units stay where they are.
  int32_t top = ctx->descTop;
  int room = int(std::max<int64_t>(length, s.count));
  uint16_t* out = nullptr;
  st = reserveWideString(ctx, &room, &out);
  if (st) return st;
  int written = 0;
  st = replaceInto(s, p, r, out, room, &written);
  if (st == 0) st = commitWideString(ctx, written);
  if (st) {
    // Back to the three arguments alone, so that a retry after growth starts
    // from the same stack.
    while (ctx->descTop > top) popValues(ctx, 1);
    return st;
  }
  dropValuesBelowTop(ctx, 1, 3);
  return StatusOk;
}
