// The uniform and normal generators, their state forms, randi and the draw
// of the probability distributions.
#include "engine/natives/random.h"

#include <cmath>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create_sizes.h"
#include "engine/natives/natives.h"
#include "engine/text/bytestrings.h"

double nextUniformRandom(RandomGeneratorState* state) {
  uint32_t w0 = state->words[0] * 1664525u + 1013904223u;
  uint32_t w1 = state->words[1];
  w1 ^= w1 << 13;
  w1 ^= w1 >> 17;
  w1 ^= w1 << 5;
  state->words[0] = w0;
  state->words[1] = w1;
  return double(w0 ^ w1) / 4294967296.0;
}

double drawNormalRandom(RandomGeneratorState* state) {
  // ln 0 would make the magnitude infinite (or the product NaN): a first
  // number of exactly 0 is replaced by the next one.
  double u1 = nextUniformRandom(state);
  while (u1 == 0) u1 = nextUniformRandom(state);
  double u2 = nextUniformRandom(state);
  double square = -2 * std::log(u1);
  double angle = 6.283185307179586 * u2;
  return std::sqrt(square) * std::sin(angle);
}

double drawRandomNumber(EngineContext* ctx, char kind) {
  if (kind == 'n') return drawNormalRandom(&ctx->randnState);
  return nextUniformRandom(&ctx->randState);
}

void setRandomGeneratorSeed(EngineContext* ctx, char kind, int32_t seed) {
  if (kind == 'r')
    ctx->randState = RandomGeneratorState{{uint32_t(seed), 1}};
  else
    ctx->randnState = RandomGeneratorState{{uint32_t(seed), 2}};
}

namespace {

// The low 32 bits of x truncated toward zero through 64 bits.
uint32_t stateWord(double x) { return uint32_t(uint64_t(truncateToInt64(x))); }

}  // namespace

int runRandomStateForm(EngineContext* ctx, int selector, int nargin) {
  RandomGeneratorState* state = selector == 'r' ? &ctx->randState : &ctx->randnState;
  if (nargin > 2) return ErrorTooManyArgin;
  if (nargin == 1) {
    double* column = nullptr;
    int st = pushDoubleMatrix(ctx, 2, 1, &column, nullptr);
    if (st) return st;
    column[0] = state->words[0];
    column[1] = state->words[1];
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  int rows = 0, columns = 0;
  double* x = nullptr;
  int st = getDoubleMatrix(ctx, 0, &rows, &columns, &x, nullptr);
  if (st) return st;
  int count = rows * columns;
  if (count != 1 && count != 2) return ErrorBadSize;
  uint32_t w0 = stateWord(x[0]);
  uint32_t w1 = count == 2 ? stateWord(x[1]) : selector == 'r' ? 1 : 2;
  // The result first: a full stack leaves the state unchanged.
  st = pushEmptyMatrix(ctx);
  if (st) return st;
  *state = RandomGeneratorState{{w0, w1}};
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

namespace {

// The class text of randi: "" or "double", "single", or [u]int8 to [u]int64.
int readRandiClass(EngineContext* ctx, int position, int* elementSize, bool* isUnsigned) {
  char text[16];
  int length = 0;
  if (getByteString(ctx, position, text, int(sizeof text), &length))
    return reportUnknownOptionArgument(ctx, position, NumericClassesOffered);
  *isUnsigned = false;
  if (length == 0 || matchByteStrings(text, length, "double", -1, 0)) {
    *elementSize = ElementSizeDouble;
    return StatusOk;
  }
  if (matchByteStrings(text, length, "single", -1, 0)) {
    *elementSize = ElementSizeSingle;
    return StatusOk;
  }
  const char* rest = text;
  if (text[0] == 'u') {
    *isUnsigned = true;
    rest++;
    length--;
  }
  static const char* const names[] = {"int8", "int16", "int32", "int64"};
  static const int sizes[] = {1, 2, 4, 8};
  for (int i = 0; i < 4; i++) {
    if (matchByteStrings(rest, length, names[i], -1, 0)) {
      *elementSize = sizes[i];
      return StatusOk;
    }
  }
  return reportUnknownOptionArgument(ctx, position, NumericClassesOffered);
}

// The range argument: imax, or [imin imax], each an int32 integer value.
int readRandiRange(EngineContext* ctx, int position, double* low, double* high) {
  int rows = 0, columns = 0;
  double* r = nullptr;
  int st = getDoubleMatrix(ctx, position, &rows, &columns, &r, nullptr);
  if (st) return ErrorWrongType;
  int count = rows * columns;
  if (count != 1 && count != 2) return ErrorBadSize;
  for (int i = 0; i < count; i++)
    if (!(double(truncateToInt32(r[i])) == r[i])) return ErrorNonIntegerArg;  // NaN too
  *low = count == 1 ? 1 : r[0];
  *high = count == 1 ? r[0] : r[1];
  return StatusOk;
}

}  // namespace

int natives::randi(EngineContext* ctx, int nargin) {
  int st = checkArgumentSignature(ctx, nargin, "R*");
  if (st) return st;
  int elementSize = ElementSizeDouble;
  bool isUnsigned = false;
  int sizeTop = 0;
  if (nargin >= 2 && isCharValue(ctx, 0)) {
    st = readRandiClass(ctx, 0, &elementSize, &isUnsigned);
    if (st) return st;
    sizeTop = 1;
  }
  SizeList s;
  st = readSizeList(ctx, sizeTop, nargin - 1 - sizeTop, SizeRulesFilled, true, &s);
  if (st) return toNativeStatus(st);
  double low = 0, high = 0;
  st = readRandiRange(ctx, nargin - 1, &low, &high);
  if (st) return st;
  // Every check is done before the first draw, so a failure (a full stack
  // included) leaves the rand state as it was.
  void* data = nullptr;
  st = pushArrayOfClass(ctx, s, elementSize, isUnsigned, &data);
  if (st) return st;
  double width = high - low + 1;
  for (int64_t i = 0; i < s.count; i++) {
    double u = nextUniformRandom(&ctx->randState);
    storeElementOfClass(data, elementSize, isUnsigned, i, std::floor(width * u) + low);
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
