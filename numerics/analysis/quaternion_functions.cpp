// Element functions of quaternion arrays: magnitudes and scalar parts as
// doubles, the functions that map each quaternion in place (conjugate,
// inverse, sign, exp, log, sqrt, sin, cos), the conversions to angles and
// to a rotation matrix, and spherical linear interpolation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "numerics/analysis/quaternion_builtins.h"
#include "numerics/analysis/quaternion_operands.h"

namespace {

using ElementFn = Quaternion (*)(const Quaternion&);

Quaternion conjugate(const Quaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }
Quaternion vectorPart(const Quaternion& q) { return {0, q.x, q.y, q.z}; }
// Divides by the length, so a zero quaternion becomes NaN in all four parts (0 / 0); sign and
// qslerp pass that on.
Quaternion unitQuaternion(const Quaternion& q) {
  double n = computeQuaternionNorm(q.w, q.x, q.y, q.z);
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// The data word is a character code carried in a pointer. An unknown code gives null, which
// quaternionConj turns into ErrorIllegal before it reads the stack.
ElementFn elementFunction(intptr_t mode) {
  switch (mode) {
    case 'c':
      return conjugate;
    case 'i':
      return vectorPart;
    case 'v':
      return invertQuaternion;
    case 's':
      return unitQuaternion;
    case 'e':
      return computeQuaternionExp;
    case 'l':
      return computeQuaternionLog;
    case 'q':
      return computeQuaternionSqrt;
    case 'S':
      return computeQuaternionSin;
    case 'C':
      return computeQuaternionCos;
    default:
      return nullptr;
  }
}

// Gathers element i from the four separate arrays into a copy, so the arrays can be overwritten
// while the result is stored.
Quaternion elementOf(const QuaternionParts& q, int i) {
  return {q.c[0][i], q.c[1][i], q.c[2][i], q.c[3][i]};
}

// Pushes a double array of q's dimensions.
int pushDoubleLike(EngineContext* ctx, const QuaternionParts& q, double** out) {
  return pushDoubleArray(ctx, q.ndims, q.dims, out, nullptr);
}

// Interpolation from p to q (both unit) at t.
Quaternion slerpElement(const Quaternion& p, const Quaternion& q, double t) {
  // For unit quaternions the dot product is the cosine of the angle between them. A negative one
  // is not turned round: the path ends at q itself, even where -q, the same rotation, would be
  // nearer.
  double c = p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z;
  // Below about 0.032 radians the ends nearly coincide and d would shrink towards zero, so a
  // straight blend is used; its result is not rescaled to unit length.
  if (c > 0.9995)
    return {t * q.w + (1 - t) * p.w, t * q.x + (1 - t) * p.x, t * q.y + (1 - t) * p.y,
            t * q.z + (1 - t) * p.z};
  // Rounding can leave c just under -1, where acos gives NaN, so the angle is then taken as pi.
  // Values above 1 have already left through the blend.
  double theta = c >= -1 ? t * std::acos(c) : t * 3.141592653589793;
  // Taking p's share out of q leaves the part at right angles to p. For p = (1, 0, 0, 0), q = (0,
  // 1, 0, 0) and t = 0.5, c is 0, d is q and theta is pi / 4, giving about (0.707, 0.707, 0, 0).
  Quaternion d{q.w - c * p.w, q.x - c * p.x, q.y - c * p.y, q.z - c * p.z};
  if (computeQuaternionNormSquared(d.w, d.x, d.y, d.z) == 0) {
    // Opposite ends: any direction orthogonal to p.
    bool scalarOnly = p.x == 0 && p.y == 0 && p.z == 0;
    d = scalarOnly ? Quaternion{0, 1, 0, 0}
                   : Quaternion{1 - q.w * p.w, -q.w * p.x, -q.w * p.y, -q.w * p.z};
  }
  d = unitQuaternion(d);
  double cs = std::cos(theta), sn = std::sin(theta);
  return {cs * p.w + sn * d.w, cs * p.x + sn * d.x, cs * p.y + sn * d.y, cs * p.z + sn * d.z};
}

}  // namespace

int natives::quaternionAbs(EngineContext* ctx, int nargin, int, void* data) {
  const intptr_t mode = reinterpret_cast<intptr_t>(data);
  if (mode != 'a' && mode != 'n' && mode != 'r') return ErrorIllegal;
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongType;
  double* out = nullptr;
  int st = pushDoubleLike(ctx, q, &out);
  if (st) return st;
  for (int i = 0; i < q.count; i++) {
    const double w = q.c[0][i], x = q.c[1][i], y = q.c[2][i], z = q.c[3][i];
    // Mode 'n' is the sum of squares, not its root: (1, 2, 3, 4) gives 30, while 'a' gives about
    // 5.477.
    out[i] = mode == 'r'   ? w
             : mode == 'n' ? computeQuaternionNormSquared(w, x, y, z)
                           : computeQuaternionNorm(w, x, y, z);
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

// The argument's own block is overwritten and stays on the stack as the result, so nothing is
// pushed or dropped.
int natives::quaternionConj(EngineContext* ctx, int, int, void* data) {
  ElementFn f = elementFunction(reinterpret_cast<intptr_t>(data));
  if (f == nullptr) return ErrorIllegal;
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongType;
  for (int i = 0; i < q.count; i++) {
    Quaternion r = f(elementOf(q, i));
    q.c[0][i] = r.w;
    q.c[1][i] = r.x;
    q.c[2][i] = r.y;
    q.c[3][i] = r.z;
  }
  return StatusOk;
}

int natives::q2rpy(EngineContext* ctx, int nargin, int nargout, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongType;
  // A call without outputs still leaves one value, the roll. The array below has three slots, so
  // nargout must not exceed 3.
  const int outputs = nargout < 1 ? 1 : nargout;
  // Pushed last first: yaw, pitch, roll, so that roll ends on top.
  double* out[3] = {nullptr, nullptr, nullptr};
  for (int k = outputs - 1; k >= 0; k--) {
    int st = pushDoubleLike(ctx, q, &out[k]);
    if (st) {
      // Takes back just the arrays pushed so far: with three outputs and a failure at k = 1, that
      // is one.
      popValues(ctx, outputs - 1 - k);
      return st;
    }
  }
  for (int i = 0; i < q.count; i++)
    convertQuaternionToRpy(q.c[0][i], q.c[1][i], q.c[2][i], q.c[3][i],
                           out[0] ? out[0] + i : nullptr, out[1] ? out[1] + i : nullptr,
                           out[2] ? out[2] + i : nullptr);
  dropValuesBelowTop(ctx, outputs, nargin);
  return StatusOk;
}

int natives::q2mat(EngineContext* ctx, int nargin, int, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongType;
  // The result is a single 3 x 3 matrix, so an empty array is refused as well as one with several
  // elements.
  if (q.count != 1) return ErrorBadSize;
  double* out = nullptr;
  int st = pushDoubleMatrix(ctx, 3, 3, &out, nullptr);
  if (st) return st;
  convertQuaternionToRotationMatrix(q.c[0][0], q.c[1][0], q.c[2][0], q.c[3][0], out);
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::qslerp(EngineContext* ctx, int nargin, int, void*) {
  QuaternionOperand p, q, t;
  int st = readQuaternionOperand(ctx, 2, true, &p);
  if (st == 0) st = readQuaternionOperand(ctx, 1, true, &q);
  if (st == 0) st = readQuaternionOperand(ctx, 0, false, &t);
  if (st == 0 && t.isQuaternion) st = ErrorWrongTypeInternal;
  if (st) return ErrorWrongType;
  // The size of the first non-scalar among t, q1 and q2.
  const QuaternionParts* shape = nullptr;
  // Scalars fit any shape and are passed over; all the others must agree with the first one found.
  // If every operand is scalar, shape stays null and the result is 1 x 1.
  for (const QuaternionOperand* a : {&t, &p, &q}) {
    if (a->isScalar()) continue;
    if (shape == nullptr)
      shape = &a->p;
    else if (!sameQuaternionShape(*shape, a->p))
      return ErrorIncompatibleSize;
  }
  QuaternionParts out;
  st = shape == nullptr ? pushQuaternionParts(ctx, 0, nullptr, &out)
                        : pushQuaternionParts(ctx, shape->ndims, shape->dims, &out);
  if (st) return st;
  // slerpElement needs unit ends, so both are normalised here and their original lengths do not
  // reach the result.
  for (int i = 0; i < out.count; i++)
    storeQuaternion(out, i,
                    slerpElement(unitQuaternion(p.at(i)), unitQuaternion(q.at(i)), t.part(0, i)));
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
