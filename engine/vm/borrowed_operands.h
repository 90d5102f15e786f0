// Reading a variable in place for the reductions and shape queries that
// only look at it: sum(x), prod(x), mean(x), any(x), all(x), min(x),
// max(x) (with its index too), cumsum(x), cumprod(x), numel(x), length(x),
// ndims(x) and size(x) of a variable x, x in y = filter(b, a, x), x and y
// in z = conv(x, y), and y = sort(x) and [y, i] = sort(x) (made in the
// variables' blocks, sort_into_variables.h). The compiler passes x to them as a reference
// instead of a copy, and the answer is read from x's heap block, so asking
// about a large array costs nothing like the array.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/tables.h"

// Values of at least this many cells are read where they lie by the
// comparisons and by y = sort(x) and [y, i] = sort(x). For comparisons (x > c, x == y, c < x)
// the load of x pushes a reference when a comparison takes it next, or
// after one literal or variable load.
constexpr int32_t LargeOperandCells = 1024;
// True when the load of slot, with next the instruction after it, should
// push a reference for a comparison to read x in place.
bool comparesVariableInPlace(EngineContext* ctx, int32_t slot, const uint16_t* next);
// Runs a comparison opcode with a reference among its two operands: the
// logical result replaces them when both are real double arrays (*done
// true); otherwise the references become copies for the general path.
int compareBorrowedOperands(EngineContext* ctx, int32_t opcode, bool* done);

// At optimisation level 4: a load of a variable that is the only argument
// of one of those opcodes, or of a built-in record that takes it borrowed,
// becomes a reference to it (OpcodeVariableReference in place of
// OpcodeLoadVariable, of the same length). code[start .. length) is one
// expression's code; ctx (or null) resolves built-in opcodes to records.
void borrowVariableOperands(EngineContext* ctx, uint16_t* code, int32_t start, int32_t length);

// Built-in functions that take a variable passed as their only argument
// borrowed (the Fourier transforms: their result is as large as the
// argument, and a copy of it would cost as much as the transform's own
// passes). Such a function finds a reference on top when nargin is 1 and
// must either answer from the referenced value or resolve the reference
// (resolveReferenceBelow) before anything else reads it. The tables'
// owner lists them once at start; the list is the same for every context.
// A variable may also be passed borrowed as the first of several arguments
// when the others are literals or loads (fft(x, [], 2)): passesVariableInPlace
// tells the load so, and the reference then lies at nargin - 1.
// Such a function may also make its one result straight in the variable
// that the next instruction stores it into (`y = fft(x)`): `into` runs the
// call with slotWord, y's resolved slot word, and either leaves a void value
// in place of the arguments, the result being in y's block, or the result
// on the stack as the function does. An overflow leaves every variable and
// argument as it was.
using ResultIntoVariableFn = int (*)(EngineContext* ctx, int nargin, void* data, int32_t* slotWord);
void acceptBorrowedArgument(BuiltinFn function, ResultIntoVariableFn into = nullptr);
bool takesBorrowedArgument(const BuiltinRecord* record);
// The `into` of such a record; null for none.
ResultIntoVariableFn resultIntoVariableOf(const BuiltinRecord* record);
// True when the load of slot, with next the instruction after it, should
// push a reference: next is a call of such a built-in, after at most two
// literals or loads that are its other arguments, no engine thread could
// run in between, and the variable is a large double array.
bool passesVariableInPlace(EngineContext* ctx, int32_t slot, const uint16_t* next);

// True when the opcode with these operands takes a borrowed variable.
bool takesBorrowedOperand(int32_t opcode, const uint16_t* operands);

// Runs such an opcode with the reference on top: the answer replaces the
// reference when the variable's value is one it reads in place (*done
// true); otherwise the reference becomes a copy of the value and the
// caller runs the native as usual (*done false).
int answerFromBorrowedOperand(EngineContext* ctx, int32_t opcode, const uint16_t* operands,
                              bool* done);

// `y = cumsum(x)`, `y = cumprod(x)`, `y = filter(b, a, x)` (real b and
// a) and `y = sort(x)` of a large real matrix x, the reference to x on top: the result is
// made in y's heap block (slotWord, y's resolved slot), reused when it has
// the size, and a void value replaces the reference and the arguments
// below it (*done true). Otherwise nothing changes. An overflow leaves the
// variables and the arguments as they were.
int answerIntoVariable(EngineContext* ctx, int32_t opcode, const uint16_t* operands,
                       int32_t* slotWord, bool* done);

// conv(x, y) with x, y or both passed as references (x only when y is
// too): `z = conv(x, y)` of two large real rows or columns (slotWord, z's
// resolved slot; null for no such store) is convolved into a new block for
// z, and a void value replaces both arguments (*done true); otherwise every
// reference becomes a copy of its value and the native runs as usual.
int convolveBorrowedOperands(EngineContext* ctx, int32_t* slotWord, bool* done);
