// Functions of single quaternions (w, x, y, z): products, powers, the
// element functions and the conversions to and from rotation angles and
// matrices. Plain functions over doubles; input and output may share
// storage.
#pragma once

struct Quaternion {
  double w, x, y, z;
};

inline double computeQuaternionNormSquared(double w, double x, double y, double z) {
  return w * w + x * x + y * y + z * z;
}

// |q|: the root of the sum of squares where that stays in the normal range,
// else computed with the parts scaled by a power of two, so that parts of
// 1e200 or 1e-200 keep their size.
double computeQuaternionNorm(double w, double x, double y, double z);

// (w, -x, -y, -z) / |q|^2 with the parts scaled by a power of two first;
// for quaternions whose squared norm leaves the normal range.
Quaternion invertQuaternionScaled(const Quaternion& q);

// The Hamilton product a·b.
inline Quaternion multiplyQuaternions(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// (w, -x, -y, -z) / |q|^2; a zero quaternion gives NaN.
inline Quaternion invertQuaternion(const Quaternion& q) {
  double n = computeQuaternionNormSquared(q.w, q.x, q.y, q.z);
  if (!(n >= 0x1p-1022 && n <= 0x1.fffffffffffffp+1023) && n == n) return invertQuaternionScaled(q);
  return {q.w / n, -q.x / n, -q.y / n, -q.z / n};
}

Quaternion computeQuaternionExp(const Quaternion& q);
Quaternion computeQuaternionLog(const Quaternion& q);
Quaternion computeQuaternionSqrt(const Quaternion& q);
Quaternion computeQuaternionSin(const Quaternion& q);
Quaternion computeQuaternionCos(const Quaternion& q);
// exp(p·log(q)), p on the left.
Quaternion raiseQuaternionToPower(const Quaternion& q, const Quaternion& p);

// Roll, pitch and yaw of a quaternion (each output may be null); a
// quaternion of nearly zero magnitude gives zeros.
void convertQuaternionToRpy(double w, double x, double y, double z, double* roll, double* pitch,
                            double* yaw);
// The 3 x 3 rotation matrix, row by row in r[9]; the identity for a
// quaternion of nearly zero magnitude.
void convertQuaternionToRotationMatrix(double w, double x, double y, double z, double* r);
Quaternion convertRpyToQuaternion(double roll, double pitch, double yaw);
