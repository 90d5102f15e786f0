#include "kernel/subplot_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/instances.h"
#include "kernel/kernel_context.h"
#include "records/subplot_scales.h"
#include "tests/support/kernel_test_host.h"

namespace subplot_layout_test {

TEST(SubplotLayout, SpringShares) {
  const struct {
    double extent, a1, a2, k1, k2, k3, s1, s2;
  } cases[] = {
      {100, 10, 40, 1, 1, 0, 0, 0},                  // fixed size: only the right margin moves
      {100, 10, 40, 0.5, 0.5, 0.5, 0.1, 0.4},        // relative: in proportion to the lengths
      {100, 10, 40, 0, 1, 1, 1, 1},                  // elastic left margin takes the whole change
      {100, 10, 40, 1, 0, 1, 0, 1},                  // elastic width takes it
      {100, 0, 0, 0.5, 0.5, 0.5, 0, 0},              // an empty span at the leading edge stays
      {0, 0, 0, 0.5, 0.5, 0.5, 0, 0},                // no length at all: no defined share
      {100, 20, 60, 0.5, 1, 0.5, 1.0 / 3, 1.0 / 3},  // rigid width: margins share by length
  };
  for (const auto& c : cases) {
    double s1 = -1, s2 = -1;
    computeSpringShares(c.extent, c.a1, c.a2, c.k1, c.k2, c.k3, &s1, &s2);
    EXPECT_NEAR(s1, c.s1, 1e-15) << c.extent << " " << c.a1 << " " << c.k1;
    EXPECT_NEAR(s2, c.s2, 1e-15) << c.extent << " " << c.a1 << " " << c.k1;
  }
}

TEST(SubplotLayout, GridReducedToTheCapacity) {
  const struct {
    int32_t rows, columns, r, c;
  } cases[] = {
      {4, 7, 4, 6},
      {5, 5, 5, 5},
      {1, 30, 1, 25},
      {7, 4, 6, 4},
      {6, 6, 5, 5},
      {0, -3, 1, 1},
      {2147483647, 2147483647, 5, 5},
  };
  for (const auto& c : cases) {
    int32_t r = c.rows, col = c.columns;
    reduceSubplotGrid(25, &r, &col);
    EXPECT_EQ(r, c.r) << c.rows << " x " << c.columns;
    EXPECT_EQ(col, c.c) << c.rows << " x " << c.columns;
  }
}

}  // namespace subplot_layout_test

namespace subplot_layout_test {

struct Rect {
  double left, right, top, bottom;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.left << ", " << r.right << ", " << r.top << ", " << r.bottom << ")";
}

class LayoutTest : public ::testing::Test {
 protected:
  KernelTestHost host;
  KernelContext* k() { return host.kernel(); }
  InstanceRecord* record() { return findInstanceRecord(k(), 0); }
  Rect rect(int32_t i) {
    Rect r;
    getSubplotRect(&record()->subplots[i], &r.left, &r.right, &r.top, &r.bottom);
    return r;
  }
  void area(double left, double right, double top, double bottom) {
    setFigureArea(&host.handle, 0, left, right, top, bottom);
  }
  // Free layout with the given rectangles and all springs of one preset.
  void freeLayout(const std::vector<Rect>& rects, bool fixedSize) {
    InstanceRecord* r = record();
    r->freeLayout = 1;
    r->gridRows = int32_t(rects.size());
    r->gridColumns = 1;
    for (size_t i = 0; i < rects.size(); i++) {
      setSubplotPixelRect(&r->subplots[i], rects[i].left, rects[i].right, rects[i].top,
                          rects[i].bottom);
      setSpringPreset(r->freeLayoutSprings[i], fixedSize);
    }
  }
  void title(int32_t i, const char* text) { setSubplotTitle(&record()->subplots[i], text, -1); }
  std::string titles() {
    std::string s;
    for (int32_t i = 0; i < record()->gridRows * record()->gridColumns; i++)
      s += record()->subplots[i].title[0] ? record()->subplots[i].title : "-";
    return s;
  }
};

TEST_F(LayoutTest, GridCells) {
  const struct {
    int32_t rows, columns;
    Rect area;
    int32_t index;
    Rect expected;
  } cases[] = {
      {2, 3, {0, 300, 0, 200}, 0, {0, 100, 0, 100}},
      {2, 3, {0, 300, 0, 200}, 4, {100, 200, 100, 200}},
      {2, 3, {10, 310, 20, 220}, 5, {210, 310, 120, 220}},
      {1, 1, {0, 640, 0, 480}, 0, {0, 640, 0, 480}},
      // Top above bottom in value: the first row has the largest y.
      {2, 1, {0, 100, 200, 0}, 0, {0, 100, 200, 100}},
      {2, 1, {0, 100, 200, 0}, 1, {0, 100, 100, 0}},
      {5, 5, {0, 50, 0, 25}, 24, {40, 50, 20, 25}},
  };
  for (const auto& c : cases) {
    setSubplotGrid(k(), 0, c.rows, c.columns);
    area(c.area.left, c.area.right, c.area.top, c.area.bottom);
    EXPECT_EQ(rect(c.index), c.expected) << c.rows << " x " << c.columns << " #" << c.index;
  }
}

TEST_F(LayoutTest, GridChangesKeepOrPackRecords) {
  // A larger grid keeps every cell; new columns are filled from the end.
  setSubplotGrid(k(), 0, 2, 2);
  title(0, "A"), title(1, "B"), title(2, "C"), title(3, "D");
  setSubplotGrid(k(), 0, 2, 3);
  EXPECT_EQ(titles(), "AB-CD-");
  setSubplotGrid(k(), 0, 2, 2);
  EXPECT_EQ(titles(), "ABCD");

  // A smaller grid with nothing selected keeps the top row.
  setSubplotGrid(k(), 0, 1, 2);
  EXPECT_EQ(titles(), "AB");

  // With a selection it packs the selected subplots.
  setSubplotGrid(k(), 0, 2, 2);
  title(2, "C"), title(3, "D");
  record()->selection = 0x9;
  setSubplotGrid(k(), 0, 1, 2);
  EXPECT_EQ(titles(), "AD");
  EXPECT_EQ(record()->selection, 0u);
  EXPECT_EQ(record()->subplots[2].title[0], 0);  // slots past the grid are reset

  // 1 x 1 to 2 x 2 keeps the subplot in cell (0, 0); the other three slots
  // are reset (no plot, no handlers).
  setSubplotGrid(k(), 0, 1, 1);
  record()->subplots[0].plotRef = 7;
  record()->subplots[0].drawHandler = 40;
  for (int32_t i = 1; i < 4; i++) {
    record()->subplots[i].plotRef = 9;
    record()->subplots[i].drawHandler = 50;
    record()->subplots[i].mouseHandlers[SubplotMouseHandlerCount - 1] = 60;
  }
  setSubplotGrid(k(), 0, 2, 2);
  EXPECT_EQ(titles(), "A---");
  EXPECT_EQ(record()->subplots[0].plotRef * 100 + record()->subplots[0].drawHandler, 740);
  for (int32_t i = 1; i < 4; i++) {
    const SubplotRecord& s = record()->subplots[i];
    EXPECT_EQ(s.plotRef, -3) << i;
    EXPECT_EQ(s.drawHandler, -2) << i;
    for (int32_t handler : s.mouseHandlers) EXPECT_EQ(handler, -2) << i;
  }

  // Grids beyond the capacity are reduced.
  setSubplotGrid(k(), 0, 4, 7);
  EXPECT_EQ(record()->gridRows * 10 + record()->gridColumns, 46);
  setSubplotGrid(k(), 0, 1, 30);
  EXPECT_EQ(record()->gridColumns, 25);

  // A free layout with nothing selected packs all its subplots into a grid.
  freeLayout({{0, 10, 0, 10}, {20, 30, 0, 10}, {40, 50, 0, 10}}, true);
  title(0, "X"), title(1, "Y"), title(2, "Z");
  setSubplotGrid(k(), 0, 1, 2);
  EXPECT_EQ(record()->freeLayout, 0);
  EXPECT_EQ(titles(), "XY");

  // Springs belong to the slots: packing moves records, not springs.
  freeLayout({{0, 10, 0, 10}, {20, 30, 0, 10}}, true);
  setSpringPreset(record()->freeLayoutSprings[1], false);
  title(0, "X"), title(1, "Y");
  record()->selection = 0x2;
  setSubplotGrid(k(), 0, 1, 1);
  EXPECT_EQ(titles(), "Y");
  EXPECT_EQ(record()->freeLayoutSprings[0][SpringWidth], 1.0);
  EXPECT_EQ(record()->freeLayoutSprings[1][SpringWidth], 0.5);
}

TEST_F(LayoutTest, FreeLayoutFollowsTheSprings) {
  area(0, 400, 0, 300);
  freeLayout({{100, 200, 50, 150}}, true);
  area(0, 500, 0, 400);  // fixed size: the right and bottom margins take the change
  EXPECT_EQ(rect(0), (Rect{100, 200, 50, 150}));

  // Widening by 100 pixels moves no left edge and changes no width.
  area(0, 400, 0, 300);
  freeLayout({{0, 100, 0, 100}, {150, 390, 20, 280}, {300, 400, 200, 300}}, true);
  area(0, 500, 0, 300);
  EXPECT_EQ(rect(0), (Rect{0, 100, 0, 100}));
  EXPECT_EQ(rect(1), (Rect{150, 390, 20, 280}));
  EXPECT_EQ(rect(2), (Rect{300, 400, 200, 300}));

  area(0, 400, 0, 300);
  freeLayout({{100, 200, 50, 150}, {100, 300, 0, 300}}, false);
  area(0, 800, 0, 600);  // relative: everything doubles
  EXPECT_EQ(rect(0), (Rect{200, 400, 100, 300}));
  EXPECT_EQ(rect(1), (Rect{200, 600, 0, 600}));
  area(50, 450, 0, 300);  // x edges follow the new left edge
  EXPECT_EQ(rect(0), (Rect{150, 250, 50, 150}));

  // Rigid width and height, elastic margins: the subplot keeps its size and
  // the margins share the change by their lengths.
  area(0, 400, 0, 300);
  freeLayout({{100, 200, 50, 150}}, false);
  record()->freeLayoutSprings[0][SpringWidth] = 1;
  area(0, 600, 0, 300);
  EXPECT_NEAR(rect(0).left, 100 + 200.0 / 3, 1e-12);
  EXPECT_NEAR(rect(0).right, 200 + 200.0 / 3, 1e-12);
  EXPECT_EQ(rect(0).top, 50);

  // An empty subplot in an empty figure has no defined share: it stays put.
  area(0, 0, 0, 0);
  freeLayout({{0, 0, 0, 0}}, false);
  area(0, 100, 0, 100);
  EXPECT_EQ(rect(0), (Rect{0, 0, 0, 0}));
}

TEST_F(LayoutTest, FreeLayoutWithTheYAxisUp) {
  host.drawing.interface.yAxisUp = 1;
  setDrawingDriver(k(), &host.drawing.interface);
  area(0, 400, 300, 0);
  freeLayout({{100, 200, 250, 150}}, true);  // 50 below the top edge
  area(0, 400, 400, 0);  // fixed: the distance from the top stays, the bottom margin grows
  EXPECT_EQ(rect(0), (Rect{100, 200, 350, 250}));

  area(0, 400, 300, 0);
  freeLayout({{100, 200, 250, 150}}, false);
  area(0, 400, 600, 0);
  EXPECT_EQ(rect(0), (Rect{100, 200, 500, 300}));
}

TEST_F(LayoutTest, FreeLayoutFigureSize) {
  area(0, 200, 0, 100);
  freeLayout({{10, 50, 10, 30}}, false);
  setFreeLayoutFigureSize(k(), 0, 100, 50);  // laid out for half the size
  EXPECT_EQ(rect(0), (Rect{20, 100, 20, 60}));
  double w = 0, h = 0;
  EXPECT_TRUE(getFreeLayoutDesignSize(k(), 0, &w, &h));
  EXPECT_EQ(w * 1000 + h, 100050);

  // The same size as the area changes nothing.
  setFreeLayoutFigureSize(k(), 0, 200, 100);
  EXPECT_EQ(rect(0), (Rect{20, 100, 20, 60}));

  EXPECT_FALSE(getFreeLayoutDesignSize(k(), 7, &w, &h));
  EXPECT_EQ(w + h, 2.0);
}

TEST_F(LayoutTest, Queries) {
  uint8_t fixed = 1, relative = 1;
  EXPECT_FALSE(getFreeLayoutState(k(), 0, &fixed, &relative));
  EXPECT_EQ(fixed + relative, 0);
  EXPECT_EQ(getSingleSelectedSubplot(k(), 0), 0);  // 1 x 1 even with an empty mask
  EXPECT_EQ(getSingleSelectedSubplot(k(), 9), -1);

  setSubplotGrid(k(), 0, 2, 2);
  EXPECT_EQ(getSingleSelectedSubplot(k(), 0), -1);
  record()->selection = 0x4;
  EXPECT_EQ(getSingleSelectedSubplot(k(), 0), 2);
  record()->selection = 0x6;
  EXPECT_EQ(getSingleSelectedSubplot(k(), 0), -1);
  record()->selection = 0x10;  // beyond the grid: not a subplot
  EXPECT_EQ(getSingleSelectedSubplot(k(), 0), -1);

  freeLayout({{10, 50, 30, 60}, {40, 90, 5, 20}}, true);
  EXPECT_TRUE(getFreeLayoutState(k(), 0, &fixed, &relative));
  EXPECT_EQ(fixed * 10 + relative, 10);
  Rect bounds{};
  getFigureBounds(k(), 0, &bounds.left, &bounds.right, &bounds.top, &bounds.bottom);
  EXPECT_EQ(bounds, (Rect{10, 90, 5, 60}));
  int32_t rows = 0, columns = 0;
  getSubplotGrid(k(), 0, &rows, &columns);
  EXPECT_EQ(rows * 10 + columns, 21);
}

}  // namespace subplot_layout_test
