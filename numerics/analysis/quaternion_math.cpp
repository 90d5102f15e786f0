/*
 * Computes the norm, inverse, exponential, logarithm, square root, sine, cosine and power of
 * single quaternions, and converts them to and from roll, pitch and yaw in radians and to rotation
 * matrices. The elementary functions treat a quaternion as a complex number, with w as the real
 * part and the length of (x, y, z) as the imaginary part, then scale the vector part so that it
 * keeps its axis. A zero vector part has no axis and takes its own branch, which avoids 0 / 0.
 * Nothing is kept between calls.
 */
#include "numerics/analysis/quaternion_math.h"

#include <cmath>

namespace {

constexpr double Pi = 3.141592653589793;
// Magnitudes squared below 2^-52 count as zero in the rotation conversions.
constexpr double TinyNormSquared = 2.220446049250313e-16;

double vectorLength(const Quaternion& q) { return computeQuaternionNorm(0, q.x, q.y, q.z); }

// The binary exponent of q's largest part, 0 when that is zero or not finite.
int largestExponent(const Quaternion& q) {
  // fmax passes over a NaN when its other argument is a number, so s is NaN only if all four parts
  // are.
  const double s = std::fmax(std::fmax(std::fabs(q.w), std::fabs(q.x)),
                             std::fmax(std::fabs(q.y), std::fabs(q.z)));
  if (!(s > 0) || !std::isfinite(s)) return 0;
  int e;
  // Writes s as m * 2^e with m in [0.5, 1): 6 is 0.75 * 2^3, so e is 3. Scaling by -e therefore
  // brings the largest part into that range.
  std::frexp(s, &e);
  return e;
}

Quaternion scaledByPowerOfTwo(const Quaternion& q, int e) {
  return {std::ldexp(q.w, e), std::ldexp(q.x, e), std::ldexp(q.y, e), std::ldexp(q.z, e)};
}

Quaternion scaleVector(double w, const Quaternion& q, double factor) {
  return {w, q.x * factor, q.y * factor, q.z * factor};
}

// e^x, +Inf passed through.
double expOrInfinity(double x) { return x == INFINITY ? x : std::exp(x); }

}  // namespace

double computeQuaternionNorm(double w, double x, double y, double z) {
  const double n2 = computeQuaternionNormSquared(w, x, y, z);
  // The plain root serves while the sum of squares is a normal finite number, or NaN. Otherwise
  // the squares have overflowed or lost digits: (3e200, 4e200, 0, 0) sums to infinity, but the
  // scaled path below gives 5e200.
  if ((n2 >= 0x1p-1022 && n2 <= 0x1.fffffffffffffp+1023) || n2 != n2) return std::sqrt(n2);
  const int e = largestExponent({w, x, y, z});
  if (e == 0) return std::sqrt(n2);  // zero, or an infinite part
  const Quaternion s = scaledByPowerOfTwo({w, x, y, z}, -e);
  return std::ldexp(std::sqrt(computeQuaternionNormSquared(s.w, s.x, s.y, s.z)), e);
}

// The inverse is the conjugate over the squared norm. Since q is s * 2^e, its inverse is that of s
// times 2^-e, hence -e in both scalings. For (4, 0, 0, 0), e is 3, s.w is 0.5, 0.5 / 0.25 is 2,
// and 2 * 2^-3 is 0.25.
Quaternion invertQuaternionScaled(const Quaternion& q) {
  const int e = largestExponent(q);
  const Quaternion s = scaledByPowerOfTwo(q, -e);
  const double n = computeQuaternionNormSquared(s.w, s.x, s.y, s.z);
  return scaledByPowerOfTwo({s.w / n, -s.x / n, -s.y / n, -s.z / n}, -e);
}

Quaternion computeQuaternionExp(const Quaternion& q) {
  double e = expOrInfinity(q.w);
  double v = vectorLength(q);
  if (v == 0) return {e * std::cos(v), 0, 0, 0};
  return scaleVector(e * std::cos(v), q, e * std::sin(v) / v);
}

Quaternion computeQuaternionLog(const Quaternion& q) {
  double w = std::log(computeQuaternionNorm(q.w, q.x, q.y, q.z));
  double v = vectorLength(q);
  // A negative real has no axis of its own, so x is chosen: the logarithm of -1 is (0, pi, 0, 0),
  // which the exponential takes back to -1 within rounding.
  if (v == 0) return {w, q.w < 0 ? Pi : 0, 0, 0};
  return scaleVector(w, q, std::atan2(v, q.w) / v);
}

Quaternion computeQuaternionSqrt(const Quaternion& q) {
  double v = vectorLength(q);
  if (v == 0)
    return q.w < 0 ? Quaternion{0, std::sqrt(-q.w), 0, 0} : Quaternion{std::sqrt(q.w), 0, 0, 0};
  // Each branch takes the root of a sum, never of n - |w|.
  // Halves before the sum, so that parts near the largest double do not
  // overflow (exact, as halving is, for ordinary parts).
  double n = computeQuaternionNorm(q.w, q.x, q.y, q.z);
  // a is the root's scalar part and b the length of its vector part, with a^2 - b^2 = w and 2ab =
  // v. The larger comes from the root and the other from v: (3, 4, 0, 0) has n = 5, a = 2, b = 1.
  double a, b;
  if (q.w >= 0) {
    a = std::sqrt(n / 2 + q.w / 2);
    b = v / (2 * a);
  } else {
    b = std::sqrt(n / 2 - q.w / 2);
    a = v / (2 * b);
  }
  return scaleVector(a, q, b / v);
}

Quaternion computeQuaternionSin(const Quaternion& q) {
  double v = vectorLength(q);
  if (v == 0) return {std::sin(q.w), 0, 0, 0};
  double ep = expOrInfinity(v), em = expOrInfinity(-v);
  // The hyperbolic cosine and sine of v, as in sin(w + iv) = sin w cosh v + i cos w sinh v.
  double c = (ep + em) / 2, s = (ep - em) / 2;
  return scaleVector(std::sin(q.w) * c, q, std::cos(q.w) * s / v);
}

Quaternion computeQuaternionCos(const Quaternion& q) {
  double v = vectorLength(q);
  if (v == 0) return {std::cos(q.w), 0, 0, 0};
  double ep = expOrInfinity(v), em = expOrInfinity(-v);
  double c = (ep + em) / 2, s = (ep - em) / 2;
  return scaleVector(std::cos(q.w) * c, q, -(std::sin(q.w) * s / v));
}

// The exponent multiplies the logarithm from the left, and the order matters because quaternion
// products do not commute. For q = -1 and p = 0.5 the result is (0, 1, 0, 0) within rounding.
Quaternion raiseQuaternionToPower(const Quaternion& q, const Quaternion& p) {
  return computeQuaternionExp(multiplyQuaternions(p, computeQuaternionLog(q)));
}

void convertQuaternionToRpy(double w, double x, double y, double z, double* roll, double* pitch,
                            double* yaw) {
  double r = 0, p = 0, h = 0;
  double n2 = computeQuaternionNormSquared(w, x, y, z);
  if (n2 >= TinyNormSquared) {
    double s = 1 / computeQuaternionNorm(w, x, y, z);
    w *= s;
    x *= s;
    y *= s;
    z *= s;
    double t = 2 * (x * z - w * y);
    // t is minus the sine of the pitch. Past this limit, within about 0.026 degrees of vertical,
    // both atan2 arguments for the roll approach zero and it loses its meaning.
    if (std::fabs(t) <= 0.9999999) {
      r = std::atan2(2 * (w * x + y * z), w * w - x * x - y * y + z * z);
      p = std::asin(-t);
      h = std::atan2(2 * (w * z + x * y), w * w + x * x - y * y - z * z);
    } else {
      // Pitch at plus or minus 90 degrees: the roll is folded into the yaw.
      p = t < 0 ? Pi / 2 : -Pi / 2;
      // With the roll left at 0, this gives yaw minus roll at +90 degrees and yaw plus roll at
      // -90; the factor -t, close to 1 or -1, supplies the sign.
      h = std::atan2(-2 * (x * y - w * z), -t * 2 * (w * y + x * z));
    }
  }
  if (roll != nullptr) *roll = r;
  if (pitch != nullptr) *pitch = p;
  if (yaw != nullptr) *yaw = h;
}

void convertQuaternionToRotationMatrix(double w, double x, double y, double z, double* r) {
  double n2 = computeQuaternionNormSquared(w, x, y, z);
  if (n2 < TinyNormSquared) {
    // A quaternion too small to have a direction gives the identity; indices 0, 4 and 8 are the
    // diagonal.
    for (int i = 0; i < 9; i++) r[i] = i % 4 == 0 ? 1 : 0;
    return;
  }
  double s = 1 / computeQuaternionNorm(w, x, y, z);
  w *= s;
  x *= s;
  y *= s;
  z *= s;
  // Stored row after row. A quarter turn about z, w = z = 0.7071, gives r[1] = -1 and r[3] = 1.
  r[0] = w * w + x * x - y * y - z * z;
  r[1] = 2 * (x * y - w * z);
  r[2] = 2 * (x * z + w * y);
  r[3] = 2 * (x * y + w * z);
  r[4] = w * w - x * x + y * y - z * z;
  r[5] = 2 * (y * z - w * x);
  r[6] = 2 * (x * z - w * y);
  r[7] = 2 * (y * z + w * x);
  r[8] = w * w - x * x - y * y + z * z;
}

// The product of the half-angle quaternions yaw * pitch * roll, so the roll acts first. A yaw of
// pi / 2 alone gives about (0.707, 0, 0, 0.707).
Quaternion convertRpyToQuaternion(double roll, double pitch, double yaw) {
  double cr = std::cos(roll / 2), sr = std::sin(roll / 2);
  double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
  double ch = std::cos(yaw / 2), sh = std::sin(yaw / 2);
  return {cr * cp * ch + sr * sp * sh, sr * cp * ch - cr * sp * sh, cr * sp * ch + sr * cp * sh,
          cr * cp * sh - sr * sp * ch};
}
