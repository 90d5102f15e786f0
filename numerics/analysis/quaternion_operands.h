// Operands of the quaternion methods that compute: a quaternion array, or a
// double array taking part as quaternions with its real part as scalar
// part. One-element operands pair with every element of the other.
#pragma once

#include "engine/core/context.h"
#include "numerics/analysis/quaternion_array.h"
#include "numerics/analysis/quaternion_math.h"

struct QuaternionOperand {
  QuaternionParts p;  // a double array has c[0] (and c[1] when kept) only
  bool isQuaternion;
  int position;  // on the value stack

  bool isScalar() const { return p.count == 1; }
  double part(int k, int i) const {
    const double* c = p.c[k];
    return c == nullptr ? 0 : c[p.count == 1 ? 0 : i];
  }
  Quaternion at(int i) const { return {part(0, i), part(1, i), part(2, i), part(3, i)}; }
};

// The operand at a stack position; a double array keeps its imaginary part
// as the i part when keepImaginary is set (the one-input constructor's
// reading). 45 for any other value.
int readQuaternionOperand(EngineContext* ctx, int position, bool keepImaginary,
                          QuaternionOperand* q);

// The two operands of a two-operand method, the first at position 1 and the
// second on top. 45 when one is neither a quaternion nor a double array, 20
// when neither is a scalar and their dimensions differ. *count and dims
// receive the result's size: that of the non-scalar operand, else the
// first's.
int getQuaternionOperands(EngineContext* ctx, QuaternionOperand* a, QuaternionOperand* b,
                          int* ndims, int32_t* dims, int* count);

// The result of a two-operand method: a quaternion operand of the result's
// size when there is one (its components are written in place), else a new
// quaternion array pushed above both. The pointers of the other operands
// stay valid. Status of the push.
int prepareQuaternionResult(EngineContext* ctx, const QuaternionOperand& a,
                            const QuaternionOperand& b, int ndims, const int32_t* dims, int count,
                            QuaternionParts* out, int* target);
// Leaves only the result on the stack in place of both operands.
void finishQuaternionResult(EngineContext* ctx, int target);

// Stores q as element i.
inline void storeQuaternion(const QuaternionParts& out, int i, const Quaternion& q) {
  out.c[0][i] = q.w;
  out.c[1][i] = q.x;
  out.c[2][i] = q.y;
  out.c[3][i] = q.z;
}
