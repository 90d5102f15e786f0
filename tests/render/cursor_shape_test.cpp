// The cursor kinds: the view tools by mode and Shift key, subplots that
// refuse zooming, select mode over the whole layout rectangle, the camera
// tools of a 3-D subplot, and in manipulate mode what the application's
// handlers act on.
#include "render/cursor_shape.h"

#include <gtest/gtest.h>

#include "kernel/base/kernel_status.h"
#include "tests/render/mouse_fixture.h"

namespace cursor_shape_test {

const char line[] = "function paint(n)\n plot([0 10], [0 10])\nendfunction\n";
const char space[] = "function paint(n)\n plot3([0 10], [0 10], [0 10])\nendfunction\n";
// Sixty text lines: more than the subplot shows, so they scroll.
const char table[] =
    "function paint(n)\n for i = 1:60\n  text(sprintf('line %d', i));\n end\nendfunction\n"
    "function n = press(n)\n n = n + 1;\nendfunction\n";

int32_t shape(MouseFigure& f, double x, double y, bool shift = false) {
  return getCursorShape(f.host.kernel(), f.id, x, y, shift);
}

TEST(CursorShape, ViewToolsByModeAndShift) {
  struct Case {
    const char* functions;
    int32_t mode;
    int32_t scaleFlags;  // added to the subplot's
    int32_t plain, shifted, outside;
  } cases[] = {
      {line, MouseModeManipulate, 0, 0, 0, 0},  // no mouse handlers
      {line, MouseModeZoom, 0, 2, 3, 0},
      {line, MouseModeZoom, ScaleUnit, 0, 0, 0},
      {line, MouseModeZoomX, 0, 4, 5, 0},
      {line, MouseModeZoomX, ScaleEqual, 0, 0, 0},
      {line, MouseModeZoom, ScaleEqual, 2, 3, 0},
      {line, MouseModeDrag, 0, 6, 7, 0},
      {line, MouseModeSelect, 0, 8, 8, 8},  // the layout rectangle
      {space, MouseModeZoom, 0, 2, 3, 0},
      {space, MouseModeDrag, 0, 9, 13, 0},
      {space, 10, 0, 11, 11, 0},  // stored modes of the camera tools
      {space, 9, 0, 12, 12, 0},
  };
  for (const Case& c : cases) {
    MouseFigure f(c.functions);
    f.host.kernel()->mouseMode = c.mode;  // 9 and 10 only as stored modes
    f.subplot(0)->scaleFlags |= c.scaleFlags;
    double x = f.midX(0), y = f.midY(0);
    EXPECT_EQ(shape(f, x, y), c.plain) << c.mode << " " << c.scaleFlags;
    EXPECT_EQ(shape(f, x, y, true), c.shifted) << c.mode << " " << c.scaleFlags;
    EXPECT_EQ(shape(f, 2, 2), c.outside) << c.mode << " " << c.scaleFlags;
  }
  MouseFigure f(line);
  EXPECT_EQ(getCursorShape(f.host.kernel(), 99, 1, 1, false), KernelErrorNoInstance);
}

TEST(CursorShape, ManipulationFollowsTheHandlersAndTheLastCursorOutput) {
  MouseFigure f(line + std::string("function n = press(n)\n n = 1;\nendfunction\n"),
                [](ItemBuilder& items, KernelContext* k, int32_t n) {
                  items.handler(ItemKindMouseDown, nameId(k, "press"), {n}, {n}, {-1});
                });
  KernelContext* k = f.host.kernel();
  EXPECT_EQ(shape(f, f.midX(0), f.midY(0)), CursorManipulate);
  // A handler of this subplot cleared the manipulation cursor (_cursor).
  k->manipulationCursor = 0;
  k->cursorSubplot = 0;
  EXPECT_EQ(shape(f, f.midX(0), f.midY(0)), CursorArrow);
  k->cursorSubplot = 1;
  EXPECT_EQ(shape(f, f.midX(0), f.midY(0)), CursorManipulate);
}

TEST(CursorShape, ScrollingTextAwayFromElements) {
  MouseFigure f(table, [](ItemBuilder& items, KernelContext* k, int32_t n) {
    items.handler(ItemKindMouseDown, nameId(k, "press"), {n}, {n}, {-1});
  });
  ASSERT_EQ(f.subplot(0)->used, 0);
  ASSERT_NE(f.subplot(0)->axisModes[AxisY], 0);
  // A subplot without axes is manipulated in every mode but select.
  for (int32_t mode : {MouseModeManipulate, MouseModeZoom, MouseModeDrag}) {
    f.mode(mode);
    EXPECT_EQ(shape(f, f.midX(0), f.midY(0)), CursorDrag) << mode;
  }
  f.mode(MouseModeSelect);
  EXPECT_EQ(shape(f, f.midX(0), f.midY(0)), CursorSelect);
}

}  // namespace cursor_shape_test
