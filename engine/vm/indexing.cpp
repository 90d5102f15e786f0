// Pushing, resolving and indexing variable references, `end`, matrixrow and
// matrixcol, and the in-place increment of a variable.
#include "engine/vm/indexing.h"

#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/locals.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/stack_poison.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/index_gather.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/subscripts.h"
#include "engine/vm/subsref.h"

namespace {

using ElementHead = ContainerElementHeader;

// Reports code with the variable's name, except overflow codes, which the
// host cures by growing.
int reportWithVariable(EngineContext* ctx, int code, int32_t slot) {
  if (code == 0 || isOverflowStatus(code)) return code;
  return reportEngineError(ctx, code, slot, 0, -1, nullptr);
}

}  // namespace

// Reads an element of a variable block as an integer, char or logical array, with no copy: data
// points into the block itself. The header's words are the element code, the dimension count and
// the sizes, with the elements after them. Any output may be null, and none is written unless the
// code and dimension count pass.
int decodeIntegerArrayHeader(const void* element, int* d, int32_t* dims, int32_t* count,
                             int* elementSize, bool* isUnsigned, const void** data) {
  const ElementHead h = loadElementHeader(element);
  if (h.flags != ValueFlagTypedBlock || h.info < BlockKindNumericArray ||
      h.info > BlockKindLogicalArray)
    return ErrorWrongVariableType;
  const uint8_t* block = static_cast<const uint8_t*>(element) + 16;
  // Codes above 128 mark the unsigned classes and carry the element size in the rest: 132 is
  // unsigned with 4 bytes an element, 4 is signed with the same width.
  const int32_t code = blockWord(block, 0);
  const int size = code > 128 ? code - 128 : code;
  if (size != 1 && size != 2 && size != 4 && size != 8) return ErrorWrongVariableType;
  const int32_t nd = blockWord(block, 1);
  if (nd < 0 || nd > MaxArrayDims) return ErrorWrongVariableType;
  // With no dimensions the product stays 1, so such a header counts as one element.
  int64_t n = 1;
  for (int i = 0; i < nd; i++) {
    int32_t v = blockWord(block, 2 + i);
    if (dims) dims[i] = v;
    n *= v;
  }
  if (d) *d = nd;
  if (count) *count = int32_t(n);
  if (elementSize) *elementSize = size;
  if (isUnsigned) *isUnsigned = code > 128;
  if (data) *data = block + 8 * arrayHeaderCells(nd);
  return StatusOk;
}

// Tries the double, single and integer layouts in turn. The status of the last is the answer when
// none fits, so a container comes back as ErrorWrongVariableType.
int decodeArrayElementShape(EngineContext* ctx, const void* element, int* d, int32_t* dims) {
  if (getDoubleArrayLayout(ctx, element, d, dims, nullptr, nullptr, nullptr) == 0) return 0;
  if (getSingleArrayLayout(ctx, element, d, dims, nullptr, nullptr, nullptr) == 0) return 0;
  return decodeIntegerArrayHeader(element, d, dims, nullptr, nullptr, nullptr, nullptr);
}

// Pushes what `end` means as index k (one-based) of n. The last index spans all remaining
// dimensions: for sizes 3x4x5, x(end) gives 60, x(2,end) gives 4 x 5 = 20 and x(end,2) gives 3.
// Without sizes, or for an earlier index past the last dimension, the value is 1.
int pushEndValueForIndex(EngineContext* ctx, int k, int n, int d, const int32_t* sizes) {
  double v = 1;
  if (sizes && k >= n) {
    // Operands come from code (a damaged program's too): no size before the first.
    for (int i = std::max(k - 1, 0); i < d; i++) v *= sizes[i];
  } else if (sizes && k >= 1 && k <= d) {
    v = sizes[k - 1];
  }
  return pushRealScalar(ctx, v);
}

namespace {

// Size of the indexed value at depth: through a reference, the part's.
int sizeAtDepth(EngineContext* ctx, int depth, int* d, int32_t* dims) {
  if (!isValidPosition(ctx, depth)) return ErrorIllegal;
  if (!isReferenceAt(ctx, depth)) return getValueSize(ctx, depth, d, dims, nullptr);
  const VariableReference r = loadReference(ctx, depth);
  const uint64_t* e = referencedElement(ctx, r);
  const ElementHead h = loadElementHeader(e);
  if (h.flags == ValueFlagContainer && h.info == ContainerKindCell) {
    // The three words are put in a stack descriptor's order (flags, cells, kind), so that the part
    // can be measured where it lies in the variable's block, its data two cells past the header.
    const int32_t desc[3] = {h.flags, h.cellCount, h.info};
    return measureContainerData(ctx, desc, e + 2, 'c', d, dims, nullptr, nullptr, nullptr);
  }
  int st = decodeArrayElementShape(ctx, e, d, dims);
  return st ? reportWithVariable(ctx, ErrorWrongVariableType, r.slot) : 0;
}

}  // namespace

// Finds the size of the value at depth, through a reference if one stands there, and pushes row
// numbers (rowFlag set) or column numbers. With n = 2 they form one row counting from 1; otherwise
// they fill an array of the value's own shape. The measured value stays on the stack below the
// result.
int pushRowOrColumnNumbers(EngineContext* ctx, int depth, int, int n, int rowFlag) {
  int d = 0;
  int32_t dims[MaxArrayDims] = {};
  int st = sizeAtDepth(ctx, depth, &d, dims);
  if (st) return st;
  // Fewer than two dimensions are padded to two: one dimension of 5 becomes 5x1, none becomes 1x1.
  if (d < 2) {
    if (d < 1) dims[0] = 1;
    dims[1] = 1;
  }
  const int32_t rows = dims[0], columns = d >= 2 ? dims[1] : 1;
  double* re = nullptr;
  if (n == 2) {
    int32_t m = rowFlag ? rows : columns;
    // A count of zero asks for a 0x0 matrix rather than 1x0.
    st = pushDoubleMatrix(ctx, m > 0 ? 1 : 0, m, &re, nullptr);
    if (st) return st;
    for (int32_t i = 0; i < m; i++) storeDouble(re + i, i + 1);
    return 0;
  }
  st = pushDoubleArray(ctx, d < 2 ? 2 : d, dims, &re, nullptr);
  if (st) return st;
  int64_t count = 1;
  for (int i = 0; i < (d < 2 ? 2 : d); i++) count *= dims[i];
  // Elements lie row by row, page after page. With 2 rows and 3 columns, element 4 has c = 1 and r
  // = 1, so row 2, column 2; element 7 wraps to r = 0, row 1 of the second page. The tests on rows
  // and columns keep the remainders from dividing by zero.
  for (int64_t e = 0; e < count && columns > 0 && rows > 0; e++) {
    int64_t c = e % columns, r = (e / columns) % rows;
    storeDouble(re + e, double(rowFlag ? r + 1 : c + 1));
  }
  return 0;
}

// Adds delta to the variable inside its own block, pushing nothing on the stack. The slot must own
// its value before the first write, or a value it merely borrows would change too.
int addToLocalVariable(EngineContext* ctx, int slot, double delta) {
  if (int st = ownSlotValue(ctx, findVariableFrame(ctx), slot); st != 0) return st;
  // The slot word is looked up after ownership is settled, since taking ownership may give the
  // slot another block.
  const int32_t* word = resolveSlotWord(ctx, findVariableFrame(ctx), slot);
  if (word == nullptr || *word <= 0)
    return reportEngineError(ctx, ErrorUndefinedVariable, slot, 0, -1, nullptr);
  uint64_t* e = variableBlockData(ctx, *word);
  const ElementHead h = loadElementHeader(e);
  if (!isPlainFlags(h.flags)) return reportWithVariable(ctx, ErrorWrongVariableType, slot);
  // A complex value keeps its real parts in the first half of its cells; only those receive delta,
  // and the imaginary parts stay as they are.
  const int32_t count = (h.flags & ValueFlagComplex) ? h.cellCount / 2 : h.cellCount;
  for (int32_t i = 0; i < count; i++) storeDouble(e + 2 + i, loadDouble(e + 2 + i) + delta);
  return 0;
}

// Pushes a reference to the whole variable, for reading or for assignment (assign nonzero).
// Reading an undefined variable is an error, while assigning to one gives it an empty list that
// later steps can fill. The reference stores the block and a slot position, not the data, so it
// costs ReferenceCells whatever the variable's size.
int pushVariableReference(EngineContext* ctx, int slot, int assign) {
  const int32_t fi = findVariableFrame(ctx);
  // An assignment writes to a value of the slot's own.
  if (assign)
    if (int st = ownSlotValue(ctx, fi, slot); st != 0) return st;
  int32_t* word = resolveSlotWord(ctx, fi, slot);
  if (word == nullptr) return ErrorIllegal;
  // A borrowed value is read where it lies, never rewritten in place: the
  // reference's slot word is the slot itself, which holds the link, so
  // nothing takes the value's place for the variable's own block.
  int32_t* holder = word;
  if (isBorrowLink(ctx, frameAt(ctx, fi)[FrameHeaderWords + slot]))
    holder = frameAt(ctx, fi) + FrameHeaderWords + slot;
  // Both kinds of room are checked before an undefined variable gets its block. Otherwise a push
  // that failed for room would leave the slot defined, and the instruction run again would not
  // mark the reference as created.
  if (!hasDescriptorRoom(ctx))
    return reportEngineError(ctx, ErrorStackOverflowVar, slot, 0, -1, nullptr);
  if (!hasDataRoom(ctx, ReferenceCells))
    return reportEngineError(ctx, ErrorDataOverflowVar, slot, 0, -1, nullptr);
  int32_t created = 0;
  if (*word <= 0) {
    if (!assign) return reportEngineError(ctx, ErrorUndefinedVariable, slot, 0, -1, nullptr);
    int32_t block = 0;
    int st = allocVariableBlock(ctx, 2, &block);
    if (st) return st;
    // An element header with no cells after it, which is why two cells (16 bytes) are enough for
    // the block.
    const int32_t head[4] = {ValueFlagContainer, 0, ContainerKindList, 0};
    std::memcpy(variableBlockData(ctx, block), head, 16);
    *word = block;
    // Lets users of the reference tell a variable made just now from one that already held a
    // value; readSource of the range subscripts, for one, turns such a reference down.
    created = 1;
  }
  VariableReference r{};
  r.assign = assign ? 1 : 0;
  r.kind = 2;
  r.slotWord =
      int32_t((reinterpret_cast<intptr_t>(holder) - reinterpret_cast<intptr_t>(ctx->descBase)) / 4);
  // Read after the block may have been created above, so it names the new block in that case.
  r.block = *word;
  r.offset = 0;
  r.created = created;
  r.slot = slot;
  std::memcpy(ctx->dataBase + ctx->dataUsed, &r, sizeof r);
  commitPush(ctx, ValueFlagReference, ReferenceCells, 0);
  return 0;
}

namespace {

// Replaces the reference on top by a copy of its part.
int resolveReferenceOnTop(EngineContext* ctx) {
  // The reference is copied out first, because the part is about to be written over the cells it
  // occupies.
  const VariableReference r = loadReference(ctx, 0);
  const uint64_t* e = referencedElement(ctx, r);
  const ElementHead h = loadElementHeader(e);
  // The reference's own cells are freed by the pop, so only the difference must fit. A part no
  // larger than the reference needs no further room.
  if (!hasDataRoom(ctx, int64_t(h.cellCount) - ReferenceCells)) return ErrorDataOverflow;
  popValues(ctx, 1);
  if (h.cellCount > 0) std::memmove(ctx->dataBase + ctx->dataUsed, e + 2, size_t(h.cellCount) * 8);
  ctx->valueStackSteps += h.cellCount;
  commitPush(ctx, h.flags, h.cellCount, h.info);
  return 0;
}

// The call of a pending value or a function value failed to find its
// function: 121 (or the call's undefined-function code) names it as a field.
int mapUndefinedCall(EngineContext* ctx, int st, NameKey key) {
  if (st == 121 || st == 122)
    return reportEngineError(ctx, ErrorUndefinedField, -1, key, -1, nullptr);
  return st;
}

}  // namespace

// Brings the reference from under q values to the top, resolves it there and rotates it back below
// them. The second rotation runs after a failure too, so the order of the stack is kept whatever
// the status.
int resolveReferenceBelow(EngineContext* ctx, int q) {
  rotateTopValues(ctx, q + 1, 1);
  int st = resolveReferenceOnTop(ctx);
  rotateTopValues(ctx, q + 1, q);
  return st;
}

// Makes the top an ordinary value: a reference becomes a copy of its part, and a pending call is
// made with no arguments and one output. Any other value is left alone with status 0.
int resolveStackTopReference(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  if (isReferenceAt(ctx, 0)) return resolveReferenceOnTop(ctx);
  const int32_t* d = descriptorAt(ctx, 0);
  if (d[0] == ValueFlagTypedBlock && d[2] == BlockKindPendingCall) {
    char name[33];
    NameKey key = 0;
    int st = takePendingCallName(ctx, 0, name, &key);
    if (st) return st;
    st = callFunctionByName(ctx, name, currentLibraryScope(ctx), 1, 1, false, false, true);
    return mapUndefinedCall(ctx, st, key);
  }
  return 0;
}

namespace {

// Output count rule after a selection: the result is on top, the reference
// (or copy) below it.
int settleOutputs(EngineContext* ctx, int nargout) {
  // With no output wanted, both the selection and the value under it go; with one, only the value
  // under it. A refused count leaves both on the stack.
  if (nargout == 0) {
    popValues(ctx, 2);
    return 0;
  }
  if (nargout == 1 || nargout == -1) {
    dropValuesBelowTop(ctx, 1, 1);
    return 0;
  }
  return nargout >= 2 ? ErrorTooManyArgout : ErrorTooFewArgout;
}

// Unlike settleOutputs, this refuses nargout 0 as too few.
int checkValueOutputs(int nargout) {
  if (nargout == 1 || nargout == -1) return 0;
  return nargout >= 2 ? ErrorTooManyArgout : ErrorTooFewArgout;
}

// Reads the part as an array and selects from it.
int selectFromArrayPart(EngineContext* ctx, const uint64_t* e, int n, int32_t mask) {
  // Each getter accepts only its own class, so the first that succeeds fixes the element code: -8
  // for double, -4 for single, else the integer size. A part that is no array ends with the
  // integer decoder's ErrorWrongVariableType, on which evaluateIndexExpression relies to go on to
  // indexNonArrayPart.
  int d = 0;
  int32_t dims[MaxArrayDims];
  const double *re = nullptr, *im = nullptr;
  if (getDoubleArrayLayout(ctx, e, &d, dims, nullptr, &re, &im) == 0)
    return selectArrayElements(ctx, re, im, d, dims, 0, -8, false, n, mask);
  const float *fre = nullptr, *fim = nullptr;
  if (getSingleArrayLayout(ctx, e, &d, dims, nullptr, &fre, &fim) == 0)
    return selectArrayElements(ctx, fre, fim, d, dims, 0, -4, false, n, mask);
  int size = 0;
  bool isUnsigned = false;
  const void* data = nullptr;
  int st = decodeIntegerArrayHeader(e, &d, dims, nullptr, &size, &isUnsigned, &data);
  if (st) return st;
  return selectArrayElements(ctx, data, nullptr, d, dims, loadElementHeader(e).info, size,
                             isUnsigned, n, mask);
}

// A list or cell part with one numeric or colon index.
int selectFromListPart(EngineContext* ctx, const VariableReference& r, int q) {
  const uint64_t* base = variableBlockData(ctx, r.block);
  const uint64_t* e = base + r.offset;
  const ElementHead h = loadElementHeader(e);
  ContainerElementHeader* first = nullptr;
  const int32_t desc[3] = {h.flags, h.cellCount, h.info};
  int st = measureContainerData(ctx, desc, e + 2, 'c', nullptr, nullptr, nullptr, nullptr, &first);
  if (st) return st;
  // Places are kept as cell offsets from the start of the block instead of pointers: the
  // containing element's header and its first record.
  const BlockRecordRun run = {r.block, r.offset,
                              int32_t(reinterpret_cast<const uint64_t*>(first) - base)};
  const int64_t count = countBlockRecords(ctx, run.block, run.container, run.first);
  if (count < 0) return ErrorWrongTypeInternal;
  int d = 0;
  int32_t dims[MaxArrayDims];
  // The index's shape is read now, because after the selection the result stands on top in its
  // place.
  if (q == 1) getIntegerArray(ctx, 0, &d, dims, nullptr, nullptr, nullptr, nullptr);
  st = selectListElements(ctx, reinterpret_cast<const uint64_t*>(first), int(count), q == 0, &run);
  if (st) return st;
  // An index of several rows passes its shape on, so a 3x1 index gives a 3x1 result; a row or ':'
  // leaves the selection as it came.
  if (q == 1 && dims[0] > 1) return setContainerDimensions(ctx, d, dims);
  return 0;
}

// A reference whose part is not an array: a function value is called, a
// struct, several indices or a logical mask index the value, a list or
// cell selects its elements.
int indexNonArrayPart(EngineContext* ctx, const VariableReference& r, int libraryScope, int n,
                      int q, int32_t mask, int nargout) {
  const uint64_t* e = referencedElement(ctx, r);
  const ElementHead h = loadElementHeader(e);
  if (!isIndexableContainer(h.flags, h.info)) {
    bool function = h.flags == ValueFlagTypedBlock &&
                    (h.info == BlockKindInlineFunction || h.info == BlockKindFunctionReference);
    // A function value takes no ':' here: q counts the indices with a value on the stack, so q !=
    // n means that at least one is a colon.
    if (!function || q != n) return reportWithVariable(ctx, ErrorWrongVariableType, r.slot);
    bool done = false;
    int st = callInlineVariable(ctx, libraryScope, q, nargout, &done);
    // Either the call failed or it was carried out. Only when neither happened is the function
    // value copied below its arguments and called through feval, which counts it as one of its q +
    // 1 inputs.
    if (st || done) return st;
    st = resolveReferenceBelow(ctx, q);
    if (st) return st;
    return callFevalOrBuiltin(ctx, 0, libraryScope, q + 1, nargout);
  }
  bool logicalIndex = n == 1 && q == 1 && isLogicalValue(ctx, 0);
  bool structLike = h.info == ContainerKindStruct || h.info == ContainerKindStructArray;
  if (structLike || n > 1 || logicalIndex) {
    // The output count is tested before the reference is replaced, so a refusal leaves the stack
    // unchanged.
    int st = checkValueOutputs(nargout);
    if (st) return st;
    st = resolveReferenceBelow(ctx, q);
    if (st == 0) st = indexValue(ctx, n, mask, 0, libraryScope, nargout);
    return reportWithVariable(ctx, st, r.slot);
  }
  // One numeric index or ':' on a list or cell selects straight from the variable's block, without
  // first copying the whole part to the stack.
  int st = selectFromListPart(ctx, r, q);
  if (st) return reportWithVariable(ctx, st, r.slot);
  return settleOutputs(ctx, nargout);
}

// x(v) of a real double variable with one plain double index: the short
// way, or GatherNotTaken with the stack as it was.
int gatherFromVariable(EngineContext* ctx, int nargout) {
  if (!isValidPosition(ctx, 1) || !isReferenceAt(ctx, 1) || valueFlags(ctx, 0) != 0)
    return GatherNotTaken;
  const VariableReference r = loadReference(ctx, 1);
  int d = 0;
  int32_t dims[MaxArrayDims];
  const double *re = nullptr, *im = nullptr;
  if (getDoubleArrayLayout(ctx, referencedElement(ctx, r), &d, dims, nullptr, &re, &im) != 0 || im)
    return GatherNotTaken;
  // With one output the elements are written straight over the reference
  // and the index, where the result ends up, instead of being moved there.
  const bool one = nargout == 1 || nargout == -1;
  // The elements are to start where the reference does, so the shift is the reference's size in
  // cells. For other output counts it is 0 and the reference survives for settleOutputs.
  const int32_t shift = one ? valueCells(ctx, 1) : 0;
  int st = gatherByDoubleIndex(ctx, re, d, dims, 0, shift);
  if (st == GatherNotTaken) return st;
  if (st) return reportWithVariable(ctx, st, r.slot);
  if (!one) return settleOutputs(ctx, nargout);
  // The result's descriptor replaces the reference's and the data end drops by the shift. With a
  // shift of 3 and an index of 5 cells starting at 103, the elements lie in 100 to 104 and the end
  // goes from 108 to 105.
  int32_t* desc = descriptorAt(ctx, 0);
  int32_t* below = descriptorAt(ctx, 1);
  below[0] = desc[0];
  below[1] = desc[1];
  below[2] = desc[2];
  ctx->descTop -= 3;
  ctx->dataUsed -= shift;
  poisonVacatedCells(ctx->dataBase + ctx->dataUsed, shift);
  ctx->valueStackSteps += below[1];
  return StatusOk;
}

}  // namespace

// Evaluates an indexing instruction by trying, in order: the short gather, a pending call, a value
// lying on the stack, an array part of a variable, and last the parts that are not arrays. The
// indices are on top and the indexed value or reference right below them; a ':' has only its bit
// in colonMask.
int evaluateIndexExpression(EngineContext* ctx, int libraryScope, int n, int32_t colonMask,
                            int nargout) {
  if (n > MaxIndexPositions) return reportTooManySubscripts(ctx, n);
  // Must come before checkIndexArguments, since the gather works on the index as plain doubles.
  // GatherNotTaken leaves the stack untouched, so the general path starts from the same values.
  if (n == 1 && (colonMask & 1) == 0) {
    int st = gatherFromVariable(ctx, nargout);
    if (st != GatherNotTaken) return st;
  }
  int q = 0;
  int st = checkIndexArguments(ctx, n, colonMask, &q, true);
  // Worked out before st is looked at, so that a bad index can be reported with the variable's
  // name. The position is tested first because q may not reach a value of this frame.
  const bool reference = isValidPosition(ctx, q) && isReferenceAt(ctx, q);
  const int32_t slot = reference ? loadReference(ctx, q).slot : -1;
  if (st) return reference ? reportWithVariable(ctx, st, slot) : st;
  const int32_t* d = descriptorAt(ctx, q);
  if (d[0] == ValueFlagTypedBlock && d[2] == BlockKindPendingCall && q == n) {
    char name[33];
    NameKey key = 0;
    st = takePendingCallName(ctx, q, name, &key);
    if (st) return st;
    st = callFunctionByName(ctx, name, libraryScope, q + 1, 1, false, false, true);
    return mapUndefinedCall(ctx, st, key);
  }
  if (!reference) return indexValue(ctx, n, colonMask, 1, libraryScope, nargout);
  const VariableReference r = loadReference(ctx, q);
  const uint64_t* e = referencedElement(ctx, r);
  st = selectFromArrayPart(ctx, e, n, colonMask);
  if (st == 0) return settleOutputs(ctx, nargout);
  // Only ErrorWrongVariableType means that the part is no array and may be something else that can
  // be indexed; any other status is the final error.
  if (st != ErrorWrongVariableType) return reportWithVariable(ctx, st, r.slot);
  return indexNonArrayPart(ctx, r, libraryScope, n, q, colonMask, nargout);
}

// Selects from a value on the stack rather than through a reference, leaving the result in place
// of the value and its indices. Arrays are selected directly; containers go through an array of
// their element offsets.
int selectValueElements(EngineContext* ctx, int n, int32_t colonMask) {
  int q = 0;
  int st = checkIndexArguments(ctx, n, colonMask, &q, false);
  if (st) return st;
  int d = 0, count = 0, size = 0;
  bool isUnsigned = false;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArray(ctx, q, &d, dims, &count, &re, &im) == 0) {
    st = selectArrayElements(ctx, re, im, d, dims, 0, -8, false, n, colonMask);
  } else {
    float *fre = nullptr, *fim = nullptr;
    void* data = nullptr;
    if (getSingleArray(ctx, q, &d, dims, &count, &fre, &fim) == 0) {
      st = selectArrayElements(ctx, fre, fim, d, dims, 0, -4, false, n, colonMask);
    } else if (getIntegerArray(ctx, q, &d, dims, &count, &size, &isUnsigned, &data) == 0) {
      st = selectArrayElements(ctx, data, nullptr, d, dims, valueInfo(ctx, q), size, isUnsigned, n,
                               colonMask);
    } else {
      // A mark for "not an array", kept apart from the statuses of a selection, so that only this
      // case goes on to the containers.
      st = -1;
    }
  }
  if (st != -1) {
    if (st == 0) dropValuesBelowTop(ctx, 1, 1);
    return st;
  }
  // Containers: their element offsets are indexed like an int32 array.
  const int32_t* cd = descriptorAt(ctx, q);
  if (cd[0] != ValueFlagContainer || cd[2] < ContainerKindList || cd[2] > ContainerKindStructArray)
    return ErrorWrongType;
  const bool listLike = cd[2] == ContainerKindList || cd[2] == ContainerKindCell;
  bool toList = false;
  // One index on a list or cell yields a plain list when it is ':', logical or has at most one
  // row; a 1x3 index gives a list, a numeric 3x1 index keeps its shape.
  if (n == 1 && listLike) {
    if (q == 0) {
      toList = true;
    } else {
      int id = 0;
      int32_t idims[MaxArrayDims];
      toList = isLogicalValue(ctx, 0) ||
               (getValueSize(ctx, 0, &id, idims, nullptr) == 0 && idims[0] <= 1);
    }
  }
  // Everything is built above the inputs (the indices copied), so that a
  // failure for room leaves them exactly as they were.
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  // After these two steps the stack holds, from the top, q copied indices, the offsets at position
  // q, the q original indices and the container.
  st = buildListElementOffsets(ctx, q, false);
  if (st == 0) st = copyValuesToTop(ctx, 1, q);
  void* offsets = nullptr;
  if (st == 0) st = getIntegerArray(ctx, q, &d, dims, &count, nullptr, nullptr, &offsets);
  if (st == 0)
    st = selectArrayElements(ctx, offsets, nullptr, d, dims, BlockKindNumericArray, 4, false, n,
                             colonMask);
  // The selection used up the copied indices and left the chosen offsets on top. Below them lie
  // all the offsets, the q indices and then the container, at position q + 2.
  if (st == 0) st = selectContainerElements(ctx, q + 2, 0, 0);
  if (st == 0 && toList) st = setContainerDimensions(ctx, 0, nullptr);
  if (st) {
    // Everything since the saved tops was pushed above the inputs, so resetting both discards it
    // at whichever step the failure came.
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  // Under the result lie the chosen offsets, all the offsets, the q indices and the container: q +
  // 3 values, or 4 for a single index.
  dropValuesBelowTop(ctx, 1, q + 3);
  return 0;
}
