/*
 * Checks the handling of plot styles from text to drawing. Style strings are parsed into PlotStyle
 * values, which are then compared field by field, as describeStyle text, after a trip through a
 * list of doubles, or by what they draw. The drawing tests hand the style to the code under test
 * with a RecordingInterface, whose log holds one line for each call it receives. That log keeps
 * growing, and changes to the interface slots persist, so steps within one test depend on their
 * order and clear the log between them.
 */
#include "records/plot_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "tests/support/recording_interface.h"

namespace plot_style_test {

// A failed parse is reported with its text but does not stop the test, so mismatches that follow
// in the caller may stem from the same failure.
PlotStyle styleOf(const char* text, int32_t index = 0, const PlotStyle* base = nullptr) {
  PlotStyle s;
  EXPECT_EQ(parseStyle(text, int32_t(std::strlen(text)), index, base, &s), 0) << text;
  return s;
}

// The status goes back to the caller unchecked, because some callers expect a parse error.
int32_t countOf(const char* text, int* status) {
  int32_t n = -1;
  *status = countStyles(text, int32_t(std::strlen(text)), &n);
  return n;
}

TEST(PlotStyle, Defaults) {
  PlotStyle s;
  initPlotStyle(&s);
  EXPECT_EQ(describeStyle(s),
            "{width=0 size=0 line='_' marker=0 flags=0x00000001 hint=0 color=0xFF000000 "
            "fill=0xFF000000 edge=0xFF000000 face=0xFFFFFFFF}");
}

TEST(PlotStyle, StyleStrings) {
  // Colours keep red in the lowest byte, then green, blue and opacity. For example h(f80) doubles
  // its digits to ff, 88, 00 and gives 0xFF0088FF, while the fourth pair of h(ff800080) becomes
  // the top byte of 0x800080FF. With a marker such as 'o' the colour goes to the edge and the line
  // colour stays black. An upper-case colour letter adds StyleThick.
  struct Case {
    const char* text;
    char line, marker;
    uint8_t flags;
    uint32_t lineColor, edgeColor;
  } cases[] = {
      {"r-", '-', 0, 0, 0xFF0000FF, 0xFF000000},
      {"R-", '-', 0, StyleThick, 0xFF0000FF, 0xFF000000},
      {"ro", 0, 'o', 0, 0xFF000000, 0xFF0000FF},
      {"r", '_', 0, 0, 0xFF0000FF, 0xFF000000},
      {"<", 0, 'd', StyleDefaultColors, 0xFF000000, 0xFF000000},
      {"h(f80):", ':', 0, 0, 0xFF0088FF, 0xFF000000},
      {"h(ff800080)", '_', 0, 0, 0x800080FF, 0xFF000000},
      {"Ka", '_', 0, StyleArrowEnd | StyleThick, 0xFF000000, 0xFF000000},
      {"bA", '_', 0, StyleArrowEnd | StyleArrowStart, 0xFFFF0000, 0xFF000000},
      {"gs", '_', 0, StyleStairs, 0xFF008000, 0xFF000000},
      {"t", '_', 'o', StyleStems, 0xFF000000, 0xFF000000},
      {"f", 0, 0, StyleFill | StyleDefaultColors, 0xFF000000, 0xFF000000},
      {"Kn", '_', 0, StyleThick, 0xFF000000, 0xFF000000},
      {" ", 0, 0, StyleDefaultColors, 0xFF000000, 0xFF000000},
  };
  for (const Case& c : cases) {
    PlotStyle s = styleOf(c.text);
    EXPECT_EQ(s.lineStyle, c.line) << c.text;
    EXPECT_EQ(s.marker, c.marker) << c.text;
    EXPECT_EQ(s.flags, c.flags) << c.text;
    EXPECT_EQ(s.lineColor, c.lineColor) << c.text;
    EXPECT_EQ(s.edgeColor, c.edgeColor) << c.text;
  }
  // A colour alone recolours the base style's marker.
  PlotStyle base = styleOf("o");
  // Without a base, "r" gives a line, no marker and a black edge, so the marker and red edge
  // expected here show that the base was used.
  PlotStyle red = styleOf("r", 0, &base);
  EXPECT_EQ(red.marker, 'o');
  EXPECT_EQ(red.edgeColor, 0xFF0000FFu);
  // 'f' with a colour fills with it.
  EXPECT_EQ(styleOf("yf").fillColor, 0xFF00FFFFu);
}

TEST(PlotStyle, CountingAndSelecting) {
  // A new colour, a comma or a second marker starts the next style, so "o." counts 2, but a style
  // character may come before its colour, so "-r" counts 1. Doubled and trailing commas add no
  // style, while a leading comma is an error. Empty text is valid and holds none.
  struct Case {
    const char* text;
    int32_t count;
    int status;
  } cases[] = {
      {"rgb", 3, 0},   {"r,g,,b", 3, 0},      {"r-g:", 2, 0},    {"-r", 1, 0},    {"r,", 1, 0},
      {",r", -1, 108}, {"h(12345)", -1, 108}, {"h(12", -1, 108}, {"hx", -1, 108}, {"Ha", -1, 108},
      {"r?", -1, 108}, {"o.", 2, 0},          {"", 0, 0},
  };
  for (const Case& c : cases) {
    int status;
    int32_t n = countOf(c.text, &status);
    EXPECT_EQ(status, c.status) << c.text;
    // The -1 in the failing rows is only a filler and is not compared.
    if (c.status == 0) {
      EXPECT_EQ(n, c.count) << c.text;
    }
  }
  // The index wraps around the styles.
  EXPECT_EQ(styleOf("rgb", 4).lineColor, 0xFF008000u);
  // Negative indexes count back from the end: with three styles -1 selects style 2, blue, just as
  // 4 selects style 1, green.
  EXPECT_EQ(styleOf("rgb", -1).lineColor, 0xFFFF0000u);
}

// A walk gives style k as selecting it alone does, in order, wrapping
// around and out of order, over a long random string of colours (letters
// and hexadecimal), style characters and commas held as 16-bit units.
TEST(PlotStyle, AWalkGivesTheStylesThatSelectingGives) {
  const char* pieces[] = {"r", "G", "h(f80)", "H(12345678)", "-", ":",
                          "o", "<", "t",      ",",           "f", "k"};
  std::mt19937 random(8106);
  // The leading "b" keeps the text from starting with a comma, which the parser rejects.
  std::string text = "b";
  while (text.size() < 4000) text += pieces[random() % std::size(pieces)];
  // Each unit takes two bytes with the character in the first one; the second stays zero from the
  // vector's initial fill. The length passed on counts units, not bytes.
  std::vector<uint8_t> units(2 * text.size());
  for (size_t i = 0; i < text.size(); i++) units[2 * i] = uint8_t(text[i]);
  const int32_t length = int32_t(text.size());
  int32_t count = 0;
  // Index -1 with no style to fill is used to get the number of styles.
  ASSERT_EQ(parseStyleUnits(units.data(), length, -1, &count, nullptr), 0);
  ASSERT_GT(count, 1000);
  // The index is reduced here before parsing, so the walk's own wrapping is checked against a
  // plain selection that lies in range.
  auto selected = [&](int32_t k) {
    PlotStyle s;
    initPlotStyle(&s);
    EXPECT_EQ(parseStyleUnits(units.data(), length, k % count, nullptr, &s), 0);
    return describeStyle(s);
  };
  // One walk serves all the calls below, so whatever it remembers from one index is put to the
  // test by the next.
  StyleWalk walk;
  std::vector<int32_t> order;
  // Two full rounds and five more styles cross the end of the text twice; the random indexes added
  // afterwards also jump backwards.
  for (int32_t k = 0; k < 2 * count + 5; k++) order.push_back(k);
  for (int i = 0; i < 200; i++) order.push_back(int32_t(random() % (3 * count)));
  for (int32_t k : order) {
    PlotStyle s;
    ASSERT_EQ(parseStyleUnitsInWalk(units.data(), length, k, nullptr, &walk, &s), 0);
    ASSERT_EQ(describeStyle(s), selected(k)) << k;
  }
}

TEST(PlotStyle, ColorNamesAndColorSpecs) {
  uint32_t c;
  EXPECT_TRUE(findColorName("DarkGreen", 9, &c));
  EXPECT_EQ(c, 0xFF004000u);
  EXPECT_FALSE(findColorName("dark", 4, &c));
  // Letters ignore the opacity byte, as 0x00FFFFFF still gives "W". The upper flag changes the
  // letter but not the hexadecimal digits, which are written red first.
  struct Case {
    uint32_t colour;
    bool upper;
    const char* text;
  } cases[] = {{0xFF008000, false, "h(008000)"},
               {0xFF00FF00, false, "g"},
               {0x00FFFFFF, true, "W"},
               {0xFF0088FF, true, "H(ff8800)"}};
  for (const Case& k : cases) {
    char buffer[16] = {};
    // Starting at 1 shows that the text is written at the given position and that the position
    // moves past it.
    int32_t at = 1;
    appendColorSpec(buffer, &at, k.colour, k.upper);
    EXPECT_EQ(std::string(buffer + 1, size_t(at - 1)), k.text);
  }
}

TEST(PlotStyle, PackAndUnpack) {
  PlotStyle s = styleOf("mo");
  s.lineWidth = 2500000;
  s.markerSize = 7000000;
  s.faceColor = 0xFF123456;
  double list[12] = {};
  packPlotStyle(list, 0, &s, false);
  PlotStyle back;
  unpackPlotStyle(list, 0, false, nullptr, &back);
  // The hint is copied over to keep it out of the comparison; memcmp then covers all the other
  // bytes.
  s.hint = back.hint;
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
  // The short form keeps the base's marker; default colours are not read.
  PlotStyle base = styleOf("x");
  PlotStyle d = styleOf("-");
  // Setting the field directly leaves the default colours flag on, so this red is ignored when
  // unpacking and black comes back.
  d.lineColor = 0xFF0000FF;
  packPlotStyle(list, 0, &d, true);
  unpackPlotStyle(list, 0, true, &base, &back);
  EXPECT_EQ(back.marker, 'x');
  EXPECT_EQ(back.lineStyle, '-');
  EXPECT_EQ(back.lineColor, 0xFF000000u);
  list[4] = std::nan("");  // a width that is not a number
  unpackPlotStyle(list, 0, true, nullptr, &back);
  EXPECT_EQ(back.lineWidth, INT32_MIN);
}

TEST(PlotStyle, MarkersAreDrawnThroughTheInterface) {
  RecordingInterface r;
  PlotStyle s = styleOf("+");
  const double x[1] = {50}, y[1] = {50};
  drawStyledPolyline(x, y, 1, &s, &r.interface, r.context());
  // The expected strokes use a copy of the style with a '_' line, the face colour as fill and the
  // marker hint. With marker size 0 they reach 4 to each side of the point, from 46 to 54.
  std::string marker = describeStyle([&] {
    PlotStyle m = s;
    m.lineStyle = '_';
    m.flags |= StyleFill;
    m.fillColor = m.faceColor;
    m.hint = StyleHintMarker;
    return m;
  }());
  EXPECT_EQ(r.log, "drawPolyline [50] [50] 1 " + describeStyle(s) + "\n" +
                       "drawPolyline [46 54] [50 50] 2 " + marker + "\n" +
                       "drawPolyline [50 50] [46 54] 2 " + marker + "\n");

  r.log.clear();
  s = styleOf(".");
  drawStyledPolyline(x, y, 1, &s, &r.interface, r.context());
  EXPECT_NE(r.log.find("drawEllipse 50 50 0.8 0.8 "), std::string::npos) << r.log;

  // Without ellipses circles become closed diamonds.
  r.log.clear();
  // The slot stays null for the rest of this test.
  r.interface.drawEllipse = nullptr;
  s = styleOf("o");
  drawStyledPolyline(x, y, 1, &s, &r.interface, r.context());
  EXPECT_NE(r.log.find("drawPolyline [54 50 46 50 54] [50 54 50 46 50] 5 "), std::string::npos)
      << r.log;

  // Lines only: the polyline alone; no polyline slot: nothing at all.
  r.log.clear();
  r.interface.linesOnly = 1;
  drawStyledPolyline(x, y, 1, &s, &r.interface, r.context());
  // The first newline is also the last character, so no marker call follows the polyline.
  EXPECT_EQ(r.log.find("\n"), r.log.size() - 1);
  r.log.clear();
  r.interface.drawPolyline = nullptr;
  drawStyledPolyline(x, y, 1, &s, &r.interface, r.context());
  EXPECT_EQ(r.log, "");
}

TEST(PlotStyle, TrianglesFlipWithAnUpwardYAxis) {
  RecordingInterface r;
  r.interface.yAxisUp = 1;
  PlotStyle s = styleOf("^");
  // Sizes are in millionths: 6000000 is 6 across, hence x from -3 to 3. The tip at y = 3 points up
  // because y grows upwards here.
  s.markerSize = 6000000;
  const double x[1] = {0}, y[1] = {0};
  drawStyledPolyline(x, y, 1, &s, &r.interface, r.context());
  EXPECT_NE(r.log.find("drawPolyline [0 -3 3 0] [3 -2 -2 3] 4"), std::string::npos) << r.log;
}

TEST(PlotStyle, ArrowHeads) {
  RecordingInterface r;
  PlotStyle s;
  initPlotStyle(&s);
  // The tip is (10, 0) and the tail (0, 0). The head reaches back 12 from the tip, to x = -2, and
  // 6 to each side, even though the arrow is only 10 long.
  drawArrowHead(10, 0, 0, 0, &s, &r.interface, r.context());
  // Cutting the log at " {" drops the style text and leaves the coordinates and the point count.
  EXPECT_EQ(r.log.substr(0, r.log.find(" {")), "drawPolyline [-2 10 -2 -2] [6 0 -6 6] 4");
  EXPECT_NE(r.log.find("flags=0x00000005"), std::string::npos) << r.log;
  // Without a face colour the head is open; a zero-length arrow draws nothing.
  r.log.clear();
  s.flags |= StyleNoFaceColor;
  drawArrowHead(10, 0, 0, 0, &s, &r.interface, r.context());
  EXPECT_EQ(r.log.substr(0, r.log.find(" {")), "drawPolyline [-2 10 -2] [6 0 -6] 3");
  r.log.clear();
  drawArrowHead(1, 1, 1, 1, &s, &r.interface, r.context());
  EXPECT_EQ(r.log, "");
}

}  // namespace plot_style_test
