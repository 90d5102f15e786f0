/*
 * Drives the drag of a pressed element through the HitFigure fixture: a test commits a display
 * list, presses with hit() or fills the event record by hand, then calls drag() and reads the new
 * value from the record and, for buttons and menus, from the list too. The drag builds on what the
 * record holds from the press, so the order is commit, press, drag. The validBits checks follow
 * which fields a drag has filled. The 3-D cases project the dragged point back to pixels.
 */
#include "render/element_drag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "records/subplot_scales.h"
#include "records/subplot_view.h"
#include "render/event_record_ops.h"
#include "tests/render/hit_fixture.h"

namespace element_drag_test {

constexpr int Plot = DisplayItemKindPlot;

TEST(ElementDrag, PointerIsClampedToThePlot) {
  HitFigure f;
  f.subplot()->altOffset = 320;
  f.subplot()->altScale = -30;
  f.commit(HitList{}.polyline(Plot, 1, 1, {5, 50}));
  ASSERT_TRUE(f.hit(pixelX(5), pixelY(50)));
  ASSERT_EQ(f.e.id, 1);
  uint8_t clamped = 9;
  // (500, 400) is outside the plot and is pulled to its corner (450, 320), where x = (450 - 50) /
  // 40 = 10 and y = 0. The modifier of the next drag shows as the added bit 0x400.
  f.drag(500, 400, false, &clamped);
  EXPECT_EQ(clamped, 1);
  EXPECT_EQ(f.e.pixelX, 450);
  EXPECT_EQ(f.e.pixelY, 320);
  EXPECT_EQ(f.e.x1, 10);
  EXPECT_EQ(f.e.y1, 0);
  EXPECT_EQ(f.e.validBits, 0x383fu);
  f.drag(pixelX(2), pixelY(30), true, &clamped);
  EXPECT_EQ(clamped, 0);
  EXPECT_EQ(f.e.x1, 2);
  EXPECT_EQ(f.e.y1, 30);
  EXPECT_EQ(f.e.validBits, 0x3c3fu);
  // An element on the alternate scale is dragged in its units.
  f.e.alternateScale = 1;
  // Pixel row 320 - 3 * 30 = 230 reads as (230 - 320) / -30 = 3 on the alternate scale.
  f.drag(pixelX(2), pixelY(30));
  EXPECT_EQ(f.e.y1, 3);
  EXPECT_FALSE(f.subplot()->drawUsesAlternate);
  // The helpers of the view tools.
  double x = 20, y = 600;
  EXPECT_TRUE(clampToVisibleRect(f.subplot(), &x, &y));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 320);
  EXPECT_FALSE(clampToVisibleRect(f.subplot(), &x, &y));
  double dx = 100, dy = -50;
  // Both deltas are divided by 200, half of 400: -50 / 200 = -0.25, where half the height would
  // give -0.33.
  scaleByHalfExtent(f.subplot(), &dx, &dy);  // 400 x 300
  EXPECT_EQ(dx, 0.5);
  EXPECT_EQ(dy, -0.25);
  f.subplot()->plotRight = f.subplot()->plotLeft;
  f.subplot()->plotBottom = f.subplot()->plotTop;
  scaleByHalfExtent(f.subplot(), &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

TEST(ElementDrag, SliderStopsAtItsEnds) {
  HitFigure f;
  f.subplot()->used = 0;
  f.commit(HitList{}
               .add(DisplayItemKindSlider, 2, 1, slider(0, 10, 100, 300, 160, 180, {4}))
               .add(DisplayItemKindSlider, 2, 2, slider(0, 10, 100, 300, 200, 220, {7})));
  ASSERT_TRUE(f.hit(180, 170));
  ASSERT_EQ(f.e.nb, 1);
  // The track spans x 100 to 300 for values 0 to 10, so 250 gives 150 / 200 * 10 = 7.5, and past
  // the ends the value stays at 10 or 0. The pointer's y, far below the track, does not matter.
  struct {
    double x, x1;
  } moves[] = {{250, 7.5}, {400, 10}, {20, 0}};
  for (const auto& m : moves) {
    f.drag(m.x, 500);
    EXPECT_EQ(f.e.x1, m.x1);
    EXPECT_EQ(f.e.validBits & 0x8004u, 0x4u);
  }
}

TEST(ElementDrag, PushButtonShowsPressedOnlyOverItself) {
  HitFigure f;
  f.commit(HitList{}.add(DisplayItemKindButton, 6, 3, buttonRow(0, 3, 100, 110)));
  ASSERT_TRUE(f.hit(200, 105));
  ASSERT_EQ(f.e.ix, 1);
  struct {
    double x, y, state;
    bool onButton;
  } moves[] = {
      {200, 105, 1, true}, {200, 200, 0, false}, {350, 105, 0, false}, {210, 108, 1, true}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.x + m.y);
    f.drag(m.x, m.y);
    // Five cells of marker and four of header precede the state, which the drag writes into the
    // display list itself.
    EXPECT_EQ(f.list()[5 + 4], m.state);
    EXPECT_EQ(f.e.x, m.state);
    EXPECT_EQ(f.e.validBits & 0x8000u, 0x8000u);
    EXPECT_EQ((f.e.validBits & 0x2000u) != 0, m.onButton);
  }
}

TEST(ElementDrag, CheckBoxesAndMenusFollowThePointer) {
  HitFigure f;
  f.commit(HitList{}
               .add(DisplayItemKindCheckButton, 6, 3, buttonRow(5, 3, 100, 110))
               .add(DisplayItemKindPopupMenu, 9, 1, popup(2, 3, 183, 300, 130, 140)));
  ASSERT_TRUE(f.hit(350, 105));
  f.drag(200, 105);
  // The value holds one bit per box: 5 with the first box toggled is 5 ^ 1 = 4.
  EXPECT_EQ(f.e.x1, 4);
  f.drag(200, 300);
  EXPECT_EQ(f.e.x1, 5);  // off the buttons: the value at the press
  EXPECT_EQ(f.list()[5 + 4], 5);
  EXPECT_EQ(f.e.validBits & 0x8000u, 0u);

  // The open list puts item 2 over the box: item 1 from y 120.
  ASSERT_TRUE(f.hit(200, 135));
  ASSERT_EQ(f.e.id, 9);
  struct {
    double y, item;
  } moves[] = {{125, 1}, {135, 2}, {149, 3}, {175, 3}, {60, 1}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.y);
    f.drag(250, m.y);
    EXPECT_EQ(f.e.x1, m.item);
    EXPECT_EQ(f.list()[5 + 10 + 4 + 1], m.item);
    EXPECT_EQ(f.e.validBits & 0x8004u, 0x8004u);
  }
}

// A 3-D subplot on the framed rectangle, limits -1..1 on every axis.
void make3d(SubplotRecord* s, bool orthographic) {
  s->is3d = 1;
  for (int i = 0; i < 3; i++) {
    s->axisModes[i] = SubplotAxisAutomatic;
    s->limitMin[i] = -1;
    s->limitMax[i] = 1;
  }
  s->orthographic = orthographic;
  s->cameraFlags = SubplotDefaultCameraFlags;
  update3dViewTransform(s);
}

void project(const SubplotRecord* s, const double* p, double* x, double* y) {
  projectToPixels(s, p, p + 1, p + 2, 1, x, y, nullptr);
}

TEST(ElementDrag, PointOnPlaneUnderThePointer) {
  const double u[3] = {1, 0.5, 0}, v[3] = {0, 0.2, 1}, p0[3] = {0.2, -0.1, 0.3};
  // Mask 1 acts only without the modifier, mask 2 does not act without it, and mask 3 acts either
  // way.
  struct {
    double mask;
    bool modifier, acts;
  } masks[] = {
      {1, false, true}, {1, true, false}, {3, false, true}, {3, true, true}, {2, false, false}};
  for (bool orthographic : {true, false}) {
    for (const auto& m : masks) {
      SCOPED_TRACE(orthographic * 10 + m.mask + m.modifier * 100);
      HitFigure f;
      make3d(f.subplot(), orthographic);
      f.commit(HitList{}.add(DisplayItemKindSensor3, 7, 0,
                             {'p', m.mask, u[0], u[1], u[2], v[0], v[1], v[2]}));
      f.e.id = 7;
      f.e.x0 = p0[0], f.e.y0 = p0[1], f.e.z0 = p0[2];
      f.e.validBits = 0x3812;
      f.drag(300, 150, m.modifier);
      if (!m.acts) {
        // Bits 0x24 are set even when the sensor does not act; acting adds 0x380.
        EXPECT_EQ(f.e.validBits & 0x3a4u, 0x24u);
        continue;
      }
      EXPECT_EQ(f.e.validBits & 0x3a4u, 0x3a4u);
      double q = f.e.q, q2 = f.e.q2, p[3] = {f.e.x1, f.e.y1, f.e.z1};
      // The answer must meet two conditions: it lies in the plane through p0 spanned by u and v,
      // and it projects back to the pointer's pixel.
      for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], p0[i] + q * u[i] + q2 * v[i], 1e-12);
      double x, y;
      project(f.subplot(), p, &x, &y);
      EXPECT_NEAR(x, 300, 1e-9);
      EXPECT_NEAR(y, 150, 1e-9);
    }
  }
}

TEST(ElementDrag, RaySphereMeetingsAndMisses) {
  // The direction b need not have length 1, as the first case shows. In the third the line meets
  // the sphere at x = 1 and x = -1, both behind the start at 3, and 1 is the closer. On a miss the
  // point is still written, but it lies off the sphere.
  struct {
    double a[3], b[3];
    bool meets;
    double point[3];
  } cases[] = {
      {{-5, 0.5, 0}, {2, 0, 0}, true, {-std::sqrt(0.75), 0.5, 0}},  // the nearer meeting ahead
      {{0, 0, 0}, {1, 0, 0}, true, {1, 0, 0}},                      // from inside
      {{3, 0, 0}, {1, 0, 0}, true, {1, 0, 0}},                      // both behind: the nearer
      {{-5, 2, 0}, {1, 0, 0}, false, {0, 2, 0}},                    // closest approach
  };
  for (const auto& c : cases) {
    double d[3];
    EXPECT_EQ(intersectRaySphere(c.a, c.b, 1, d), c.meets);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(d[i], c.point[i], 1e-12);
  }
}

TEST(ElementDrag, PointOnSphereFacesTheViewer) {
  const double centre[3] = {0.1, 0, -0.2};
  for (bool orthographic : {true, false}) {
    SCOPED_TRACE(orthographic);
    HitFigure f;
    SubplotRecord* s = f.subplot();
    make3d(s, orthographic);
    f.commit(
        HitList{}.add(DisplayItemKindSensor3, 7, 0, {'s', 3, centre[0], centre[1], centre[2]}));
    double cx, cy;
    project(s, centre, &cx, &cy);
    auto dragTo = [&](double x, double y) {
      f.e.id = 7;
      f.e.x0 = centre[0] + 0.5, f.e.y0 = centre[1], f.e.z0 = centre[2];
      f.drag(x, y);
      EXPECT_EQ(f.e.validBits & 0x3a4u, 0x3a4u);
      double p[3] = {f.e.x1, f.e.y1, f.e.z1};
      double r = std::hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]);
      EXPECT_NEAR(r, 0.5, 1e-12);
      EXPECT_NEAR(std::atan2(p[1] - centre[1], p[0] - centre[0]), f.e.q, 1e-12);
      return std::vector<double>{p[0], p[1], p[2]};
    };
    // A meeting: under the pointer, on the side toward the viewer.
    std::vector<double> p = dragTo(cx + 10, cy - 5);
    double x, y;
    project(s, p.data(), &x, &y);
    EXPECT_NEAR(x, cx + 10, 1e-9);
    EXPECT_NEAR(y, cy - 5, 1e-9);
    const double* m = s->viewMatrix;
    // Third row of the view matrix, growing toward the viewer. The translation is left out because
    // depths are only compared with each other.
    auto depth = [&](const double* q) { return m[8] * q[0] + m[9] * q[1] + m[10] * q[2]; };
    EXPECT_GT(depth(p.data()), depth(centre));
    // A miss (the sphere is about 40 px across): the closest approach, on
    // the line from the centre's pixel toward the pointer.
    p = dragTo(cx + 120, cy + 90);
    project(s, p.data(), &x, &y);
    // This cross product is zero when the pixel offset is parallel to (120, 90); the next check
    // rules out the opposite direction.
    EXPECT_NEAR((x - cx) * 90 - (y - cy) * 120, 0, 1e-6);
    EXPECT_GT(x - cx, 0);
    // Parallel rays come closest to the centre in the plane through it that faces the viewer, so
    // the depth equals the centre's. In perspective the rays spread and this need not hold.
    if (orthographic) {
      EXPECT_NEAR(depth(p.data()), depth(centre), 1e-12);
    }
  }
}

TEST(ElementDrag, RootLocusGainAndTheEventWriters) {
  HitFigure f;
  // R = 1 / s: the gain factor is Re R at the pointer over Re R at the press.
  f.commit(HitList{}.add(DisplayItemKindSystemLast, 1, 1, {1, 0, 1, 0, 1}));
  f.e.id = 1;
  f.e.x0 = 2, f.e.y0 = 0;
  f.drag(pixelX(4), pixelY(0));
  EXPECT_EQ(f.e.validBits & 0x100u, 0x100u);
  // Re R is 1/4 at the pointer and 1/2 at the press: 0.25 / 0.5 = 0.5.
  EXPECT_DOUBLE_EQ(f.e.q, 0.5);

  setDirectDelta(3, -4, &f.e);
  EXPECT_EQ(f.e.validBits & 0x4000u, 0x4000u);
  EXPECT_EQ(f.e.directDx, 3);
  EXPECT_EQ(f.e.directDy, -4);

  // The dragin handler's record takes the dragged element.
  EventRecord from{}, into{};
  from.x = 1, from.y = 2, from.x0 = 3, from.y0 = 4, from.id = 5, from.nb = 6, from.ix = 7;
  from.validBits = 0x3812 | 0x100;
  into.x1 = 8;
  into.validBits = 0x2d | 0x400;
  copyDraggedElement(&from, &into);
  // The source gives 0x3812 but not its 0x100; the target keeps its 0x24 and 0x400 and loses the
  // 0x09 of 0x2d. Its x1 is left alone.
  EXPECT_EQ(into.validBits, 0x3812u | 0x24 | 0x400);
  EXPECT_EQ(into.x0, 3);
  EXPECT_EQ(into.ix, 7);
  EXPECT_EQ(into.x1, 8);
}

}  // namespace element_drag_test
