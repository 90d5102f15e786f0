// Natives that make new arrays from sizes and constants: the filled arrays
// (cell, zeros, ones, eye, rand, randn, true, false), the special values
// (inf, nan, realmin, realmax, eps), complex and imag, the integer literals
// of compiled code, isempty and magic. Ranges are in ranges.h, the random
// generators in random.h.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// A class name accepted as the last argument of zeros, ones and eye.
struct ClassNameEntry {
  const char* name;     // null ends the table
  int32_t elementSize;  // 0 double, -1 single, else the integer width in bytes
  int32_t isUnsigned;
};
extern const ClassNameEntry ClassNameTable[];

namespace natives {

// cell ('c'), zeros ('z'), ones ('o'), eye ('e'), rand ('r'), randn ('n').
int createFilledArray(EngineContext* ctx, int selector, int nargin);
// true ('t') and false ('f').
int createLogicalFilledArray(EngineContext* ctx, int selector, int nargin);
// inf ('i'), nan ('n'), realmin ('m'), realmax ('M').
int createSpecialValueArray(EngineContext* ctx, int selector, int nargin);

int eps(EngineContext* ctx, int nargin);
int complex(EngineContext* ctx);
int imag(EngineContext* ctx);
int isempty(EngineContext* ctx);
int magic(EngineContext* ctx);

}  // namespace natives

// zeros, ones, rand and randn of a large real double matrix whose result the
// next instruction stores into a variable: the elements are written straight
// into the variable's heap block (the word *slotWord names it), so the array
// is written once and never lies on the value stack; the arguments become
// a void value for the store. *done false: nothing changed, the usual path
// runs (other classes and shapes, errors, small arrays).
constexpr int64_t FilledIntoVariableCount = int64_t(1) << 16;
int createFilledArrayInto(EngineContext* ctx, int selector, int nargin, int32_t* slotWord,
                          bool* done);

// The block for a result made straight in a variable (the word *slotWord
// names it) that then gives way to a void value on the stack: a real double
// matrix of cells elements in rows of columns, the variable's own block
// when it has the size, else a new one taken before the old value goes.
// The header is written and *data is the first element. Room for the void
// value is checked first: an overflow (heap or descriptors) changes
// nothing.
int takeRealMatrixBlock(EngineContext* ctx, int32_t* slotWord, int32_t cells, int32_t columns,
                        double** data);
// The same in two steps, for results that read the variable's old value
// or may stop half way: *block is a plain double matrix (flags 0 or
// ValueFlagComplex) of cells data cells with its header written, the
// variable's own block only when reusable and of the size, else a new one;
// keepMatrixBlock then makes it the variable's, freeing the old. A new
// block that is not kept is freed by the caller.
int takeMatrixBlock(EngineContext* ctx, int32_t* slotWord, int32_t flags, int32_t cells,
                    int32_t columns, bool reusable, int32_t* block, double** data);
void keepMatrixBlock(EngineContext* ctx, int32_t* slotWord, int32_t block);

// A 1 x 1 integer array of the class holding value truncated to its width;
// 8-byte elements take the int32 value sign-extended (also for uint64).
int pushIntegerLiteral(EngineContext* ctx, int elementSize, bool isUnsigned, int32_t value);

// Magic squares written row by row: n x n into values, and an odd order m
// into the top-left m x m block of rows stride elements apart.
void fillMagicSquare(double* values, int n);
void fillOddMagicSquare(double* values, int m, int stride);
