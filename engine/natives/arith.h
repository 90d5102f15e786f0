// Element-wise arithmetic: one native for the nine binary operators, chosen
// by the operator character, and the two in-place unary natives.
#pragma once

#include "engine/core/context.h"

// Selectors of applyElementwiseArithmetic (the operator character).
enum ArithOperator : int {
  ArithPlus = '+',      // plus
  ArithMinus = '-',     // minus
  ArithTimes = '*',     // times
  ArithRdivide = '/',   // rdivide
  ArithLdivide = '\\',  // ldivide
  ArithRem = '%',       // rem
  ArithMod = 'o',       // mod
  ArithPower = '^',     // power
  ArithRealpow = 'r',   // realpow
};

namespace natives {

// x op y for the two values on top of the stack (x below y); the result
// replaces both. Two real double scalars are combined in place.
int applyElementwiseArithmetic(EngineContext* ctx, int op);

// -x and the complex conjugate, in place on the top value.
int uminus(EngineContext* ctx);
int conj(EngineContext* ctx);

}  // namespace natives

// (a + bi) to the power (g + hi), through the complex logarithm.
void raiseComplexPower(double a, double b, double g, double h, double* re, double* im);
