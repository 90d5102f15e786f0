// cell, zeros, ones, eye, rand and randn (createFilledArray), true and false
// (createLogicalFilledArray). The size arguments are read in place and the
// result is pushed above them before they are dropped, so a stack overflow
// leaves the arguments (and the random states) as they were.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/element_walk.h"
#include "engine/core/heap.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/natives/create.h"
#include "engine/natives/create_sizes.h"
#include "engine/natives/natives.h"
#include "engine/natives/random.h"
#include "engine/text/bytestrings.h"

const ClassNameEntry ClassNameTable[] = {
    {"int8", 1, 0},   {"uint8", 1, 1},   {"int16", 2, 0}, {"uint16", 2, 1},
    {"int32", 4, 0},  {"uint32", 4, 1},  {"int64", 8, 0}, {"uint64", 8, 1},
    {"double", 0, 0}, {"single", -1, 0}, {nullptr, 0, 0},
};

namespace {

// The row of ClassNameTable named by the char argument at position; 108 when
// none matches (names are compared exactly, case included).
int findClassName(EngineContext* ctx, int position, const ClassNameEntry** row) {
  char text[16];
  int length = 0;
  const bool read = getByteString(ctx, position, text, int(sizeof text), &length) == StatusOk;
  for (const ClassNameEntry* e = ClassNameTable; read && e->name; e++) {
    if (matchByteStrings(text, length, e->name, -1, 0)) {
      *row = e;
      return StatusOk;
    }
  }
  return reportUnknownOptionArgument(ctx, position, NumericClassesOffered);
}

// Sets every element of a new array by the creator's selector.
void fillArray(EngineContext* ctx, int selector, const SizeList& s, int elementSize,
               bool isUnsigned, void* data) {
  int64_t n = s.count;
  if (n == 0) return;  // an empty array may have no data at all
  if (selector == 'r') {
    for (int64_t i = 0; i < n; i++)
      storeDouble(static_cast<double*>(data) + i, nextUniformRandom(&ctx->randState));
    return;
  }
  if (selector == 'n') {
    for (int64_t i = 0; i < n; i++)
      storeDouble(static_cast<double*>(data) + i, drawNormalRandom(&ctx->randnState));
    return;
  }
  if (selector == 'o') {
    for (int64_t i = 0; i < n; i++) storeElementOfClass(data, elementSize, isUnsigned, i, 1);
  } else {
    // Zero is all bits clear in every class.
    int bytes = elementSize == ElementSizeDouble   ? 8
                : elementSize == ElementSizeSingle ? 4
                                                   : elementSize;
    std::memset(data, 0, size_t(n) * size_t(bytes));
  }
  if (selector != 'e') return;
  // Without a column count (a size vector of one element, or []) the
  // diagonal is that of the n x 1 or 1 x 1 array.
  int32_t rows = s.d >= 1 ? s.dims[0] : 1;
  int32_t columns = s.d >= 2 ? s.dims[1] : 1;
  for (int64_t k = 0; k < rows && k < columns; k++)
    storeElementOfClass(data, elementSize, isUnsigned, k * (int64_t(columns) + 1), 1);
}

bool isFilledSelector(int selector) {
  return selector == 'c' || selector == 'z' || selector == 'o' || selector == 'e' ||
         selector == 'r' || selector == 'n';
}

}  // namespace

int natives::createFilledArray(EngineContext* ctx, int selector, int nargin) {
  if (!isFilledSelector(selector)) return ErrorIllegal;
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  bool random = selector == 'r' || selector == 'n';
  if (random && nargin >= 1 && isCharValue(ctx, nargin - 1))
    return runRandomStateForm(ctx, selector, nargin);

  int elementSize = ElementSizeDouble;
  bool isUnsigned = false;
  int sizeTop = 0;
  bool classNamed = selector == 'z' || selector == 'o' || selector == 'e';
  if (classNamed && nargin >= 1 && isCharValue(ctx, 0)) {
    // The size arguments are checked first, so that a wrong kind leaves
    // every argument for an overload. Sizes of other numeric classes
    // (not char) are read as doubles here: the overload's retry on doubles
    // would turn the class name into numbers too.
    for (int p = 1; p < nargin; p++) {
      bool numericArray =
          isArrayBlock(valueFlags(ctx, p), valueInfo(ctx, p)) && !isCharValue(ctx, p);
      if (!isPlainMatrix(ctx, p) && !numericArray) return ErrorWrongType;
    }
    const ClassNameEntry* row = nullptr;
    st = findClassName(ctx, 0, &row);
    if (st) return st;
    for (int p = 1; p < nargin; p++) {
      st = isPlainMatrix(ctx, p) ? 0 : convertArgsToFloat(ctx, p, false, nullptr);
      if (st) return toNativeStatus(st);
    }
    elementSize = row->elementSize;
    isUnsigned = row->isUnsigned != 0;
    sizeTop = 1;
  }

  SizeList s;
  st = readSizeList(ctx, sizeTop, nargin - sizeTop, SizeRulesFilled, selector != 'c', &s);
  if (st) return toNativeStatus(st);
  if (selector == 'c') {
    // cell with no argument is the empty cell array, as code written for
    // other systems expects ({} rather than a 1 x 1 cell).
    st = s.empty || nargin == 0 ? pushCellArray(ctx, 0, nullptr) : pushCellArray(ctx, s.d, s.dims);
  } else if (s.empty) {
    st = pushEmptyMatrix(ctx);
  } else {
    if (selector == 'e' && s.d > 2) return ErrorBadSize;
    void* data = nullptr;
    st = pushArrayOfClass(ctx, s, elementSize, isUnsigned, &data);
    if (!st) fillArray(ctx, selector, s, elementSize, isUnsigned, data);
  }
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int takeMatrixBlock(EngineContext* ctx, int32_t* slotWord, int32_t flags, int32_t cells,
                    int32_t columns, bool reusable, int32_t* block, double** data) {
  // One descriptor word always stays free: the void value needs room even
  // where the operand it replaces was the last value.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  *block = *slotWord;
  if (!reusable || *block <= 0 || variableBlockUnits(ctx, *block) != cells + 2) {
    const int st = allocVariableBlock(ctx, cells + 2, block);
    if (st) return st;
  }
  forgetElementWalkIn(ctx, *block);
  uint64_t* e = variableBlockData(ctx, *block);
  const int32_t head[4] = {flags, cells, columns, 0};
  std::memcpy(e, head, sizeof head);
  *data = reinterpret_cast<double*>(e + 2);
  return StatusOk;
}

void keepMatrixBlock(EngineContext* ctx, int32_t* slotWord, int32_t block) {
  if (block == *slotWord) return;
  freeVariableBlock(ctx, *slotWord);
  *slotWord = block;
}

int takeRealMatrixBlock(EngineContext* ctx, int32_t* slotWord, int32_t cells, int32_t columns,
                        double** data) {
  int32_t block = 0;
  const int st = takeMatrixBlock(ctx, slotWord, 0, cells, columns, true, &block, data);
  if (st == 0) keepMatrixBlock(ctx, slotWord, block);
  return st;
}

int createFilledArrayInto(EngineContext* ctx, int selector, int nargin, int32_t* slotWord,
                          bool* done) {
  *done = false;
  if (selector != 'z' && selector != 'o' && selector != 'r' && selector != 'n') return StatusOk;
  if (nargin < 1 || checkArgumentSignature(ctx, nargin, nullptr)) return StatusOk;
  for (int p = 0; p < nargin; p++)
    if (isCharValue(ctx, p)) return StatusOk;  // a class name or a random state form
  SizeList s;
  if (readSizeList(ctx, 0, nargin, SizeRulesFilled, true, &s) || s.empty || s.d > 2 ||
      s.count < FilledIntoVariableCount)
    return StatusOk;
  // The plain double matrix that pushDoubleArray would make.
  const int32_t columns = s.d < 2 ? 1 : s.dims[1];
  const int64_t cells = s.count;
  if (cells + 2 > INT32_MAX) return StatusOk;
  double* e = nullptr;
  const int st = takeRealMatrixBlock(ctx, slotWord, int32_t(cells), columns, &e);
  if (st) return st;
  fillArray(ctx, selector, s, ElementSizeDouble, false, e);
  popValues(ctx, nargin);
  *done = true;
  return pushVoidValue(ctx);
}

int natives::createLogicalFilledArray(EngineContext* ctx, int selector, int nargin) {
  if (selector != 't' && selector != 'f') return ErrorIllegal;
  SizeList s;
  int st = readSizeList(ctx, 0, nargin, SizeRulesLogical, true, &s);
  if (st) return toNativeStatus(st);
  if (s.count > MaxIntegerArrayCount) return ErrorObjTooLarge;
  uint8_t* data = nullptr;
  st = pushLogicalArray(ctx, s.d, s.dims, &data);
  if (st) return st;
  if (s.count > 0) std::memset(data, selector == 't' ? 1 : 0, size_t(s.count));
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
