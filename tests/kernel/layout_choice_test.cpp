// The Layout menu's choices: a grid with an undo level and a redraw, and
// the free layout with its springs.
#include "kernel/layout_choice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_undo.h"
#include "kernel/name_table.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "records/subplot_scales.h"
#include "render/key_events.h"
#include "tests/support/kernel_test_host.h"

namespace layout_choice_test {

// An initialised application whose one figure plots its subplot's index.
class LayoutChoiceTest : public ::testing::Test {
 protected:
  // Builds the application in the order its parts depend on each other: the instance first, then
  // its items, its variables and the function "paint" that the draw handler names, and only then
  // the initialisation. The 400 by 300 area is set last, on the initialised instance.
  LayoutChoiceTest() {
    KernelContext* k = host.kernel();
    EXPECT_EQ(newInstance(k, &id), 0);
    ItemBuilder items(k, id, "app");
    items.textItem(ItemKindFigure, "Only");
    items.handler(ItemKindDraw, nameId(k, "paint"), {}, {});
    EXPECT_EQ(items.status(), 0);
    EXPECT_EQ(resetInstanceVariables(getVariableStore(k), id), 0);
    EXPECT_EQ(loadInstanceFunctions(k, id, "function paint\n plot(1);\nendfunction\n"), 0);
    EXPECT_EQ(initInstance(&host.handle, id), 0) << host.err;
    setFigureArea(&host.handle, id, 0, 400, 0, 300);
  }
  // Looks the record up again on each call, so that a test never reads through a pointer taken
  // before a layout change or an undo.
  InstanceRecord* record() { return findInstanceRecord(host.kernel(), id); }
  // _pl's grid and its count of numbers, as "rows columns: count".
  std::string layout() {
    // The count includes the two grid numbers. A 1 x 1 grid gives 2 + 6 = 8 and a 2 x 3 grid gives
    // 2 + 6 * 6 = 38, so a grid layout holds six numbers per subplot.
    std::istringstream in(storedValueText(host, id, SpecialLayout));
    std::vector<std::string> t;
    for (std::string w; in >> w;) t.push_back(w);
    // Guards the two reads below when the variable holds no layout yet.
    if (t.size() < 2) return "none";
    return t[0] + " " + t[1] + ": " + std::to_string(t.size());
  }

  KernelTestHost host;
  int32_t id = -1;
};

TEST_F(LayoutChoiceTest, GridWithUndo) {
  EXPECT_EQ(setSubplotGridWithUndo(&host.handle, 99, 2, 2), KernelErrorNoInstance);
  ASSERT_EQ(setSubplotGridWithUndo(&host.handle, id, 2, 3), 0) << host.err;
  EXPECT_EQ(record()->gridRows, 2);
  EXPECT_EQ(record()->gridColumns, 3);
  // Redrawn at once: six sections, the layout variables saved.
  std::string list = plotBlockText(host.kernel(), id);
  EXPECT_NE(list.find("76 -1 -1 1 5\n"), std::string::npos) << list;
  EXPECT_EQ(layout(), "2 3: 38");
  // One undo step goes back to the 1 x 1 figure.
  ASSERT_EQ(undoInstance(&host.handle, id), KernelStatusRedraw);
  // The product is 1 only for one row and one column.
  EXPECT_EQ(record()->gridRows * record()->gridColumns, 1);
  EXPECT_EQ(layout(), "1 1: 8");
}

TEST_F(LayoutChoiceTest, GridShortcuts) {
  struct Step {
    uint16_t key;
    int32_t rows, columns;
  };
  // Each step starts from the grid the previous key left, so the order matters. The last two rows
  // show the limit: "k" goes from 3 to 4 rows, and pressed again it stays at 4 but still asks for
  // a redraw.
  const Step steps[] = {{'j', 1, 1}, {'k', 2, 1}, {'m', 2, 2}, {'n', 2, 1}, {'j', 1, 1},
                        {'k', 2, 1}, {'k', 3, 1}, {'k', 4, 1}, {'k', 4, 1}};
  for (const Step& s : steps) {
    EXPECT_EQ(runDefaultShortcut(&host.handle, id, s.key), KernelStatusRedraw) << char(s.key);
    EXPECT_EQ(record()->gridRows, s.rows) << char(s.key);
    EXPECT_EQ(record()->gridColumns, s.columns) << char(s.key);
  }
}

TEST_F(LayoutChoiceTest, FreeLayoutKeepsTheRectangles) {
  ASSERT_EQ(setSubplotGridWithUndo(&host.handle, id, 2, 2), 0);
  // The rectangles are copied out before the layout changes, as the reference for both passes
  // below.
  double rect[4][4];
  for (int i = 0; i < 4; i++)
    getSubplotRect(&record()->subplots[i], &rect[i][0], &rect[i][1], &rect[i][2], &rect[i][3]);
  // The second pass starts from the fixed free layout of the first, not from the grid, and must
  // still find the original rectangles.
  for (bool fixed : {true, false}) {
    ASSERT_EQ(setFreeLayout(host.kernel(), id, fixed), 0);
    InstanceRecord* r = record();
    EXPECT_EQ(r->freeLayout, 1);
    // The 2 x 2 grid becomes a single column of four, so the number of subplots is kept.
    EXPECT_EQ(r->gridRows, 4);
    EXPECT_EQ(r->gridColumns, 1);
    uint8_t allFixed = 0, allRelative = 0;
    EXPECT_TRUE(getFreeLayoutState(host.kernel(), id, &allFixed, &allRelative));
    EXPECT_EQ(allFixed, fixed ? 1 : 0);
    EXPECT_EQ(allRelative, fixed ? 0 : 1);
    for (int i = 0; i < 4; i++) {
      double left, right, top, bottom;
      getSubplotRect(&r->subplots[i], &left, &right, &top, &bottom);
      // Compared exactly, without a tolerance: switching must not move an edge even by rounding.
      EXPECT_EQ(left, rect[i][0]) << i;
      EXPECT_EQ(right, rect[i][1]) << i;
      EXPECT_EQ(top, rect[i][2]) << i;
      EXPECT_EQ(bottom, rect[i][3]) << i;
    }
    // _pl holds ten numbers per subplot in free layout.
    EXPECT_EQ(layout(), "4 1: 42");
  }
  EXPECT_EQ(setFreeLayout(host.kernel(), 99, true), KernelErrorNoInstance);
  // Undo goes back to the grid.
  ASSERT_EQ(undoInstance(&host.handle, id), KernelStatusRedraw);
  // Each of the two setFreeLayout calls in the loop saved an undo level, so it takes two steps to
  // get back to the grid.
  ASSERT_EQ(undoInstance(&host.handle, id), KernelStatusRedraw);
  EXPECT_EQ(record()->freeLayout, 0);
  EXPECT_EQ(record()->gridRows, 2);
  EXPECT_EQ(record()->gridColumns, 2);
}

}  // namespace layout_choice_test
