// The wheel over scrolling text, over a plot in drag mode and with the
// application's mousescroll handler; zoom steps about a point.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/base/kernel_status.h"
#include "tests/render/mouse_fixture.h"

namespace mouse_wheel_test {

const char line[] = "function paint(n)\n plot([0 10], [0 10])\nendfunction\n";
const char table[] =
    "function paint(n)\n for i = 1:60\n  text(sprintf('line %d', i));\n end\nendfunction\n";

int wheel(MouseFigure& f, double dx, double dy, bool shift = false) {
  return handleMouseScroll(&f.host.handle, f.id, f.midX(0), f.midY(0), dx, dy, shift);
}

TEST(MouseWheel, ScrollsTextOneLinePerNotch) {
  for (bool yUp : {false, true}) {
    MouseFigure f(table, {}, 1, 1, yUp);
    SubplotRecord* s = f.subplot(0);
    ASSERT_NE(s->axisModes[AxisY], 0);
    double step = s->lineHeight;  // negative with the y axis up
    // Towards the user the text moves on; away from the user it stops at
    // the top.
    double down = yUp ? -1 : 1;
    EXPECT_EQ(wheel(f, 0, down), KernelStatusRedraw);
    EXPECT_DOUBLE_EQ(f.subplot(0)->textScrollOffset, std::fabs(step));
    EXPECT_EQ(wheel(f, 0, -2 * down), KernelStatusRedraw);
    EXPECT_EQ(f.subplot(0)->textScrollOffset, 0);
    EXPECT_EQ(wheel(f, 0, 1000 * down), KernelStatusRedraw);
    EXPECT_EQ(f.subplot(0)->textScrollOffset, f.subplot(0)->limitMax[AxisY]);
  }
}

TEST(MouseWheel, DragModeMovesTheViewByATextUnit) {
  MouseFigure f(line);
  f.mode(MouseModeDrag);
  SubplotRecord* s = f.subplot(0);
  double x0 = s->limitMin[AxisX], y0 = s->limitMin[AxisY];
  double dx = std::fabs(s->charWidth / s->xScale), dy = std::fabs(s->lineHeight / s->yScale);
  EXPECT_EQ(wheel(f, 1, -1), KernelStatusRedraw);
  s = f.subplot(0);
  // The wheel turned away from the user shows what lies above.
  EXPECT_NEAR(s->limitMin[AxisX], x0 + dx, 1e-9);
  EXPECT_NEAR(s->limitMin[AxisY], y0 + dy, 1e-9);
  // In zoom mode the wheel changes nothing, and says so.
  f.mode(MouseModeZoom);
  EXPECT_EQ(wheel(f, 1, -1), KernelStatusNothingDone);
}

TEST(MouseWheel, MousescrollHandlerGetsTheAmounts) {
  MouseFigure f(std::string(line) + "function n = scroll(dy)\n n = dy;\nendfunction\n",
                [](ItemBuilder& items, KernelContext* k, int32_t n) {
                  items.handler(ItemKindMouseScroll, nameId(k, "scroll"), {n}, {nameId(k, "_dy")},
                                {-1});
                });
  EXPECT_EQ(wheel(f, 0, -1), KernelStatusRedraw) << f.host.err;
  EXPECT_EQ(storedValueText(f.host, f.id, f.n), "-1");
  EXPECT_EQ(f.record()->mouseOverSubplot, 0);
  EXPECT_EQ(handleMouseScroll(&f.host.handle, f.id, 1, 1, 0, -1, false), KernelStatusNothingDone);
  EXPECT_EQ(handleMouseScroll(&f.host.handle, 99, 1, 1, 0, -1, false), KernelErrorNoInstance);
}

TEST(MouseWheel, ZoomStepsShareOneUndoLevel) {
  MouseFigure f(line);
  for (int i = 0; i < 10; i++)
    EXPECT_EQ(zoomAtPoint(&f.host.handle, f.id, f.px(0, 5), f.py(0, 5), 1.1), KernelStatusRedraw);
  EXPECT_EQ(f.undoTag(), MouseUndoZoomSteps);
  EXPECT_EQ(f.undoLevels(), 1);
  SubplotRecord* s = f.subplot(0);
  EXPECT_LT(s->limitMax[AxisX] - s->limitMin[AxisX], 10);
  EXPECT_EQ(zoomAtPoint(&f.host.handle, f.id, 1, 1, 2), 0);
}

}  // namespace mouse_wheel_test
