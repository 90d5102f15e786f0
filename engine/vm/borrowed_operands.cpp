// Reductions and shape queries of a variable read in place (see the header).
// The reference is the opcode's only argument and the next instruction to
// run, so nothing can change the variable between the load and the read.
#include "engine/vm/borrowed_operands.h"

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/optimize.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create.h"
#include "engine/natives/polynomials.h"
#include "engine/natives/reduce.h"
#include "engine/natives/relop.h"
#include "engine/natives/size.h"
#include "engine/vm/indexing.h"
#include "engine/vm/sort_into_variables.h"

namespace {

// The statistic selector of sum, prod and mean; 0 for other opcodes.
int statisticOf(int32_t opcode) {
  switch (opcode) {
    case OpcodeSum:
      return StatisticSum;
    case OpcodeProd:
      return StatisticProd;
    case OpcodeMean:
      return StatisticMean;
    default:
      return 0;
  }
}

// The shape query of ndims, size, numel and length; -1 for other opcodes.
int shapeQueryOf(int32_t opcode) {
  switch (opcode) {
    case OpcodeNdims:
      return ShapeQueryNdims;
    case OpcodeSize:
      return ShapeQuerySize;
    case OpcodeNumel:
      return ShapeQueryNumel;
    case OpcodeLength:
      return ShapeQueryLength;
    default:
      return -1;
  }
}

// any, all, min and max: they may stop early or read once, so a copy of the
// array would cost more than the answer.
bool readsTruthOrBest(int32_t opcode) {
  return opcode == OpcodeAny || opcode == OpcodeAll || opcode == OpcodeMin || opcode == OpcodeMax;
}

// The answer of any, all, min or max of a double array read in place.
int answerTruthOrBest(EngineContext* ctx, int32_t opcode, const uint16_t* operands,
                      const int32_t* desc, uint64_t* data, bool* done) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArrayIn(ctx, desc, data, &d, dims, &count, &re, &im) != 0) return StatusOk;
  *done = true;
  const int nargout = opcode == OpcodeMin || opcode == OpcodeMax ? int16_t(operands[1]) : 1;
  const int st = opcode == OpcodeAny || opcode == OpcodeAll
                     ? pushTruthOfArray(ctx, opcode == OpcodeAll, d, dims, count, re, im)
                     : pushBestOfArray(ctx, opcode == OpcodeMax, nargout, d, dims, count, re, im);
  if (st) return st;
  dropValuesBelowTop(ctx, nargout >= 2 ? 2 : 1, 1);
  return StatusOk;
}

// cumsum and cumprod: the running sums go straight from the variable into
// the result, without a copy of the array to run them in.
bool isCumulative(int32_t opcode) { return opcode == OpcodeCumsum || opcode == OpcodeCumprod; }

int answerCumulative(EngineContext* ctx, int32_t opcode, const int32_t* desc, uint64_t* data,
                     bool* done) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArrayIn(ctx, desc, data, &d, dims, &count, &re, &im) != 0) return StatusOk;
  *done = true;
  const int st = pushCumulativeOfArray(ctx, opcode == OpcodeCumprod, d, dims, count, re, im);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// y = filter(b, a, x) with one result: x is read in place only to be
// filtered straight into y's block (answerIntoVariable); elsewhere it is
// copied as before.
bool isFilterOfThree(int32_t opcode, const uint16_t* operands) {
  return opcode == OpcodeFilter && int16_t(operands[0]) == 3 && int16_t(operands[1]) == 1;
}

// conv(x, y) of two arguments: each that is a variable comes as a
// reference, read in place to convolve straight into z of z = conv(x, y).
bool isConvOfTwo(int32_t opcode, const uint16_t* operands) {
  return opcode == OpcodeConv && int16_t(operands[0]) == 2;
}

// A real row of coefficients at a stack position: b or a of filter.
bool readRealRow(EngineContext* ctx, int position, int* n, double** re) {
  int rows = 0;
  double* im = nullptr;
  return getDoubleMatrix(ctx, position, &rows, n, re, &im) == 0 && rows == 1 && *n >= 1 &&
         im == nullptr;
}

// The answer from the referenced value (desc, data); *done false when it
// is not one read in place.
int answerFrom(EngineContext* ctx, int32_t opcode, const uint16_t* operands, const int32_t* desc,
               uint64_t* data, bool* done) {
  if (opcode == OpcodeFilter || opcode == OpcodeConv) return StatusOk;
  if (opcode == OpcodeSort) return StatusOk;  // only into variables (sort_into_variables.h)
  if (readsTruthOrBest(opcode)) return answerTruthOrBest(ctx, opcode, operands, desc, data, done);
  if (isCumulative(opcode)) return answerCumulative(ctx, opcode, desc, data, done);
  const int selector = statisticOf(opcode);
  if (selector == 0) {
    const int nargout = opcode == OpcodeSize ? int16_t(operands[1]) : 1;
    return answerShapeQueryOf(ctx, shapeQueryOf(opcode), desc, data, nargout, done);
  }
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArrayIn(ctx, desc, data, &d, dims, &count, &re, &im) != 0) return StatusOk;
  *done = true;
  const int st = pushStatisticOfArray(ctx, selector, d, dims, count, re, im);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// The relational operator of a comparison opcode; 0 for other opcodes.
int relationOf(int32_t opcode) {
  switch (opcode) {
    case OpcodeEq:
      return RelopEq;
    case OpcodeNe:
      return RelopNe;
    case OpcodeLt:
      return RelopLt;
    case OpcodeGt:
      return RelopGt;
    case OpcodeLe:
      return RelopLe;
    case OpcodeGe:
      return RelopGe;
    default:
      return 0;
  }
}

// An instruction that pushes one value without running anything that
// could change a variable: a literal or the load of a variable.
bool pushesOnePlainValue(uint16_t opcode) {
  return (opcode >= OpcodePushZero && opcode <= OpcodePushUint64Wide &&
          opcode != OpcodePushRange) ||
         opcode == OpcodePushByteString || opcode == OpcodePushWideString ||
         opcode == OpcodePushEmpty || opcode == OpcodeLoadVariable;
}

// The descriptor and data of the operand at a stack position: the
// referenced part of a variable, or the value itself.
void operandAt(EngineContext* ctx, int position, int32_t desc[3], uint64_t** data) {
  if (isReferenceAt(ctx, position)) {
    uint64_t* e = referencedElement(ctx, loadReference(ctx, position));
    const ContainerElementHeader h = loadElementHeader(e);
    desc[0] = h.flags;
    desc[1] = h.cellCount;
    desc[2] = h.info;
    *data = e + ContainerHeaderCells;
    return;
  }
  std::memcpy(desc, descriptorAt(ctx, position), 12);
  *data = dataAt(ctx, position);
}

// The instruction at code, past the no-operations the compiler leaves.
const uint16_t* skipNops(const uint16_t* code) {
  while (code[0] == OpcodeNop) code++;
  return code;
}

}  // namespace

bool comparesVariableInPlace(EngineContext* ctx, int32_t slot, const uint16_t* next) {
  // With engine threads a time slice may end between the load and the
  // comparison, and another thread could change a global x meanwhile.
  if (ctx->threadList != 0) return false;
  next = skipNops(next);
  if (relationOf(next[0]) == 0 &&
      !(pushesOnePlainValue(next[0]) &&
        relationOf(skipNops(next + getInstructionLength(next))[0]) != 0))
    return false;
  const int32_t* word = resolveSlotWord(ctx, findVariableFrame(ctx), slot);
  if (word == nullptr || *word <= 0) return false;
  const ContainerElementHeader h = loadElementHeader(variableBlockData(ctx, *word));
  return h.flags == 0 && h.cellCount >= LargeOperandCells;
}

int compareBorrowedOperands(EngineContext* ctx, int32_t opcode, bool* done) {
  *done = false;
  const int op = relationOf(opcode);
  if (op == 0 || !isValidPosition(ctx, 1)) return StatusOk;
  int32_t descX[3], descY[3];
  uint64_t *dataX = nullptr, *dataY = nullptr;
  operandAt(ctx, 1, descX, &dataX);
  operandAt(ctx, 0, descY, &dataY);
  int st = natives::compareRealArraysInPlace(ctx, op, descX, dataX, descY, dataY, done);
  if (st || *done) {
    if (*done) dropValuesBelowTop(ctx, 1, 2);
    return st;
  }
  // Other operands take the general path as copies.
  for (int position = 1; position >= 0; position--)
    if (isReferenceAt(ctx, position)) {
      st = resolveReferenceBelow(ctx, position);
      if (st) return st;
    }
  return StatusOk;
}

bool takesBorrowedOperand(int32_t opcode, const uint16_t* operands) {
  // y = sort(x), [y, i] = sort(x): made in the variables' blocks when they
  // are stored next.
  if (opcode == OpcodeSort)
    return int16_t(operands[0]) == 1 && (int16_t(operands[1]) == 1 || int16_t(operands[1]) == 2);
  if (statisticOf(opcode) != 0 || readsTruthOrBest(opcode) || isCumulative(opcode))
    return int16_t(operands[0]) == 1;
  if (isFilterOfThree(opcode, operands) || isConvOfTwo(opcode, operands)) return true;
  if (opcode == OpcodeSize) return int16_t(operands[0]) == 1;
  return shapeQueryOf(opcode) >= 0;
}

namespace {

// Functions listed by acceptBorrowedArgument: a handful, fixed at start.
constexpr int MaxBorrowingBuiltins = 16;
struct BorrowingBuiltin {
  BuiltinFn function;
  ResultIntoVariableFn into;
};
BorrowingBuiltin borrowingBuiltins[MaxBorrowingBuiltins];
int borrowingBuiltinCount = 0;

const BorrowingBuiltin* borrowingBuiltinOf(const BuiltinRecord* record) {
  if (record == nullptr || record->flags != 0) return nullptr;
  for (int i = 0; i < borrowingBuiltinCount; i++)
    if (reinterpret_cast<void*>(borrowingBuiltins[i].function) == record->function)
      return borrowingBuiltins + i;
  return nullptr;
}

// A call of nargin arguments of a built-in record that takes its first
// argument borrowed.
bool isBorrowingBuiltinCall(EngineContext* ctx, const uint16_t* instruction, int nargin) {
  if (ctx == nullptr || instruction[0] < BuiltinOpcodeBase || int16_t(instruction[1]) != nargin)
    return false;
  return takesBorrowedArgument(getBuiltinRecordByIndex(ctx, instruction[0] - BuiltinOpcodeBase));
}

}  // namespace

void acceptBorrowedArgument(BuiltinFn function, ResultIntoVariableFn into) {
  for (int i = 0; i < borrowingBuiltinCount; i++)
    if (borrowingBuiltins[i].function == function) {
      borrowingBuiltins[i].into = into;
      return;
    }
  if (borrowingBuiltinCount < MaxBorrowingBuiltins)
    borrowingBuiltins[borrowingBuiltinCount++] = {function, into};
}

bool takesBorrowedArgument(const BuiltinRecord* record) {
  return borrowingBuiltinOf(record) != nullptr;
}

ResultIntoVariableFn resultIntoVariableOf(const BuiltinRecord* record) {
  const BorrowingBuiltin* b = borrowingBuiltinOf(record);
  return b ? b->into : nullptr;
}

bool passesVariableInPlace(EngineContext* ctx, int32_t slot, const uint16_t* next) {
  // With engine threads a time slice may end between the load and the call.
  if (ctx->threadList != 0) return false;
  next = skipNops(next);
  int nargin = 1;
  for (; nargin <= 2 && pushesOnePlainValue(next[0]); nargin++)
    next = skipNops(next + getInstructionLength(next));
  if (!isBorrowingBuiltinCall(ctx, next, nargin)) return false;
  const int32_t* word = resolveSlotWord(ctx, findVariableFrame(ctx), slot);
  if (word == nullptr || *word <= 0) return false;
  const ContainerElementHeader h = loadElementHeader(variableBlockData(ctx, *word));
  return (h.flags == 0 || h.flags == ValueFlagComplex) && h.cellCount >= LargeOperandCells;
}

void borrowVariableOperands(EngineContext* ctx, uint16_t* code, int32_t start, int32_t length) {
  for (int32_t at = start; at < length;) {
    const int32_t n = getInstructionLengthWithin(code, at, length);
    if (n == 0) return;
    const int32_t next = at + n;
    const int32_t m = getInstructionLengthWithin(code, next, length);
    if (code[at] == OpcodeLoadVariable && m > 0) {
      // conv(x, y): x too when y's load follows it straight away; loading
      // y cannot change x.
      const int32_t after = next + m;
      if (takesBorrowedOperand(code[next], code + next + 1) ||
          isBorrowingBuiltinCall(ctx, code + next, 1) ||
          (code[next] == OpcodeLoadVariable &&
           getInstructionLengthWithin(code, after, length) > 0 &&
           isConvOfTwo(code[after], code + after + 1)))
        code[at] = OpcodeVariableReference;
    }
    at = next;
  }
}

int answerFromBorrowedOperand(EngineContext* ctx, int32_t opcode, const uint16_t* operands,
                              bool* done) {
  *done = false;
  const VariableReference r = loadReference(ctx, 0);
  uint64_t* e = referencedElement(ctx, r);
  const ContainerElementHeader h = loadElementHeader(e);
  const int32_t desc[3] = {h.flags, h.cellCount, h.info};
  const int st = answerFrom(ctx, opcode, operands, desc, e + ContainerHeaderCells, done);
  if (st || *done) return st;
  return resolveReferenceBelow(ctx, 0);
}

int answerIntoVariable(EngineContext* ctx, int32_t opcode, const uint16_t* operands,
                       int32_t* slotWord, bool* done) {
  *done = false;
  if (opcode == OpcodeSort)
    return int16_t(operands[1]) == 1 ? sortIntoVariable(ctx, slotWord, done) : StatusOk;
  const bool filter = isFilterOfThree(opcode, operands);
  if (!isCumulative(opcode) && !filter) return StatusOk;
  const VariableReference r = loadReference(ctx, 0);
  const ContainerElementHeader h = loadElementHeader(referencedElement(ctx, r));
  // A plain real double matrix (flags 0), large enough for a copy to count.
  if (h.flags != 0 || h.cellCount < FilledIntoVariableCount || h.info <= 0 ||
      h.cellCount % h.info != 0 || h.cellCount / h.info > INT32_MAX)
    return StatusOk;
  const int32_t cells = h.cellCount, columns = h.info, rows = cells / columns;
  int lb1 = 0, la1 = 0;
  double *b = nullptr, *a = nullptr;
  int64_t work = 0;
  if (filter) {
    // Real rows b and a only; the state and the normalised coefficients
    // go in the free data stack, checked before anything changes.
    if (!readRealRow(ctx, 2, &lb1, &b) || !readRealRow(ctx, 1, &la1, &a)) return StatusOk;
    work = filterWorkCells(lb1, la1, rows, columns);
    if (!hasDataRoom(ctx, work)) return ErrorDataOverflow;
  }
  // x's block is never y's new one; y = cumsum(y) and y = filter(b, a, y)
  // run in place in y's own block.
  double* y = nullptr;
  const int st = takeRealMatrixBlock(ctx, slotWord, cells, columns, &y);
  if (st) return st;
  const uint64_t* in = referencedElement(ctx, r);
  const double* x = reinterpret_cast<const double*>(in + ContainerHeaderCells);
  if (filter) {
    void* tail = nullptr;
    getDataStackTail(ctx, int(work), &tail);
    readRealRow(ctx, 2, &lb1, &b);
    readRealRow(ctx, 1, &la1, &a);
    filterRealMatrix(b, lb1, a, la1, rows, columns, x, y, static_cast<double*>(tail));
  } else {
    accumulateRealMatrix(opcode == OpcodeCumprod, rows, columns, x, y);
  }
  popValues(ctx, filter ? 3 : 1);
  *done = true;
  return pushVoidValue(ctx);
}

namespace {

// The header of a plain real double vector of at least one element that a
// reference at the position names; false for anything else.
bool realVectorAt(EngineContext* ctx, int position, VariableReference* r,
                  ContainerElementHeader* h) {
  if (!isReferenceAt(ctx, position)) return false;
  *r = loadReference(ctx, position);
  *h = loadElementHeader(referencedElement(ctx, *r));
  return h->flags == 0 && h->cellCount >= 1 && h->info > 0 &&
         (h->info == 1 || h->info == h->cellCount);
}

// z = conv(x, y) of two rows or two columns, x at 1 and y on top: the full
// convolution made in a new block that replaces z's only once complete, so
// that an overflow or a user break leaves z as it was.
int convolveIntoVariable(EngineContext* ctx, int32_t* slotWord, bool* done) {
  VariableReference rx, ry;
  ContainerElementHeader hx, hy;
  if (!realVectorAt(ctx, 1, &rx, &hx) || !realVectorAt(ctx, 0, &ry, &hy)) return StatusOk;
  const bool rows = hx.info == hx.cellCount && hy.info == hy.cellCount;
  if (!rows && !(hx.info == 1 && hy.info == 1)) return StatusOk;
  const int64_t lx = hx.cellCount, ly = hy.cellCount, lout = lx + ly - 1;
  if (lout < FilledIntoVariableCount || lout > MaxFloatArrayCount) return StatusOk;
  const int64_t work = convolutionWorkCells(ly);
  if (!hasDataRoom(ctx, work)) return ErrorDataOverflow;
  int32_t fresh = 0;
  double* out = nullptr;
  const int st = takeMatrixBlock(ctx, slotWord, 0, int32_t(lout), rows ? int32_t(lout) : 1, false,
                                 &fresh, &out);
  if (st) return st;
  void* tail = nullptr;
  if (work > 0) getDataStackTail(ctx, int(work), &tail);
  const double* x =
      reinterpret_cast<const double*>(referencedElement(ctx, rx) + ContainerHeaderCells);
  const double* y =
      reinterpret_cast<const double*>(referencedElement(ctx, ry) + ContainerHeaderCells);
  if (!convolveRealVectors(ctx, x, lx, y, ly, out, static_cast<double*>(tail))) {
    freeVariableBlock(ctx, fresh);
    return StatusHalted;
  }
  keepMatrixBlock(ctx, slotWord, fresh);
  popValues(ctx, 2);
  *done = true;
  return pushVoidValue(ctx);
}

}  // namespace

int convolveBorrowedOperands(EngineContext* ctx, int32_t* slotWord, bool* done) {
  *done = false;
  if (slotWord) {
    const int st = convolveIntoVariable(ctx, slotWord, done);
    if (st || *done) return st;
  }
  // Otherwise copies, as the loads would have made: y first, then x, each
  // resolved only while still a reference, so that a retry after an
  // overflow goes on where it stopped.
  int st = isReferenceAt(ctx, 0) ? resolveReferenceBelow(ctx, 0) : StatusOk;
  if (st == 0 && isValidPosition(ctx, 1) && isReferenceAt(ctx, 1))
    st = resolveReferenceBelow(ctx, 1);
  return st;
}
