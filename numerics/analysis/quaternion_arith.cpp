// Sums, differences, Hamilton products and quotients, powers and
// comparisons of quaternion arrays, element by element with scalar
// expansion. The result is written into a quaternion operand of the
// result's size when there is one, else into a new array; the other
// operand goes only after the result is complete.
#include <cstdint>

#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "numerics/analysis/quaternion_builtins.h"
#include "numerics/analysis/quaternion_operands.h"

namespace {

int methodStatus(int st) { return st == ErrorWrongTypeInternal ? ErrorWrongType : st; }

// A double operand adds to the scalar part only, leaving the vector part
// of the other operand as it is.
Quaternion addOperands(const QuaternionOperand& a, const QuaternionOperand& b, int i, double sign) {
  Quaternion p = a.at(i), q = b.at(i);
  if (!b.isQuaternion) return {p.w + sign * q.w, p.x, p.y, p.z};
  if (!a.isQuaternion) return {p.w + sign * q.w, sign * q.x, sign * q.y, sign * q.z};
  return {p.w + sign * q.w, p.x + sign * q.x, p.y + sign * q.y, p.z + sign * q.z};
}

int addOrSubtract(EngineContext* ctx, double sign) {
  QuaternionOperand a, b;
  int ndims = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getQuaternionOperands(ctx, &a, &b, &ndims, dims, &count);
  if (st) return methodStatus(st);
  QuaternionParts out;
  int target = 0;
  st = prepareQuaternionResult(ctx, a, b, ndims, dims, count, &out, &target);
  if (st) return st;
  for (int i = 0; i < count; i++) storeQuaternion(out, i, addOperands(a, b, i, sign));
  finishQuaternionResult(ctx, target);
  return StatusOk;
}

Quaternion scale(const Quaternion& q, double s) { return {q.w * s, q.x * s, q.y * s, q.z * s}; }

// a·b, a double factor scaling the other.
Quaternion multiplyOperands(const Quaternion& p, bool pIsQuaternion, const Quaternion& q,
                            bool qIsQuaternion) {
  if (!pIsQuaternion) return scale(q, p.w);
  if (!qIsQuaternion) return scale(p, q.w);
  return multiplyQuaternions(p, q);
}

// The operand's element, inverted when asked: 1/w for a double.
Quaternion operandElement(const QuaternionOperand& a, int i, bool invert) {
  Quaternion q = a.at(i);
  if (!invert) return q;
  return a.isQuaternion ? invertQuaternion(q) : Quaternion{1 / q.w, 0, 0, 0};
}

// Products and quotients over all elements; a scalar operand is read and
// inverted once.
void multiplyElements(const QuaternionOperand& a, const QuaternionOperand& b, bool invertA,
                      bool invertB, const QuaternionParts& out, int count) {
  const Quaternion sa = operandElement(a, 0, invertA), sb = operandElement(b, 0, invertB);
  for (int i = 0; i < count; i++) {
    Quaternion p = a.isScalar() ? sa : operandElement(a, i, invertA);
    Quaternion q = b.isScalar() ? sb : operandElement(b, i, invertB);
    storeQuaternion(out, i, multiplyOperands(p, a.isQuaternion, q, b.isQuaternion));
  }
}

// q^p with p a double: the logarithm scaled, so that a zero or infinite
// part of log(q) meets no zero vector part of p.
Quaternion raiseOperand(const Quaternion& q, const Quaternion& p, bool pIsQuaternion) {
  if (pIsQuaternion) return raiseQuaternionToPower(q, p);
  return computeQuaternionExp(scale(computeQuaternionLog(q), p.w));
}

}  // namespace

int natives::quaternionPlus(EngineContext* ctx, int, int, void*) { return addOrSubtract(ctx, 1); }

int natives::quaternionMinus(EngineContext* ctx, int, int, void*) { return addOrSubtract(ctx, -1); }

int natives::quaternionUminus(EngineContext* ctx, int, int, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongType;
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < q.count; i++) q.c[k][i] = -q.c[k][i];
  return StatusOk;
}

int natives::quaternionUplus(EngineContext* ctx, int, int, void*) {
  return isQuaternionValue(ctx, 0) ? StatusOk : ErrorWrongType;
}

int natives::quaternionLdivide(EngineContext* ctx, int, int, void* data) {
  const auto mode = char(reinterpret_cast<intptr_t>(data));
  QuaternionOperand a, b;
  int ndims = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getQuaternionOperands(ctx, &a, &b, &ndims, dims, &count);
  if (st) return methodStatus(st);
  bool matrix = (mode == 'T' && !a.isScalar() && !b.isScalar()) || (mode == 'L' && !a.isScalar()) ||
                (mode == 'R' && !b.isScalar());
  if (matrix) return ErrorIncompatibleSize;
  bool invertA = mode == 'l' || mode == 'L', invertB = mode == 'r' || mode == 'R';
  if (!invertA && !invertB && mode != 't' && mode != 'T') return ErrorIllegal;
  QuaternionParts out;
  int target = 0;
  st = prepareQuaternionResult(ctx, a, b, ndims, dims, count, &out, &target);
  if (st) return st;
  multiplyElements(a, b, invertA, invertB, out, count);
  finishQuaternionResult(ctx, target);
  return StatusOk;
}

int natives::quaternionMpower(EngineContext* ctx, int, int, void* data) {
  const auto mode = char(reinterpret_cast<intptr_t>(data));
  QuaternionOperand a, b;
  int ndims = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getQuaternionOperands(ctx, &a, &b, &ndims, dims, &count);
  if (st) return methodStatus(st);
  if (mode == 'm' && (!a.isScalar() || !b.isScalar())) return ErrorIncompatibleSize;
  if (mode != 'm' && mode != 'p') return ErrorIllegal;
  QuaternionParts out;
  int target = 0;
  st = prepareQuaternionResult(ctx, a, b, ndims, dims, count, &out, &target);
  if (st) return st;
  for (int i = 0; i < count; i++)
    storeQuaternion(out, i, raiseOperand(a.at(i), b.at(i), b.isQuaternion));
  finishQuaternionResult(ctx, target);
  return StatusOk;
}

int natives::quaternionEq(EngineContext* ctx, int, int, void* data) {
  const auto mode = char(reinterpret_cast<intptr_t>(data));
  if (mode != 'e' && mode != 'n') return ErrorIllegal;
  QuaternionOperand a, b;
  int ndims = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getQuaternionOperands(ctx, &a, &b, &ndims, dims, &count);
  if (st) return methodStatus(st);
  uint8_t* out = nullptr;
  st = pushLogicalArray(ctx, ndims, dims, &out);
  if (st) return st;
  for (int i = 0; i < count; i++) {
    Quaternion p = a.at(i), q = b.at(i);
    bool equal = p.w == q.w && p.x == q.x && p.y == q.y && p.z == q.z;
    out[i] = equal == (mode == 'e') ? 1 : 0;
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}
