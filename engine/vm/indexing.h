// The operations behind the interpreter's indexing opcodes: pushing a
// reference to a variable (112, 113), resolving it to a copy (114),
// indexing through it (115), storing through it (116), the in-place
// increment of a variable (99, 100), `matrixrow` / `matrixcol` (110, 111),
// the value of `end`, and the upkeep of a variable block whose element
// changes size.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

struct VariableReference;

// An integer, char or logical array element (header then ArrayBlockHeader):
// its shape, element size and signedness, and data. 35 for anything else.
int decodeIntegerArrayHeader(const void* element, int* d, int32_t* dims, int32_t* count,
                             int* elementSize, bool* isUnsigned, const void** data);
// Shape of an element that is a double, single or integer-class array (in
// that order of reading); 35 for anything else.
int decodeArrayElementShape(EngineContext* ctx, const void* element, int* d, int32_t* dims);

// Pushes `end` for position k (1-based) of n indices over a value of d
// dimensions (sizes may be null).
int pushEndValueForIndex(EngineContext* ctx, int k, int n, int d, const int32_t* sizes);
// OpcodeMatrixRow (rowFlag 1) and OpcodeMatrixCol (0).
int pushRowOrColumnNumbers(EngineContext* ctx, int depth, int position, int n, int rowFlag);
// OpcodeIncrementVariable and OpcodeDecrementVariable: adds delta to every real element of a double
// variable.
int addToLocalVariable(EngineContext* ctx, int slot, double delta);

// OpcodeVariableReference (assign 0) and OpcodeVariableReferenceCreate
// (assign 1).
int pushVariableReference(EngineContext* ctx, int slot, int assign);
// OpcodeResolveReference: a reference on top becomes a copy of its part; a pending call
// on top becomes the result of its call.
int resolveStackTopReference(EngineContext* ctx);
// Replaces the reference at position q (below q values) by a copy of its
// part; the stack is as it was when that fails.
int resolveReferenceBelow(EngineContext* ctx, int q);
// OpcodeEvaluateIndex.
int evaluateIndexExpression(EngineContext* ctx, int libraryScope, int n, int32_t colonMask,
                            int nargout);
// OpcodeAssignReference: stores the value below the reference on top into its part.
int storeThroughReference(EngineContext* ctx);
// Writes the value of descriptor words head and data value over the
// element the reference designates (keeping the element's key), resizing
// the variable block as needed and updating *r; 5 when the heap is full,
// with nothing changed. Nothing is pushed or popped.
int storeRecordThroughReference(EngineContext* ctx, VariableReference* r, const int32_t* head,
                                const uint64_t* value);

// Indexes the array or container value below its q index values, both
// replaced by the selection (nargout checks are the caller's).
int selectValueElements(EngineContext* ctx, int n, int32_t colonMask);

// The block keeps newUnits; the rest becomes a free heap block.
void trimVariableBlock(EngineContext* ctx, int32_t block, int32_t newUnits);
// Adds diff to the cellCount of every element of the block enclosing the
// element at offset (the variable's own header included).
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions.
void adjustEnclosingCellCounts(EngineContext* ctx, int32_t block, int32_t offset, int32_t diff);
// The same, the search among a container's elements starting at a walk
// position of walkBlock taken before the change (walks null: from the first
// element).
void adjustCellCountsFrom(EngineContext* ctx, int32_t block, int32_t offset, int32_t diff,
                          const ElementWalks* walks, int32_t walkBlock);
