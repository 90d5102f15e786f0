// Relational and logical operators, element tests, ASCII character tests and
// case conversion, bitwise identity and recursive equality. Every native
// replaces its arguments by one result: a logical array (one byte 0 or 1 per
// element) or a 1 x 1 logical, except the case conversions, which change their
// char argument in place.
#pragma once

#include "engine/core/context.h"

// Selectors of compareElementwise.
enum RelationalOperator : int {
  RelopEq = '=',  // eq, "=="; also the interpreter's switch/case match
  RelopNe = '~',  // ne, "~="
  RelopLt = '<',  // lt
  RelopGt = '>',  // gt: lt with the operands exchanged
  RelopLe = 'L',  // le, "<="
  RelopGe = 'G',  // ge: le with the operands exchanged
};

// Selectors of applyElementwiseLogical.
enum LogicalOperator : int {
  LogicalAnd = '&',
  LogicalOr = '|',
  LogicalXor = '^',
};

// Selectors of testFiniteInfNan.
enum FloatTest : int {
  FloatTestFinite = 'f',
  FloatTestInf = 'i',
  FloatTestNan = 'n',
};

// Selectors of testCharClass.
enum CharClassTest : int {
  CharTestLetter = 'l',
  CharTestDigit = 'd',
  CharTestSpace = 's',
};

// Selectors of convertLetterCase.
enum LetterCase : int {
  LetterCaseUpper = 'u',
  LetterCaseLower = 'l',
};

namespace natives {

// x op y element by element for the two values on top (x below y), in their
// common class and size; NaN compares false except for ne.
int compareElementwise(EngineContext* ctx, int op);

// x op y of two real double arrays read where they lie (a variable's heap
// block or the value stack, as descriptor and data): the logical result is
// pushed and *done set. *done stays false, and nothing is pushed, for
// other operands (complex, other classes, sizes that do not match), which
// the general path takes.
int compareRealArraysInPlace(EngineContext* ctx, int op, const int32_t* descX, uint64_t* dataX,
                             const int32_t* descY, uint64_t* dataY, bool* done);

// and, or, xor of the two values on top, each first turned into a logical
// array (non-zero, NaN included, is true).
int applyElementwiseLogical(EngineContext* ctx, int op);

// isfinite, isinf, isnan of the double array on top.
int testFiniteInfNan(EngineContext* ctx, int test);

// isletter, isdigit, isspace of the char array on top (ASCII only).
int testCharClass(EngineContext* ctx, int test);

// upper and lower of the char array on top, in place (ASCII letters only).
int convertLetterCase(EngineContext* ctx, int letterCase);

// same (selector 0) and unsame (1): identical descriptors and data.
int testBitwiseIdentical(EngineContext* ctx, int negate);
// The rule of same for the two values on top (positions 1 and 0).
bool areIdenticalTopPair(EngineContext* ctx);
// Function references at positions p and q that call the same function.
bool areSameReferences(EngineContext* ctx, int p, int q);

// isequal of the top nargin values: equal contents whatever the classes,
// structs compared field by field by name, containers element by element.
int isequal(EngineContext* ctx, int nargin);

}  // namespace natives
