// Layout editing in select mode through the mouse entry points: selection by
// click, grid moves rebuilt from the layout of the press (plots, ranges and
// subplot parameters), the moved block kept in the grid, the undo level of
// the gesture, the userinterface bit that forbids layout drags, and free
// layout moves and corner resizes on the layout unit grid.
#include "render/layout_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/layout_choice.h"
#include "kernel/special_variables.h"
#include "records/subplot_scales.h"
#include "render/mouse_entry.h"
#include "render/mouse_tools.h"
#include "tests/render/mouse_fixture.h"
#include "tests/support/recording_interface.h"

namespace layout_editing_test {

const char line[] = "function paint(n)\n plot([0 10], [0 10])\nendfunction\n";

// Each subplot marked by its locked x range: subplot i shows 10 i .. 10 i + 5.
void markSubplots(MouseFigure& f) {
  for (int32_t i = 0; i < countUsedSubplots(f.record()); i++)
    setSubplotLimits(f.subplot(i), 10 * i, 10 * i + 5, 0, 10);
}

// Which marked subplot each cell shows now.
std::vector<int> marks(MouseFigure& f) {
  std::vector<int> out;
  for (int32_t i = 0; i < countUsedSubplots(f.record()); i++)
    out.push_back(int(std::lround(f.subplot(i)->limitMin[AxisX] / 10)));
  return out;
}

double cellX(MouseFigure& f, int32_t i) {
  return (f.subplot(i)->outerLeft + f.subplot(i)->outerRight) / 2;
}
double cellY(MouseFigure& f, int32_t i) {
  return (f.subplot(i)->outerTop + f.subplot(i)->outerBottom) / 2;
}

// The subplot parameter _param of subplot i (NaN when it is empty).
double param(MouseFigure& f, int32_t i) {
  KernelContext* k = f.host.kernel();
  EngineContext* e = getKernelEngine(k);
  EXPECT_EQ(pushSubplotParam(k, f.id, i, false), 0);
  double x = NAN;
  if (getRealScalar(e, 0, &x) != 0) x = NAN;
  popValues(e, 1);
  return x;
}

TEST(LayoutEditing, GridMoveSwapsCellsAndMovingBackRestoresThePress) {
  MouseFigure f(line, {}, 2, 2);
  markSubplots(f);
  KernelContext* k = f.host.kernel();
  ASSERT_EQ(pushRealScalar(getKernelEngine(k), 7), 0);
  ASSERT_EQ(storeSubplotParam(k, f.id, 0), 0);
  f.mode(MouseModeSelect);
  int levels = f.undoLevels();

  EXPECT_EQ(f.down(cellX(f, 0), cellY(f, 0)), 0);
  EXPECT_EQ(f.record()->selection, 0b1u);
  EXPECT_EQ(f.undoTag(), MouseUndoLayout);
  // Onto cell 1: subplots 0 and 1 swap, with their parameters.
  EXPECT_EQ(f.drag(cellX(f, 1), cellY(f, 1)), KernelStatusRedraw);
  EXPECT_EQ(marks(f), (std::vector<int>{1, 0, 2, 3}));
  EXPECT_EQ(f.record()->selection, 0b10u);
  EXPECT_EQ(param(f, 1), 7);
  EXPECT_TRUE(std::isnan(param(f, 0)));
  // Onto cell 3: built again from the press, not from the swap.
  EXPECT_EQ(f.drag(cellX(f, 3), cellY(f, 3)), KernelStatusRedraw);
  EXPECT_EQ(marks(f), (std::vector<int>{3, 1, 2, 0}));
  EXPECT_EQ(param(f, 3), 7);
  // Within the cell reached last only the outline follows the pointer:
  // cell 0's rectangle shifted by the pointer's way from the press.
  f.host.drawing.log.clear();
  double x = cellX(f, 3) + 5, y = cellY(f, 3) + 5;
  double dx = x - cellX(f, 0), dy = y - cellY(f, 0);
  const SubplotRecord* s = f.subplot(0);
  auto outline = [&](int show) {
    return call("drawFocusRect", {s->outerLeft + dx, s->outerTop + dy, s->outerRight + dx,
                                  s->outerBottom + dy, double(show)});
  };
  EXPECT_EQ(f.drag(x, y), 0);
  EXPECT_EQ(f.host.drawing.log, outline(1));
  // Back to the first cell: the outline erased, the arrangement of the press.
  f.host.drawing.log.clear();
  EXPECT_EQ(f.drag(cellX(f, 0), cellY(f, 0)), KernelStatusRedraw);
  EXPECT_EQ(f.host.drawing.log.substr(0, outline(0).size()), outline(0));
  EXPECT_EQ(marks(f), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(param(f, 0), 7);
  EXPECT_EQ(f.record()->selection, 0b1u);
  EXPECT_EQ(f.up(), 0);
  EXPECT_EQ(f.undoLevels(), levels + 1);
}

TEST(LayoutEditing, MovedBlockStaysInTheGrid) {
  MouseFigure f(line, {}, 2, 2);
  markSubplots(f);
  f.mode(MouseModeSelect);
  f.record()->selection = 0b11;
  // A press on a selected subplot keeps the selection; one cell right is
  // limited to no move at all.
  EXPECT_EQ(f.down(cellX(f, 0), cellY(f, 0)), 0);
  EXPECT_EQ(f.record()->selection, 0b11u);
  EXPECT_EQ(f.drag(cellX(f, 1), cellY(f, 1)), KernelStatusRedraw);
  EXPECT_EQ(marks(f), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(f.record()->selection, 0b11u);
  // Down and right with Shift: only the row shift is left, and the moved
  // subplots are copied, staying where they were too.
  EXPECT_EQ(f.drag(cellX(f, 3), cellY(f, 3), true), KernelStatusRedraw);
  EXPECT_EQ(marks(f), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(f.record()->selection, 0b1100u);
  // Without Shift the covered row takes the cells the block left. (A move
  // to the press point itself is no move: a rebuild leaves the current
  // point there.)
  EXPECT_EQ(f.drag(cellX(f, 0) + 1, cellY(f, 0)), KernelStatusRedraw);
  EXPECT_EQ(marks(f), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(f.drag(cellX(f, 3), cellY(f, 3)), KernelStatusRedraw);
  EXPECT_EQ(marks(f), (std::vector<int>{2, 3, 0, 1}));
  EXPECT_EQ(f.up(), 0);
}

TEST(LayoutEditing, ClicksChangeTheSelectionAndLeaveNoUndoLevel) {
  MouseFigure f(line, {}, 2, 2);
  markSubplots(f);
  f.mode(MouseModeSelect);
  int levels = f.undoLevels();
  // A press and release without a move.
  EXPECT_EQ(f.down(cellX(f, 2), cellY(f, 2)), 0);
  EXPECT_EQ(f.up(), 0);
  EXPECT_EQ(f.record()->selection, 0b100u);
  EXPECT_EQ(f.undoLevels(), levels);
  // Shift adds an unselected subplot and removes a selected one; no
  // gesture follows.
  EXPECT_EQ(f.down(cellX(f, 1), cellY(f, 1), true), KernelStatusNothingDone);
  EXPECT_EQ(f.record()->selection, 0b110u);
  f.host.drawing.log.clear();
  EXPECT_EQ(f.down(cellX(f, 2), cellY(f, 2), true), KernelStatusNothingDone);
  EXPECT_EQ(f.record()->selection, 0b10u);
  EXPECT_EQ(countCalls(f.host.drawing.log, "drawFocusRect"), 1);  // 2's frame erased
  EXPECT_EQ(f.drag(cellX(f, 0), cellY(f, 0)), KernelStatusNothingDone);
  EXPECT_EQ(f.up(), KernelStatusNothingDone);
  EXPECT_EQ(f.undoLevels(), levels);
  // A click on another subplot selects it alone; outside every subplot
  // clears the selection.
  EXPECT_EQ(f.down(cellX(f, 3), cellY(f, 3)), 0);
  EXPECT_EQ(f.record()->selection, 0b1000u);
  EXPECT_EQ(f.up(), 0);
  EXPECT_EQ(f.down(450, 350), KernelStatusNothingDone);
  EXPECT_EQ(f.record()->selection, 0u);
  EXPECT_EQ(marks(f), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(f.undoLevels(), levels);
}

TEST(LayoutEditing, WithoutInvertingFramesTheHostRepaints) {
  MouseFigure f(line, {}, 2, 2);
  f.host.drawing.interface.drawFocusRect = nullptr;
  f.mode(MouseModeSelect);
  EXPECT_EQ(f.down(cellX(f, 0), cellY(f, 0)), 0);
  EXPECT_EQ(f.drag(cellX(f, 0) + 3, cellY(f, 0)), KernelStatusRedraw);  // rebuilt in place
  EXPECT_EQ(f.drag(cellX(f, 0) + 6, cellY(f, 0)), KernelStatusRedraw);  // outline only
  EXPECT_EQ(f.up(), KernelStatusRedraw);
  EXPECT_EQ(f.host.kernel()->outlineShown, 0);
}

TEST(LayoutEditing, UserInterfaceBitRefusesLayoutDrags) {
  for (bool freeLayout : {false, true}) {
    SCOPED_TRACE(freeLayout);
    MouseFigure f(line, {}, 1, 2);
    markSubplots(f);
    if (freeLayout) {
      ASSERT_EQ(setFreeLayout(f.host.kernel(), f.id, true), 0);
    }
    f.mode(MouseModeSelect);
    f.record()->uiOptions |= 0x4;
    double left = f.subplot(1)->outerLeft;
    EXPECT_EQ(f.down(cellX(f, 1), cellY(f, 1)), freeLayout ? KernelStatusRedraw : 0);
    EXPECT_EQ(f.drag(cellX(f, 0), cellY(f, 0)), 0);
    EXPECT_EQ(f.drag(cellX(f, 0) - 17, cellY(f, 0) + 9), 0);
    EXPECT_EQ(marks(f), (std::vector<int>{0, 1}));
    EXPECT_EQ(f.subplot(1)->outerLeft, left);
    EXPECT_EQ(f.up(), 0);
  }
}

// One free-layout subplot at (left, right, top, bottom) in a 400 x 300 area.
struct FreeFigure {
  explicit FreeFigure(bool yUp) : f(line, {}, 1, 1, yUp) {
    EXPECT_EQ(setFreeLayout(f.host.kernel(), f.id, true), 0);
    f.mode(MouseModeSelect);
  }
  void place(double left, double right, double top, double bottom) {
    setSubplotPixelRect(f.subplot(0), left, right, top, bottom);
  }
  MouseFigure f;
};

TEST(LayoutEditing, FreeLayoutMoveSnapsToTheLayoutUnit) {
  FreeFigure g(false);
  MouseFigure& f = g.f;
  g.place(13, 213, 21, 171);
  EXPECT_EQ(f.down(100, 100), KernelStatusRedraw);
  EXPECT_EQ(f.drag(106, 100), KernelStatusRedraw);
  // round(19 / 8) x 8 = 16; the size is kept, the top goes on the grid too.
  const SubplotRecord* s = f.subplot(0);
  EXPECT_EQ(s->outerLeft, 16);
  EXPECT_EQ(s->outerRight, 216);
  EXPECT_EQ(s->outerTop, 24);
  EXPECT_EQ(s->outerBottom, 174);
  EXPECT_EQ(f.up(), 0);
  EXPECT_EQ(f.undoTag(), MouseUndoLayout);
}

TEST(LayoutEditing, CornerResizeStopsAtTheMargins) {
  for (bool yUp : {false, true}) {
    SCOPED_TRACE(yUp);
    FreeFigure g(yUp);
    MouseFigure& f = g.f;
    double top = yUp ? 250 : 50, bottom = yUp ? 50 : 250;
    g.place(40, 360, top, bottom);
    f.record()->selection = 1;
    // A press beside the bottom-right corner grabs its handle.
    EXPECT_EQ(f.down(362, bottom + 2), KernelStatusRedraw);
    EXPECT_EQ(f.host.kernel()->cornerCode, CornerBottomRight);
    // Dragged far beyond the top-left corner on the screen.
    EXPECT_EQ(f.drag(0, yUp ? 300 : 0), KernelStatusRedraw);
    const SubplotRecord* s = f.subplot(0);
    double mh = 0, mv = 0;
    getSubplotMarginSize(s, &mh, &mv);
    ASSERT_GT(mh, 0);
    ASSERT_GT(mv, 0);
    EXPECT_EQ(s->outerLeft, 40);
    EXPECT_EQ(s->outerTop, top);
    EXPECT_NEAR(s->outerRight - s->outerLeft, mh, 1e-9);
    EXPECT_NEAR(std::fabs(s->outerBottom - s->outerTop), mv, 1e-9);
    // Back out: the width is a multiple of the layout unit again.
    EXPECT_EQ(f.drag(201, yUp ? 201 : 99), KernelStatusRedraw);
    EXPECT_EQ(std::fmod(f.subplot(0)->outerRight - 40, 8), 0);
    EXPECT_EQ(f.up(), 0);
  }
}

TEST(LayoutEditing, FreeLayoutPressRaisesTheSelection) {
  MouseFigure f(line, {}, 1, 3);
  markSubplots(f);
  ASSERT_EQ(setFreeLayout(f.host.kernel(), f.id, true), 0);
  KernelContext* k = f.host.kernel();
  for (int32_t i = 0; i < 3; i++) {
    ASSERT_EQ(pushRealScalar(getKernelEngine(k), 100 + i), 0);
    ASSERT_EQ(storeSubplotParam(k, f.id, i), 0);
  }
  f.mode(MouseModeSelect);
  f.record()->selection = 0b001;
  // Subplot 0 goes on top (last), the others keep their order; the
  // grabbed index and the parameters follow, so the drag moves it.
  EXPECT_EQ(f.down(cellX(f, 0), cellY(f, 0)), KernelStatusRedraw);
  EXPECT_EQ(marks(f), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(param(f, 0), 101);
  EXPECT_EQ(param(f, 1), 102);
  EXPECT_EQ(param(f, 2), 100);
  EXPECT_EQ(f.record()->selection, 0b100u);
  EXPECT_EQ(f.host.kernel()->grabbedSubplot, 2);
  double left = f.subplot(2)->outerLeft;
  EXPECT_EQ(f.drag(cellX(f, 2) + 16, cellY(f, 2)), KernelStatusRedraw);
  EXPECT_EQ(f.subplot(2)->outerLeft, left + 16);
  EXPECT_EQ(f.up(), 0);
}

TEST(LayoutEditing, FindCornerHandle) {
  MouseFigure f(line, {}, 1, 2);
  InstanceRecord* r = f.record();
  f.record()->selection = 0b10;
  const SubplotRecord* s = &r->subplots[1];
  struct Case {
    double x, y;
    bool found;
    int32_t corner;
  } cases[] = {
      {s->outerLeft - 3, s->outerTop + 3, true, CornerTopLeft},
      {s->outerLeft, s->outerBottom, true, CornerBottomLeft},
      {s->outerRight + 2, s->outerTop, true, CornerTopRight},
      {s->outerRight, s->outerBottom - 3, true, CornerBottomRight},
      {s->outerRight, s->outerBottom - 4, false, CornerNone},
      // Subplot 0 is not selected.
      {r->subplots[0].outerLeft, r->subplots[0].outerTop, false, CornerNone},
  };
  for (const Case& c : cases) {
    int32_t index = -1, corner = -1;
    EXPECT_EQ(findCornerHandle(r, c.x, c.y, &index, &corner), c.found) << c.x << " " << c.y;
    EXPECT_EQ(corner, c.corner);
    if (c.found) {
      EXPECT_EQ(index, 1);
    }
  }
}

}  // namespace layout_editing_test
