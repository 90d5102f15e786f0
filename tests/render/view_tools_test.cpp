// The built-in view tools through the mouse entry points: zoom by click and
// by rectangle (on the selected subplots that follow the grabbed one), zoom
// along x, view drag, the camera tools on both directions of the pixel y
// axis, the mouse modes and tools, and the throttle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "kernel/layout_undo.h"
#include "records/scale_lock.h"
#include "records/subplot_view.h"
#include "render/key_events.h"
#include "render/mouse_entry.h"
#include "tests/render/mouse_fixture.h"
#include "tests/support/recording_interface.h"

namespace view_tools_test {

const char line[] = "function paint(n)\n plot([0 10], [0 10])\nendfunction\n";
const char space[] = "function paint(n)\n plot3([0 10], [0 10], [0 10])\nendfunction\n";

void expectLimits(SubplotRecord* s, double x0, double x1, double y0, double y1) {
  EXPECT_NEAR(s->limitMin[AxisX], x0, 1e-9);
  EXPECT_NEAR(s->limitMax[AxisX], x1, 1e-9);
  EXPECT_NEAR(s->limitMin[AxisY], y0, 1e-9);
  EXPECT_NEAR(s->limitMax[AxisY], y1, 1e-9);
}

TEST(ViewTools, ClickAndRectangleZoom) {
  MouseFigure f(line);
  expectLimits(f.subplot(0), 0, 10, 0, 10);
  f.mode(MouseModeZoom);
  // A click zooms in by two about the point.
  EXPECT_EQ(f.down(f.px(0, 4), f.py(0, 5)), 0);
  EXPECT_EQ(f.undoTag(), MouseUndoZoom);
  EXPECT_EQ(f.up(), KernelStatusRedraw);
  expectLimits(f.subplot(0), 2, 7, 2.5, 7.5);
  EXPECT_EQ(f.undoLevels(), 1);
  // A rectangle, dragged from right to left, becomes the limits; the band
  // follows the pointer, the old one erased first.
  EXPECT_EQ(f.down(f.px(0, 6), f.py(0, 3)), 0);
  EXPECT_EQ(f.drag(f.px(0, 5), f.py(0, 4)), 0);
  EXPECT_EQ(f.drag(f.px(0, 3), f.py(0, 6)), 0);
  double ax = f.px(0, 6), ay = f.py(0, 3);
  EXPECT_EQ(f.host.drawing.log, call("drawFocusRect", {ax, ay, f.px(0, 5), f.py(0, 4), 1}) +
                                    call("drawFocusRect", {ax, ay, f.px(0, 5), f.py(0, 4), 0}) +
                                    call("drawFocusRect", {ax, ay, f.px(0, 3), f.py(0, 6), 1}));
  EXPECT_EQ(f.up(), KernelStatusRedraw);
  expectLimits(f.subplot(0), 3, 6, 3, 6);
  EXPECT_EQ(f.undoLevels(), 2);
  // Shift zooms out by two about the last point.
  EXPECT_EQ(f.down(f.px(0, 4), f.py(0, 4), true), 0);
  EXPECT_EQ(f.drag(f.px(0, 4.5), f.py(0, 4.5), true), 0);
  EXPECT_EQ(f.up(true), KernelStatusRedraw);
  expectLimits(f.subplot(0), 1.5, 7.5, 1.5, 7.5);
}

TEST(ViewTools, SelectedCompatibleSubplotsZoomTogether) {
  for (uint32_t selection : {0b11u, 0b01u}) {
    MouseFigure f(line, {}, 1, 2);
    f.record()->selection = selection;
    f.mode(MouseModeZoom);
    EXPECT_EQ(f.down(f.px(0, 2), f.py(0, 2)), 0);
    EXPECT_EQ(f.record()->selection, 0u);  // frames erased while zooming
    EXPECT_EQ(f.drag(f.px(0, 5), f.py(0, 6)), 0);
    EXPECT_EQ(f.drag(f.px(0, 6), f.py(0, 8)), 0);
    bool both = selection == 0b11;
    // One band per following subplot: drawn, then erased and drawn again.
    EXPECT_EQ(countCalls(f.host.drawing.log, "drawFocusRect"), both ? 6 + 2 : 3 + 1);
    EXPECT_EQ(f.up(), KernelStatusRedraw);
    expectLimits(f.subplot(0), 2, 6, 2, 8);
    if (both)
      expectLimits(f.subplot(1), 2, 6, 2, 8);
    else
      expectLimits(f.subplot(1), 0, 10, 0, 10);
    // The selection comes back; frames are not drawn after the repaint.
    EXPECT_EQ(f.record()->selection, both ? 0b11u : 0u);
  }
}

TEST(ViewTools, ZoomMovesWithoutFocusRectanglesAskForRepaints) {
  MouseFigure f(line);
  f.host.drawing.interface.drawFocusRect = nullptr;
  f.mode(MouseModeZoom);
  EXPECT_EQ(f.down(f.px(0, 2), f.py(0, 2)), 0);
  for (double x : {3.0, 4.0, 5.0}) EXPECT_EQ(f.drag(f.px(0, x), f.py(0, x)), KernelStatusRedraw);
  EXPECT_EQ(f.up(), KernelStatusRedraw);
  expectLimits(f.subplot(0), 2, 5, 2, 5);
}

TEST(ViewTools, ScaleBitsRefuseZoom) {
  struct Case {
    int32_t mode, bits;
    int press;
  } cases[] = {
      {MouseModeZoom, ScaleUnit, KernelStatusNothingDone},
      {MouseModeZoom, ScaleEqual, 0},
      {MouseModeZoomX, ScaleUnit, KernelStatusNothingDone},
      {MouseModeZoomX, ScaleEqual, KernelStatusNothingDone},
      {MouseModeZoomX, 0, 0},
      {MouseModeDrag, ScaleUnit, 0},
  };
  for (const Case& c : cases) {
    MouseFigure f(line);
    f.subplot(0)->scaleFlags |= c.bits;
    f.mode(c.mode);
    EXPECT_EQ(f.down(f.midX(0), f.midY(0)), c.press) << c.mode << " " << c.bits;
    // A refused press starts no gesture.
    if (c.press != 0) {
      EXPECT_EQ(f.drag(f.midX(0) + 10, f.midY(0)), KernelStatusNothingDone);
    }
    EXPECT_EQ(f.undoLevels(), c.press == 0 ? 1 : 0);
  }
}

TEST(ViewTools, ZoomAlongXKeepsY) {
  MouseFigure f(line);
  lockSubplotScale(f.subplot(0));
  f.mode(MouseModeZoomX);
  EXPECT_EQ(f.down(f.px(0, 2), f.py(0, 9)), 0);
  EXPECT_EQ(f.drag(f.px(0, 6), f.py(0, 1)), 0);
  // The band spans the plot's full height.
  SubplotRecord* s = f.subplot(0);
  EXPECT_EQ(f.host.drawing.log,
            call("drawFocusRect", {f.px(0, 2), s->plotTop, f.px(0, 6), s->plotBottom, 1}));
  EXPECT_EQ(f.up(), KernelStatusRedraw);
  expectLimits(f.subplot(0), 2, 6, 0, 10);
  EXPECT_EQ(f.undoTag(), MouseUndoZoom);
}

TEST(ViewTools, DragMovesTheViewAndShiftOnlyAlongX) {
  MouseFigure f(line);
  // Locked, as after a zoom: y would otherwise follow the data in view.
  lockSubplotScale(f.subplot(0));
  f.mode(MouseModeDrag);
  double dx = f.px(0, 1) - f.px(0, 0), dy = f.py(0, 1) - f.py(0, 0);
  EXPECT_EQ(f.down(f.midX(0), f.midY(0), true), 0);
  EXPECT_EQ(f.undoTag(), MouseUndoDrag);
  EXPECT_EQ(f.drag(f.midX(0) + 2 * dx, f.midY(0) + 3 * dy, true), KernelStatusRedraw);
  expectLimits(f.subplot(0), -2, 8, 0, 10);
  // Shift released: the next move drags both ways, from the last point.
  EXPECT_EQ(f.drag(f.midX(0) + 3 * dx, f.midY(0) + 4 * dy), KernelStatusRedraw);
  expectLimits(f.subplot(0), -3, 7, -1, 9);
  EXPECT_EQ(f.up(), 0);
  EXPECT_EQ(f.undoLevels(), 1);
  // Undo brings the view of the press back.
  EXPECT_EQ(undoInstance(&f.host.handle, f.id), KernelStatusRedraw);
  expectLimits(f.subplot(0), 0, 10, 0, 10);
}

TEST(ViewTools, ModesAndKeys) {
  MouseFigure f(line);
  struct Case {
    int32_t asked, stored;
  } cases[] = {{2, 2}, {6, 2}, {7, 2}, {3, 3}, {8, 4}, {12, 4}, {5, 5}, {13, 13}, {0, 0}, {1, 1}};
  for (const Case& c : cases) {
    f.mode(c.asked);
    EXPECT_EQ(getMouseMode(f.host.kernel()), c.stored) << c.asked;
  }
  for (uint16_t key : {'2', '3', '4', '5', '1'}) {
    EXPECT_EQ(handleKeyDown(&f.host.handle, f.id, key), 0);
    EXPECT_EQ(getMouseMode(f.host.kernel()), key - '0');
  }
}

TEST(ViewTools, LeavingManipulateModeSendsMouseOutToEveryInstance) {
  const char functions[] =
      "function paint(n)\n plot([0 10], [0 10])\nendfunction\n"
      "function n = left(n)\n n = n + 1;\nendfunction\n";
  auto handlers = [](ItemBuilder& items, KernelContext* k, int32_t n) {
    items.handler(ItemKindMouseOut, nameId(k, "left"), {n}, {n});
  };
  MouseFigure f(functions, handlers);
  int32_t other = f.addApplication("other", functions, handlers, 1, 1);
  for (int32_t id : {f.id, other}) findInstanceRecord(f.host.kernel(), id)->mouseOverSubplot = 0;
  f.mode(MouseModeZoom);
  for (int32_t id : {f.id, other}) {
    EXPECT_EQ(storedValueText(f.host, id, f.n), "1") << f.host.err;
    EXPECT_EQ(findInstanceRecord(f.host.kernel(), id)->mouseOverSubplot, -1);
  }
  EXPECT_GT(f.host.moves, 0);
  // Between other modes nothing is sent.
  findInstanceRecord(f.host.kernel(), f.id)->mouseOverSubplot = 0;
  f.mode(MouseModeDrag);
  EXPECT_EQ(storedValueText(f.host, f.id, f.n), "1");
}

TEST(ViewTools, ToolsByModeAndSubplot) {
  MouseFigure f(line);
  SubplotRecord s = *f.subplot(0);
  struct Case {
    uint8_t used, is3d, orthographic;
    int32_t mode;
    bool shift;
    int32_t tool;
  } cases[] = {
      {0, 0, 0, 2, false, 1}, {0, 0, 0, 5, false, 5},  {1, 0, 0, 3, true, 3},
      {1, 1, 0, 2, false, 2}, {1, 1, 0, 3, false, 12}, {1, 1, 1, 3, false, 2},
      {1, 1, 0, 4, false, 8}, {1, 1, 0, 4, true, 11},  {1, 1, 0, 9, false, 9},
      {1, 1, 0, 5, false, 5}, {1, 0, 0, 1, false, 1},
  };
  for (const Case& c : cases) {
    s.used = c.used;
    s.is3d = c.is3d;
    s.orthographic = c.orthographic;
    f.host.kernel()->mouseMode = c.mode;
    EXPECT_EQ(getMouseTool(f.host.kernel(), c.shift, &s), c.tool)
        << int(c.used) << int(c.is3d) << int(c.orthographic) << " " << c.mode;
  }
}

// The same move down the screen on a device whose pixel y runs down and on
// one whose pixel y runs up moves the camera the same way: orbit, lateral
// dolly (Shift) and forward dolly, in the perspective projection.
TEST(ViewTools, CameraToolsFollowTheScreen) {
  struct Gesture {
    int32_t mode;
    bool shift;
  } gestures[] = {{MouseModeDrag, false}, {MouseModeDrag, true}, {MouseModeZoomX, false}};
  for (const Gesture& g : gestures) {
    double camera[2][6];
    for (bool yUp : {false, true}) {
      MouseFigure f(space, {}, 1, 1, yUp);
      ASSERT_TRUE(isSubplot3d(f.subplot(0)));
      EXPECT_EQ(f.subplot(0)->lineHeight < 0, yUp);
      setSubplotProjection(f.subplot(0), false);
      update3dViewTransform(f.subplot(0));
      double before[6];
      std::memcpy(before, f.subplot(0)->cameraPosition, sizeof(double[3]));
      std::memcpy(before + 3, f.subplot(0)->cameraTarget, sizeof(double[3]));
      f.mode(g.mode);
      double down = yUp ? -1 : 1;
      double x = f.midX(0) + 30, y = f.midY(0) + 20 * down;
      EXPECT_EQ(f.down(x, y, g.shift), 0);
      EXPECT_EQ(f.undoTag(), MouseUndoCamera);
      EXPECT_EQ(f.drag(x + 5, y + 40 * down, g.shift), KernelStatusRedraw);
      EXPECT_EQ(f.drag(x + 10, y + 60 * down, g.shift), KernelStatusRedraw);
      EXPECT_EQ(f.up(g.shift), 0);
      std::memcpy(camera[yUp], f.subplot(0)->cameraPosition, sizeof(double[3]));
      std::memcpy(camera[yUp] + 3, f.subplot(0)->cameraTarget, sizeof(double[3]));
      EXPECT_NE(std::memcmp(camera[yUp], before, sizeof before), 0) << g.mode << g.shift;
      // The scene follows the pointer down: the camera rises above it.
      EXPECT_GT(camera[yUp][2], before[2]) << g.mode << g.shift;
    }
    for (int i = 0; i < 6; i++) EXPECT_NEAR(camera[0][i], camera[1][i], 1e-9) << g.mode << g.shift;
  }
}

TEST(ViewTools, TooSoonMovesChangeNothing) {
  MouseFigure f(line);
  f.mode(MouseModeDrag);
  ASSERT_EQ(f.down(f.midX(0), f.midY(0)), 0);
  KernelContext* k = f.host.kernel();
  k->mouseThreshold = 1;
  f.host.advance(0.5);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(k),
                              reinterpret_cast<uint8_t*>(k) + f.host.size());
  EXPECT_EQ(f.drag(f.midX(0) + 20, f.midY(0)), KernelStatusTooSoon);
  k = f.host.kernel();
  EXPECT_EQ(std::memcmp(before.data(), k, before.size()), 0);
  // Once the threshold has passed, the interval (here none) is the next.
  f.host.advance(0.6);
  EXPECT_EQ(f.drag(f.midX(0) + 20, f.midY(0)), KernelStatusRedraw);
  EXPECT_EQ(f.host.kernel()->mouseThreshold, 0);
  EXPECT_EQ(f.drag(f.midX(0) + 30, f.midY(0)), KernelStatusRedraw);
  setMouseMoveInterval(f.host.kernel(), 0.25);
  EXPECT_EQ(f.drag(f.midX(0) + 40, f.midY(0)), KernelStatusRedraw);
  EXPECT_EQ(f.drag(f.midX(0) + 50, f.midY(0)), KernelStatusTooSoon);
  f.host.advance(0.25);
  EXPECT_EQ(f.drag(f.midX(0) + 50, f.midY(0)), KernelStatusRedraw);
}

TEST(ViewTools, NoGestureWithoutAPress) {
  MouseFigure f(line);
  f.mode(MouseModeZoom);
  EXPECT_EQ(f.down(-50, -50), KernelStatusNothingDone);
  EXPECT_EQ(f.drag(10, 10), KernelStatusNothingDone);
  EXPECT_EQ(f.up(), KernelStatusNothingDone);
  EXPECT_EQ(handleMouseDown(&f.host.handle, 999, 10, 10, false), KernelErrorNoInstance);
  // Select mode: a press outside every subplot clears the selection.
  f.record()->selection = 1;
  f.mode(MouseModeSelect);
  EXPECT_EQ(f.down(-50, -50), KernelStatusNothingDone);
  EXPECT_EQ(f.record()->selection, 0u);
}

}  // namespace view_tools_test
