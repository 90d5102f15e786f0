// The manipulate tool through the mouse entry points: an application whose
// mouse handlers write one letter each to standard output and fail or
// cancel on demand; the statuses, the handlers' order, the undo level of
// the gesture, the scale hold, drag out and in between subplots, controls,
// the legend's quarters, text scrolling and the throttle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "records/scale_lock.h"
#include "render/hit_test.h"
#include "render/legend.h"
#include "render/mouse_entry.h"
#include "tests/render/mouse_fixture.h"

namespace mouse_manipulate_test {

struct Kind {
  char letter;
  const char* function;
  int32_t kind;
};
const Kind kinds[] = {
    {'d', "pressed", ItemKindMouseDown},       {'g', "dragged", ItemKindMouseDrag},
    {'c', "continued", ItemKindMouseDragCont}, {'u', "released", ItemKindMouseUp},
    {'o', "leaving", ItemKindDragOut},         {'i', "entering", ItemKindDragIn},
};

// Points of element 1 along the diagonal of 0..10.
const char points[] = "plot([0 5 10], [0 5 10], 'o', 1)";

// The application's functions: paint draws `paint`; each handler writes
// its letter, then acts as `how` says after that letter: '!' fails, '?'
// calls cancel, '-' calls cancel(false), '>' fails right of x = 7.
std::string functions(const std::string& paint, const std::string& how = "") {
  std::string s = "function paint(n)\n " + paint + "\nendfunction\n";
  for (const Kind& k : kinds) {
    s += "function n = " + std::string(k.function) + "(n)\n fprintf('" + k.letter + "');\n";
    size_t at = how.find(k.letter);
    char act = at == std::string::npos || at + 1 >= how.size() ? ' ' : how[at + 1];
    if (act == '!') s += " error('refused');\n";
    if (act == '?') s += " cancel;\n";
    if (act == '-') s += " cancel(false);\n";
    if (act == '>') s += " if _x1 > 7\n  error('refused');\n end\n";
    s += " n = n + 1;\nendfunction\n";
  }
  return s;
}

// Handlers, for any element, of the kinds whose letters are given.
MouseFigure::Handlers handlers(const std::string& letters) {
  return [letters](ItemBuilder& items, KernelContext* k, int32_t n) {
    for (const Kind& kind : kinds)
      if (letters.find(kind.letter) != std::string::npos)
        items.handler(kind.kind, nameId(k, kind.function), {n}, {n}, {-1});
  };
}

bool held(const SubplotRecord* s) { return (s->axisModes[AxisX] & SubplotAxisHold) != 0; }

// What the handlers wrote since the last call.
std::string written(MouseFigure& f) {
  std::string out = f.host.out;
  f.host.out.clear();
  return out;
}

// A press on element 1 at (5, 5), two moves along it, the release: the
// status and the letters written at each step, the undo levels left.
TEST(MouseManipulate, HandlersOfAGesture) {
  struct Case {
    const char* letters;
    const char* how;
    int press;
    const char* atPress;
    int move;
    const char* atMove;
    int release;
    const char* atRelease;
    int levels;
  } cases[] = {
      // Only mouseup: the press opens the level, the release runs it.
      {"u", "", KernelStatusRedraw, "", KernelStatusRedraw, "", KernelStatusRedraw, "u", 1},
      {"dgcu", "", KernelStatusRedraw, "dg", KernelStatusRedraw, "g", KernelStatusRedraw, "u", 1},
      {"c", "", KernelStatusRedraw, "c", KernelStatusRedraw, "c", KernelStatusRedraw, "", 1},
      // A cancelled mousedrag hands the move to mousedragcont.
      {"gc", "g?", KernelStatusRedraw, "gc", KernelStatusRedraw, "gc", KernelStatusRedraw, "", 1},
      // cancel(false) is a success that stores nothing: a gesture that
      // changed no value takes no undo step.
      {"g", "g-", KernelStatusRedraw, "g", KernelStatusRedraw, "g", KernelStatusRedraw, "", 0},
      // Without mousedragcont the cancel ends it all: no gesture, no level.
      {"gu", "g?", KernelStatusCancelled, "g", KernelStatusNothingDone, "", KernelStatusNothingDone,
       "", 0},
      {"gu", "g!", -1, "g", KernelStatusNothingDone, "", KernelStatusNothingDone, "", 0},
      {"dg", "d!", -1, "d", KernelStatusNothingDone, "", KernelStatusNothingDone, "", 0},
      // A failing mouseup drops the gesture's level; a cancelled one counts
      // as done.
      {"u", "u!", KernelStatusRedraw, "", KernelStatusRedraw, "", -1, "u", 0},
      // No mouse handler at all: nothing to manipulate.
      {"", "", KernelStatusNothingDone, "", KernelStatusNothingDone, "", KernelStatusNothingDone,
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " " + c.how);
    MouseFigure f(functions(points, c.how), handlers(c.letters));
    // -1: a handler's failure, reported under the handler's kind.
    auto expectStatus = [&](int got, int want) {
      if (want >= 0) {
        EXPECT_EQ(got, want);
      } else {
        EXPECT_TRUE(got != 0 && got < KernelStatusNothingDone) << got;
        EXPECT_NE(f.host.err.find("refused"), std::string::npos) << f.host.err;
      }
    };
    expectStatus(f.down(f.px(0, 5), f.py(0, 5)), c.press);
    EXPECT_EQ(written(f), c.atPress);
    bool gesture = c.press == 0 || c.press == KernelStatusRedraw;
    EXPECT_EQ(f.host.kernel()->grabbedSubplot, gesture ? 0 : -1);
    EXPECT_EQ(held(f.subplot(0)), gesture);
    if (gesture) {
      EXPECT_EQ(f.undoTag(), MouseUndoManipulation);
    }
    expectStatus(f.drag(f.px(0, 5.5), f.py(0, 5.5)), c.move);
    EXPECT_EQ(written(f), c.atMove);
    expectStatus(f.up(), c.release);
    EXPECT_EQ(written(f), c.atRelease);
    EXPECT_FALSE(held(f.subplot(0)));
    EXPECT_EQ(f.undoLevels(), c.levels);
  }
}

// A handler that fails at a move ends the gesture and drops its level; the
// subplot's scale follows the data again.
TEST(MouseManipulate, FailingMoveEndsTheGesture) {
  MouseFigure f(functions(points, "g>"), handlers("gu"));
  EXPECT_EQ(f.down(f.px(0, 5), f.py(0, 5)), KernelStatusRedraw);
  EXPECT_EQ(f.drag(f.px(0, 6), f.py(0, 6)), KernelStatusRedraw);
  int st = f.drag(f.px(0, 8), f.py(0, 8));
  EXPECT_TRUE(st != 0 && st < KernelStatusNothingDone) << st;
  EXPECT_NE(f.host.err.find("mousedrag"), std::string::npos) << f.host.err;
  EXPECT_EQ(written(f), "ggg");
  EXPECT_EQ(f.host.kernel()->grabbedSubplot, -1);
  EXPECT_FALSE(held(f.subplot(0)));
  EXPECT_EQ(f.drag(f.px(0, 5), f.py(0, 5)), KernelStatusNothingDone);
  EXPECT_EQ(f.up(), KernelStatusNothingDone);
  EXPECT_EQ(written(f), "");
  EXPECT_EQ(f.undoLevels(), 0);
}

TEST(MouseManipulate, NoGestureWithoutAPlot) {
  MouseFigure f(functions(points), handlers("dgu"), 1, 2);
  // Outside every subplot.
  EXPECT_EQ(f.down(-50, -50), KernelStatusNothingDone);
  // On a subplot that shows no plot.
  EXPECT_EQ(setSubplotsPlot(f.host.kernel(), f.id, 0, 1, PlotRefNone, true), 0);
  EXPECT_EQ(f.down(f.midX(1), f.midY(1)), KernelStatusNothingDone);
  EXPECT_EQ(f.drag(f.midX(1) + 5, f.midY(1)), KernelStatusNothingDone);
  EXPECT_EQ(f.up(), KernelStatusNothingDone);
  EXPECT_EQ(written(f), "");
  EXPECT_EQ(f.undoLevels(), 0);
}

// A press on a push button keeps it pressed while the pointer stays on it:
// no mousedrag runs during the moves; the release runs it once.
TEST(MouseManipulate, DraggedControlReachesTheApplicationAtTheRelease) {
  MouseFigure f(functions("pushbutton(['row' char(9) 'Go'], 'k', 3)"), handlers("gu"));
  ASSERT_FALSE(f.subplot(0)->used);
  // The button, found by hit testing over the plot rectangle.
  double x = -1, y = -1;
  const SubplotRecord* s = f.subplot(0);
  for (double u = s->plotLeft; u < s->plotRight && x < 0; u += 5) {
    for (double v = s->plotTop; v < s->plotBottom && x < 0; v += 2) {
      EventRecord e{};
      hitTestSubplot(f.host.kernel(), f.id, 0, f.subplot(0), {u + 2, v + 1, 0, false, false}, &e,
                     &f.host.drawing.interface, f.host.drawing.context());
      if (e.id == 3) x = u + 2, y = v + 1;
    }
  }
  ASSERT_GE(x, 0);
  EXPECT_EQ(f.down(x, y), KernelStatusRedraw);
  EXPECT_NE(f.host.kernel()->event.validBits & EventControlUpdated, 0u);
  EXPECT_EQ(f.drag(x + 1, y), KernelStatusRedraw);
  EXPECT_EQ(f.drag(x, y + 1), KernelStatusRedraw);
  EXPECT_EQ(written(f), "");
  EXPECT_EQ(f.up(), KernelStatusRedraw);
  EXPECT_EQ(written(f), "gu");
  EXPECT_EQ(f.undoLevels(), 1);
}

// Element 1 dragged from subplot 0 onto subplot 1: dragout in 0, dragin in
// 1 with the element, and the gesture goes on there; cancel(false) in
// dragout keeps it in 0, a plain cancel ends it.
TEST(MouseManipulate, DragOutAndIn) {
  struct Case {
    const char* how;
    int move;
    const char* atMove;
    int32_t grabbed;
  } cases[] = {
      {"", KernelStatusRedraw, "oig", 1},
      {"o-", KernelStatusRedraw, "og", 0},
      {"o?", KernelStatusCancelled, "o", -1},
      // A failing dragin leaves the element where it was.
      {"i!", KernelStatusRedraw, "oig", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    MouseFigure f(functions(points, c.how), handlers("giou"), 1, 2);
    EXPECT_EQ(f.down(f.px(0, 5), f.py(0, 5)), KernelStatusRedraw);
    EXPECT_EQ(written(f), "g");
    // Within subplot 0 nothing leaves.
    EXPECT_EQ(f.drag(f.px(0, 6), f.py(0, 6)), KernelStatusRedraw);
    EXPECT_EQ(written(f), "g");
    EXPECT_EQ(f.drag(f.midX(1), f.midY(1)), c.move);
    EXPECT_EQ(written(f), c.atMove);
    KernelContext* k = f.host.kernel();
    EXPECT_EQ(k->grabbedSubplot, c.grabbed);
    if (c.grabbed >= 0) {
      EXPECT_EQ(k->event.id, 1);
      EXPECT_EQ(k->event.validBits & 0x381b, 0x381bu);
      EXPECT_EQ(f.undoTag(), MouseUndoManipulation);
      // The scale hold follows the gesture.
      EXPECT_EQ(held(f.subplot(0)), c.grabbed == 0);
      EXPECT_EQ(held(f.subplot(1)), c.grabbed == 1);
      EXPECT_EQ(f.up(), KernelStatusRedraw);
      EXPECT_EQ(written(f), "u");
      EXPECT_GT(f.host.moves, 0);
    }
    EXPECT_FALSE(held(f.subplot(0)) || held(f.subplot(1)));
    EXPECT_EQ(f.undoLevels(), c.grabbed >= 0 ? 1 : 0);
  }
}

// The legend jumps to the quarter of the plot its centre is dragged to,
// on both directions of the pixel y axis.
TEST(MouseManipulate, LegendMovesBetweenQuarters) {
  for (bool yUp : {false, true}) {
    SCOPED_TRACE(yUp);
    MouseFigure f(functions("plot([0 10], [0 10]); legend('a')"), handlers(""), 1, 1, yUp);
    SubplotRecord* s = f.subplot(0);
    ASSERT_EQ(s->optionFlags & (OptionLegendLeft | OptionLegendBottom), 0);
    LegendLayout box;
    ASSERT_TRUE(layoutLegend(s, 1, 1, "a", (s->optionFlags & OptionFrame) != 0,
                             &f.host.drawing.interface, f.host.drawing.context(), &box));
    double x = box.centreX, y = box.centreY;
    EXPECT_EQ(f.down(x, y), 0);
    EXPECT_EQ(f.undoTag(), MouseUndoManipulation);
    // Still in the top right quarter.
    EXPECT_EQ(f.drag(x - 5, y), 0);
    double left = f.subplot(0)->plotLeft + 10;
    double down = yUp ? -1 : 1;
    EXPECT_EQ(f.drag(left, y), KernelStatusRedraw);
    EXPECT_EQ(f.subplot(0)->optionFlags & (OptionLegendLeft | OptionLegendBottom),
              OptionLegendLeft);
    EXPECT_EQ(f.drag(left, f.midY(0) + 20 * down), KernelStatusRedraw);
    EXPECT_EQ(f.subplot(0)->optionFlags & (OptionLegendLeft | OptionLegendBottom),
              OptionLegendLeft | OptionLegendBottom);
    EXPECT_EQ(f.up(), KernelStatusRedraw);
    EXPECT_EQ(written(f), "");
    EXPECT_EQ(f.undoLevels(), 1);
  }
}

// Text that overflows a subplot without axes scrolls with the pointer,
// never before its start nor past its end.
TEST(MouseManipulate, TextScrollsWithinItsRange) {
  MouseFigure f(functions("for i = 1:40\n pushbutton(sprintf('b%d', i));\n end"), handlers("u"));
  SubplotRecord* s = f.subplot(0);
  ASSERT_FALSE(s->used);
  ASSERT_NE(s->axisModes[AxisY], 0);
  double range = s->limitMax[AxisY];
  ASSERT_GT(range, 100);
  double x = f.midX(0), y = f.midY(0);
  EXPECT_EQ(f.down(x, y), KernelStatusRedraw);
  EXPECT_EQ(f.drag(x, y - 30), KernelStatusRedraw);
  EXPECT_EQ(f.subplot(0)->textScrollOffset, 30);
  EXPECT_EQ(f.drag(x, y + 30), KernelStatusRedraw);
  EXPECT_EQ(f.subplot(0)->textScrollOffset, 0);
  EXPECT_EQ(f.drag(x, y - 10 * range), KernelStatusRedraw);
  EXPECT_EQ(f.subplot(0)->textScrollOffset, range);
  EXPECT_EQ(f.up(), KernelStatusRedraw);
  // Repainted, as the host does; the next press scrolls on from there.
  drawInstanceFigure(f.host.kernel(), f.id);
  EXPECT_EQ(f.down(x, y), KernelStatusRedraw);
  EXPECT_EQ(f.drag(x, y + 20), KernelStatusRedraw);
  EXPECT_EQ(f.subplot(0)->textScrollOffset, range - 20);
}

TEST(MouseManipulate, TooSoonMovesChangeNothing) {
  MouseFigure f(functions(points), handlers("gu"));
  ASSERT_EQ(f.down(f.px(0, 5), f.py(0, 5)), KernelStatusRedraw);
  EXPECT_EQ(written(f), "g");
  KernelContext* k = f.host.kernel();
  k->mouseThreshold = 1;
  f.host.advance(0.5);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(k),
                              reinterpret_cast<uint8_t*>(k) + f.host.size());
  EXPECT_EQ(f.drag(f.px(0, 6), f.py(0, 6)), KernelStatusTooSoon);
  k = f.host.kernel();
  EXPECT_EQ(std::memcmp(before.data(), k, before.size()), 0);
  EXPECT_EQ(written(f), "");
  // With no interval after the first accepted move, every move counts.
  f.host.advance(0.6);
  for (double v : {6.0, 6.5, 7.0}) EXPECT_EQ(f.drag(f.px(0, v), f.py(0, v)), KernelStatusRedraw);
  EXPECT_EQ(written(f), "ggg");
  EXPECT_EQ(f.up(), KernelStatusRedraw);
  EXPECT_EQ(f.undoLevels(), 1);
}

}  // namespace mouse_manipulate_test
