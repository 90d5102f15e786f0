// testCharClass (isletter, isdigit, isspace) and convertLetterCase (upper,
// lower): ASCII only, each 16-bit code unit taken whole, so a unit above 127
// is never a letter, digit or blank and is never changed.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/relop.h"

namespace {

bool isCharTest(int test) {
  return test == CharTestLetter || test == CharTestDigit || test == CharTestSpace;
}

bool passesCharTest(int test, uint16_t u) {
  switch (test) {
    case CharTestDigit:
      return u >= '0' && u <= '9';
    case CharTestLetter: {
      // Setting bit 0x20 folds 'A'..'Z' onto 'a'..'z'; '@', '[' and '`' fold
      // outside the range.
      uint16_t folded = u | 0x20;
      return folded >= 'a' && folded <= 'z';
    }
    default:
      return u == ' ' || u == '\t' || u == '\r' || u == '\n';
  }
}

// The char array on top: its units and count; 46 for any other value.
int charUnits(EngineContext* ctx, int* d, int32_t* dims, int* count, uint8_t** units) {
  if (!isCharValue(ctx, 0)) return ErrorWrongType;
  int size;
  bool isUnsigned;
  void* data;
  int st = getIntegerArray(ctx, 0, d, dims, count, &size, &isUnsigned, &data);
  if (st) return toNativeStatus(st);
  *units = static_cast<uint8_t*>(data);
  return StatusOk;
}

uint16_t unitAt(const uint8_t* units, int i) {
  uint16_t u;
  std::memcpy(&u, units + 2 * int64_t(i), 2);
  return u;
}

}  // namespace

int natives::testCharClass(EngineContext* ctx, int test) {
  if (!isCharTest(test)) return ErrorIllegal;
  int d, count;
  int32_t dims[MaxArrayDims];
  uint8_t* units;
  int st = charUnits(ctx, &d, dims, &count, &units);
  if (st) return st;
  uint8_t* out = nullptr;
  st = pushLogicalArray(ctx, d, dims, &out);
  if (st) return st;
  for (int i = 0; i < count; i++) out[i] = passesCharTest(test, unitAt(units, i));
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int natives::convertLetterCase(EngineContext* ctx, int letterCase) {
  if (letterCase != LetterCaseUpper && letterCase != LetterCaseLower) return ErrorIllegal;
  int d, count;
  int32_t dims[MaxArrayDims];
  uint8_t* units;
  int st = charUnits(ctx, &d, dims, &count, &units);
  if (st) return st;
  const uint16_t from = letterCase == LetterCaseUpper ? 'a' : 'A';
  for (int i = 0; i < count; i++) {
    uint16_t u = unitAt(units, i);
    if (u >= from && u <= from + 25) {
      u ^= 0x20;
      std::memcpy(units + 2 * int64_t(i), &u, 2);
    }
  }
  return StatusOk;
}
