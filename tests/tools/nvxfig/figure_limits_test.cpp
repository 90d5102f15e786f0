// Axes that never mislead, through nvxfig's pictures: the data fill the
// axes for any finite span (a span of 1e-300 at 0, of 10 at 1e15), one
// point stands in the middle on linear, logarithmic and 3-D axes, labels
// read as numbers in one form with offsets noted off the ticks, 3-D axes
// label as 2-D ones, lines in subplots have axes, and formulas show any
// character or say why they cannot.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvxfig/axes_picture.h"

namespace figure_limits_test {

using namespace axes_picture;
using FigureLimitsTest = AxesPictureTest;

// A label reads as a number and its exponent form has a one-digit mantissa
// ("1.5e20", never "15e19"); none starts with the '+' of a note.
void expectNumberLabels(const std::vector<Text>& labels, const std::string& what) {
  static const std::regex number(R"(-?(\d+(\.\d+)?|\d(\.\d+)?e-?\d+))");
  for (const Text& t : labels)
    EXPECT_TRUE(std::regex_match(t.text, number)) << what << ": " << t.text;
}

// The notes of offsets stand beyond the axes: never in the row or column of
// tick labels.
void expectNotesOffTheTicks(const AxisTexts& a, const std::string& what) {
  for (const auto* texts : {&a.x, &a.y})
    for (const Text& t : *texts) EXPECT_NE(t.text[0], '+') << what << ": " << t.text;
}

// The axes carry every label of x and of y (others may stand beside them).
void expectLabels(const AxisTexts& a, const std::vector<std::string>& x,
                  const std::vector<std::string>& y, const std::string& what) {
  for (const std::string& label : x)
    EXPECT_TRUE(contains(a.x, label))
        << what << ": " << label << " in " << ::testing::PrintToString(textsOf(a.x));
  for (const std::string& label : y)
    EXPECT_TRUE(contains(a.y, label))
        << what << ": " << label << " in " << ::testing::PrintToString(textsOf(a.y));
}

// The box of the points of the stroke's polylines.
struct Box {
  double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
};
Box pointsBox(const Picture& p, const std::string& stroke) {
  Box b;
  forEachDataPoint(p, stroke, [&](double x, double y) {
    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
  });
  return b;
}

// What a 2-D data set must show: readable labels in one form, notes off the
// ticks, texts inside the figure, the points inside the frame and, along an
// axis where the data have a span, over half of it; one point in the
// middle.
void expectAxesOf2dData(const Picture& p, const Frame& f, bool spanX, bool spanY,
                        const std::string& what) {
  AxisTexts a = axisTexts(p, f);
  expectReadableAxes(a, what);
  expectNumberLabels(a.x, what);
  expectNumberLabels(a.y, what);
  expectNotesOffTheTicks(a, what);
  expectTextsInside(p, Width, what);
  expectPointsInside(p, f, "#ff0000", what);
  Box b = pointsBox(p, "#ff0000");
  double w = f.right - f.left, h = f.bottom - f.top;
  if (spanX) {
    EXPECT_GE(b.right - b.left, 0.5 * w) << what;
  } else {
    EXPECT_NEAR((b.left + b.right) / 2, (f.left + f.right) / 2, 0.02 * w) << what;
  }
  if (spanY) {
    EXPECT_GE(b.bottom - b.top, 0.5 * h) << what;
  } else {
    EXPECT_NEAR((b.top + b.bottom) / 2, (f.top + f.bottom) / 2, 0.02 * h) << what;
  }
}

// The 3-D box's outline: the closed black polyline of seven points.
const svg_picture::Polyline* outlineOf(const Picture& p) {
  for (const auto& line : p.lines)
    if (line.stroke == "#000000" && line.points.size() == 7 && line.points[0] == line.points[6])
      return &line;
  return nullptr;
}

// The z labels of a 3-D picture in the default view: the texts left of the
// box.
std::vector<Text> zTexts(const Picture& p) {
  std::vector<Text> z;
  const svg_picture::Polyline* outline = outlineOf(p);
  if (!outline) return z;
  double left = INFINITY;
  for (const auto& [x, y] : outline->points) left = std::min(left, x);
  for (const Text& t : p.texts)
    if (t.x + svg_picture::textWidth(t.text) < left) z.push_back(t);
  return z;
}

// What a 3-D picture must show on its z axis: labels that differ, read as
// numbers, and the note of an offset above them all; the z data over half
// of the axis (from the limits the script prints after the data's range).
void expectZAxisOf3dData(const Picture& p, const std::string& out, bool span,
                         const std::string& what) {
  ASSERT_NE(outlineOf(p), nullptr) << what;
  std::vector<Text> z = zTexts(p), labels, notes;
  for (const Text& t : z) (t.text[0] == '+' ? notes : labels).push_back(t);
  std::vector<std::string> v = textsOf(labels);
  EXPECT_GE(v.size(), 2u) << what;
  EXPECT_EQ(std::set<std::string>(v.begin(), v.end()).size(), v.size())
      << what << ": " << ::testing::PrintToString(v);
  expectNumberLabels(labels, what);
  for (const Text& note : notes)
    for (const Text& t : labels) EXPECT_LT(note.y, t.y - 5) << what << ": " << note.text;
  expectTextsInside(p, Width, what);
  std::istringstream in(out);
  double lo, hi, limits[6];
  in >> lo >> hi;
  for (double& l : limits) in >> l;
  ASSERT_TRUE(in) << what << out;
  if (span) {
    EXPECT_GE((hi - lo) / (limits[5] - limits[4]), 0.5) << what << out;
  } else {
    EXPECT_NEAR((limits[4] + limits[5]) / 2, lo, 1e-9 * std::fabs(lo) + 1e-300) << what << out;
  }
}

struct DataSet {
  const char* scale;  // "" or the scale command's word; "3d" for a surface
  std::string x, y;   // over t = (0:10)/10; for "3d", y is z over s
  bool marker;        // one point: drawn as a marker
  bool spanX, spanY;  // the data have a span along the axis
};

// Spans from 1e-300 to 1e300 about 0, 1, 1e15 and -1e300, on linear,
// logarithmic and 3-D axes, and single points on each kind.
std::vector<DataSet> dataSets() {
  return {
      {"", "t", "1e-300*t", false, true, true},
      {"", "t", "1e-300*(t - 0.5)", false, true, true},
      {"", "1e-300*t", "t", false, true, true},
      {"", "t", "1e-200*t", false, true, true},
      {"", "t", "1e-20*t", false, true, true},
      {"", "t", "1e20*t", false, true, true},
      {"", "t", "3e20*t", false, true, true},
      {"", "t", "1e300*t", false, true, true},
      {"", "t", "1e300*(2*t - 1)", false, true, true},
      {"", "t", "1 + 1e-12*t", false, true, true},
      {"", "t", "1 + 1e-9*t", false, true, true},
      {"", "t", "1 + 1e-3*t", false, true, true},
      {"", "t", "1 + 1e3*t", false, true, true},
      {"", "1e15 + 10*t", "t", false, true, true},
      {"", "t", "1e15 + 1000*t", false, true, true},
      {"", "t", "1e15 + 1e10*t", false, true, true},
      {"", "t", "1e15*(1 + 100*t)", false, true, true},
      {"", "t", "-1e300 + 1e290*t", false, true, true},
      {"", "t", "-1e300*(1 + t)", false, true, true},
      {"", "-1e300 + 1e288*t", "t", false, true, true},
      {"", "2e-7*t + 3", "t", false, true, true},
      {"", "98765432 + t", "t", false, true, true},
      {"loglog", "10.^(-300 + 600*t)", "10.^(300 - 600*t)", false, true, true},
      {"loglog", "1e15*(1 + t)", "1 + t", false, true, true},
      {"linlog", "t", "10.^(-300*t)", false, true, true},
      {"loglin", "1e-300*(1 + 9*t)", "t", false, true, true},
      {"loglog", "1 + t", "10.^(100*t)", false, true, true},
      {"", "3", "4", true, false, false},
      {"", "1e-300", "-1e300", true, false, false},
      {"", "1e15", "0", true, false, false},
      {"loglog", "10", "100", true, false, false},
      {"loglog", "1e-300", "1e300", true, false, false},
      {"loglin", "1e15", "-1e300", true, false, false},
      {"3d", "", "1 + 1e-9*s", false, true, true},
      {"3d", "", "1000 + 1e-3*s", false, true, true},
      {"3d", "", "1e-200*s", false, true, true},
      {"3d", "", "1e15 + 10*s", false, true, true},
      {"3d", "", "-1e300 + 1e290*s", false, true, true},
      {"3d", "", "1e300*s", false, true, true},
      {"3d", "", "1e15 + 0*s", false, true, false},
  };
}

// The script of a data set, and for 3-D what it prints: the z data's range
// and the limits.
std::string scriptOf(const DataSet& d) {
  if (std::string(d.scale) == "3d")
    return "[x, y] = meshgrid(1:10); s = sin(x/3).*cos(y/3); z = " + d.y +
           ";\nsurf(x, y, z); [k, l] = scale;\n"
           "fprintf('%.17g ', min(z(:)), max(z(:)), l); fprintf('\\n')";
  std::string script = "t = (0:10)/10;\n";
  if (*d.scale) script += std::string("scale('") + d.scale + "');\n";
  return script + "plot(" + d.x + ", " + d.y + (d.marker ? ", 'r+')" : ", 'r')");
}

TEST_F(FigureLimitsTest, AxesFillWithTheirDataAtEverySpan) {
  const std::vector<DataSet> sets = dataSets();
  ASSERT_EQ(sets.size(), 40u);
  // The sanitizer build draws every third set; the others run in Release.
  const size_t every = testsupport::cutDownUnderSanitizers() ? 3 : 1;
  for (size_t k = 0; k < sets.size(); k += every) {
    const DataSet& d = sets[k];
    std::string script = scriptOf(d);
    Picture p = svg(script);
    if (std::string(d.scale) == "3d")
      expectZAxisOf3dData(p, lastRun.out, d.spanY, script);
    else
      expectAxesOf2dData(p, frameOf(p), d.spanX, d.spanY, script);
  }
}

// The issue's pictures: narrow ranges far from zero and tiny ones at zero
// fill the axis; offsets are noted beyond the axes' ends; exponent labels
// keep one form; one point on log axes is centred between decades.
TEST_F(FigureLimitsTest, NarrowAndTinyRangesFillTheAxisWithNotesOffTheTicks) {
  struct Case {
    const char* script;
    bool spanX, spanY;
    std::vector<std::string> x, y;  // labels that must be there
    const char* note;               // a note beside the axes, or null
  } cases[] = {
      {"plot(0:0.1:1, 1e-300*(0:0.1:1), 'r')", true, true, {"0", "1"}, {"0", "1e-300"}, nullptr},
      {"plot(1e15 + (0:10), 1:11, 'r')", true, true, {"0", "5", "9"}, {"1", "11"}, "+1e15"},
      {"scale('loglog'); plot(10, 100, 'r+')",
       false,
       false,
       {"1", "10", "100"},
       {"10", "100", "1000"},
       nullptr},
      {"plot([98765432 98765433], [0 1], 'r')",
       true,
       true,
       {"0", "0.9", "1"},
       {"0", "1"},
       "+98765432"},
      {"plot(2e-7*(0:0.1:1) + 3, 0:0.1:1, 'r')",
       true,
       true,
       {"1e-7", "1.2e-7", "2e-7"},
       {"1"},
       "+3"},
      {"plot(0:0.1:1, 3e20*(0:0.1:1), 'r')",
       true,
       true,
       {"1"},
       {"1.5e20", "2.5e20", "3e20"},
       nullptr},
      {"plot(0:0.1:1, 1.5e-7*(0:0.1:1), 'r')", true, true, {"1"}, {"1.2e-7", "1.4e-7"}, nullptr},
  };
  for (const Case& c : cases) {
    Picture p = svg(c.script);
    Frame f = frameOf(p);
    expectAxesOf2dData(p, f, c.spanX, c.spanY, c.script);
    AxisTexts a = axisTexts(p, f);
    expectLabels(a, c.x, c.y, c.script);
    if (c.note) {
      EXPECT_EQ(textsOf(a.notes), std::vector<std::string>{c.note}) << c.script;
    }
  }
  // The x note stands right of the frame at the axis; the y note above the
  // frame's left end.
  Picture p = svg("t = 0:0.1:1; plot(1000 + 1e-7*t, 1000 + 1e-7*t)");
  Frame f = frameOf(p);
  AxisTexts a = axisTexts(p, f);
  ASSERT_EQ(a.notes.size(), 2u) << ::testing::PrintToString(textsOf(a.notes));
  for (const Text& note : a.notes) {
    EXPECT_EQ(note.text, "+1000");
    bool beside = note.x > f.right && note.y <= f.bottom + 1 && note.y > f.bottom - 20;
    bool above = note.y < f.top && std::fabs(note.x - f.left) < 2;
    EXPECT_TRUE(beside || above) << note.x << ", " << note.y;
  }
}

// Data that reach the largest doubles are labelled to both ends of every
// axis: the distance of a label from the first one can pass the largest
// double while the label itself does not.
TEST_F(FigureLimitsTest, RangesToTheLargestDoublesAreLabelledToBothEnds) {
  struct Case {
    const char* script;
    std::vector<std::string> x, y;  // labels that must be there
  } cases[] = {
      {"plot([0 1 2], [1e308 -1e308 1e308], 'r')", {"0", "2"}, {"-1e308", "8e307", "1e308"}},
      {"plot([0 1 2], [1.7e308 -1.7e308 0], 'r')", {"0", "2"}, {"-1.6e308", "0", "1.6e308"}},
      {"plot([0 1 2], [5e307 -1.7e308 5e307], 'r')", {"0", "2"}, {"-1.6e308", "2e307", "4e307"}},
      {"plot([-1.7e308 1.7e308], [0 1], 'r')", {"-1e308", "0", "1e308"}, {"0", "1"}},
  };
  for (const Case& c : cases) {
    Picture p = svg(c.script);
    Frame f = frameOf(p);
    expectAxesOf2dData(p, f, true, true, c.script);
    AxisTexts a = axisTexts(p, f);
    expectLabels(a, c.x, c.y, c.script);
  }
  // A surface over most of the range (its span itself overflows).
  std::string script = scriptOf({"3d", "", "1.7e308*s", false, true, true});
  Picture p = svg(script);
  ASSERT_NE(outlineOf(p), nullptr) << script;
  std::vector<std::string> z = textsOf(zTexts(p));
  EXPECT_EQ(std::set<std::string>(z.begin(), z.end()).size(), z.size())
      << ::testing::PrintToString(z);
  expectTextsInside(p, Width, script);
  for (const char* label : {"-1e308", "0", "1e308"})
    EXPECT_NE(std::find(z.begin(), z.end(), label), z.end())
        << label << ::testing::PrintToString(z);
}

// 3-D axes follow the rules of the 2-D ones: distinct labels, an offset
// noted once beyond the axis's end, labels for the smallest ranges; one
// point stands in the middle of a box with labels.
TEST_F(FigureLimitsTest, ThreeDimensionalAxesLabelAsTwoDimensionalOnes) {
  struct Case {
    const char* z;
    const char* note;
  } cases[] = {{"1 + 1e-9*s", "+1"}, {"1000 + 1e-3*s", "+1000"}, {"1e-200*s", nullptr}};
  for (const Case& c : cases) {
    std::string script = scriptOf({"3d", "", c.z, false, true, true});
    Picture p = svg(script);
    expectZAxisOf3dData(p, lastRun.out, true, script);
    std::vector<std::string> z = textsOf(zTexts(p));
    if (c.note) {
      EXPECT_NE(std::find(z.begin(), z.end(), c.note), z.end())
          << script << ::testing::PrintToString(z);
    }
    // The x and y axes (1 to 10) keep two labels each at least.
    EXPECT_GE(p.texts.size(), z.size() + 4) << script;
  }
  Picture p = svg("plot3(1e15, -1e300, 1e-300, 'r+'); [k, l] = scale; fprintf('%.17g ', l)");
  ASSERT_NE(outlineOf(p), nullptr);
  std::istringstream in(lastRun.out);
  double l[6];
  for (double& v : l) in >> v;
  ASSERT_TRUE(in) << lastRun.out;
  const double point[3] = {1e15, -1e300, 1e-300};
  for (int i = 0; i < 3; i++) {
    EXPECT_LT(l[2 * i], l[2 * i + 1]) << i;
    EXPECT_NEAR((l[2 * i] + l[2 * i + 1]) / 2, point[i], 1e-9 * std::fabs(point[i]) + 1e-12) << i;
  }
  std::vector<std::string> z = textsOf(zTexts(p));
  EXPECT_GE(z.size(), 2u);
  EXPECT_EQ(std::set<std::string>(z.begin(), z.end()).size(), z.size())
      << ::testing::PrintToString(z);
}

// line draws with axes in a subplot as in a figure of one subplot, alone
// or beside a plot in another subplot.
TEST_F(FigureLimitsTest, LinesInSubplotsDrawWithAxes) {
  auto redColumns = [](const QImage& image, int from, int to) {
    std::set<int> columns;
    for (int y = 0; y < image.height(); y++)
      for (int x = from; x < to; x++)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) columns.insert(x);
    return columns.size();
  };
  for (const char* script :
       {"subplot(1, 2, 1); line([1 2], [1 2], 'r'); subplot(1, 2, 2); plot(1:2)",
        "subplot(1, 2, 1); line([1 2], [1 2], 'r')",
        "subplot(1, 2, 2); plot(1:2); subplot(1, 2, 1); line([1 0], [0.5 1], 'r')"}) {
    Picture p = svg(script);
    // Both subplots framed where both have items; the left one labelled.
    ASSERT_GE(p.frames.size(), 1u) << script;
    Frame left = *std::min_element(p.frames.begin(), p.frames.end(),
                                   [](const Frame& a, const Frame& b) { return a.left < b.left; });
    EXPECT_LT(left.right, Width / 2 + 1) << script;
    AxisTexts a = axisTexts(p, left);
    EXPECT_GE(a.y.size(), 2u) << script;
    // The line crosses a good part of the left frame, in red, inside it.
    QImage image = png(script);
    EXPECT_GT(redColumns(image, int(left.left), int(left.right)), (left.right - left.left) / 4)
        << script;
    EXPECT_EQ(redColumns(image, Width / 2, Width), 0u) << script;
  }
  // Its own limits as in a single figure: the line through (1, 2) of
  // direction (1, 2) rises from the bottom to the top of the frame.
  Picture single = svg("line([1 2], [1 2], 'r')");
  Picture sub = svg("subplot(1, 2, 1); line([1 2], [1 2], 'r'); subplot(1, 2, 2); plot(1:2)");
  Frame f =
      sub.frames.front().left < sub.frames.back().left ? sub.frames.front() : sub.frames.back();
  EXPECT_EQ(textsOf(axisTexts(single, frameOf(single)).y), textsOf(axisTexts(sub, f).y));
}

// The note of a formula that cannot be laid out stays whole inside the plot
// area wherever the formula stands, and text with no root element is said
// to be no MathML.
TEST_F(FigureLimitsTest, FailedFormulaNotesStayInside) {
  struct Case {
    const char* call;
    std::string reason;
  } cases[] = {
      {"math(0.5, 0.5, 'x+1')", "not MathML"},
      {"math(0.01, 0.5, '  plain words')", "not MathML"},
      {"math(0.99, 0.2, '<math><mi>x</mo></math>')", "elements that do not nest or belong"},
      {"math(0.01, 0.8, '<math><mi>x</mo></math>')", "elements that do not nest or belong"},
  };
  for (const Case& c : cases) {
    std::string script = std::string("scale([0 1 0 1]); ") + c.call;
    Picture p = svg(script);
    EXPECT_NE(lastRun.err.find("Warning: formula not drawn: " + c.reason + "\n"), std::string::npos)
        << script << "\n"
        << lastRun.err;
    ASSERT_EQ(p.frames.size(), 1u) << script;
    const Frame& f = p.frames[0];
    bool said = false;
    for (const Text& t : p.texts) {
      if (t.text.rfind("[formula not drawn: " + c.reason + "]", 0) != 0) continue;
      said = true;
      EXPECT_GE(t.x, f.left - 0.5) << script;
      EXPECT_LE(t.x + svg_picture::textWidth(t.text), f.right + 0.5) << script;
    }
    EXPECT_TRUE(said) << script << ::testing::PrintToString(textsOf(p.texts));
  }
}

// Formulas draw characters beyond U+FFFF as text and title do; one that
// cannot be laid out says why where it would stand and on the error stream.
TEST_F(FigureLimitsTest, FormulasWithAnyCharacterOrAReason) {
  Picture p =
      svg("scale([0 1 0 1]); math(0.5, 0.5, '<math><mn>1</mn><mi>\xF0\x9F\x98\x80</mi>"
          "<mo>+</mo><mi>\xF0\x9D\x94\xB8</mi></math>')");
  std::vector<std::string> texts = textsOf(p.texts);
  for (const char* glyph : {"1", "\xF0\x9F\x98\x80", "\xF0\x9D\x94\xB8"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), glyph), texts.end())
        << glyph << ::testing::PrintToString(texts);
  EXPECT_EQ(lastRun.err.find("Warning"), std::string::npos) << lastRun.err;
  p = svg("scale([0 1 0 1]); math(0.1, 0.5, '<math><mi>x</mo></math>')");
  // Said on the error stream as the call is made, and in the figure.
  EXPECT_NE(lastRun.err.find("Warning: formula not drawn: elements that do not nest or belong\n"),
            std::string::npos)
      << lastRun.err;
  bool said = false;
  for (const Text& t : p.texts) said = said || t.text.rfind("[formula not drawn: ", 0) == 0;
  EXPECT_TRUE(said) << ::testing::PrintToString(textsOf(p.texts));
}

}  // namespace figure_limits_test

namespace figure_limits_test {

// Formulas as large as mathml writes them: every table size up to its
// default limit of 100 and every polynomial degree up to 200 is laid out
// without a warning (the check runs in the room the drawing has), a few of
// them are drawn whole; a table too large for that room is said to be too
// large, on the error stream and in the figure.
TEST_F(FigureLimitsTest, FormulasUpToMathmlsLimitsAreDrawn) {
  svg("for n = 1:100, clf; math(0.5, 0.5, mathml(ones(n, 101 - n))); "
      "math(0.5, 0.5, mathml(reshape(1:n * n, n, n) / 7)); end; "
      "for n = 0:200, clf; math(0.5, 0.5, mathmlpoly(1:n + 1)); end");
  EXPECT_EQ(lastRun.err.find("Warning"), std::string::npos) << lastRun.err;
  for (int n : {1, 15, 25, 100}) {
    const std::string script =
        "scale([0 1 0 1]); math(0.5, 0.5, mathml(ones(" + std::to_string(n) + ")))";
    Picture p = svg(script);
    EXPECT_EQ(lastRun.err.find("Warning"), std::string::npos) << script << lastRun.err;
    const std::vector<std::string> texts = textsOf(p.texts);
    // Every element, and the tick label 1 of each axis.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "1"), n * n + 2) << script;
  }
  Picture p = svg("scale([0 1 0 1]); math(0.5, 0.5, mathmlpoly(ones(1, 201)))");
  EXPECT_EQ(lastRun.err.find("Warning"), std::string::npos) << lastRun.err;
  const std::vector<std::string> texts = textsOf(p.texts);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "200"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "x"), 200);

  p = svg("scale([0 1 0 1]); math(0.5, 0.5, mathml(ones(150), 200))");
  EXPECT_NE(lastRun.err.find("Warning: formula not drawn: too large\n"), std::string::npos)
      << lastRun.err;
  bool said = false;
  for (const Text& t : p.texts)
    said = said || t.text.rfind("[formula not drawn: too large]", 0) == 0;
  EXPECT_TRUE(said) << ::testing::PrintToString(textsOf(p.texts));
}

}  // namespace figure_limits_test
