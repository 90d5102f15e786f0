#include "kernel/plot_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/special_variables.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "records/subplot_scales.h"
#include "tests/support/kernel_test_host.h"

namespace plot_choice_test {

constexpr int Down = 0;  // mousedown's place among the mouse handlers
constexpr int Up = 3;
constexpr int Over = 5;

// An application with four figures:
//   First:  draw, mousedown _id 3, mousedown any
//   Second: mousedown any, mousedown _id 3, mouseover _id 2
//   Third:  fighandler with an output, then mouseup
//   Fourth: fighandler without outputs
class PlotChoiceTest : public ::testing::Test {
 protected:
  PlotChoiceTest() : k(host.kernel()) {
    EXPECT_EQ(newInstance(k, &id), 0);
    ItemBuilder items(k, id, "app");
    header = items.header();
    first = items.textItem(ItemKindFigure, "First") - header;
    draw = items.handler(ItemKindDraw, nameId(k, "paint"), {}, {});
    down3 = items.handler(ItemKindMouseDown, nameId(k, "press"), {}, {}, {3});
    downAny = items.handler(ItemKindMouseDown, nameId(k, "press"), {}, {}, {-1});
    second = items.textItem(ItemKindFigure, "Second") - header;
    downAny2 = items.handler(ItemKindMouseDown, nameId(k, "press"), {}, {}, {-1});
    down32 = items.handler(ItemKindMouseDown, nameId(k, "press"), {}, {}, {3});
    over2 = items.handler(ItemKindMouseOver, nameId(k, "press"), {}, {}, {2});
    third = items.textItem(ItemKindFigure, "Third") - header;
    all = items.handler(ItemKindFigHandler, nameId(k, "press"), {nameId(k, "v")}, {});
    up = items.handler(ItemKindMouseUp, nameId(k, "press"), {}, {}, {-1});
    fourth = items.textItem(ItemKindFigure, "Fourth") - header;
    all4 = items.handler(ItemKindFigHandler, nameId(k, "press"), {}, {});
    items.handler(ItemKindResize, nameId(k, "resized"), {}, {});
    EXPECT_EQ(items.status(), 0);
    EXPECT_EQ(resetInstanceVariables(getVariableStore(k), id), 0);
    EXPECT_EQ(loadInstanceFunctions(
                  k, id,
                  "function paint\n x = 1;\nendfunction\nfunction press\n x = 2;\nendfunction\n"
                  "function resized\n disp('resized');\nendfunction\n"),
              0)
        << host.err;
  }
  InstanceRecord* record() { return findInstanceRecord(host.kernel(), id); }
  SubplotRecord* subplot(int32_t i) { return &record()->subplots[i]; }

  KernelTestHost host;
  KernelContext* k;
  int32_t id = -1, header = 0;
  int32_t first, second, third, fourth;
  int32_t draw, down3, downAny, downAny2, down32, over2, all, up, all4;
};

TEST_F(PlotChoiceTest, ResolvesTheLastMatchingHandler) {
  FigureHandlers h;
  ASSERT_EQ(resolveFigureHandlers(k, id, first, 3, &h), 0);
  EXPECT_EQ(h.draw, draw);
  EXPECT_EQ(h.mouse[Down], downAny);
  EXPECT_EQ(h.mouse[Up], HandlerPositionNone);
  ASSERT_EQ(resolveFigureHandlers(k, id, first, 5, &h), 0);
  EXPECT_EQ(h.mouse[Down], downAny);

  ASSERT_EQ(resolveFigureHandlers(k, id, second, 3, &h), 0);
  EXPECT_EQ(h.draw, HandlerPositionNone);  // the first figure's draw is not this one's
  EXPECT_EQ(h.mouse[Down], down32);
  EXPECT_EQ(h.mouse[Over], HandlerPositionNone);
  ASSERT_EQ(resolveFigureHandlers(k, id, second, 5, &h), 0);
  EXPECT_EQ(h.mouse[Down], downAny2);
  ASSERT_EQ(resolveFigureHandlers(k, id, second, 2, &h), 0);
  EXPECT_EQ(h.mouse[Over], over2);
  EXPECT_EQ(h.mouseOverFiltered, 1);

  // A fighandler serves every kind; a later specific handler overrides it.
  ASSERT_EQ(resolveFigureHandlers(k, id, third, -1, &h), 0);
  EXPECT_EQ(h.draw, all);
  EXPECT_EQ(h.mouse[Down], all);
  EXPECT_EQ(h.mouse[9], all);
  EXPECT_EQ(h.mouse[Up], up);
  EXPECT_EQ(h.manipulation, 1);
  ASSERT_EQ(resolveFigureHandlers(k, id, fourth, -1, &h), 0);
  EXPECT_EQ(h.mouse[Over], all4);
  EXPECT_EQ(h.manipulation, 0);

  EXPECT_TRUE(figureHasMouseHandlers(k, id, first));
  EXPECT_FALSE(figureHasMouseHandlers(k, id, -3));

  // No plot: nothing, and no failure.
  ASSERT_EQ(resolveFigureHandlers(k, id, -3, -1, &h), 0);
  EXPECT_EQ(h.draw, HandlerPositionNone);
  EXPECT_EQ(h.manipulation, 1);
}

TEST_F(PlotChoiceTest, HandlerOfAMissingFunctionFails) {
  // A figure of a second instance whose handler names no function of its
  // library; the walk also ends at that instance's header.
  int32_t other = -1;
  ASSERT_EQ(newInstance(k, &other), 0);
  ItemBuilder items(k, other, "other");
  int32_t figure = items.textItem(ItemKindFigure, "Lone") - items.header();
  int32_t lone = items.handler(ItemKindDraw, nameId(k, "nowhere"), {}, {});
  ASSERT_EQ(loadInstanceFunctions(k, other, "function paint\n x = 1;\nendfunction\n"), 0)
      << host.err;
  FigureHandlers h;
  EXPECT_EQ(resolveFigureHandlers(k, other, figure, -1, &h), 122);
  EXPECT_EQ(h.draw, lone);  // set before the check failed

  // The last figure of the first instance stops at the second one's header.
  ASSERT_EQ(resolveFigureHandlers(k, id, fourth, -1, &h), 0);
  EXPECT_EQ(h.draw, all4);
}

TEST_F(PlotChoiceTest, SetsPlotsTitlesAndHandlers) {
  ASSERT_EQ(setSubplotsPlot(k, id, 0, 0, first, false), 0);
  EXPECT_EQ(subplot(0)->plotRef, first);
  EXPECT_STREQ(subplot(0)->title, "First");
  EXPECT_EQ(subplot(0)->drawHandler, draw);
  EXPECT_EQ(subplot(0)->mouseHandlers[Down], downAny);
  EXPECT_STREQ(getSubplotPlotName(k, id, 0, 0), "First");
  EXPECT_EQ(getSubplotPlotIndex(k, id, 0, 0), first);

  const struct {
    int32_t plotRef, stored;
    const char* title;
  } cases[] = {
      {-3, -3, ""},        {-5, -3, ""},  // other negative references mean no plot
      {-1, -3, ""},        {-2, -2, "???"},
      {1, -2, "???"},  // a position that is no figure item of the instance
      {100000, -2, "???"}, {second, second, "Second"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(setSubplotsPlot(k, id, 0, 0, c.plotRef, false), 0);
    EXPECT_EQ(subplot(0)->plotRef, c.stored) << c.plotRef;
    EXPECT_STREQ(subplot(0)->title, c.title) << c.plotRef;
  }
  // Second has no draw handler, so it has no name for the queries.
  EXPECT_EQ(getSubplotPlotName(k, id, 0, 0), nullptr);

  // An unchanged plot is kept unless forced.
  setSubplotsPlot(k, id, 0, 0, first, false);
  setSubplotTitle(subplot(0), "kept", -1);
  setSubplotsPlot(k, id, 0, 0, first, false);
  EXPECT_STREQ(subplot(0)->title, "kept");
  setSubplotsPlot(k, id, 0, 0, first, true);
  EXPECT_STREQ(subplot(0)->title, "First");
}

TEST_F(PlotChoiceTest, QueriesOfTheSelection) {
  setSubplotGrid(k, id, 2, 2);
  setSubplotsPlot(k, id, 1, 0, first, false);
  EXPECT_EQ(getSubplotPlotIndex(k, id, 1, 0), first);
  EXPECT_EQ(getSubplotPlotIndex(k, id, 0, 2), -1);  // no such column
  EXPECT_EQ(getSubplotPlotIndex(k, id, 2, 0), -1);
  EXPECT_EQ(getSubplotPlotIndex(k, 99, 0, 0), -2);
  record()->selection = 0x4;
  EXPECT_EQ(getSubplotPlotIndex(k, id, -1, -1), first);
  EXPECT_STREQ(getSubplotPlotName(k, id, -1, 0), "First");
  record()->selection = 0x6;
  EXPECT_EQ(getSubplotPlotIndex(k, id, -1, -1), -1);
  EXPECT_EQ(getSubplotPlotName(k, id, -1, -1), nullptr);

  // The selected subplots all take the plot.
  ASSERT_EQ(setSubplotsPlot(k, id, -1, -1, third, false), 0);
  EXPECT_EQ(getSubplotPlotIndex(k, id, 0, 1), third);
  EXPECT_EQ(getSubplotPlotIndex(k, id, 1, 0), third);
  EXPECT_EQ(getSubplotPlotIndex(k, id, 0, 0), -3);

  resetSubplotPlots(k, id);
  EXPECT_EQ(getSubplotPlotIndex(k, id, 1, 0), -3);
  EXPECT_EQ(subplot(2)->mouseHandlers[Down], HandlerPositionNone);
}

TEST_F(PlotChoiceTest, ChoosingPlots) {
  EXPECT_EQ(chooseSubplotPlot(&host.handle, 99, first), KernelErrorNoInstance);

  // A 1 x 1 grid: its one subplot is the selection.
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, first), 0);
  EXPECT_EQ(getSubplotPlotIndex(k, id, 0, 0), first);

  // A 2 x 2 grid with nothing selected: nothing changes.
  setSubplotGrid(k, id, 2, 2);
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, second), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(subplot(i)->plotRef, i == 0 ? first : -3);
  // -5 empties the selected subplots of a grid.
  record()->selection = 0x1;
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, -5), 0);
  EXPECT_EQ(subplot(0)->plotRef, -3);
}

// The choice redraws the figure at once: a section per subplot, the plot's
// draw handler run, and the layout variables saved.
TEST_F(PlotChoiceTest, ChoosingRedraws) {
  ASSERT_EQ(loadInstanceFunctions(k, id, "function paint\n plot([1 2]);\nendfunction\n"), 0);
  record()->running = 1;
  setSubplotGrid(k, id, 1, 2);
  record()->selection = 0x2;
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, first), 0) << host.err;
  EXPECT_EQ(plotBlockText(host.kernel(), id).substr(0, 26), "76 -1 -1 1 0\n76 -1 -1 1 1\n");
  EXPECT_NE(plotBlockText(host.kernel(), id).find("\n1 -1 1 13 "), std::string::npos);
  EXPECT_EQ(storedValueText(host, id, SpecialLayout).substr(0, 1), "1") << host.err;
  EXPECT_EQ(record()->redrawPending, 0);
}

TEST_F(PlotChoiceTest, FreeLayoutAddsAndRemovesSubplots) {
  setFigureArea(&host.handle, id, 0, 400, 0, 300);
  InstanceRecord* r = record();
  r->running = 1;  // initialised: the redraw after each choice keeps the layout
  r->freeLayout = 1;
  setSubplotPixelRect(&r->subplots[0], 10, 110, 20, 120);
  setSpringPreset(r->freeLayoutSprings[0], false);

  // Nothing selected: a new subplot one layout unit off subplot 0, selected.
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, first), 0);
  r = record();
  ASSERT_EQ(r->gridRows * r->gridColumns, 2);
  EXPECT_EQ(r->selection, 0x2u);
  double ux = k->drawingInterface->layoutUnitX, uy = k->drawingInterface->layoutUnitY;
  double left, right, top, bottom;
  getSubplotRect(&r->subplots[1], &left, &right, &top, &bottom);
  EXPECT_EQ(left, 10 + ux);
  EXPECT_EQ(right, 110 + ux);
  EXPECT_EQ(top, 20 + uy);
  EXPECT_EQ(bottom, 120 + uy);
  EXPECT_EQ(r->subplots[1].plotRef, first);
  EXPECT_EQ(r->freeLayoutSprings[1][SpringLeft], 0.5);  // subplot 0 has relative springs

  // With a selection the selected subplot changes its plot instead.
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, second), 0);
  EXPECT_EQ(record()->gridRows, 2);
  EXPECT_EQ(record()->subplots[1].plotRef, second);

  // Removing: the selected subplot goes, the others move up.
  record()->selection = 0x1;
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, -3), 0);
  EXPECT_EQ(record()->gridRows, 1);
  EXPECT_EQ(record()->subplots[0].plotRef, second);
  // Removing every subplot keeps one, empty.
  record()->selection = 0x1;
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, -3), 0);
  EXPECT_EQ(record()->gridRows, 1);
  EXPECT_EQ(record()->subplots[0].plotRef, -3);
  EXPECT_STREQ(record()->subplots[0].title, "");
}

TEST_F(PlotChoiceTest, FullFreeLayoutChangesTheSelection) {
  InstanceRecord* r = record();
  r->running = 1;
  r->freeLayout = 1;
  r->gridRows = 25;
  r->gridColumns = 1;
  resetSubplotPlots(k, id);  // slots that came into use show nothing
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, first), 0);
  EXPECT_EQ(record()->gridRows, 25);
  EXPECT_EQ(record()->selection, 0u);  // nothing selected: nothing changed
  record()->selection = 1u << 24;
  ASSERT_EQ(chooseSubplotPlot(&host.handle, id, first), 0);
  EXPECT_EQ(record()->gridRows, 25);
  EXPECT_EQ(record()->subplots[24].plotRef, first);
}

TEST_F(PlotChoiceTest, UserInterfaceOptions) {
  EXPECT_TRUE(isLayoutEditable(k, id));
  EXPECT_FALSE(isLayoutEditable(k, 0));  // declares no figure
  EXPECT_FALSE(isLayoutEditable(k, 99));
  EXPECT_TRUE(applicationMenusAllowed(k, id));
  EXPECT_TRUE(applicationMenusAllowed(k, 99));
  record()->uiOptions = 0x22;
  EXPECT_FALSE(isLayoutEditable(k, id));
  EXPECT_FALSE(applicationMenusAllowed(k, id));
}

TEST_F(PlotChoiceTest, RunningInstance) {
  // A new plot empties the subplot's _param.
  record()->running = 1;
  ASSERT_EQ(storeVariableText(host, id, SpecialSubplotParams, "{7, 8}"), 0);
  ASSERT_EQ(setSubplotsPlot(k, id, 0, 0, first, false), 0);
  EXPECT_EQ(storedValueText(host, id, SpecialSubplotParams), "{[],8}");

  // The figure area runs the resize handlers, only while the instance runs.
  setFigureArea(&host.handle, id, 0, 100, 0, 100);
  EXPECT_EQ(host.out, "resized\n");
  record()->running = 0;
  setFigureArea(&host.handle, id, 0, 200, 0, 100);
  EXPECT_EQ(host.out, "resized\n");
}

}  // namespace plot_choice_test
