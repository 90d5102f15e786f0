/*
 * Computes the camera of a 3-D subplot and projects data points to pixels through it. Limits,
 * aspect ratios, camera vectors and view matrix live in the SubplotRecord: computeView derives
 * them, update3dViewTransform adds the pixel offsets and scales, and projectToPixels3d reads the
 * result, which is only as current as the last update. Camera vectors are in normalised data, that
 * is, data divided by the aspect ratios. A bit in cameraFlags marks a value as automatic, to be
 * overwritten at the next recomputation. Camera moves such as dollyCamera therefore recompute
 * first, change the value, clear its bit and recompute again.
 */
#include "records/subplot_view.h"

#include <cmath>
#include <limits>

#include "records/subplot_scales.h"

namespace {

struct Vec3 {
  double x, y, z;
};
Vec3 load(const double* v) { return {v[0], v[1], v[2]}; }
void store(double* v, const Vec3& a) {
  v[0] = a.x;
  v[1] = a.y;
  v[2] = a.z;
}
Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double k, const Vec3& a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
// The vector must not be zero: 1/0 times 0 would give NaN components.
Vec3 normalised(const Vec3& a) { return (1 / norm(a)) * a; }

// The view matrix is stored by rows of four: right, up and view direction, each followed by its
// translation term. The three readers give current vectors only after computeView has run.
Vec3 rightVector(const SubplotRecord* s) { return load(s->viewMatrix); }
Vec3 upVector(const SubplotRecord* s) { return load(s->viewMatrix + 4); }
Vec3 viewDirection(const SubplotRecord* s) { return load(s->viewMatrix + 8); }

// The camera's rotation matrices act on the target-to-position vector.
Vec3 rotate(const Vec3& axis, double angle, const Vec3& v) {
  double axisArray[3], matrix[9], in[3], out[3];
  store(axisArray, axis);
  store(in, v);
  rotationAboutAxis(axisArray, angle, matrix);
  applyRotation(matrix, in, out);
  return load(out);
}

// Data aspect ratios, automatic unless given, and their inverses; a ratio
// beyond the largest double (ranges of 1e-308 beside ranges of 10) is held
// at it.
void updateAspect(SubplotRecord* s, const double* range) {
  if (s->autoAspect) {
    // Ratios are relative to the smallest range: half ranges 5, 10 and 2 give 2.5, 5 and 1. An
    // axis whose mode is below 1 has range 0, which makes m zero and leaves all three ratios at 1.
    double m = std::fmin(range[0], std::fmin(range[1], range[2]));
    for (int i = 0; i < 3; i++) {
      bool scaled = m > 0 && !(s->scaleFlags & ScaleEqual) && s->axisModes[i] >= 1;
      double ratio = std::fmin(range[i] / m, std::numeric_limits<double>::max());
      s->aspect[i] = scaled ? roundAspectRatio(ratio) : 1;
    }
  }
  // The inverses are refreshed for given ratios too, because setSubplotDataAspect stores only the
  // ratios themselves.
  for (int i = 0; i < 3; i++) s->inverseAspect[i] = 1 / s->aspect[i];
}

// Size of the limits box in normalised data, from the half ranges (hypot:
// the squares of a box of 1e-200 would vanish, those of one of 1e200
// overflow).
double boxSize(const SubplotRecord* s, const double* halfRange) {
  double size = 0;
  for (int i = 0; i < 3; i++) {
    if (s->axisModes[i] >= 1) size = std::hypot(size, halfRange[i] * s->inverseAspect[i]);
  }
  // The loop has half the diagonal; half ranges 3, 4 and 0 at aspect 1 give 5, so the size is 10.
  // An empty or overflowing box counts as 1, because the size is later a divisor and the unit of
  // the automatic camera distance.
  size *= 2;
  return size == 0 || !std::isfinite(size) ? 1 : size;
}

// Half the range of each axis: the whole one of limits near the largest
// doubles would overflow.
void axisHalfRanges(const SubplotRecord* s, double* halfRange) {
  for (int i = 0; i < 3; i++) {
    halfRange[i] = s->axisModes[i] >= 1 ? s->limitMax[i] / 2 - s->limitMin[i] / 2 : 0;
  }
}

// Camera, aspect and view matrix; answers the box size S.
double computeView(SubplotRecord* s) {
  double halfRange[3];
  axisHalfRanges(s, halfRange);
  updateAspect(s, halfRange);
  double size = boxSize(s, halfRange);
  bool perspective = !s->orthographic;
  if (s->cameraFlags & CameraAutoTarget) {
    for (int i = 0; i < 3; i++) {
      // The centre of the limits, halved before adding so that large limits do not overflow, then
      // divided by the aspect like the points to be projected.
      s->cameraTarget[i] = s->axisModes[i] >= 1
                               ? (s->limitMin[i] / 2 + s->limitMax[i] / 2) * s->inverseAspect[i]
                               : 0;
    }
  }
  Vec3 target = load(s->cameraTarget);
  if (s->cameraFlags & CameraAutoPosition) {
    // In perspective the position is a point, in an orthographic view only a direction from the
    // target. Both defaults look the same way, since (-7.8, -5.2, 2.6) is 2.6 times (-3, -2, 1).
    Vec3 p = perspective ? target + size * Vec3{-7.8, -5.2, 2.6} : Vec3{-3, -2, 1};
    store(s->cameraPosition, p);
  }
  if (s->cameraFlags & CameraAutoUp) store(s->cameraUp, {0, 0, 1});
  Vec3 position = load(s->cameraPosition);
  Vec3 up = load(s->cameraUp);
  Vec3 d = normalised(perspective ? position - target : position);
  Vec3 r = cross(up, d);
  if (1 / norm(r) > 450359962737049.6) {
    // The up vector is parallel to the view direction.
    r = std::fabs(up.z) <= std::fabs(up.x) + std::fabs(up.y) ? Vec3{-d.y, d.x, 0}
                                                             : Vec3{d.z, 0, -d.x};
  }
  r = normalised(r);
  Vec3 v = cross(d, r);
  // The origin of the view is the eye in perspective and the target in an orthographic view, so
  // the target lands on the pixel offset in both.
  Vec3 q = perspective ? position : target;
  double* m = s->viewMatrix;
  store(m, r);
  m[3] = -dot(r, q);
  store(m + 4, v);
  m[7] = -dot(v, q);
  store(m + 8, d);
  m[11] = perspective ? -dot(d, q) : -1;
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
  // An automatic zoom is put back to 1 here at each recomputation, so whoever changes zoomFactor
  // must clear CameraAutoZoom first.
  if (s->cameraFlags & CameraAutoZoom) s->zoomFactor = 1;
  return size;
}

// Largest distance of the projected limits box from the centre, x and y.
void projectedBoxExtent(const SubplotRecord* s, double* largestX, double* largestY) {
  double x[8], y[8], z[8];
  // The three bits of k choose minimum or maximum per axis: k = 5 is x maximum, y minimum, z
  // maximum.
  for (int k = 0; k < 8; k++) {
    x[k] = (k & 1) ? s->limitMax[0] : s->limitMin[0];
    y[k] = (k & 2) ? s->limitMax[1] : s->limitMin[1];
    z[k] = (k & 4) ? s->limitMax[2] : s->limitMin[2];
  }
  double px[8], py[8];
  projectToPixels3d(s, x, y, z, 8, px, py, nullptr);
  *largestX = *largestY = 0;
  // Corners at or behind the eye project to NaN, which fmax ignores, so they do not count towards
  // the extent.
  for (int k = 0; k < 8; k++) {
    *largestX = std::fmax(*largestX, std::fabs(px[k] - s->xOffset));
    *largestY = std::fmax(*largestY, std::fabs(py[k] - s->yOffset));
  }
}

}  // namespace

// Refreshes camera, aspect and matrix only; the limits, pixel offsets and pixel scales stay as
// they are.
void computeSubplotViewMatrix(SubplotRecord* subplot) { computeView(subplot); }

void update3dViewTransform(SubplotRecord* subplot) {
  SubplotRecord* s = subplot;
  // An automatic axis of one value (a single point, a flat surface) opens
  // about it as a 2-D axis does, so that the box has an extent to tick.
  for (int i = 0; i < 3; i++) {
    double v;
    // This must precede computeView, which takes box size, aspect and target from the limits.
    // Limits that are not automatic are left alone.
    if (s->axisModes[i] == SubplotAxisAutomatic &&
        isRoundingSpan(s->limitMin[i], s->limitMax[i], &v)) {
      double half = singleValueHalfWidth(v);
      s->limitMin[i] = v - half;
      s->limitMax[i] = v + half;
    }
  }
  double width = s->plotRight - s->plotLeft;
  double height = std::fabs(s->plotTop - s->plotBottom);
  if (s->optionFlags & OptionFrame) {
    width -= 2 * s->marginLeft * s->charWidth;
    height -= 2 * s->marginBottom * std::fabs(s->lineHeight);
  }
  double size = computeView(s);
  s->xOffset = (s->plotLeft + s->plotRight) / 2;
  s->yOffset = (s->plotTop + s->plotBottom) / 2;
  double scale = std::fmin(width, height) * s->zoomFactor / size;
  if (!s->orthographic) {
    // The projection divides by the depth, which at the target equals this distance, so the factor
    // cancels there. With 300 pixels, zoom 1 and size 10, one unit at the target covers 30 pixels
    // in either projection.
    scale *= norm(load(s->cameraPosition) - load(s->cameraTarget));
  }
  s->xScale = scale;
  // The sign makes the camera's up vector point towards plotTop, whether pixel rows grow upwards
  // or downwards.
  s->yScale = s->plotBottom <= s->plotTop ? scale : -scale;
  if (s->cameraFlags & CameraFill) {
    double largestX, largestY;
    projectedBoxExtent(s, &largestX, &largestY);
    // The extents are measured with the scales just set, then both scales grow or shrink by one
    // factor so that the tighter direction fits. For 400 by 300 pixels and extents of 100 each,
    // the factors are 2 and 1.5, and 1.5 is used.
    double k = std::fmin(0.5 * width / largestX, 0.5 * height / largestY);
    s->xScale *= k;
    s->yScale *= k;
  }
}

// From 5 up the ratio is rounded to a whole number, so 5.4 gives 5. Below that the first step
// closer than 0.05 wins, so the order of the table matters: 1.24 gives 1.2, while 2.7 is near no
// step and stays.
double roundAspectRatio(double ratio) {
  if (ratio >= 5) return std::floor(ratio + 0.5);
  static const double steps[] = {1, 1.2,  1.25, 4.0 / 3, 1.5, 5.0 / 3, 1.75,
                                 2, 2.25, 2.5,  3,       3.5, 4,       4.5};
  for (double step : steps) {
    if (std::fabs(ratio - step) < 0.05) return step;
  }
  return ratio;
}

// Null ratios return to automatic ones, which the update then computes; given ratios are kept
// until the next call.
void setSubplotDataAspect(SubplotRecord* subplot, const double* ratios) {
  subplot->autoAspect = ratios ? 0 : 1;
  if (ratios) {
    for (int i = 0; i < 3; i++) subplot->aspect[i] = ratios[i];
  }
  update3dViewTransform(subplot);
}

// The ratios are filled in either case; the result is true when they were given rather than
// computed.
bool getSubplotDataAspect(const SubplotRecord* subplot, double* ratios) {
  for (int i = 0; i < 3; i++) ratios[i] = subplot->aspect[i];
  return subplot->autoAspect == 0;
}

// Each point is divided by the aspect ratios, multiplied by the matrix rows and divided by w.
// Without z the points lie in the plane z = 0 and no depth is written. The coordinates are read
// before anything is stored, so outputs may be the inputs.
void projectToPixels3d(const SubplotRecord* subplot, const double* x, const double* y,
                       const double* z, int32_t count, double* xOut, double* yOut,
                       double* depthOut) {
  const SubplotRecord* s = subplot;
  const double* m = s->viewMatrix;
  const double ax = s->inverseAspect[0], ay = s->inverseAspect[1], az = s->inverseAspect[2];
  const bool orthographic = s->orthographic != 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The orthographic divisor is the constant -1, which orders nothing: there
  // the depth is the distance from the target along the view direction, so
  // that it grows towards the viewer as the perspective depth does.
  const double* t = s->cameraTarget;
  const double targetDepth = m[8] * t[0] + m[9] * t[1] + m[10] * t[2];
  for (int32_t i = 0; i < count; i++) {
    double px = x[i] * ax, py = y[i] * ay, pz = z ? z[i] * az : 0;
    double along = m[8] * px + m[9] * py + m[10] * pz;
    // The view direction points from the target to the eye, so w is negative in front of the eye
    // and approaches 0 towards it. Points with w of 0 or more get NaN in all outputs.
    double w = orthographic ? -1 : along + m[11];
    double outX = nan, outY = nan, depth = orthographic ? along - targetDepth : w;
    if (orthographic || w < 0) {
      outX = s->xOffset - s->xScale * (m[0] * px + m[1] * py + m[2] * pz + m[3]) / w;
      outY = s->yOffset - s->yScale * (m[4] * px + m[5] * py + m[6] * pz + m[7]) / w;
    } else {
      depth = nan;
    }
    xOut[i] = outX;
    yOut[i] = outY;
    if (z && depthOut) depthOut[i] = depth;
  }
}

void projectVectors3d(const SubplotRecord* subplot, const double* x, const double* y,
                      const double* z, int32_t count, double* xOut, double* yOut) {
  const SubplotRecord* s = subplot;
  const double* m = s->viewMatrix;
  for (int32_t i = 0; i < count; i++) {
    double px = x[i] * s->inverseAspect[0], py = y[i] * s->inverseAspect[1];
    double pz = z[i] * s->inverseAspect[2];
    double w = s->orthographic ? -1 : m[8] * px + m[9] * py + m[10] * pz + m[11];
    double outX = s->xScale * (m[0] * px + m[1] * py + m[2] * pz + m[3]) / w;
    yOut[i] = s->yScale * (m[4] * px + m[5] * py + m[6] * pz + m[7]) / w;
    xOut[i] = outX;
  }
}

void getSubplotViewFlags(const SubplotRecord* subplot, uint8_t* autoTarget, uint8_t* autoPosition,
                         uint8_t* autoUp, uint8_t* perspective) {
  if (autoTarget) *autoTarget = (subplot->cameraFlags & CameraAutoTarget) != 0;
  if (autoPosition) *autoPosition = (subplot->cameraFlags & CameraAutoPosition) != 0;
  if (autoUp) *autoUp = (subplot->cameraFlags & CameraAutoUp) != 0;
  if (perspective) *perspective = subplot->orthographic == 0;
}

namespace {

void setCameraBit(SubplotRecord* s, int32_t bit, bool on) {
  s->cameraFlags = on ? (s->cameraFlags | bit) : (s->cameraFlags & ~bit);
}

// The automatic bit is cleared before the update, which would otherwise replace the new vector at
// once.
void setCameraVector(SubplotRecord* s, double* field, const double* v, int32_t bit) {
  for (int i = 0; i < 3; i++) field[i] = v[i];
  setCameraBit(s, bit, false);
  update3dViewTransform(s);
}

}  // namespace

// The three automatic switches change only the flag. The view follows at the next update, and
// switching off keeps the last computed value as the fixed one.
void setAutoCameraTarget(SubplotRecord* subplot, bool on) {
  setCameraBit(subplot, CameraAutoTarget, on);
}
void setAutoCameraPosition(SubplotRecord* subplot, bool on) {
  setCameraBit(subplot, CameraAutoPosition, on);
}
void setAutoCameraUp(SubplotRecord* subplot, bool on) { setCameraBit(subplot, CameraAutoUp, on); }

void setCameraUpVector(SubplotRecord* subplot, const double* up) {
  setCameraVector(subplot, subplot->cameraUp, up, CameraAutoUp);
}

bool isSubplotPerspective(const SubplotRecord* subplot) { return subplot->orthographic == 0; }

void setSubplotProjection(SubplotRecord* subplot, bool orthographic) {
  if ((subplot->orthographic != 0) == orthographic) return;
  if (orthographic) {
    update3dViewTransform(subplot);
    // The flag changes what cameraPosition means, a point or a direction. An automatic position is
    // rewritten in the new sense by the update at the end.
    subplot->orthographic = 1;
  } else {
    subplot->orthographic = 0;
    update3dViewTransform(subplot);
  }
  update3dViewTransform(subplot);
}

// A subplot that is 2-D or orthographic has no finite eye point, so the distance is infinite.
double getCameraDistance(const SubplotRecord* subplot) {
  if (!subplot->is3d || subplot->orthographic) return std::numeric_limits<double>::infinity();
  return norm(load(subplot->cameraTarget) - load(subplot->cameraPosition));
}

double getViewAngleDegrees(const SubplotRecord* subplot) {
  const SubplotRecord* s = subplot;
  if (!s->is3d || s->orthographic) return 0;
  double m = std::fmin(
      s->plotRight - s->plotLeft - 2 * s->marginLeft * s->charWidth,
      std::fabs(s->plotTop - s->plotBottom) - 2 * s->marginBottom * std::fabs(s->lineHeight));
  // A point at the window's edge lies half the window divided by xScale to the side per unit of
  // depth, which is the tangent of half the angle. The constant is 2 x 180 / pi: h = 0.1 gives
  // about 11.42 degrees.
  double h = 0.5 * m / s->xScale;
  return h >= 0 ? std::atan(h) * 114.59155902616465 : 0;
}

void setViewAngleDegrees(SubplotRecord* subplot, double angle) {
  // An angle of practically zero, or below it, means parallel rays and selects the orthographic
  // projection.
  if (angle <= 1.4901161193847656e-08) {
    setSubplotProjection(subplot, true);
    return;
  }
  setSubplotProjection(subplot, false);
  double old = getViewAngleDegrees(subplot);
  // The zoom is set explicitly now: the next recomputation keeps it.
  subplot->cameraFlags &= ~CameraAutoZoom;
  // The pixel scale is proportional to the zoom and inversely proportional to the tangent of half
  // the angle; the constant is pi / 360. Going from 10 to 20 degrees multiplies the zoom by about
  // 0.496.
  subplot->zoomFactor *=
      std::tan(old * 0.008726646259971648) / std::tan(angle * 0.008726646259971648);
  update3dViewTransform(subplot);
}

void zoomCamera(SubplotRecord* subplot, double factor) {
  // The first update settles an automatic zoom at 1, so the factor applies to the zoom in effect.
  // With the bit cleared, the second update keeps the product.
  update3dViewTransform(subplot);
  subplot->cameraFlags &= ~CameraAutoZoom;
  subplot->zoomFactor *= factor;
  update3dViewTransform(subplot);
}

// The delta is in normalised data. Moving target and eye together keeps the view direction; with
// keepTarget only the eye moves. An orthographic position is a direction and is not shifted, so
// there keepTarget leaves nothing to move.
void dollyCamera(SubplotRecord* subplot, const double* delta, bool keepTarget) {
  update3dViewTransform(subplot);
  Vec3 d = load(delta);
  if (!keepTarget) {
    store(subplot->cameraTarget, load(subplot->cameraTarget) + d);
    subplot->cameraFlags &= ~CameraAutoTarget;
  }
  if (!subplot->orthographic) {
    store(subplot->cameraPosition, load(subplot->cameraPosition) + d);
    subplot->cameraFlags &= ~CameraAutoPosition;
  }
  update3dViewTransform(subplot);
}

void dollyCameraByMouse(SubplotRecord* subplot, double a, double b, double c, bool keepTarget) {
  update3dViewTransform(subplot);
  double scale =
      subplot->orthographic ? 1 : norm(load(subplot->cameraTarget) - load(subplot->cameraPosition));
  Vec3 move = a * rightVector(subplot) + b * upVector(subplot) + c * viewDirection(subplot);
  double delta[3];
  // Converts pixels to normalised data at the depth of the target: at distance 100 and xScale
  // 3000, 30 pixels are one unit.
  store(delta, (scale / subplot->xScale) * move);
  dollyCamera(subplot, delta, keepTarget);
}

// The position stays and the target swings about it, first around the up vector, then around the
// right vector as it was before the first turn. Angles are in radians.
void panCamera(SubplotRecord* subplot, double angle1, double angle2) {
  update3dViewTransform(subplot);
  Vec3 right = rightVector(subplot);
  Vec3 position = load(subplot->cameraPosition);
  Vec3 target = load(subplot->cameraTarget);
  if (angle1 != 0) target = position + rotate(load(subplot->cameraUp), angle1, target - position);
  if (angle2 != 0) target = position + rotate(right, angle2, target - position);
  store(subplot->cameraTarget, target);
  subplot->cameraFlags &= ~CameraAutoTarget;
  update3dViewTransform(subplot);
}

namespace {

void orbitAbout(SubplotRecord* s, const Vec3& axis, double angle) {
  Vec3 position = load(s->cameraPosition);
  Vec3 target = load(s->cameraTarget);
  // An orthographic position is already the vector from the target, so it is turned directly. In
  // perspective the eye circles the target at an unchanged distance.
  position = s->orthographic ? rotate(axis, angle, position)
                             : target - rotate(axis, angle, target - position);
  store(s->cameraPosition, position);
  update3dViewTransform(s);
}

}  // namespace

void orbitCamera(SubplotRecord* subplot, double angle1, double angle2) {
  update3dViewTransform(subplot);
  // Cleared before the turns, because each of them ends in an update that would restore an
  // automatic position.
  subplot->cameraFlags &= ~CameraAutoPosition;
  if (angle1 != 0) orbitAbout(subplot, load(subplot->cameraUp), angle1);
  // The right vector is read again here: the first turn has updated the matrix, so the second
  // follows the camera as already turned.
  if (angle2 != 0) orbitAbout(subplot, rightVector(subplot), angle2);
  update3dViewTransform(subplot);
}

void rollCamera(SubplotRecord* subplot, double angle) {
  update3dViewTransform(subplot);
  if (angle != 0) {
    Vec3 axis = load(subplot->cameraTarget) - load(subplot->cameraPosition);
    store(subplot->cameraUp, rotate(axis, angle, load(subplot->cameraUp)));
  }
  // Even a zero angle fixes the up vector at its current value.
  subplot->cameraFlags &= ~CameraAutoUp;
  update3dViewTransform(subplot);
}

// Builds perpendicular unit vectors e1, e2 and n, turns the e1-e2 plane by the angle in radians
// and keeps n. The axis may have any length; one of practically zero length is taken as z. The
// matrix is stored by rows, and a quarter turn about z takes (1, 0, 0) to (0, 1, 0).
void rotationAboutAxis(const double* axis, double angle, double* matrix) {
  Vec3 a = load(axis);
  double length = norm(a);
  Vec3 n = length <= 2.220446049250313e-15 ? Vec3{0, 0, 1} : (1 / length) * a;
  // Both candidates are perpendicular to n. Comparing n.x with n.y picks one that cannot be zero
  // for a unit vector, so it can be normalised.
  Vec3 e1 = std::fabs(n.y) <= std::fabs(n.x) ? normalised(Vec3{n.z, 0, -n.x})
                                             : normalised(Vec3{0, -n.z, n.y});
  Vec3 e2 = cross(n, e1);
  double c = std::cos(angle), s = std::sin(angle);
  const double e1v[3] = {e1.x, e1.y, e1.z}, e2v[3] = {e2.x, e2.y, e2.z}, nv[3] = {n.x, n.y, n.z};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      matrix[3 * i + j] = c * (e1v[i] * e1v[j] + e2v[i] * e2v[j]) +
                          s * (e2v[i] * e1v[j] - e1v[i] * e2v[j]) + nv[i] * nv[j];
    }
  }
}

void applyRotation(const double* matrix, const double* in, double* out) {
  // The copy lets out be the same array as in.
  double v[3] = {in[0], in[1], in[2]};
  for (int i = 0; i < 3; i++) {
    out[i] = matrix[3 * i] * v[0] + matrix[3 * i + 1] * v[1] + matrix[3 * i + 2] * v[2];
  }
}
