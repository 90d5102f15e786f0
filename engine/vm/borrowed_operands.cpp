// Reductions and shape queries of a variable read in place (see the header).
// The reference is the opcode's only argument and the next instruction to
// run, so nothing can change the variable between the load and the read.
#include "engine/vm/borrowed_operands.h"

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/optimize.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/heap.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create.h"
#include "engine/natives/reduce.h"
#include "engine/natives/size.h"
#include "engine/vm/indexing.h"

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

// The answer from the referenced value (desc, data); *done false when it
// is not one read in place.
int answerFrom(EngineContext* ctx, int32_t opcode, const uint16_t* operands, const int32_t* desc,
               uint64_t* data, bool* done) {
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

}  // namespace

bool takesBorrowedOperand(int32_t opcode, const uint16_t* operands) {
  if (statisticOf(opcode) != 0 || readsTruthOrBest(opcode) || isCumulative(opcode))
    return int16_t(operands[0]) == 1;
  if (opcode == OpcodeSize) return int16_t(operands[0]) == 1;
  return shapeQueryOf(opcode) >= 0;
}

namespace {

// Functions listed by acceptBorrowedArgument: a handful, fixed at start.
constexpr int MaxBorrowingBuiltins = 16;
BuiltinFn borrowingBuiltins[MaxBorrowingBuiltins];
int borrowingBuiltinCount = 0;

// A one-argument call of a built-in record that takes its argument borrowed.
bool isBorrowingBuiltinCall(EngineContext* ctx, const uint16_t* instruction) {
  if (ctx == nullptr || instruction[0] < BuiltinOpcodeBase || int16_t(instruction[1]) != 1)
    return false;
  return takesBorrowedArgument(getBuiltinRecordByIndex(ctx, instruction[0] - BuiltinOpcodeBase));
}

}  // namespace

void acceptBorrowedArgument(BuiltinFn function) {
  for (int i = 0; i < borrowingBuiltinCount; i++)
    if (borrowingBuiltins[i] == function) return;
  if (borrowingBuiltinCount < MaxBorrowingBuiltins)
    borrowingBuiltins[borrowingBuiltinCount++] = function;
}

bool takesBorrowedArgument(const BuiltinRecord* record) {
  if (record == nullptr || record->flags != 0) return false;
  for (int i = 0; i < borrowingBuiltinCount; i++)
    if (reinterpret_cast<void*>(borrowingBuiltins[i]) == record->function) return true;
  return false;
}

void borrowVariableOperands(EngineContext* ctx, uint16_t* code, int32_t start, int32_t length) {
  for (int32_t at = start; at < length;) {
    const int32_t n = getInstructionLengthWithin(code, at, length);
    if (n == 0) return;
    const int32_t next = at + n;
    if (code[at] == OpcodeLoadVariable && getInstructionLengthWithin(code, next, length) > 0 &&
        (takesBorrowedOperand(code[next], code + next + 1) ||
         isBorrowingBuiltinCall(ctx, code + next)))
      code[at] = OpcodeVariableReference;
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

int answerIntoVariable(EngineContext* ctx, int32_t opcode, int32_t* slotWord, bool* done) {
  *done = false;
  if (!isCumulative(opcode)) return StatusOk;
  const VariableReference r = loadReference(ctx, 0);
  const ContainerElementHeader h = loadElementHeader(referencedElement(ctx, r));
  // A plain real double matrix (flags 0), large enough for a copy to count.
  if (h.flags != 0 || h.cellCount < FilledIntoVariableCount || h.info <= 0 ||
      h.cellCount % h.info != 0 || h.cellCount / h.info > INT32_MAX)
    return StatusOk;
  const int32_t cells = h.cellCount, columns = h.info;
  int32_t block = *slotWord;
  if (block <= 0 || variableBlockUnits(ctx, block) != cells + 2) {
    // The new block is taken before y's old value goes: a heap overflow
    // leaves everything as it was. x's block is never y's here, since
    // their sizes differ.
    int32_t fresh = 0;
    const int st = allocVariableBlock(ctx, cells + 2, &fresh);
    if (st) return st;
    freeVariableBlock(ctx, block);
    *slotWord = block = fresh;
  }
  forgetElementWalkIn(ctx, block);
  uint64_t* out = variableBlockData(ctx, block);
  const uint64_t* in = referencedElement(ctx, r);
  // y = cumsum(y) runs in place in y's own block.
  const int32_t head[4] = {0, cells, columns, 0};
  std::memcpy(out, head, sizeof head);
  accumulateRealMatrix(opcode == OpcodeCumprod, cells / columns, columns,
                       reinterpret_cast<const double*>(in + ContainerHeaderCells),
                       reinterpret_cast<double*>(out + ContainerHeaderCells));
  popValues(ctx, 1);
  *done = true;
  return pushVoidValue(ctx);
}
