// Helpers shared by the matrix natives (product, division, inverse,
// determinant, power).
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// A plain double matrix on the value stack.
struct PlainOperand {
  int rows;
  int columns;
  double* re;
  double* im;  // null for a real matrix
  int32_t cells;
};

namespace natives {

// False when the value at position is not a plain double matrix.
bool readPlainOperand(EngineContext* ctx, int position, PlainOperand* x);

}  // namespace natives

inline bool isScalarOperand(const PlainOperand& x) { return x.cells == (x.im ? 2 : 1); }

// Which non-scalar operands make an operator refuse the element-wise form
// for values that are not plain matrices (21, "Bad size").
enum NonScalarRule : int {
  RejectTwoNonScalars,
  RejectNonScalarX,
  RejectNonScalarY,
};

// The element-wise operator op on the top two values when they are not both
// plain matrices: 46 when they are not numeric or not of a common size, 21
// by the rule, else applyElementwiseArithmetic.
int applyElementwiseFallback(EngineContext* ctx, int op, NonScalarRule rule);

// The n-entry pivot order lives above the descriptor stack's top, after
// `reserved` more words that a push will take first; null when it would
// reach the stack's capacity (the caller returns 1).
int32_t* getPermutationWorkspace(EngineContext* ctx, int reserved, int n);

// Replaces the top `drop` values with a real or complex scalar written into
// the cells they free; they must hold at least as many cells as the result.
void replaceTopWithScalar(EngineContext* ctx, int drop, double re, double im, bool complex);

// (a + bi) / (u + vi) by the plain formula with g = u^2 + v^2; a real
// operand (no imaginary part) is never multiplied by the other's.
void divideScalars(double a, double b, bool numeratorComplex, double u, double v,
                   bool denominatorComplex, double* re, double* im);

// x y for the top two values, both plain matrices that are not scalars.
int multiplyTopMatrices(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y);

// Cells that mtimes of two plain matrices gives.
int64_t productCells(const PlainOperand& x, const PlainOperand& y);

// Replaces the plain square matrix on top by its inverse; checks its room
// before changing anything.
int invertTopMatrix(EngineContext* ctx, const PlainOperand& x);

// Calls the first registered "pinv" on a copy of the operand at position
// (0 or 1 of the top two) and leaves the product in the operands' place:
// pinv(y) for x / y, pinv(x) for x \ y. 26 when no "pinv" is registered.
int divideThroughPseudoInverse(EngineContext* ctx, int position);
