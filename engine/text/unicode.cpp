// utf8encode, utf8decode and unicodeclass.
#include "engine/text/unicode.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/unicode_category_table.h"
#include "engine/text/utf8.h"

namespace {

// Record codes beyond the categories 0 to 29. An AlternatingRun switches between categories 0 and
// 1 from unit to unit; a LongRun supplies the high part of the next record's length.
constexpr int AlternatingRun = 30, LongRun = 31;

constexpr char categoryNames[] = "LuLlLtLmLoMnMcMeNdNlNoPcPdPsPePiPfPoSmScSkSoZsZlZpCcCfCsCoCn";

uint16_t unitAt(const uint8_t* units, int i) {
  uint16_t u;
  std::memcpy(&u, units + 2 * i, 2);
  return u;
}

}  // namespace

int lookupUnicodeCategory(uint16_t unit) {
  int64_t start = 0;
  for (int r = 0; r < unicodeCategoryRecordCount; r++) {
    int category = unicodeCategoryRuns[2 * r];
    int64_t length = unicodeCategoryRuns[2 * r + 1];
    if (category == LongRun && r + 1 < unicodeCategoryRecordCount) {
      // The long run and the record after it make one run.
      r++;
      // The records (31, 2) and (4, 10) together make a run of 2 * 256 + 10 = 522 units of
      // category 4.
      length = length * 256 + unicodeCategoryRuns[2 * r + 1];
      category = unicodeCategoryRuns[2 * r];
    }
    // The last record takes every unit that is left, whatever its length says.
    if (unit < start + length || r + 1 == unicodeCategoryRecordCount) {
      if (category != AlternatingRun) return category < 30 ? category : 29;
      // In a run that starts at 256, unit 256 gets category 0 and unit 257 category 1.
      return (unit - start) % 2 == 0 ? 0 : 1;
    }
    start += length;
  }
  return 29;
}

// Points into the joined names, where no NUL separates one from the next, so callers must take
// exactly 2 characters. A category out of range gives the last name.
const char* unicodeCategoryName(int category) {
  return categoryNames + 2 * (category >= 0 && category < 30 ? category : 29);
}

int utf8encode(EngineContext* ctx, int nargin, int, void*) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (nargin != 1 || getCharArrayUnits(ctx, 0, &units, &count) != StatusOk) return ErrorWrongType;
  // A surrogate pair is one 4-byte character.
  int64_t bytes = 0;
  for (int i = 0; i < count; i++)
    bytes += utf8UnitLength(unitAt(units, i), i > 0 ? unitAt(units, i - 1) : 0);
  // The sum is kept in 64 bits because the result can outgrow an int32 dimension: 800 million
  // units of 3 bytes each need 2.4 billion bytes.
  if (bytes > INT32_MAX) return ErrorDataOverflow;
  const int32_t dims[2] = {1, int32_t(bytes)};
  void* data = nullptr;
  int st = pushIntegerArray(ctx, 2, dims, 1, true, &data);
  if (st) return st;
  // The units are read again: the push may have moved them.
  getCharArrayUnits(ctx, 1, &units, &count);
  auto* out = static_cast<uint8_t*>(data);
  // Each unit goes in at the offset the previous call returned; the total must equal the sum
  // counted above, which sized the array.
  for (int64_t i = 0, n = 0; i < count; i++) n = putUtf8Unit(out, n, unitAt(units, i));
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int utf8decode(EngineContext* ctx, int nargin, int, void*) {
  int count = 0, size = 0;
  void* data = nullptr;
  if (nargin != 1 || isCharValue(ctx, 0) ||
      getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, nullptr, &data) != StatusOk ||
      size != 1)
    return ErrorWrongType;
  // Bytes that start no whole sequence are skipped, not decoded as 0.
  const auto* bytes = static_cast<const uint8_t*>(data);
  int units = 0;
  uint16_t unit = 0;
  // A first pass that only counts, to size the result. It relies on readUtf8Char moving p forward
  // even when it returns false; otherwise a bad byte would hold the loop forever.
  for (int p = 0; p < count;) units += readUtf8Char(bytes, count, &p, &unit) ? 1 : 0;
  uint16_t* out = nullptr;
  int st = pushCharRow(ctx, units, &out);
  if (st) return st;
  for (int p = 0, k = 0; p < count;)
    if (readUtf8Char(bytes, count, &p, &unit)) std::memcpy(out + k++, &unit, 2);
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int unicodeclass(EngineContext* ctx, int nargin, int, void*) {
  const uint8_t* units = nullptr;
  int count = 0;
  // Exactly one unit is accepted, so a character stored as a surrogate pair, which is two units,
  // is refused.
  if (nargin != 1 || getCharArrayUnits(ctx, 0, &units, &count) != StatusOk || count != 1)
    return ErrorWrongType;
  const char* name = unicodeCategoryName(lookupUnicodeCategory(unitAt(units, 0)));
  int st = pushByteString(ctx, 2, name);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
