// Moves without a button: mouseout before the next subplot's mouseover,
// which outputs need a redraw, the status text cleared or set by the
// tool; the double click and the context click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "kernel/layout_choice.h"
#include "render/mouse_tools.h"
#include "render/subplot_selection.h"
#include "tests/render/mouse_fixture.h"

namespace mouse_hover_test {

// Sends moves, double clicks and context clicks to a small figure and checks the returned status,
// the status texts and the state left in the instance. Each test builds a HoverFigure, which puts
// this text before the test's own functions because the fixture's draw handler calls paint. Status
// texts arrive through a callback and collect in Texts. The calls within a test build on each
// other: the record remembers which subplot the pointer was last over, so their order matters.
const char line[] = "function paint(n)\n plot([0 10], [0 10])\nendfunction\n";

// Keeps a copy of each status text in order of arrival, so a test can check how many were sent as
// well as the last one.
struct Texts {
  std::vector<std::string> shown;
  static void show(KernelContext*, int32_t, const char* text, int32_t length, void* data) {
    static_cast<Texts*>(data)->shown.emplace_back(text, size_t(length));
  }
  // "none" means that no text was sent, which an empty string could not tell apart from a status
  // text that was cleared.
  std::string last() const { return shown.empty() ? "none" : shown.back(); }
};

struct HoverFigure : MouseFigure {
  HoverFigure(const std::string& functions, const Handlers& handlers, int32_t columns = 1)
      : MouseFigure(line + functions, handlers, 1, columns) {
    // Set after the base constructor has drawn the figure, so only later texts are kept. The
    // callback gets the address of a member, so the figure must stay where it is while the kernel
    // can call it.
    setStatusTextCallback(host.kernel(), Texts::show, &texts);
  }
  int over(double x, double y, bool shift = false) {
    return handleMouseOver(&host.handle, id, x, y, shift);
  }
  Texts texts;
};

TEST(MouseHover, MouseoutRunsBeforeTheNextMouseover) {
  HoverFigure f(
      "function n = out(n)\n n = n + 1;\nendfunction\n"
      "function m = over(n)\n m = sprintf('over %d', n);\nendfunction\n",
      [](ItemBuilder& items, KernelContext* k, int32_t n) {
        items.handler(ItemKindMouseOut, nameId(k, "out"), {n}, {n});
        items.handler(ItemKindMouseOver, nameId(k, "over"), {nameId(k, "_msg")}, {n}, {-1});
      },
      2);
  // Only _msg: no redraw.
  EXPECT_EQ(f.over(f.midX(0), f.midY(0)), 0) << f.host.err;
  EXPECT_EQ(f.over(f.midX(0) + 1, f.midY(0)), 0);
  EXPECT_EQ(f.record()->mouseOverSubplot, 0);
  // A move too soon runs nothing.
  f.host.kernel()->mouseThreshold = 1;
  // The refused move leaves subplot 0 as the one under the pointer, so the same move below still
  // counts as leaving it.
  EXPECT_EQ(f.over(f.midX(1), f.midY(1)), KernelStatusTooSoon);
  EXPECT_EQ(f.record()->mouseOverSubplot, 0);
  f.host.kernel()->mouseThreshold = 0;
  // Into B: A's mouseout (n becomes 1), then B's mouseover, then a redraw.
  EXPECT_EQ(f.over(f.midX(1), f.midY(1)), KernelStatusRedraw);
  // Both moves inside subplot 0 ran its mouseover, and the refused one added nothing. The last
  // text has n = 1, so the mouseout had already run; in the other order it would read "over 0".
  EXPECT_EQ(f.texts.shown, (std::vector<std::string>{"over 0", "over 0", "over 1"}));
  EXPECT_EQ(f.record()->mouseOverSubplot, 1);
  // Away from every plot: B's mouseout with a redraw, once.
  EXPECT_EQ(f.over(1, 1), KernelStatusRedraw);
  EXPECT_EQ(f.record()->mouseOverSubplot, -1);
  EXPECT_EQ(f.over(1, 1), 0);
  // One mouseout for leaving each subplot, 0 to 1 to 2; the repeated move outside the plots added
  // none.
  EXPECT_EQ(storedValueText(f.host, f.id, f.n), "2");
  EXPECT_EQ(handleMouseOver(&f.host.handle, 99, 1, 1, false), KernelErrorNoInstance);
}

TEST(MouseHover, OnlyApplicationOutputsRedraw) {
  struct Case {
    const char* body;
    const char* output;  // the handler's one output
    int answer;
    const char* text;  // the last status text
  } cases[] = {
      {"m = 'hello';", "_msg", 0, "hello"},
      {"m = 0;", "_cursor", 0, ""},
      {"m = n + 1;", "n", KernelStatusRedraw, "none"},
      {"m = n + 1; cancel;", "n", 0, ""},
  };
  for (const Case& c : cases) {
    // The lambda captures this pointer by value; it points to a string literal, which outlives the
    // handler setup.
    const char* output = c.output;
    HoverFigure f(std::string("function m = over(n)\n ") + c.body + "\nendfunction\n",
                  [output](ItemBuilder& items, KernelContext* k, int32_t) {
                    items.handler(ItemKindMouseOver, nameId(k, "over"), {nameId(k, output)},
                                  {nameId(k, "n")}, {-1});
                  });
    EXPECT_EQ(f.over(f.midX(0), f.midY(0)), c.answer) << c.body << f.host.err;
    EXPECT_EQ(f.texts.last(), c.text) << c.body;
  }
}

TEST(MouseHover, StatusTextsOfTheTools) {
  HoverFigure f("", {});
  struct Case {
    int32_t mode;
    bool shift;
    int32_t scaleFlags;
    const char* text;
  } cases[] = {
      {MouseModeZoom, false, 0, "Zoom (hold down the Shift key to zoom out)"},
      {MouseModeZoom, false, ScaleUnit, "none"},
      {MouseModeZoomX, true, 0, "Zoom along x axis (hold down the Shift key to zoom out)"},
      {MouseModeDrag, false, 0, "Drag (hold down the Shift key to drag along x axis)"},
      {MouseModeSelect, false, 0, "Select (hold down the Shift key for multiple selection)"},
  };
  for (const Case& c : cases) {
    // Without this a case that expects "none" would find the text of the case before it.
    f.texts.shown.clear();
    f.mode(c.mode);
    int32_t flags = f.subplot(0)->scaleFlags;
    f.subplot(0)->scaleFlags |= c.scaleFlags;
    EXPECT_EQ(f.over(f.midX(0), f.midY(0), c.shift), 0);
    // All cases share one figure, so the added scale flag must not reach the next one.
    f.subplot(0)->scaleFlags = flags;
    EXPECT_EQ(f.texts.last(), c.text) << c.mode;
  }
  // In free layout a selected subplot's corner handle offers resizing.
  ASSERT_EQ(setFreeLayout(f.host.kernel(), f.id, true), 0);
  // With a single subplot, 1 selects it and 0 means no selection.
  f.record()->selection = 1;
  // One pixel in from the outer top left corner, so the pointer is on the handle and not in the
  // middle of the plot.
  EXPECT_EQ(f.over(f.subplot(0)->outerLeft + 1, f.subplot(0)->outerTop + 1), 0);
  EXPECT_EQ(f.texts.last(), "Resize");
}

TEST(MouseHover, DoubleAndContextClicks) {
  HoverFigure f("function n = twice(n)\n n = n + 1;\nendfunction\n",
                [](ItemBuilder& items, KernelContext* k, int32_t n) {
                  items.handler(ItemKindMouseDoubleClick, nameId(k, "twice"), {n}, {n}, {-1});
                });
  double x = f.midX(0), y = f.midY(0);
  // The handler's position comes from the last resolution.
  ASSERT_TRUE(hasMouseHandler(f.subplot(0), ItemKindMouseDoubleClick));
  EXPECT_EQ(handleMouseDoubleClick(&f.host.handle, f.id, x, y, false), KernelStatusRedraw);
  EXPECT_EQ(storedValueText(f.host, f.id, f.n), "1");
  EXPECT_EQ(handleMouseDoubleClick(&f.host.handle, f.id, 1, 1, false), 0);
  f.mode(MouseModeZoom);
  // In zoom mode the double click does not run the handler, so n stays 1.
  EXPECT_EQ(handleMouseDoubleClick(&f.host.handle, f.id, x, y, false), 0);
  EXPECT_EQ(storedValueText(f.host, f.id, f.n), "1");
  // The subplot under the pointer becomes the selection; the mode comes
  // back whether the press acts or fails.
  EXPECT_EQ(handleContextClick(&f.host.handle, f.id, x, y), 0);
  EXPECT_EQ(f.record()->selection, 1u);
  EXPECT_EQ(getMouseMode(f.host.kernel()), MouseModeZoom);
  // A press outside the figure does nothing else but still clears the selection made above.
  EXPECT_EQ(handleContextClick(&f.host.handle, f.id, -50, -50), KernelStatusNothingDone);
  EXPECT_EQ(f.record()->selection, 0u);
  EXPECT_EQ(getMouseMode(f.host.kernel()), MouseModeZoom);
  EXPECT_EQ(handleContextClick(&f.host.handle, 99, x, y), KernelErrorNoInstance);
  EXPECT_EQ(getMouseMode(f.host.kernel()), MouseModeZoom);
}

}  // namespace mouse_hover_test
