// Index arithmetic shared by every indexing path: the element order of N-d
// values (dimension 2 fastest, then 1, then 3, 4 ...), subscripts and linear
// positions, the walk along one dimension, the checking and analysis of the
// index values an indexing instruction leaves on the value stack, and the
// selection of array, list, cell and struct array elements into new values.
//
// Index arguments: an instruction names a count of index positions (at most
// 16) and a colon mask (bit k set: index k is a bare colon with no value on
// the stack); the other indices lie on top of the stack, first index
// deepest. Nothing here allocates outside the value stack.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/element_walk.h"

constexpr int MaxIndexPositions = 16;

// Reports 34 (badDim) for an indexing with n > MaxIndexPositions index
// positions, stating the limit; returns 34, or 5 when the heap has no room
// for the message.
int reportTooManySubscripts(EngineContext* ctx, int n);

// Zero-based linear position of zero-based subscripts.
int64_t subscriptsToLinearIndex(int nd, const int32_t* sizes, int ns, const int32_t* subs);
// The inverse; the last subscript is also taken modulo its size.
void linearIndexToSubscripts(int ns, const int32_t* sizes, int64_t position, int32_t* subs);
// For an operation along zero-based dimension *dim (negative: the first of
// size above 1, written back): out[0] slices, out[1] element stride, out[2]
// length along it. Element j of slice o lies at o*length*stride + j*stride + r.
void getDimensionStrides(int nd, const int32_t* sizes, int* dim, int32_t out[3]);

// Counts the non-colon indices into *nonColon and converts each numeric one
// in place to int32 (27, 28, 29 for bad, fractional, out-of-range values).
// With targetCheck, a value below the indices that takes its indices as
// call arguments (object, function value) returns 0 at once.
int checkIndexArguments(EngineContext* ctx, int n, int32_t colonMask, int* nonColon,
                        bool targetCheck);

// What analyzeIndices finds, per index position in dimension order.
struct IndexAnalysis {
  int count;                                // positions after trailing-colon folding
  int32_t sizes[MaxIndexPositions];         // result size per position
  int64_t resultCount;                      // product of sizes
  int nonColon;                             // indices with a value on the stack
  int32_t* lists[MaxIndexPositions];        // one-based int32 indices, or null
  const uint8_t* masks[MaxIndexPositions];  // logical mask data, or null
  int32_t listCount[MaxIndexPositions];     // entries in lists[k] (after unique)
  int32_t maskCount[MaxIndexPositions];     // elements of masks[k]
  int32_t firstStack;                       // stack position of the first non-colon index
  // For assignment: grown dimensions and whether they exceed the source.
  int grownCount;
  int32_t grown[MaxIndexPositions];
  bool grow;
};

// Analyses the n index positions against a source of srcD dimensions (null
// sizes: 0 x 0). rhsSizes may be null; wantGrown asks for grown dimensions
// (numeric indices beyond a dimension then grow it instead of giving 29);
// sortUnique sorts and deduplicates numeric indices.
int analyzeIndices(EngineContext* ctx, int srcD, const int32_t* srcSizes, int rhsD,
                   const int32_t* rhsSizes, int n, int32_t colonMask, bool sortUnique,
                   bool wantGrown, IndexAnalysis* a);

// Pushes the selected elements of an array (element code -8 double, -4
// single, or integer size 1, 2, 4, 8 with isUnsigned; blockKind is then the
// result's info word) and removes the index values below it.
int selectArrayElements(EngineContext* ctx, const void* re, const void* im, int srcD,
                        const int32_t* srcSizes, int blockKind, int elementCode, bool isUnsigned,
                        int n, int32_t colonMask);
// Pushes a list of the elements named by the int32 index on top (all of them
// with colon, no index then), in index order; removes the index. With run,
// the records lie in a variable block and its walk position is reused.
int selectListElements(EngineContext* ctx, const uint64_t* first, int length, bool colon,
                       const BlockRecordRun* run = nullptr);
// Pushes an int32 array shaped like the container at position, holding the
// cell position of each element (struct elements: of their first field),
// relative to the first element or, with absolute, to the data stack base.
int buildListElementOffsets(EngineContext* ctx, int position, bool absolute);
// The same for the container of that descriptor and data (on the value
// stack, below anything this pushes).
int buildListElementOffsetsOf(EngineContext* ctx, const int32_t* descriptor, const uint64_t* data,
                              bool absolute);
// Pushes a container of the elements named by the offset array at offsetPos:
// relative to the container at sourcePos (its field count), or absolute with
// sourcePos -1 and fieldCount given (-1 for plain elements).
int selectContainerElements(EngineContext* ctx, int sourcePos, int offsetPos, int fieldCount);
