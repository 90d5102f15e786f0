/*
 * Checks how the camera state of a 3-D subplot record becomes a view matrix, pixel scales and
 * projected points. Apart from the rotation check, the tests start from a box built by cube, and
 * several then change the camera before reading the record or projecting again. The camera calls
 * must leave the derived fields current, because the tests read them straight afterwards; only the
 * fill test, which writes a flag directly, asks for the update itself.
 */
#include "records/subplot_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "records/subplot_scales.h"

namespace subplot_view_test {

SubplotRecord cube(double xMax = 1, double yMax = 1, double zMax = 1) {
  SubplotRecord s;
  resetSubplotRecord(&s);
  setSubplot3d(&s, true);
  double x[2] = {0, xMax}, y[2] = {0, yMax}, z[2] = {0, zMax};
  // Two opposite corners are enough to set all three limits. The callers read the aspect ratios
  // and the view matrix right after this, so extending the limits must also bring the view up to
  // date.
  extendSubplotLimits(&s, x, y, z, 2);
  return s;
}

TEST(SubplotView, DefaultCameraOnTheUnitCube) {
  SubplotRecord s = cube();
  EXPECT_EQ(s.aspect[0], 1);
  EXPECT_EQ(s.aspect[2], 1);
  for (double t : s.cameraTarget) EXPECT_EQ(t, 0.5);
  double n = std::sqrt(14.0);
  EXPECT_NEAR(s.viewMatrix[8], -3 / n, 1e-15);
  EXPECT_NEAR(s.viewMatrix[9], -2 / n, 1e-15);
  EXPECT_NEAR(s.viewMatrix[10], 1 / n, 1e-15);
  // Orthographic scale min(W, H) / S with S = sqrt(3).
  EXPECT_NEAR(s.xScale, 1000 / std::sqrt(3.0), 1e-9);
  double x = 0.5, y = 0.5, z = 0.5, px, py;
  projectToPixels(&s, &x, &y, &z, 1, &px, &py, nullptr);
  EXPECT_NEAR(px, 500, 1e-9);
  EXPECT_NEAR(py, 500, 1e-9);
  // The top of the box lies above the centre on the screen.
  z = 1;
  projectToPixels(&s, &x, &y, &z, 1, &px, &py, nullptr);
  EXPECT_LT(py, 500);
}

TEST(SubplotView, AutomaticAspectRatios) {
  struct Case {
    // The ratios are relative to z and get rounded: 1.22 becomes 1.2, while 1.4 and 10 : 2 : 1
    // stay as they are.
    double x, y, z, ratio0, ratio1;
  } cases[] = {{10, 2, 1, 10, 2}, {1.22, 1, 1, 1.2, 1}, {1.4, 1, 1, 1.4, 1}};
  for (const Case& c : cases) {
    SubplotRecord s = cube(c.x, c.y, c.z);
    EXPECT_NEAR(s.aspect[0], c.ratio0, 1e-12) << c.x;
    EXPECT_NEAR(s.aspect[1], c.ratio1, 1e-12) << c.x;
    EXPECT_EQ(s.aspect[2], 1);
  }
  EXPECT_EQ(roundAspectRatio(7.4), 7);
  EXPECT_EQ(roundAspectRatio(1.3), 4.0 / 3);
}

TEST(SubplotView, PointBehindAPerspectiveCameraIsNaN) {
  SubplotRecord s = cube();
  setSubplotProjection(&s, false);
  EXPECT_TRUE(std::isfinite(getCameraDistance(&s)));
  double x = 0.5, y = 0.5, z = 0.5, px, py, depth;
  projectToPixels(&s, &x, &y, &z, 1, &px, &py, &depth);
  EXPECT_NEAR(px, 500, 1e-9);
  // Depth is negative in front of the camera, since the third matrix row points from the target
  // back toward the viewer.
  EXPECT_LT(depth, 0);
  // Far behind the camera, along the view direction.
  x = -100, y = -70, z = 35;
  projectToPixels(&s, &x, &y, &z, 1, &px, &py, &depth);
  EXPECT_TRUE(std::isnan(px));
  EXPECT_TRUE(std::isnan(py));
  EXPECT_TRUE(std::isnan(depth));
  EXPECT_GT(getViewAngleDegrees(&s), 0);
  // A view angle of zero switches back to the orthographic projection, which then reports zero as
  // its angle.
  setViewAngleDegrees(&s, 0);
  EXPECT_FALSE(isSubplotPerspective(&s));
  EXPECT_EQ(getViewAngleDegrees(&s), 0);
}

TEST(SubplotView, ViewAngleCanBeSet) {
  SubplotRecord s = cube();
  setViewAngleDegrees(&s, 20);
  EXPECT_TRUE(isSubplotPerspective(&s));
  EXPECT_NEAR(getViewAngleDegrees(&s), 20, 1e-9);
}

TEST(SubplotView, OrbitByAFullTurnReturnsThePosition) {
  for (bool orthographic : {true, false}) {
    SubplotRecord s = cube();
    setSubplotProjection(&s, orthographic);
    double before[3] = {s.cameraPosition[0], s.cameraPosition[1], s.cameraPosition[2]};
    orbitCamera(&s, 2 * M_PI, 0);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(s.cameraPosition[i], before[i], 1e-12);
    // The automatic position ends even though the full turn brings the camera back to where it
    // was.
    EXPECT_EQ(s.cameraFlags & CameraAutoPosition, 0);
  }
}

TEST(SubplotView, ParallelUpVectorStillGivesAnOrthonormalView) {
  SubplotRecord s = cube();
  // This up vector is parallel to the default view direction, so their cross product vanishes and
  // the view needs another up direction to build its axes.
  const double up[3] = {-3, -2, 1};
  setCameraUpVector(&s, up);
  const double* m = s.viewMatrix;
  // Offsets 0, 4 and 8 are the starts of the matrix rows, of which the first three entries are the
  // axis.
  auto dot = [&](int a, int b) { return m[a] * m[b] + m[a + 1] * m[b + 1] + m[a + 2] * m[b + 2]; };
  EXPECT_NEAR(dot(0, 0), 1, 1e-12);
  EXPECT_NEAR(dot(4, 4), 1, 1e-12);
  EXPECT_NEAR(dot(0, 4), 0, 1e-12);
  EXPECT_NEAR(dot(0, 8), 0, 1e-12);
  EXPECT_NEAR(dot(4, 8), 0, 1e-12);
}

TEST(SubplotView, CameraMovesClearTheirAutomaticBits) {
  SubplotRecord s = cube();
  double up[3] = {s.cameraUp[0], s.cameraUp[1], s.cameraUp[2]};
  rollCamera(&s, 0);
  EXPECT_EQ(s.cameraFlags & CameraAutoUp, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(s.cameraUp[i], up[i]);
  double scale = s.xScale;
  zoomCamera(&s, 2);
  EXPECT_NEAR(s.xScale, 2 * scale, 1e-9);
  EXPECT_EQ(s.cameraFlags & CameraAutoZoom, 0);
  const double delta[3] = {1, 0, 0};
  dollyCamera(&s, delta, false);
  // The target starts at 0.5, so a delta of 1 gives exactly 1.5.
  EXPECT_EQ(s.cameraTarget[0], 1.5);
  EXPECT_EQ(s.cameraFlags & CameraAutoTarget, 0);
  panCamera(&s, 0.1, 0);
  EXPECT_NE(s.cameraTarget[0], 1.5);
}

TEST(SubplotView, RotationFollowsTheRightHandRule) {
  // The axis has length 2, so the result is a pure rotation only if the axis is normalised.
  const double axis[3] = {0, 0, 2};
  double m[9];
  rotationAboutAxis(axis, M_PI / 2, m);
  double v[3] = {1, 0, 0};
  // Input and output are the same array, so all three components must be read before any is
  // overwritten.
  applyRotation(m, v, v);
  EXPECT_NEAR(v[0], 0, 1e-15);
  EXPECT_NEAR(v[1], 1, 1e-15);
  EXPECT_NEAR(v[2], 0, 1e-15);
}

TEST(SubplotView, FillMakesTheBoxTouchThePlotArea) {
  SubplotRecord s = cube();
  s.cameraFlags |= CameraFill;
  update3dViewTransform(&s);
  double x[8], y[8], z[8], px[8], py[8];
  for (int k = 0; k < 8; k++) {
    // The bits of k pick the corner: k = 5 gives (1, 0, 1).
    x[k] = k & 1;
    y[k] = (k >> 1) & 1;
    z[k] = (k >> 2) & 1;
  }
  projectToPixels(&s, x, y, z, 8, px, py, nullptr);
  double largestX = 0, largestY = 0;
  for (int k = 0; k < 8; k++) {
    largestX = std::fmax(largestX, std::fabs(px[k] - 500));
    largestY = std::fmax(largestY, std::fabs(py[k] - 500));
  }
  // Only the larger of the two extents has to reach the edge, 500 pixels from the centre; the
  // other may fall short.
  EXPECT_NEAR(std::fmax(largestX, largestY), 500, 1e-9);
}

}  // namespace subplot_view_test
