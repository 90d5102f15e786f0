// strtok, deblank and strtrim: tokens and trimming by sets of code units.
#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/strfun.h"
#include "engine/natives/strfun_internal.h"

namespace {

// Blank, tab, carriage return, line feed.
constexpr uint16_t DefaultDelimiters[4] = {32, 9, 13, 10};

// NUL, blank, tab, line feed, carriage return.
bool isTrimBlank(uint16_t u) { return u == 0 || u == 32 || u == 9 || u == 10 || u == 13; }

bool inSet(uint16_t u, const uint16_t* set, int setCount) {
  for (int i = 0; i < setCount; i++)
    if (set[i] == u) return true;
  return false;
}

}  // namespace

int findDelimiterBoundary(const uint16_t* units, int count, const uint16_t* set, int setCount,
                          bool member) {
  for (int i = 0; i < count; i++)
    if (inSet(units[i], set, setCount) == member) return i;
  return count;
}

int natives::strtok(EngineContext* ctx, int nargin, int nargout) {
  if (nargin > 2) return ErrorTooManyArgin;
  if (nargout > 2) return ErrorTooManyArgout;
  int st = checkArgumentSignature(ctx, nargin, "S[S");
  if (st) return st;
  CharSpan s;
  CharSpan d = {DefaultDelimiters, 4};
  st = readCharSpan(ctx, nargin - 1, &s);
  if (st == 0 && nargin == 2) st = readCharSpan(ctx, 0, &d);
  if (st) return st;
  int start = findDelimiterBoundary(s.units, s.count, d.units, d.count, false);
  int end = start;
  if (start < s.count) {
    end += findDelimiterBoundary(s.units + start, s.count - start, d.units, d.count, true);
  } else {
    start = end = 0;  // no token: the remainder is the whole of s
  }
  int results = nargout >= 2 ? 2 : 1;
  // The last result goes deepest: the remainder first, then the token.
  if (results == 2) {
    st = pushWideString(ctx, s.count - end, s.units + end);
    if (st) return st;
  }
  st = pushWideString(ctx, end - start, s.units + start);
  if (st) {
    if (results == 2) popValues(ctx, 1);
    return st;
  }
  dropValuesBelowTop(ctx, results, nargin);
  return StatusOk;
}

int natives::trimBlanks(EngineContext* ctx, int selector) {
  if (selector != TrimTrailing && selector != TrimBoth) return ErrorIllegal;
  CharSpan s;
  int st = readCharSpan(ctx, 0, &s);
  if (st) return st;
  int end = s.count;
  while (end > 0 && isTrimBlank(s.units[end - 1])) end--;
  int start = 0;
  if (selector == TrimBoth)
    while (start < end && isTrimBlank(s.units[start])) start++;
  // The row takes the argument's place: it is never longer, and the pusher
  // moves the units down before it writes its header.
  popValues(ctx, 1);
  st = pushWideString(ctx, end - start, s.units + start);
  if (st) repushPoppedValue(ctx);
  return st;
}
