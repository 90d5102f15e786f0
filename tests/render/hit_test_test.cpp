/*
 * Checks which element of a subplot a pointer position touches and what the event record then says
 * about it. The tests commit a hand-built display list to a HitFigure, hit it at pixel positions
 * and read the event record, and some also read the committed list, the instance or the subplot,
 * which a press can change. The rules for choosing between records form a table, and one loop runs
 * each row on a new figure. Data (5, 50) lies at pixel (250, 170) and the reach is 20 px, so
 * offsets are chosen in pixels: 0.25 in x is 10 px.
 */
#include "render/hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "records/subplot_scales.h"
#include "render/legend.h"
#include "tests/render/hit_fixture.h"

namespace hit_test_test {

// Marks a table entry that is not to be compared. It has to be tested with isnan, as NaN is not
// equal even to itself.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int Plot = DisplayItemKindPlot;

TEST(HitTest, PointerAloneAndSubplotsWithoutPlot) {
  HitFigure f;
  // The point (1, 10) lies at pixel (90, 290), far out of reach of (250, 170). It gives the figure
  // a block and a section, without which the hit would fail.
  f.commit(HitList{}.polyline(Plot, 1, 1, {1, 10}));
  ASSERT_TRUE(f.hit(pixelX(5), pixelY(50)));
  EXPECT_EQ(f.e.validBits, 0x2du);
  EXPECT_EQ(f.e.x, 5);
  EXPECT_EQ(f.e.x1, 5);
  EXPECT_EQ(f.e.y, 50);
  EXPECT_EQ(f.e.y1, 50);
  EXPECT_EQ(f.e.id, -1);
  EXPECT_EQ(f.e.nb, -1);
  EXPECT_EQ(f.e.ix, -1);
  EXPECT_EQ(f.e.pressPixelX, pixelX(5));
  // The modifier adds 0x400 to the pointer's 0x2d and changes no other bit.
  ASSERT_TRUE(f.hit(pixelX(5), pixelY(50), true));
  EXPECT_EQ(f.e.validBits, 0x42du);

  // Without a plot the pointer has no data coordinates to report, so no bit is set. The hit still
  // succeeds, because the section exists.
  f.subplot()->used = 0;
  EXPECT_TRUE(f.hit(pixelX(5), pixelY(50)));
  EXPECT_EQ(f.e.validBits, 0u);

  // Clearing keeps everything but the subplot, the bits and the scale.
  f.e.subplotIndex = 3;
  f.e.validBits = 0x3812;
  f.e.alternateScale = 1;
  f.e.x0 = 4;
  f.e.id = 9;
  // Because x0 and id outlive the clearing, a value in the record means something only while its
  // bit in validBits is set.
  clearEventRecord(&f.e);
  EXPECT_EQ(f.e.subplotIndex, 0);
  EXPECT_EQ(f.e.validBits, 0u);
  EXPECT_EQ(f.e.alternateScale, 0);
  EXPECT_EQ(f.e.x0, 4);
  EXPECT_EQ(f.e.id, 9);
}

TEST(HitTest, NoBlockOrNoSectionFails) {
  HitFigure f;
  EXPECT_FALSE(f.hit(100, 100));
  EXPECT_EQ(f.e.validBits, 0u);
  // The block now exists, but its only marker names subplot 1, so subplot 0 has no section.
  f.commit({DisplayItemKindSectionMarker, -1, -1, 1, 1});
  EXPECT_FALSE(f.hit(pixelX(5), pixelY(50)));
  EXPECT_EQ(f.e.validBits, 0x2du);  // the pointer was written before the section was looked for
}

// One section per case: which candidate wins, with what.
struct Case {
  std::string name;
  HitList list;
  double x, y;  // pixels
  int32_t id, nb, ix;
  // In these cases 0x800 goes with id, 0x1000 with nb and 0x2000 with ix. The pointer alone gives
  // 0x2d and a touched point adds 0x12 for x0 and y0, so a vertex gives 0x2d + 0x12 + 0x3800 =
  // 0x383f.
  uint32_t bits;
  // NaN leaves the value unchecked in CandidateRules.
  double x0 = NaN, y0 = NaN, ex = NaN;
  uint8_t alternate = 0;
};

std::vector<Case> candidateCases() {
  const double px = pixelX(5), py = pixelY(50);      // (250, 170)
  auto line = [](HitList& l, double id, double c) {  // y = c
    // The cells after the style are the factors of x and y and the right-hand side: 0 x + 1 y = c.
    return l.shortStyled(DisplayItemKindLine, id, 1, {0, 1, c});
  };
  auto region = [](HitList& l, double id) {  // x 4..6, y 40..60
    return l.add(DisplayItemKindActiveRegion, id, 1, {4, 4, 6, 6, 4, 40, 40, 60, 60});
  };
  std::vector<Case> cases;
  {
    // The line runs at pixel row 172 and the vertex at column 265. A vertex within reach wins over
    // a line, however much nearer the line is.
    HitList l;
    line(l, 1, 50 - 2.0 / 3);             // 2 px below the pointer
    l.polyline(Plot, 2, 4, {5.375, 50});  // 15 px to the right
    cases.push_back({"vertex 15 px beats an earlier line 2 px", l, px, py, 2, 4, 1, 0x383f, 5.375});
  }
  {
    HitList l;
    l.polyline(Plot, 2, 4, {5.375, 50});
    line(l, 1, 50 - 2.0 / 3);
    cases.push_back({"a later line does not replace a vertex", l, px, py, 2, 4, 1, 0x383f, 5.375});
  }
  {
    HitList l;
    // The points lie at columns 240 and 260, both 10 px from the pointer. A later candidate of the
    // same sort must be strictly nearer to win.
    l.polyline(Plot, 1, 1, {4.75, 50}).polyline(Plot, 2, 2, {5.25, 50});
    cases.push_back({"equal distance keeps the earlier record", l, px, py, 1, 1, 1, 0x383f, 4.75});
  }
  {
    HitList l;
    l.polyline(Plot, 3, 1, {4.75, 5.25, 50, 50});
    cases.push_back({"equal distance keeps the earlier vertex", l, px, py, 3, 1, 1, 0x383f, 4.75});
  }
  {
    HitList l;
    region(l, 1);
    line(l, 2, 50 - 2.0 / 3);
    cases.push_back({"a line does not replace a region", l, px, py, 1, -1, -1, 0x82d});
  }
  {
    HitList l;
    // Both regions contain the pointer and the later one wins, the reverse of the rule for points
    // at equal distance.
    region(l, 1);
    region(l, 2);
    cases.push_back({"a later area replaces an earlier one", l, px, py, 2, -1, -1, 0x82d});
  }
  {
    HitList l;
    region(l, 1);
    l.polyline(Plot, 2, 3, {5.25, 50});
    cases.push_back({"a point replaces an area", l, px, py, 2, 3, 1, 0x383f, 5.25});
  }
  {
    HitList l;
    l.add(DisplayItemKindImage8, 4, 1, {0, 1, 1, 4, 40, 2, 20});  // pixels 210..290 x 140..200
    cases.push_back({"on an image's edge is outside", l, 210, py, -1, -1, -1, 0x2d});
  }
  {
    HitList l;
    l.add(DisplayItemKindImage8, 4, 1, {0, 1, 1, 4, 40, 2, 20});
    // The touched point is the pointer itself: (211 - 50) / 40 = 4.025.
    cases.push_back({"just inside an image", l, 211, py, 4, 1, -1, 0x183f, 4.025, 50});
  }
  {
    HitList l;
    l.add(DisplayItemKindTextField, 5, 2, {100, 200, 100, 120, 0, 0, 0, 0});
    cases.push_back({"a number field's right edge is inside", l, 200, 110, 5, 2, -1, 0x182d});
  }
  {
    HitList l;
    l.add(DisplayItemKindTextField, 5, 2, {100, 200, 100, 120, 0, 0, 0, 0});
    cases.push_back({"a number field's bottom edge is outside", l, 150, 120, -1, -1, -1, 0x2d});
  }
  {
    HitList l;
    // The points are (1, 10), (5, 50) and (9, 90). With the last two ignored only (1, 10) is left,
    // and its pixel (90, 290) is out of reach.
    l.polyline(DisplayItemKindArea, 6, 1, {1, 5, 9, 10, 50, 90});
    cases.push_back({"a filled line ignores its last two points", l, px, py, -1, -1, -1, 0x2d});
  }
  {
    HitList l;
    l.polyline(Plot, 6, 1, {1, 5, 9, 10, 50, 90});
    cases.push_back({"the same points as a line", l, px, py, 6, 1, 2, 0x383f, 5});
  }
  {
    HitList l;
    l.polyline(Plot, -1, 1, {5, 50});
    cases.push_back({"a record with id -1 is never hit", l, px, py, -1, -1, -1, 0x2d});
  }
  {
    HitList l;
    // On the alternate scale set in CandidateRules, y = 5 lies at 320 - 30 * 5 = 170, right under
    // the pointer. On the normal scale it would be at 305 and missed.
    l.add(DisplayItemKindAltScale, -1, -1, {1}).polyline(Plot, 7, 1, {5, 5});
    Case c{"an alternate-scale record with id -1 acts", l, px, py, 7, 1, 1, 0x383f, 5, 5};
    c.alternate = 1;
    cases.push_back(c);
  }
  {
    HitList l;
    // Three columns share 400 px from 50, so 360 is in column int(310 / 133.3) = 2. Column 0 is
    // the label, which makes this button 2.
    l.add(DisplayItemKindRadioButton, 8, 1, buttonRow(0, 3, 160, 180));
    cases.push_back({"button columns without tab stops", l, 360, py, 8, 1, -1, 0x1803, 0, NaN, 2});
  }
  {
    HitList l;
    l.add(DisplayItemKindTabs, -1, -1, {1, 300, 0});
    // The single stop at 300 replaces the even columns. The same pointer is now in the first
    // column after the label, so button 1 is hit.
    l.add(DisplayItemKindRadioButton, 8, 1, buttonRow(0, 3, 160, 180));
    cases.push_back({"a tab record with id -1 acts", l, 360, py, 8, 1, -1, 0x1803, 0, NaN, 1});
  }
  {
    HitList l;
    l.add(DisplayItemKindVertControls, -1, -1, {1});
    l.add(DisplayItemKindRadioButton, 8, 1, buttonRow(0, 3, 160, 180));
    l.add(DisplayItemKindPopupMenu, 9, 1, popup(1, 2, 300, 400, 160, 180));
    l.add(DisplayItemKindTextField, 5, 2, {200, 300, 160, 180, 0, 0, 0, 0});
    cases.push_back(
        {"no rows, menus or fields under vertical controls", l, 360, py, -1, -1, -1, 0x2d});
  }
  {
    HitList l;
    // A curve point also sets 0x100 for its third coordinate. The nearer vertex takes over id, nb
    // and ix, but that bit remains: 0x383f + 0x100 = 0x393f.
    l.polyline(DisplayItemKindCurve, 1, 1, {5.25, 50, 7});  // 10 px, q = 7
    l.polyline(Plot, 2, 2, {5.05, 50});                     // 2 px
    cases.push_back({"bits of an earlier candidate stay", l, px, py, 2, 2, 1, 0x393f, 5.05});
  }
  {
    HitList l;
    l.polyline(Plot, 1, 1, {5, 50});
    // The pointer at 250 stands for 7.5 on the track 100..300, yet both x and x0 report the
    // thumb's value 4.
    l.add(DisplayItemKindSlider, 2, 3, slider(0, 10, 100, 300, 160, 180, {4}));
    cases.push_back({"a control replaces a vertex", l, px, py, 2, 3, 1, 0x3803, 4, NaN, 4});
  }
  {
    HitList l;
    l.add(DisplayItemKindSlider, 2, 3, slider(0, 10, 100, 300, 160, 180, {4}));
    l.polyline(Plot, 1, 1, {5, 50});
    cases.push_back({"a vertex does not replace a control", l, px, py, 2, 3, 1, 0x3803, 4});
  }
  {
    HitList l;
    // The second circle has centre (5, 50) and radius 1, so its right end (6, 50) is at column
    // 290, 5 px from the pointer. Its place in the record makes nb 2.
    l.shortStyled(DisplayItemKindCircle, 3, 1, {2, 0, 5, 0, 50, 1, 1});  // circles 1 and 2
    cases.push_back(
        {"circle: its number and nearest point", l, px + 45, py, 3, 2, 1, 0x183f, 6, 50});
  }
  {
    HitList l;
    l.shortStyled(DisplayItemKindBar, 4, 2, {0, 1, 1, 5, 50});
    cases.push_back({"bar: its value end", l, px + 5, py + 5, 4, 2, 1, 0x383f, 5, 50});
  }
  {
    HitList l;
    l.shortStyled(DisplayItemKindBar, 4, 2, {2, 1, 1, 5, 50, 10});
    cases.push_back(
        {"bar with bases: the base end", l, px, pixelY(10) - 2, 4, 2, 1, 0x383f, 5, 10});
  }
  {
    HitList l;
    // With bases the two ends of a bar have numbers of their own: the base end keeps the record's
    // index 2 and the value end gets 3.
    l.shortStyled(DisplayItemKindBar, 4, 2, {2, 1, 1, 5, 50, 10});
    cases.push_back({"bar with bases: the value end", l, px, py, 4, 3, 1, 0x383f, 5, 50});
  }
  {
    HitList l;
    l.shortStyled(DisplayItemKindPcolor, 5, 1, {0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"cells on sample lines", l, pixelX(2.5), pixelY(2.5), 5, -1, 5, 0x282d});
  }
  {
    HitList l;
    std::vector<double> p{10, 3, 3};
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) p.push_back(c + 1);
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) p.push_back(r + 1);
    p.resize(p.size() + 9, 0.0);
    l.shortStyled(DisplayItemKindPcolor, 5, 1, p);
    cases.push_back({"cells of points", l, pixelX(2.5), pixelY(2.5), 5, -1, 5, 0x282d});
  }
  return cases;
}

TEST(HitTest, CandidateRules) {
  for (const Case& c : candidateCases()) {
    SCOPED_TRACE(c.name);
    HitFigure f;
    f.subplot()->altOffset = 320;
    // Puts alternate y 0..10 on the same pixel rows, 320 to 20, as the normal 0..100.
    f.subplot()->altScale = -30;
    f.commit(c.list);
    ASSERT_TRUE(f.hit(c.x, c.y));
    EXPECT_EQ(f.e.validBits, c.bits);
    EXPECT_EQ(f.e.id, c.id);
    EXPECT_EQ(f.e.nb, c.nb);
    EXPECT_EQ(f.e.ix, c.ix);
    if (!std::isnan(c.x0)) {
      EXPECT_DOUBLE_EQ(f.e.x0, c.x0);
    }
    if (!std::isnan(c.y0)) {
      EXPECT_DOUBLE_EQ(f.e.y0, c.y0);
    }
    if (!std::isnan(c.ex)) {
      EXPECT_DOUBLE_EQ(f.e.x, c.ex);
    }
    EXPECT_EQ(f.e.alternateScale, c.alternate);
    // An alternate-scale record switches the subplot during the walk. The switch must be undone by
    // the end, or later work on the subplot would start on the wrong scale.
    EXPECT_FALSE(f.subplot()->drawUsesAlternate);
  }
}

TEST(HitTest, FrequencyResponsesAtThePointersFrequency) {
  // 1 / (s + 1) continuous; 1 / (z - 0.5) sampled every 0.1.
  const std::vector<double> continuous{0, 1, 1, 1, 1}, discrete{0.1, 0, 1, 1, 1, -0.5};
  // The sampled system is evaluated at z = exp(i w T), here with w = 1 and T = 0.1.
  std::complex<double> h = 1.0 / (std::exp(std::complex<double>(0, 0.1)) - 0.5);
  struct {
    int kind;
    std::vector<double> payload;
    double expected;
  } cases[] = {{21, continuous, std::sqrt(0.5)},
               {22, continuous, -std::atan(1.0)},
               {25, discrete, std::abs(h)},
               {26, discrete, std::arg(h)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    HitFigure f;
    f.subplot()->yOffset = 170;  // y -1.5 .. 1.5
    f.subplot()->yScale = -100;
    f.commit(HitList{}.add(c.kind, 3, 2, c.payload));
    // The pointer's x picks the frequency 1 and only the vertical distance counts: 3 px touches
    // the curve, 21 px below does not.
    ASSERT_TRUE(f.hit(pixelX(1), 170 - 100 * c.expected + 3));
    EXPECT_EQ(f.e.validBits, 0x183fu);
    EXPECT_EQ(f.e.id, 3);
    EXPECT_EQ(f.e.nb, 2);
    EXPECT_EQ(f.e.x0, 1);
    EXPECT_NEAR(f.e.y0, c.expected, 1e-12);
    ASSERT_TRUE(f.hit(pixelX(1), 170 - 100 * c.expected + 21));
    EXPECT_EQ(f.e.id, -1);
  }
}

TEST(HitTest, EquationLineTouchesItsNearestPoint) {
  HitFigure f;
  f.commit(HitList{}.shortStyled(DisplayItemKindLine, 2, 1, {1, 1, 10}));  // x + y = 10
  // The line runs in pixels from (50, 290) at x = 0 to (450, 320) at x = 10.
  double ax = 50, ay = 290, dx = 400, dy = 30;
  for (double t : {0.1, 0.5, 0.9}) {
    for (double off : {-12.0, 7.0}) {
      // The shift (-off * 30 / 400, off) is at a right angle to the line's direction (400, 30), so
      // the nearest point stays at parameter t whatever the offset.
      double x = ax + t * dx - off * dy / 400, y = ay + t * dy + off * dx / 400;
      ASSERT_TRUE(f.hit(x, y));
      ASSERT_EQ(f.e.id, 2);
      EXPECT_EQ(f.e.validBits, 0x183fu);
      EXPECT_NEAR(f.e.x0 + f.e.y0, 10, 1e-9);
      EXPECT_NEAR(pixelX(f.e.x0), ax + t * dx, 1e-9);
      EXPECT_NEAR(pixelY(f.e.y0), ay + t * dy, 1e-9);
    }
  }
}

// The row's value is 5. A check button flips its own bit, so button 2 gives 5 ^ 2 = 7 and button 1
// gives 5 ^ 1 = 4. A radio button gives its number, and both keep the old value in x0. A push
// button reports its number in ix as well.
TEST(HitTest, ButtonRows) {
  // Three columns of 133.3 px from 50: the label, then buttons 1 and 2.
  struct {
    int kind;
    double x;
    uint32_t bits;
    double ex, x0;
    int32_t ix;
  } cases[] = {
      {DisplayItemKindCheckButton, 60, 0x2d, NaN, NaN, -1},  // the label cell
      {DisplayItemKindCheckButton, 350, 0x1803, 7, 5, -1},   // bit 1 of 5 toggled
      {DisplayItemKindCheckButton, 200, 0x1803, 4, 5, -1},
      {DisplayItemKindRadioButton, 350, 0x1803, 2, 5, -1},
      {DisplayItemKindButton, 350, 0x3800, 2, NaN, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    HitFigure f;
    f.commit(HitList{}.add(c.kind, 6, 3, buttonRow(5, 3, 100, 110)));
    ASSERT_TRUE(f.hit(c.x, 105));
    EXPECT_EQ(f.e.validBits, c.bits);
    EXPECT_EQ(f.e.ix, c.ix);
    if (std::isnan(c.ex)) {
      EXPECT_EQ(f.e.id, -1);
      continue;
    }
    EXPECT_EQ(f.e.id, 6);
    EXPECT_EQ(f.e.nb, 3);
    EXPECT_EQ(f.e.x, c.ex);
    if (!std::isnan(c.x0)) {
      EXPECT_EQ(f.e.x0, c.x0);
    }
    EXPECT_EQ(f.subplot()->activeControlId, 6);
    EXPECT_EQ(f.subplot()->activeControlIndex, 3);
  }
}

// Halfway along 1..100 the logarithmic value is 1 * 100^0.5 = 10. Limits that allow no logarithm
// give the minimum instead. The two thumbs coincide, so the first is taken and ix is 1.
TEST(HitTest, SlidersReportValuesAndNeverNaN) {
  struct {
    const char* name;
    int kind;
    double minimum, maximum, value, along;
    double ex;
  } cases[] = {
      {"linear: the nearest thumb's value", DisplayItemKindSlider, 0, 10, 4, 250, 4},
      {"logarithmic: the value at the pointer", DisplayItemKindSliderL, 1, 100, 4, 200, 10},
      {"no range", DisplayItemKindSlider, 3, 3, 3, 250, 3},
      {"logarithmic from 0", DisplayItemKindSliderL, 0, 10, 4, 250, 0},
      {"logarithmic to -1", DisplayItemKindSliderL, 1, -1, 0.5, 250, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HitFigure f;
    // Controls can be hit without a plot, and the pointer's own bits are then missing from 0x3803.
    f.subplot()->used = 0;
    f.commit(HitList{}.add(c.kind, 2, 1,
                           slider(c.minimum, c.maximum, 100, 300, 160, 180, {c.value, c.value})));
    ASSERT_TRUE(f.hit(c.along, 170));
    EXPECT_EQ(f.e.validBits, 0x3803u);
    EXPECT_NEAR(f.e.x, c.ex, 1e-12);
    EXPECT_EQ(f.e.x0, c.value);
    EXPECT_EQ(f.e.ix, 1);
    EXPECT_EQ(f.subplot()->activeControlValues[0], c.minimum);
    EXPECT_EQ(f.subplot()->activeControlValues[1], c.maximum);
    f.drag(c.along, 170);
    EXPECT_FALSE(std::isnan(f.e.x1));
  }
}

TEST(HitTest, PressesOpenMenusAndStartEdits) {
  HitFigure f;
  f.record()->idleState = 2;
  f.commit(HitList{}
               .add(DisplayItemKindPopupMenu, 9, 4, popup(2, 3, 183, 300, 100, 110))
               .add(DisplayItemKindTextField, 5, 2, {100, 200, 130, 150, 0, 0, 0, 0}));
  // Without a press the hit is reported but nothing may be written: the menu stays closed and the
  // idle state stays 2.
  ASSERT_TRUE(f.hit(200, 105, false, false));  // hover: nothing changes
  // The marker takes 5 cells and the menu's header 4, so payload cell 1, the open item, is at 10.
  EXPECT_EQ(f.list()[5 + 4 + 1], -1);
  EXPECT_EQ(f.record()->idleState, 2);
  ASSERT_TRUE(f.hit(200, 105));
  EXPECT_EQ(f.e.validBits, 0x803u);
  EXPECT_EQ(f.e.id, 9);
  EXPECT_EQ(f.e.x, 1);
  EXPECT_EQ(f.e.x0, 2);
  EXPECT_EQ(f.list()[5 + 4 + 1], 2);  // opened on the current item
  EXPECT_EQ(f.subplot()->activeControlId, 9);
  EXPECT_EQ(f.record()->idleState, 1);
  EXPECT_EQ(f.record()->idlePausedFlag, 1);

  ASSERT_TRUE(f.hit(150, 140));
  EXPECT_EQ(f.e.validBits, 0x182du);
  EXPECT_EQ(f.record()->editSubplot, 0);
  // The field's record starts after the marker's 5 cells and the menu's 4 header and 10 payload
  // cells, at 19.
  EXPECT_EQ(f.record()->editRecordOffset, 5 + 4 + 10);
  EXPECT_EQ(f.record()->editSelStart, 0);
  EXPECT_EQ(f.record()->editSelEnd, 32000);
}

// Item cells no number of an item (the most negative integer, NaN) read as
// no item, without overflow, in hit testing and dragging alike.
TEST(HitTest, MenuItemCellsOutOfRange) {
  for (double current : {-2147483648.0, std::nan(""), -1e300}) {
    HitFigure f;
    f.commit(HitList{}.add(DisplayItemKindPopupMenu, 9, 4, popup(current, 3, 183, 300, 100, 110)));
    ASSERT_TRUE(f.hit(200, 105));
    EXPECT_EQ(f.e.x, 1);
    EXPECT_EQ(f.e.x0, 0);
    f.drag(200, 130);
    EXPECT_GE(f.e.x1, 1);
  }
}

TEST(HitTest, ControlsAreLaidOutBeforeTheirTest) {
  HitFigure f;
  f.subplot()->used = 0;
  f.commit(HitList{}.add(DisplayItemKindSlider, 2, 1, slider(0, 10, 0, 0, 0, 0, {5})));
  // The slider's extents are all zero and without a drawing interface they cannot be worked out,
  // so the hit fails.
  EXPECT_FALSE(hitTestSubplot(f.k, f.id, 0, f.subplot(), {250, 170, 20, false, true}, &f.e, nullptr,
                              nullptr));
  EXPECT_EQ(f.e.validBits, 0u);
  // This hit touches nothing. It is made so that the layout writes the slider's extents into the
  // committed list.
  ASSERT_TRUE(f.hit(0, 0));
  std::vector<double> list = f.list();
  // Points into the local copy, so it stays valid when the next hit writes to the block.
  const double* p = &list[5 + 4];
  ASSERT_NE(p[3], p[4]);
  ASSERT_TRUE(f.hit((p[3] + p[4]) / 2, (p[5] + p[6]) / 2));
  EXPECT_EQ(f.e.validBits, 0x3803u);
  EXPECT_EQ(f.e.x0, 5);
}

TEST(HitTest, MovableLegendIsGrabbed) {
  HitFigure f;
  f.subplot()->optionFlags |= OptionLegend;
  std::vector<double> legend{1, 1};
  legend.resize(2 + DisplayStyleFullCells, 0.0);
  legend.push_back(0);
  // Writes the text over the last cell, so the cell has to be there first.
  writeDisplayText(&legend.back(), "a", 1);
  f.commit(HitList{}.polyline(Plot, 1, 1, {5, 50}).add(DisplayItemKindLegend, -1, -1, legend));
  LegendLayout box;
  ASSERT_TRUE(
      layoutLegend(f.subplot(), 1, 1, "a", true, f.interface(), f.host.drawing.context(), &box));
  ASSERT_TRUE(f.hit(box.centreX + 2, box.centreY - 1, true));
  EXPECT_EQ(f.e.validBits, 0x10000u);
  // The stored offset is the box centre minus the pointer, so 2 px right of the centre gives -2.
  EXPECT_EQ(f.e.directDx, -2);
  EXPECT_EQ(f.e.directDy, 1);
  f.subplot()->optionFlags &= ~OptionLegend;
  ASSERT_TRUE(f.hit(box.centreX + 2, box.centreY - 1));
  EXPECT_EQ(f.e.validBits & 0x10000u, 0u);
}

TEST(HitTest, SubplotSections) {
  HitFigure f;
  int32_t at = -1;
  EXPECT_FALSE(findSubplotSection(f.k, f.id, 0, &at));
  // Records before the first marker are section 0.
  std::vector<double> list{1, -1, -1, 0, 76, -1, -1, 1, 2, 76, -1, -1, 1, 1, 57, -1, -1, 0};
  // The records start at cells 0, 4, 9 and 14. The markers at 4 and 9 name subplots 2 and 1, so
  // the sections need not be in number order, and -1 finds the record of kind 57 at 14.
  f.commit(list);
  struct {
    int32_t subplot;
    bool found;
    int32_t position;
  } cases[] = {{0, true, 0}, {2, true, 4}, {1, true, 9}, {3, false, -1}, {-1, true, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subplot);
    at = -1;
    EXPECT_EQ(findSubplotSection(f.k, f.id, c.subplot, &at), c.found);
    if (c.found) {
      EXPECT_EQ(at, c.position);
    }
  }
  // Cuts from the marker of subplot 1 at cell 9 to the end, whatever follows that section.
  truncateAtSubplotSection(f.k, f.id, 1);
  EXPECT_EQ(f.list().size(), 9u);
  // A subplot without a section leaves the list as it is.
  truncateAtSubplotSection(f.k, f.id, 5);
  EXPECT_EQ(f.list().size(), 9u);
}

}  // namespace hit_test_test
