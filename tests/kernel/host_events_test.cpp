// What the host calls on an instance: key presses with their handlers and
// shortcuts, idle processing, undo and redo with the layout they restore,
// and painting the recorded figure.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/idle_processing.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_undo.h"
#include "kernel/name_table.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "records/display_list_text.h"
#include "records/plot_memory.h"
#include "records/subplot_record.h"
#include "records/subplot_scales.h"
#include "render/figure_painting.h"
#include "render/key_events.h"
#include "render/subplot_selection.h"
#include "tests/support/kernel_test_host.h"

namespace host_events_test {

// Gives the last line of an instance's recorded display list, or "none" if nothing is recorded.
// With the Counter figure that line ends in the plotted value, so a test can read n from what was
// drawn instead of from the variable.
std::string lastLine(KernelContext* k, int32_t id) {
  double* data = nullptr;
  int32_t cells = 0;
  if (!findPlotBlock(getPlotMemory(k), id, &data, &cells)) return "none";
  std::string text;
  appendDisplayListText(data, cells, &text);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // If there is only one line, rfind gives npos, and npos + 1 wraps to 0, so the whole text is
  // returned. The final newline has to be gone by now, or the result would be empty.
  return text.substr(text.rfind('\n') + 1);
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The sizes are compared first because the subtraction is unsigned and would wrap for an s
  // shorter than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// variables n; init n = 1; figure "F" with draw plot(n); the keydown,
// idle and other handlers the test adds through `more`.
struct Counter {
  KernelTestHost& host;
  int32_t id = -1;
  int32_t n = -1;
  // Items added by more stand after the init handler and before figure "F", so a figure added
  // there precedes "F". Once the functions are loaded and the variables reset, the redraw records
  // the figure, and a test starts with something drawn. The checks are EXPECT because gtest's
  // ASSERT macros return from the function and cannot be used in a constructor.
  Counter(KernelTestHost& h, const std::string& functions,
          const std::function<void(ItemBuilder&, KernelContext*, int32_t)>& more)
      : host(h) {
    KernelContext* k = host.kernel();
    EXPECT_EQ(newInstance(k, &id), 0);
    n = nameId(k, "n");
    EXPECT_EQ(addInstanceVariable(getVariableStore(k), id, n, 0), 0);
    ItemBuilder items(k, id, "app");
    items.handler(ItemKindInit, nameId(k, "start"), {n}, {});
    more(items, k, n);
    items.textItem(ItemKindFigure, "F");
    items.handler(ItemKindDraw, nameId(k, "drawit"), {}, {n});
    EXPECT_EQ(loadInstanceFunctions(k, id,
                                    "function n = start\n n = 1;\nendfunction\n"
                                    "function drawit(n)\n plot(n)\nendfunction\n" +
                                        functions),
              0);
    EXPECT_EQ(resetInstanceVariables(getVariableStore(k), id), 0);
    EXPECT_EQ(redrawInstance(&host.handle, id), 0) << host.err;
  }
  // Asks the host for the kernel on each call, so no kernel pointer is kept from one key press to
  // the next.
  std::string last() { return lastLine(host.kernel(), id); }
  int key(uint16_t c) { return handleKeyDown(&host.handle, id, c); }
};

// inc and twice do not commute, so the value of n tells which ran and in what order: from 1, inc
// then twice gives 4, while twice then inc gives 3.
const char keyFunctions[] =
    "function n = inc(n)\n n = n + 1;\nendfunction\n"
    "function n = twice(n)\n n = 2 * n;\nendfunction\n"
    "function anykey(k)\n fprintf('%d\\n', double(k))\nendfunction\n"
    "function n = broken(n)\n error('nope')\nendfunction\n";

// Follows n through the keys: it starts at 1, 'a' makes it 2 and 0xE9 makes it 4. No handler takes
// 'z', '9', '0' or 'Z' here, so they act as shortcuts: 'z' and '9' undo to 2 and 1, '0' and 'Z'
// redo to 2 and 4.
TEST(KeyEvents, HandlersUndoAndRedo) {
  KernelTestHost host;
  Counter app(host, keyFunctions, [](ItemBuilder& items, KernelContext* k, int32_t n) {
    items.handler(ItemKindKeyDown, nameId(k, "inc"), {n}, {n}, textWords("a"));
    // The two bytes are the UTF-8 form of U+00E9, so the item matches the key code 0xE9 sent
    // below.
    items.handler(ItemKindKeyDown, nameId(k, "twice"), {n}, {n}, textWords("\xc3\xa9"));
    items.handler(ItemKindKeyDown, nameId(k, "broken"), {n}, {n}, textWords("x"));
  });
  EXPECT_TRUE(endsWith(app.last(), " 1 1 1")) << app.last();
  EXPECT_EQ(app.key('a'), KernelStatusRedraw) << app.host.err;
  EXPECT_TRUE(endsWith(app.last(), " 1 1 2")) << app.last();
  EXPECT_EQ(app.key(0xE9), KernelStatusRedraw);  // a key given as UTF-8 text
  EXPECT_TRUE(endsWith(app.last(), " 1 1 4")) << app.last();
  EXPECT_EQ(app.key('z'), KernelStatusRedraw);
  EXPECT_TRUE(endsWith(app.last(), " 1 1 2")) << app.last();
  EXPECT_EQ(app.key('9'), KernelStatusRedraw);
  EXPECT_TRUE(endsWith(app.last(), " 1 1 1")) << app.last();
  EXPECT_EQ(app.key('0'), KernelStatusRedraw);
  EXPECT_EQ(app.key('Z'), KernelStatusRedraw);
  EXPECT_TRUE(endsWith(app.last(), " 1 1 4")) << app.last();
  // A failing handler leaves no level behind: undo goes to the level before.
  EXPECT_EQ(app.key('x'), ErrorUser);
  EXPECT_NE(app.host.err.find("nope"), std::string::npos);
  EXPECT_FALSE(canRedoInstance(app.host.kernel(), app.id));
  EXPECT_EQ(app.key('z'), KernelStatusRedraw);
  EXPECT_TRUE(endsWith(app.last(), " 1 1 2")) << app.last();
  EXPECT_EQ(app.key('q'), KernelErrorUndefinedElement);  // no handler, no shortcut
  EXPECT_EQ(handleKeyDown(&host.handle, 77, 'a'), KernelErrorNoInstance);
}

TEST(KeyEvents, AnyKeyHandlerAndUndoWithNothingToUndo) {
  KernelTestHost host;
  Counter app(host, keyFunctions, [](ItemBuilder& items, KernelContext* k, int32_t n) {
    items.handler(ItemKindKeyDown, nameId(k, "inc"), {n}, {n}, textWords("a"));
    // The empty text makes the item match any key, and SpecialKey as input passes the code of the
    // key pressed. inc stands before it and takes 'a', so nothing is printed for that key.
    items.handler(ItemKindKeyDown, nameId(k, "anykey"), {}, {SpecialKey}, textWords(""));
  });
  host.out.clear();
  EXPECT_EQ(app.key('a'), KernelStatusRedraw);
  EXPECT_EQ(host.out, "");
  EXPECT_EQ(app.key('b'), KernelStatusRedraw);
  EXPECT_EQ(app.key(8), KernelStatusRedraw);    // Backspace: the handler, not the shortcut
  EXPECT_EQ(app.key('z'), KernelStatusRedraw);  // the any-key handler takes 'z' too
  // The codes printed are those of 'b', Backspace and 'z', in the order pressed.
  EXPECT_EQ(host.out, "98\n8\n122\n");
  // Nothing to undo: 0 and no redraw.
  KernelTestHost other;
  // No key handler is added here, so 'z' is the undo shortcut, and a freshly built application has
  // no earlier level to return to.
  Counter plain(other, keyFunctions, [](ItemBuilder&, KernelContext*, int32_t) {});
  other.drawing.log.clear();
  double* before = nullptr;
  int32_t cells = 0;
  findPlotBlock(getPlotMemory(other.kernel()), plain.id, &before, &cells);
  EXPECT_FALSE(canUndoInstance(other.kernel(), plain.id));
  EXPECT_EQ(plain.key('z'), 0);
  EXPECT_EQ(undoInstance(&other.handle, plain.id), 0);
  EXPECT_EQ(redoInstance(&other.handle, plain.id), 0);
  double* after = nullptr;
  findPlotBlock(getPlotMemory(other.kernel()), plain.id, &after, &cells);
  EXPECT_EQ(before, after);  // not recorded again
}

// slow returns 2, which becomes the idle interval in seconds when its output is SpecialIdleRate.
// fast has no result, so it leaves the interval alone.
const char idleFunctions[] =
    "function r = slow\n disp('slow')\n r = 2;\nendfunction\n"
    "function fast\n disp('fast')\nendfunction\n"
    "function failing\n error('idle broke')\nendfunction\n";

// Returns only the id: the instance lives in the host's kernel and outlasts the local Counter.
// Capturing by reference is fine because the constructor calls the lambda before it returns. With
// rate set, the handler's one output is the idle interval and not a variable.
int32_t idleApp(KernelTestHost& host, const char* handler, bool rate) {
  Counter app(host, idleFunctions, [&](ItemBuilder& items, KernelContext* k, int32_t) {
    std::vector<int32_t> outputs;
    if (rate) outputs.push_back(SpecialIdleRate);
    items.handler(ItemKindIdle, nameId(k, handler), outputs, {});
  });
  host.out.clear();
  return app.id;
}

TEST(IdleProcessing, RatesPollingAndFailures) {
  KernelTestHost host;
  int32_t id = idleApp(host, "slow", true);
  // The clock moves only by advance(). The handler starts at 1 and asks for 2 s, so it is due at
  // 3: the poll at 2.9 does nothing and the one at 3.0 runs it.
  host.advance(1);
  EXPECT_EQ(pollIdle(&host.handle, id), KernelStatusRedraw);
  EXPECT_DOUBLE_EQ(getNextIdleTime(host.kernel(), id), 3.0);  // 2 s after its start
  host.advance(1.9);
  EXPECT_EQ(pollIdle(&host.handle, id), 0);
  host.advance(0.1);
  EXPECT_EQ(pollIdle(&host.handle, id), KernelStatusRedraw);
  EXPECT_EQ(host.out, "slow\nslow\n");
  // While a handler runs the timer does nothing.
  host.advance(5);
  host.kernel()->handlerRunning = 1;
  EXPECT_EQ(pollIdle(&host.handle, id), 0);
  // Run directly meanwhile, the handler is refused: no failure, idle stays on.
  EXPECT_EQ(runIdleHandler(&host.handle, id, true), 0);
  EXPECT_EQ(findInstanceRecord(host.kernel(), id)->idleState, 2);
  host.kernel()->handlerRunning = 0;
  EXPECT_EQ(host.out, "slow\nslow\n");
  // An id without an instance has no next time, which is answered with -1.
  EXPECT_EQ(getNextIdleTime(host.kernel(), 77), -1.0);

  KernelTestHost other;
  int32_t plain = idleApp(other, "fast", false);
  other.advance(1);
  // Without a rate the interval is 0.1 s: started at 1, the handler is due at 1.1, so the poll at
  // 1.05 comes too early.
  EXPECT_EQ(runIdleHandler(&other.handle, plain, false), 0);
  EXPECT_DOUBLE_EQ(getNextIdleTime(other.kernel(), plain), 1.1);
  other.advance(0.05);
  EXPECT_EQ(pollIdle(&other.handle, plain), 0);
  other.advance(0.05);
  EXPECT_EQ(pollIdle(&other.handle, plain), KernelStatusRedraw);
  EXPECT_EQ(other.out, "fast\nfast\n");

  KernelTestHost third;
  int32_t bad = idleApp(third, "failing", false);
  // The handler is due at once, without moving the clock. Its failure switches idle processing
  // off, so the later poll answers 0 instead of failing again.
  EXPECT_EQ(pollIdle(&third.handle, bad), ErrorUser);
  EXPECT_EQ(findInstanceRecord(third.kernel(), bad)->idleState, 0);
  third.advance(1);
  EXPECT_EQ(pollIdle(&third.handle, bad), 0);  // off until initialised again
}

// Spreads different settings over the subplots of a 2 by 2 grid, shrinks the grid to one subplot
// in a new undo level, and undoes that. What the smaller grid dropped must come back in the right
// subplot, so the checks also look at neighbours that never had a setting.
TEST(LayoutUndo, UndoRestoresTheGridPlotsBitsLimitsAndSelection) {
  KernelTestHost host;
  Counter app(host, keyFunctions, [](ItemBuilder& items, KernelContext* k, int32_t) {
    items.textItem(ItemKindFigure, "G");
    items.handler(ItemKindDraw, nameId(k, "drawit"), {}, {nameId(k, "n")});
  });
  KernelContext* k = host.kernel();
  int32_t id = app.id;
  setSubplotGrid(k, id, 2, 2);
  InstanceRecord* r = findInstanceRecord(k, id);
  int32_t second = r->subplots[0].plotRef;  // figure "F"
  // Row and column count from 0, so this empties the last of the four subplots, index 3 in the
  // record.
  ASSERT_EQ(setSubplotsPlot(k, id, 1, 1, PlotRefNone, true), 0);
  // The record is looked up again after the call instead of keeping the pointer from before it.
  r = findInstanceRecord(k, id);
  setSubplotScaleFlags(&r->subplots[2], ScaleLogX | ScaleDbY, 0x253);
  // The last argument is a mask of the bits to change. The whole style mask is given along with
  // the new style, so that it replaces the old one and does not mix with it.
  changeSubplotOptionFlags(&r->subplots[2], OptionGridNormal | OptionGridX,
                           OptionGridStyleMask | OptionGridX);
  // No flags under the mask OptionFrame clears the frame of subplot 2. Subplot 0 keeps its frame,
  // so the checks can tell restored bits from defaults.
  changeSubplotOptionFlags(&r->subplots[2], 0, OptionFrame);
  // Setting limits also locks the axes, so after the undo the x axis of subplot 1 must be locked
  // while that of subplot 0 is not.
  setSubplotLimits(&r->subplots[1], -1, 4, 2, 3);
  // Bit i selects subplot i, so this selects subplots 1 and 2.
  r->selection = 0b0110;
  ASSERT_EQ(redrawInstance(&host.handle, id), 0) << host.err;
  // The large grid is drawn before the level opens and the single subplot after it, so the two
  // layouts lie on either side of the level and undo has to cross from one to the other.
  ASSERT_EQ(openUndoLevel(getVariableStore(k), id, 1), 0);
  setSubplotGrid(k, id, 1, 1);
  ASSERT_EQ(redrawInstance(&host.handle, id), 0);
  ASSERT_EQ(findInstanceRecord(k, id)->gridRows, 1);

  ASSERT_EQ(undoInstance(&host.handle, id), KernelStatusRedraw) << host.err;
  // Kernel and record are both fetched again, as neither pointer is carried across the undo.
  k = host.kernel();
  r = findInstanceRecord(k, id);
  EXPECT_EQ(r->gridRows, 2);
  EXPECT_EQ(r->gridColumns, 2);
  EXPECT_EQ(r->selection, 0b0110u);
  EXPECT_EQ(r->subplots[0].plotRef, second);
  EXPECT_EQ(r->subplots[3].plotRef, PlotRefNone);
  EXPECT_EQ(r->subplots[2].scaleFlags & 0x253, ScaleLogX | ScaleDbY);
  int32_t options = r->subplots[2].optionFlags;
  EXPECT_EQ(options & OptionGridStyleMask, OptionGridNormal);
  EXPECT_TRUE(options & OptionGridX);
  EXPECT_FALSE(options & OptionFrame);
  EXPECT_TRUE(r->subplots[0].optionFlags & OptionFrame);
  EXPECT_NEAR(r->subplots[1].limitMin[AxisX], -1, 1e-9);
  EXPECT_NEAR(r->subplots[1].limitMax[AxisX], 4, 1e-9);
  EXPECT_NEAR(r->subplots[1].limitMin[AxisY], 2, 1e-9);
  EXPECT_NEAR(r->subplots[1].limitMax[AxisY], 3, 1e-9);
  EXPECT_EQ(r->subplots[1].axisModes[AxisX], SubplotAxisLocked);
  EXPECT_NE(r->subplots[0].axisModes[AxisX], SubplotAxisLocked);
  // Redo goes back to the single subplot.
  EXPECT_EQ(redoInstance(&host.handle, id), KernelStatusRedraw);
  EXPECT_EQ(findInstanceRecord(host.kernel(), id)->gridRows, 1);
}

TEST(FigurePainting, SectionsFramesAndCopies) {
  KernelTestHost host;
  Counter app(host, "function mark\n disp('copy drawn')\n plot([5 6])\nendfunction\n",
              [](ItemBuilder&, KernelContext*, int32_t) {});
  KernelContext* k = host.kernel();
  int32_t id = app.id;
  setSubplotGrid(k, id, 2, 2);
  // Puts the figure of subplot 0 into all four cells, so that each has a section to paint. The
  // record is looked up anew for each cell because the call before it changed the layout.
  for (int32_t row = 0; row < 2; row++)
    for (int32_t column = 0; column < 2; column++)
      ASSERT_EQ(
          setSubplotsPlot(k, id, row, column, findInstanceRecord(k, id)->subplots[0].plotRef, true),
          0);
  // The bounds are given as left, right, top, bottom: an area 400 wide and 300 high.
  setFigureArea(&host.handle, id, 0, 400, 0, 300);
  ASSERT_EQ(redrawInstance(&host.handle, id), 0) << host.err;
  k = host.kernel();
  InstanceRecord* r = findInstanceRecord(k, id);
  r->selection = 0b0101;
  // Set by hand so that the check below shows that painting clears the mark.
  r->redrawPending = 1;
  // Emptied so that the log begins with the painting; the check that erasing comes first compares
  // the start of the log.
  host.drawing.log.clear();
  drawInstanceFigure(k, id);
  const std::string& log = host.drawing.log;
  double fl, fr, ft, fb;
  getFigureBounds(k, id, &fl, &fr, &ft, &fb);
  // Erased first: the subplots' bounds from the origin, grown by the figure.
  EXPECT_EQ(
      log.rfind(call("pushClipRect", {0, 800, 0, 600}) + call("fillRect", {0, 0, 800, 600, 0}), 0),
      0u)
      << log.substr(0, 200);
  // Every clip pushed must be popped, or the clip would carry over into later drawing.
  EXPECT_EQ(countCalls(log, "pushClipRect") - countCalls(log, "popClipRect"), 0);
  // One frame per selected subplot, after the sections, in order.
  std::string frames = log.substr(log.find("drawFocusRect"));
  double l, rt, t, b;
  std::string expected;
  // Bits 0 and 2 are selected, so two frames are expected. The text compared runs from the first
  // frame to the end of the log, so nothing may be drawn after them.
  for (int32_t i : {0, 2}) {
    getSubplotRect(&r->subplots[i], &l, &rt, &t, &b);
    // Rectangle calls take left, top, right, bottom, while pushClipRect takes left, right, top,
    // bottom.
    expected += call("drawFocusRect", {l, t, rt, b, 1});
  }
  EXPECT_EQ(frames, expected);
  EXPECT_FALSE(isRedrawPending(k, id));
  // The sections come in subplot order: each section clips to its subplot.
  size_t at = 0;
  for (int32_t i = 0; i < 4; i++) {
    getSubplotRect(&r->subplots[i], &l, &rt, &t, &b);
    // Searching from just past the previous match forces the clips to appear in ascending subplot
    // order, and at the start it skips the clip of the whole figure at position 0.
    size_t found = log.find(call("pushClipRect", {l, rt, t, b}), at + 1);
    EXPECT_NE(found, std::string::npos) << i << "\n" << log;
    at = found;
  }

  // Copy with one selected subplot: recorded again at the copy's size.
  getCopyBounds(k, id, &l, &rt, &t, &b);
  // Subplots 0 and 2 are still selected here, so the left edge of the copy is the outer left edge
  // of subplot 0.
  EXPECT_EQ(l, r->subplots[0].outerLeft);
  r->selection = 0b0010;
  double screen[4];
  // Kept to compare after the copy: recording at 800 by 600 must not change the subplot's place on
  // the screen.
  getSubplotRect(&r->subplots[1], &screen[0], &screen[1], &screen[2], &screen[3]);
  host.drawing.log.clear();
  ASSERT_EQ(drawForCopy(&host.handle, id, 0, 800, 0, 600), 0) << host.err;
  k = host.kernel();
  r = findInstanceRecord(k, id);
  // Copying a selected subplot does not fill the background first, but it is still clipped to the
  // copy's area.
  EXPECT_EQ(host.drawing.log.find("fillRect 0 0 800 600 0"), std::string::npos);
  EXPECT_NE(host.drawing.log.find(call("pushClipRect", {0, 800, 0, 600})), std::string::npos)
      << host.drawing.log.substr(0, 300);
  double now[4];
  getSubplotRect(&r->subplots[1], &now[0], &now[1], &now[2], &now[3]);
  EXPECT_EQ(std::vector<double>(now, now + 4), std::vector<double>(screen, screen + 4));
  std::string list;
  double* data = nullptr;
  int32_t cells = 0;
  ASSERT_TRUE(findPlotBlock(getPlotMemory(k), id, &data, &cells));
  appendDisplayListText(data, cells, &list);
  EXPECT_NE(list.find("76 -1 -1 1 3\n"), std::string::npos) << list;  // the screen figure again
  // Without a selected subplot the whole figure is painted and copied.
  r->selection = 0;
  // With nothing selected the bounds are the whole figure area set above, again as left, right,
  // top, bottom.
  getCopyBounds(k, id, &l, &rt, &t, &b);
  EXPECT_EQ(std::vector<double>({l, rt, t, b}), std::vector<double>({0, 400, 0, 300}));
  host.drawing.log.clear();
  // This time the background is filled before anything else, unlike in the copy of a selected
  // subplot.
  EXPECT_EQ(drawForCopy(&host.handle, id, 0, 800, 0, 600), 0);
  EXPECT_EQ(host.drawing.log.rfind(
                call("pushClipRect", {0, 800, 0, 600}) + call("fillRect", {0, 0, 800, 600, 0}), 0),
            0u);
  EXPECT_EQ(drawForCopy(&host.handle, 77, 0, 1, 0, 1), KernelErrorNoInstance);
}

}  // namespace host_events_test
