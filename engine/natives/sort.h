// sort and the comparators through which the engine sorts every class but
// double with sortIndicesWithComparator: typed comparators over a strided
// SortKeyView, and the comparator of char arrays lying on the value stack.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "numerics/linalg/sorting.h"

// Typed comparators; user data is a SortKeyView.
// Single precision, real or complex (by squared magnitude); NaNs by the
// view's NaN placement, so that they end last in both sort directions.
int compareSingleElements(int32_t a, int32_t b, void* view);
// Complex single precision in a total order for finding equal values:
// squared magnitude (NaN last), then real part, then imaginary part.
int compareComplexSingleForSets(int32_t a, int32_t b, void* view);
// One char array lying on the value stack, read once per call so that a
// comparison costs no walk and no header, and most cost no visit to the
// string: its first eight code units (four a word, the first in the high
// bits, 0 for units it lacks), its units and their count.
constexpr int StringKeyHeadWords = 2;
struct StringKey {
  uint64_t head[StringKeyHeadWords];
  const uint8_t* units;  // unaligned uint16 code units, null when empty
  int64_t count;
};
// The key of the char array at stack position, whose data starts at cell
// (an entry of tableDataCells).
StringKey stringKeyAt(EngineContext* ctx, int position, int32_t cell);
// The key of the char array block of the given cells (an element record's
// data, for one).
StringKey stringKeyOfBlock(const uint8_t* block, int32_t cells);
// Code-unit order: -1, 0 or 1 as a sorts before, with, or after b (a string
// before every longer string that begins with it).
int compareStringKeys(const StringKey& a, const StringKey& b);
// The user data of compareStringElements: element v is key[v]; comparisons
// counts the calls (work the caller may count).
struct StackStrings {
  const StringKey* key;
  int64_t comparisons;
};
// Compares elements a and b of a StackStrings (user data). The answer is
// the reverse of code-unit order, since stack positions run opposite to
// list order.
int compareStringElements(int32_t a, int32_t b, void* strings);

// sortIndicesWithComparator with the typed comparator of the class inlined
// (no call through a pointer per comparison): elementSize and signedness of
// an integer-backed array (char: 2 bytes unsigned, logical: 1 byte
// unsigned), or 0 for single precision.
// workspace: count entries for the merge sort (see sortIndicesWithComparator).
void sortElementIndices(SortKeyView* view, int elementSize, bool isUnsigned, int32_t count,
                        int32_t* indices, bool descending, int32_t* workspace);

// y = sort(x) of a value in storage of the caller's (desc its flags, cell
// count and info, data its cells; a variable's block): sorted in place,
// ascending along the default dimension, when it is a real array of any
// numeric class whose slices the radix sorts take (doubles of any length;
// the other classes from 256 elements a slice, singles with their equal
// elements alike). valueSortWorkspaceCells answers the workspace, or -1 for
// values that only the native sorts; sortValueInPlace the work done.
int64_t valueSortWorkspaceCells(EngineContext* ctx, const int32_t* desc, uint64_t* data);
int64_t sortValueInPlace(EngineContext* ctx, const int32_t* desc, uint64_t* data,
                         uint64_t* workspace);

// [y, i] = sort(x) of a real double rows x columns matrix in storage of the
// caller's: values holds a copy of x and is sorted in place along the
// default dimension, positions receives the permutation. The workspace is
// doubleMatrixSortWorkspaceCells cells; answers the work done.
int64_t doubleMatrixSortWorkspaceCells(int32_t rows, int32_t columns);
int64_t sortDoubleMatrixWithPositions(double* values, double* positions, int32_t rows,
                                      int32_t columns, uint64_t* workspace);

// True when the value at position is a char array (empty ones included).
bool isCharArrayValue(EngineContext* ctx, int position);
// Checks that every element of the container at position is a char array
// (45 otherwise) and gives their number and the cells of their data.
int countStringElements(EngineContext* ctx, int position, int32_t* count, int64_t* cells);
// Room for sorting n exploded strings of the given data cells on the stack
// (index rows, permutation, order, copies, list headers): 1 or 3 when the
// stacks are too full, checked before anything moves.
int checkStringSortRoom(EngineContext* ctx, int32_t n, int64_t cells);
// With the n strings exploded on the stack and the kernel's order of
// compareStringElements (order[k] the index at place k, kept where no push
// reaches it), replaces the strings by copies in sorted order.
int permuteStringsOnStack(EngineContext* ctx, int32_t n, const int32_t* order);
// Sorts the n strings on top of the stack (under an index array of n
// entries, the top value) into idx by compareStringElements, with their
// keys and the kernel's workspace in the data-stack tail; the comparisons
// count as work.
int sortStringsOnStack(EngineContext* ctx, int32_t n, int32_t* idx, bool descending);

namespace natives {

// sort(x), sort(x, dim), sort(x, mode), sort(x, dim, mode).
int sort(EngineContext* ctx, int nargin, int nargout);

}  // namespace natives
