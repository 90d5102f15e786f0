// What a user sees of a figure's axes, through nvxfig: the tick texts and
// notes of its SVG picture, where they stand and whether the data lie inside
// the plot area, over data of every size and span; and the colours of
// surfaces and cells, the camera's values, root loci and control grids.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvxfig/axes_picture.h"

namespace figure_axes_test {

using namespace axes_picture;
using FigureAxesTest = AxesPictureTest;

struct DataSet {
  const char* scale;  // "" or the scale command's word
  std::string x, y;   // Nuvex expressions over t = (0:10)/10
  bool marker;        // one point: drawn as a marker
};

// Data of magnitudes from 1e-300 to 1e300 and spans from 1e-12 to 1e20 of
// their values, on linear and logarithmic axes; constants, single points,
// NaN and infinite values.
std::vector<DataSet> dataSets() {
  return {
      {"", "t", "1e-300*(1 + 1e-12*t)", false},
      {"", "t", "1e-300*(1 + t)", false},
      {"", "t", "1e-300*(1 + 1e20*t)", false},
      {"", "t", "1e-100*(1 + 1e-6*t)", false},
      {"", "t", "1e-10*(1 + 1e-12*t)", false},
      {"", "t", "1e-3*(1 + 1e3*t)", false},
      {"", "t", "1 + 1e-12*t", false},
      {"", "t", "1 + 1e-6*t", false},
      {"", "1000 + 1e-7*t", "1000 + 1e-7*t", false},
      {"", "10*t", "101325 + 0.5*sin(60*t)", false},
      {"", "t", "1e10*(1 + 1e-9*t)", false},
      {"", "t", "1e20*t", false},
      {"", "t", "1e100*(1 + 1e-12*t)", false},
      {"", "t", "1e200*(1 - 2*t)", false},
      {"", "t", "1e300*(1 + 1e-12*t)", false},
      {"", "t", "1e300*(2*t - 1)", false},
      {"", "t", "1.5e308*(2*t - 1)", false},
      {"", "-1e-12*(1 + t)", "-5 - 1e-9*t", false},
      {"", "t", "7 + 0*t", false},
      {"", "t", "0*t", false},
      {"", "t", "1e300 + 0*t", false},
      {"", "3", "4", true},
      {"", "1e-300", "-1e300", true},
      {"", "t", "t.^2 + [0 0 NaN 0 0 0 0 0 0 0 0]", false},
      {"", "t", "t + [0 0 0 0 Inf 0 -Inf 0 0 0 0]", false},
      {"", "t + [NaN 0 0 0 0 0 0 0 0 0 Inf]", "1e5*t", false},
      {"", "1e300*(1 + 1e-12*t)", "t", false},
      {"", "1e-300*(1 + t)", "-t", false},
      {"", "1e20*t", "1e-20*t", false},
      {"loglog", "10.^(-300 + 600*t)", "10.^(300 - 600*t)", false},
      {"loglog", "10.^(-13 + 4*t)", "10.^(-1 + 4*t)", false},
      {"linlog", "0:10", "[0 1 10 100 1000 0 -5 1e4 NaN Inf 1e5]", false},
      {"loglog", "1 + t", "1e-300*(1 + 1e-12*t)", false},
      {"loglog", "1 + t", "1e300*(1 + 1e-6*t)", false},
      {"linlog", "t", "10.^(-4 + 8*t) + [0 0 NaN 0 0 Inf 0 0 0 0 0]", false},
      {"loglog", "1 + t", "5 + 0*t", false},
      {"loglog", "2", "3", true},
      {"loglog", "10.^(20*t)", "10.^(-300*t)", false},
      {"linlog", "t", "1e-10*(1 + t)", false},
      {"loglog", "1 + 1e-3*t", "10.^(100*t)", false},
  };
}

// Every tick label distinct, every text inside the figure, every finite
// point inside the limits, for each data set.
TEST_F(FigureAxesTest, AxesOfEveryMagnitudeAndSpanAreReadableAndHoldTheData) {
  const std::vector<DataSet> sets = dataSets();
  ASSERT_EQ(sets.size(), 40u);
  // The sanitizer build draws every fourth set; the others run in Release.
  const size_t every = testsupport::cutDownUnderSanitizers() ? 4 : 1;
  for (size_t k = 0; k < sets.size(); k += every) {
    const DataSet& d = sets[k];
    std::string script = "t = (0:10)/10;\n";
    if (*d.scale) script += std::string("scale('") + d.scale + "');\n";
    script += "plot(" + d.x + ", " + d.y + (d.marker ? ", 'r+')" : ", 'r')");
    Picture p = svg(script);
    Frame f = frameOf(p);
    expectReadableAxes(axisTexts(p, f), script);
    expectTextsInside(p, Width, script);
    expectPointsInside(p, f, "#ff0000", script);
  }
}

// Logarithmic axes show every decade of the data, and a value that such an
// axis cannot show is a gap, not a point at the previous height.
TEST_F(FigureAxesTest, LogarithmicAxesOverAnySpan) {
  Picture p = svg("scale('loglog'); bodemag(1, [1 1], 10.^(-4:0.05:4))");
  AxisTexts a = axisTexts(p, frameOf(p));
  EXPECT_TRUE(contains(a.x, "1e-4")) << ::testing::PrintToString(textsOf(a.x));
  EXPECT_TRUE(contains(a.x, "1e4"));
  EXPECT_TRUE(contains(a.y, "1e-4")) << ::testing::PrintToString(textsOf(a.y));

  p = svg("scale('linlog'); plot(0:5, [0 1 10 100 1000 0], 'r')");
  std::vector<std::pair<double, double>> points;
  for (const auto& line : p.lines)
    if (line.stroke == "#ff0000")
      points.insert(points.end(), line.points.begin(), line.points.end());
  EXPECT_EQ(points.size(), 4u);  // x = 1 to 4: the zeros are gaps
  Frame f = frameOf(p);
  for (const auto& [x, y] : points) EXPECT_LT(x, f.right - 0.1 * (f.right - f.left)) << y;

  // Values all below 1e-8 get labels on the decades (and, as the font
  // leaves room, at 2 and 5 times them).
  p = svg("scale('loglog'); x = 10.^(-13:0.1:-9); plot(x, x*1e12)");
  std::vector<std::string> x = textsOf(axisTexts(p, frameOf(p)).x);
  for (const char* decade : {"1e-13", "1e-12", "1e-11", "1e-10", "1e-9"})
    EXPECT_NE(std::find(x.begin(), x.end(), decade), x.end()) << decade;
  for (const std::string& label : x)
    EXPECT_TRUE(label.size() >= 4 && std::string("125").find(label[0]) != std::string::npos &&
                label[1] == 'e')
        << label;
}

// Tick labels read differently however narrow the range against the
// values: enough digits, or the distance from an offset shown once.
TEST_F(FigureAxesTest, TickLabelsDifferWithAnOffsetNoteWhereNeeded) {
  struct Case {
    const char* script;
    const char* xNote;
    const char* yNote;
  } cases[] = {
      {"plot(0:0.1:1, 1 + 1e-6*(0:0.1:1))", nullptr, "+1"},
      {"t = 0:0.1:1; plot(1000 + 1e-7*t, 1000 + 1e-7*t)", "+1000", "+1000"},
      {"t = 0:0.1:10; plot(t, 101325 + 0.5*sin(6*t))", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Picture p = svg(c.script);
    AxisTexts a = axisTexts(p, frameOf(p));
    expectReadableAxes(a, c.script);
    if (c.xNote) {
      EXPECT_TRUE(contains(a.notes, c.xNote)) << c.script;
    }
    if (c.yNote) {
      EXPECT_TRUE(contains(a.notes, c.yNote)) << c.script;
    }
  }
  // Six digits beyond the shared ones are still written out.
  Picture p = svg(cases[2].script);
  EXPECT_TRUE(contains(axisTexts(p, frameOf(p)).y, "101325.2"));
}

// The margins hold the widest tick label and the axis labels at the
// figure's font; in a small cell the x axis label keeps clear of the tick
// labels; a 4 x 4 grid labels every y axis twice at least.
TEST_F(FigureAxesTest, MarginsHoldWhatTheAxesDraw) {
  for (const char* script :
       {"t = 0:0.1:10; plot(t, 101325 + 0.5*sin(6*t))",
        "plot(1:3); label('time (s)', 'voltage (V)')", "plot(1:3, (1:3)*1e-101)"}) {
    Picture p = svg(script);
    expectTextsInside(p, Width, script);
    EXPECT_GE(axisTexts(p, frameOf(p)).y.size(), 3u) << script;
  }
  const std::string wide =
      "t = 0:0.1:10; plot(t, 101325 + 0.5*sin(6*t)); label('time (s)', 'pressure')";
  expectTextsInside(svg(wide, {"--font", "20"}), Width, wide, 20);

  // 160 x 120: the axis label (whole, or shortened with an ellipsis where
  // it would leave less than two tick labels) and the tick labels of x do
  // not meet, and two tick labels at least stay.
  Picture small = svg("plot(1:100); label('time (s)', 'v')", {"--size", "160x120"});
  std::vector<Text> row = axisTexts(small, frameOf(small)).x;
  auto label = std::find_if(row.begin(), row.end(),
                            [](const Text& t) { return t.text.rfind("ti", 0) == 0; });
  ASSERT_NE(label, row.end());
  EXPECT_GE(row.size(), 3u);
  double labelRight = label->x + svg_picture::textWidth(label->text);
  for (const Text& t : row)
    if (&t != &*label) {
      EXPECT_TRUE(t.x + svg_picture::textWidth(t.text) <= label->x || t.x >= labelRight)
          << t.text << " meets " << label->text;
    }

  Picture grid = svg("for i = 1:16; subplot(4, 4, i); plot(1:10); end");
  ASSERT_EQ(grid.frames.size(), 16u);
  for (const Frame& f : grid.frames) {
    int labels = 0;
    for (const Text& t : grid.texts)
      if (t.x < f.left && t.x > f.left - 60 && t.y > f.top - 10 && t.y <= f.bottom + 10) labels++;
    EXPECT_GE(labels, 2) << f.left << " " << f.top;
  }
  expectTextsInside(grid, Width, "4 x 4");
}

// A plot without data shows its axes; bars label their categories with
// whole numbers.
TEST_F(FigureAxesTest, EmptyPlotsAndBarCategories) {
  Picture empty = svg("plot([], [])");
  ASSERT_EQ(empty.frames.size(), 1u);
  expectReadableAxes(axisTexts(empty, empty.frames[0]), "plot([], [])");

  const std::vector<std::string> whole = {"1", "2", "3", "4"};
  Picture bars = svg("barh([3 5 2 7])");
  std::vector<std::string> y = textsOf(axisTexts(bars, frameOf(bars)).y);
  std::sort(y.begin(), y.end());
  EXPECT_EQ(y, whole);
  bars = svg("bar([3 5 2 7])");
  EXPECT_EQ(textsOf(axisTexts(bars, frameOf(bars)).x), whole);
}

// Colour ranges come from the finite values: one Inf leaves the others
// their colours.
TEST_F(FigureAxesTest, SurfacesAndCellsColourByTheirFiniteValues) {
  auto count = [](const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); y++)
      for (int x = 0; x < image.width(); x++)
        n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  };
  // Grey levels other than black, white and the background.
  auto greys = [](const QImage& image) {
    std::set<int> levels;
    for (int y = 0; y < image.height(); y++)
      for (int x = 0; x < image.width(); x++) {
        QRgb c = image.pixel(x, y);
        if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) > 0 && qRed(c) < 255 &&
            qRed(c) != 0xE5)
          levels.insert(qRed(c));
      }
    return levels.size();
  };
  QImage two =
      png("colormap([0 0 1; 1 0 0]); [x, y] = meshgrid((1:30)/5 - 3); z = sin(x).*cos(y);"
          "z(5, 5) = Inf; surf(x, y, z)");
  EXPECT_GT(count(two, qRgb(255, 0, 0)), 5000);
  EXPECT_GT(count(two, qRgb(0, 0, 255)), 5000);
  for (const char* script :
       {"z = magic(8)*1.0; z(3,3) = Inf; surf(z)",
        "[x, y] = meshgrid((1:30)/5 - 3); z = sin(x).*cos(y); z(5, 5) = -Inf; mesh(x, y, z)",
        "a = magic(6)*1.0; a(3,3) = Inf; pcolor(a)"})
    EXPECT_GE(greys(png(script)), 10u) << script;
}

// The camera commands take and give data units; values that are not
// finite, or a position on the target, are refused.
TEST_F(FigureAxesTest, CameraCommandsInDataUnits) {
  std::string path = file("c.png");
  ToolRun run = nvxfig({"--out", path.c_str(), "-e",
                        "surf(sin((1:20)'/3)*cos((1:20)/4)); t = camtarget;\n"
                        "fprintf('%.4g %.4g\\n', t(1), t(2));\n"
                        "camtarget([10 10 0]); disp(camtarget');\n"
                        "camproj('p'); campos([-40 -30 20]); disp(campos')"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "10.5 10.5\n        10        10         0\n       -40       -30        20\n");
  // The surface is drawn round its new target: the middle of the picture
  // is not background.
  QImage image(QString::fromStdString(path));
  int painted = 0;
  for (int y = 180; y < 300; y++)
    for (int x = 240; x < 400; x++) painted += (image.pixel(x, y) & 0xFFFFFF) != 0xE5E5E5;
  EXPECT_GT(painted, 10000);

  for (const char* command :
       {"camorbit(NaN)", "camroll(Inf)", "campos([NaN 1 1])", "camproj('p'); campos(camtarget)",
        "camdolly([0 -Inf 0])", "camtarget([1 1 Inf])", "campan(1, NaN)", "camup([0 0 0])"}) {
    ToolRun bad =
        nvxfig({"--out", path.c_str(), "-e", (std::string("surf(magic(4)); ") + command).c_str()});
    EXPECT_EQ(bad.status, 1) << command;
    EXPECT_NE(bad.err.find("Argument out of range"), std::string::npos) << command << bad.err;
  }
}

// A root locus opens on a view that shows where its branches cross the
// imaginary axis, whatever was drawn before it.
TEST_F(FigureAxesTest, RootLocusViewShowsTheCrossings) {
  double highest = 0, rightmost = 0;
  std::vector<std::string> alone;
  for (const char* script : {"rlocus(1, [1 3 2 0])", "sgrid; rlocus(1, [1 3 2 0])"}) {
    Picture p = svg(script);
    AxisTexts a = axisTexts(p, frameOf(p));
    highest = rightmost = 0;
    for (const Text& t : a.y) highest = std::max(highest, std::stod(t.text));
    for (const Text& t : a.x) rightmost = std::max(rightmost, std::stod(t.text));
    // The crossing at +-1.414j (gain 6) and the right half plane beyond it.
    EXPECT_GE(highest, 1.5) << script;
    EXPECT_GT(rightmost, 0) << script;
    if (alone.empty()) {
      alone = textsOf(a.y);
    } else {
      EXPECT_EQ(textsOf(a.y), alone) << script;
    }
  }
  // The branches themselves cross: some point lies right of the axis above
  // 1.3 (the output traces the same default view).
  ToolRun run = nvxfig({"--out", file("r.png").c_str(), "-e",
                        "r = rlocus(1, [1 3 2 0]); c = [r{:}];"
                        "disp(any(real(c) > 0 & abs(imag(c)) > 1.3))"});
  EXPECT_EQ(run.out, "true\n") << run.err;
}

// A loop with a zero draws its circle about the zero: the y axis spans the
// circle (radius r), not rounding, and the red branches reach its top and
// bottom, never a chord across the plot.
TEST_F(FigureAxesTest, LociOfLoopsWithAZeroShowTheirCircles) {
  const struct {
    const char* script;
    double r;
  } loops[] = {{"rlocus([1 2], [1 1 0], 'r')", 1.4142},
               {"rlocus([1 3], [1 1 0], 'r')", 2.4495},
               {"rlocus([1 4], [1 3 2], 'r')", 2.4495},
               {"rlocus([1 5], [1 2 0], 'r')", 3.873},
               {"rlocus([1 2], [1 0 0], 'r')", 2}};
  for (const auto& l : loops) {
    Picture p = svg(l.script);
    Frame f = frameOf(p);
    AxisTexts a = axisTexts(p, f);
    ASSERT_GE(a.y.size(), 3u) << l.script;
    double lowest = 1e9, highest = -1e9;
    for (const Text& t : a.y) {
      lowest = std::min(lowest, std::stod(t.text));
      highest = std::max(highest, std::stod(t.text));
    }
    EXPECT_GE(highest, 0.5 * l.r) << l.script;
    EXPECT_LE(highest, 1.5 * l.r) << l.script;
    EXPECT_LE(lowest, -0.5 * l.r) << l.script;
    double left = 1e9;
    for (const Text& t : a.x) left = std::min(left, std::stod(t.text));
    EXPECT_GE(left, -6 * l.r) << l.script;
    double top = 1e9, bottom = -1e9;
    for (const auto& line : p.lines)
      if (line.stroke == "#ff0000")
        for (const auto& point : line.points) {
          top = std::min(top, point.second);
          bottom = std::max(bottom, point.second);
        }
    // The circle fills most of the plot's height.
    EXPECT_LT(top, f.top + 0.2 * (f.bottom - f.top)) << l.script;
    EXPECT_GT(bottom, f.bottom - 0.2 * (f.bottom - f.top)) << l.script;
  }
}

// Root loci drawn as the user sees them: loci all on the real axis or on
// one vertical line get axes of ordinary labels both ways (not a span of
// rounding), and under equal scales the branches to infinity run to the
// frame's edges.
TEST_F(FigureAxesTest, RootLocusAxesHoldTheirBranches) {
  for (const char* script :
       {"rlocus(1, [1 1], 'r')", "rlocus([1 2], [1 3 0], 'r')", "rlocus(1, [1 0.2 1], 'r')"}) {
    Picture p = svg(script);
    AxisTexts a = axisTexts(p, frameOf(p));
    for (const auto* axis : {&a.x, &a.y}) {
      ASSERT_GE(axis->size(), 3u) << script;
      double lowest = 1e9, highest = -1e9;
      for (const Text& t : *axis) {
        EXPECT_LE(t.text.size(), 5u) << script << ": " << t.text;
        lowest = std::min(lowest, std::stod(t.text));
        highest = std::max(highest, std::stod(t.text));
      }
      EXPECT_GT(highest - lowest, 0.1) << script;
    }
  }
  Picture p = svg("scale('equal'); rlocus(1, [1 3 2 0], 'r')");
  Frame f = frameOf(p);
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const auto& line : p.lines)
    if (line.stroke == "#ff0000")
      for (const auto& point : line.points) {
        left = std::min(left, point.first);
        right = std::max(right, point.first);
        top = std::min(top, point.second);
        bottom = std::max(bottom, point.second);
      }
  const double w = f.right - f.left, h = f.bottom - f.top;
  EXPECT_LT(left, f.left + 0.1 * w);
  // The pair at +-60 degrees leaves through the top and bottom or the right.
  EXPECT_TRUE((top < f.top + 0.1 * h && bottom > f.bottom - 0.1 * h) || right > f.right - 0.1 * w)
      << left << " " << right << " " << top << " " << bottom;
}

// Branches whose real parts differ only by rounding (-1 and
// -0.9999999999999999 from two root computations) are one straight
// vertical line on an axis of ordinary labels about that real part; data
// spans of up to 32 units in the last place are one value, while 80 units
// (1e15 + (0:10)) still fill the axis.
TEST_F(FigureAxesTest, SpansOfRoundingAreOneValue) {
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> uniform(0, 1);
  auto text = [](double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return std::string(b);
  };
  for (int k = 0; k < 10; k++) {
    // Inside the default view of [-2, 2].
    const double a = 0.2 + 1.6 * uniform(random), b = 0.3 + 1.2 * uniform(random);
    const std::string second = "[1 2*a a^2+b^2]";
    // Fourth order: poles and zeros interlaced on one vertical line keep
    // every branch on it.
    const std::string script = "a = " + text(a) + "; b = " + text(b) + "; " +
                               (k % 2 == 0 ? "rlocus(1, " + second + ", 'r')"
                                           : "rlocus([1 2*a a^2+(1.5*b)^2], conv(" + second +
                                                 ", [1 2*a a^2+(2*b)^2]), 'r')");
    Picture p = svg(script);
    Frame f = frameOf(p);
    double left = 1e9, right = -1e9;
    for (const auto& line : p.lines)
      if (line.stroke == "#ff0000")
        for (const auto& point : line.points)
          if (point.second > f.top && point.second < f.bottom) {
            left = std::min(left, point.first);
            right = std::max(right, point.first);
          }
    ASSERT_LE(left, right) << script;
    EXPECT_LT(right - left, 2) << script;
    EXPECT_GT(left, f.left + 0.2 * (f.right - f.left)) << script;
    EXPECT_LT(right, f.right - 0.2 * (f.right - f.left)) << script;
    AxisTexts axes = axisTexts(p, f);
    ASSERT_GE(axes.x.size(), 3u) << script;
    double lowest = 1e9, highest = -1e9;
    for (const Text& t : axes.x) {
      EXPECT_LE(t.text.size(), 5u) << script << ": " << t.text;
      lowest = std::min(lowest, std::stod(t.text));
      highest = std::max(highest, std::stod(t.text));
    }
    EXPECT_LE(lowest, -a) << script;
    EXPECT_GE(highest, -a) << script;
  }
  struct Case {
    const char* script;
    bool fills;
  } cases[] = {
      {"plot(-1 + [0 2e-16 -1e-16 0], 1:4, 'r')", false},
      {"plot(1e15 + [0 1 2 3], 1:4, 'r')", false},  // 8 units in the last place
      {"plot(3 + 32 * eps(3) * [0 1 0.5], 1:3, 'r')", false},
      {"plot(1e15 + (0:10), 1:11, 'r')", true},
      {"plot(3 + 200 * eps(3) * [0 1 0.5], 1:3, 'r')", true},
  };
  for (const Case& c : cases) {
    Picture p = svg(c.script);
    Frame f = frameOf(p);
    double left = 1e9, right = -1e9;
    for (const auto& line : p.lines)
      if (line.stroke == "#ff0000")
        for (const auto& point : line.points) {
          left = std::min(left, point.first);
          right = std::max(right, point.first);
        }
    if (c.fills) {
      EXPECT_GT(right - left, 0.8 * (f.right - f.left)) << c.script;
    } else {
      EXPECT_LT(right - left, 2) << c.script;
    }
  }
}

// Control grids fit the limits whatever came first: the unit circle of a
// z-plane grid drawn before a pole inside it; the s-plane grid shows its
// damping lines and circles.
TEST_F(FigureAxesTest, ControlGridsFitTheLimits) {
  Picture p = svg("subplot(211); zgrid; plotroots([1 -0.9])");
  AxisTexts a = axisTexts(p, frameOf(p));
  double lo = 0, hi = 0;
  for (const Text& t : a.y)
    lo = std::min(lo, std::stod(t.text)), hi = std::max(hi, std::stod(t.text));
  EXPECT_LE(lo, -1);
  EXPECT_GE(hi, 1);

  auto gridPixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); y++)
      for (int x = 0; x < image.width(); x++) n += (image.pixel(x, y) & 0xFFFFFF) == 0xCCCCCC;
    return n;
  };
  // The imaginary axis alone is one column of the plot's height.
  EXPECT_GT(gridPixels(png("sgrid; plot([-2 0], [-1 1], 'r')")), 3000);
  EXPECT_LT(gridPixels(png("sgrid; plotoption('grid'); plot([-2 0], [-1 1], 'r')")), 1000);
}

// With a large figure font a slider's label stays clear of its track.
TEST_F(FigureAxesTest, SliderLabelClearOfItsTrackAtALargeFont) {
  // The thumb at the right end of the track, out of the label's way.
  QImage image =
      png("slider(sprintf('a long label'), 1, [0 1])", {"--font", "20", "--size", "300x200"});
  ASSERT_FALSE(image.isNull());
  // The rightmost dark ink of the label, the leftmost pixel of the sunken
  // track's grey.
  int inkRight = -1, trackLeft = image.width();
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width() - 20; x++) {
      QRgb c = image.pixel(x, y);
      if (qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60) inkRight = std::max(inkRight, x);
      if ((c & 0xFFFFFF) == 0xC8C8C8) trackLeft = std::min(trackLeft, x);
    }
  ASSERT_GT(inkRight, 0);
  ASSERT_LT(trackLeft, image.width());
  EXPECT_LT(inkRight, trackLeft);
}

// No two texts of a picture share pixels (boxes from the baseline up by the
// font's ascent, down by its descent).
void expectNoOverlap(const Picture& p, const std::string& what) {
  for (size_t i = 0; i < p.texts.size(); i++)
    for (size_t j = i + 1; j < p.texts.size(); j++) {
      const Text &a = p.texts[i], &b = p.texts[j];
      bool apart = a.x + svg_picture::textWidth(a.text) <= b.x ||
                   b.x + svg_picture::textWidth(b.text) <= a.x || a.y + 3 <= b.y - 12 ||
                   b.y + 3 <= a.y - 12;
      EXPECT_TRUE(apart) << what << ": '" << a.text << "' and '" << b.text << "'";
    }
}

// The y axis label never takes the place of a tick label: automatic ticks
// keep their top label in every cell of a grid, explicit ticks with a long
// label keep every label and the axis label, and nothing overlaps.
TEST_F(FigureAxesTest, YLabelBesideEveryTickLabel) {
  struct Case {
    std::string script;
    std::vector<const char*> extra;
    std::vector<std::string> yTexts;  // in each frame's y column
    std::string label;
  };
  const std::string ticks =
      "plot(0:10, 0:10); ticks('y', [0 2.5 5 7.5 10], "
      "sprintf('low\\nmid-low\\nmid\\nmid-high\\nhigh')); label('time (s)', ";
  const Case cases[] = {
      {"for k = 1:4; subplot(2, 2, k); plot(0:10, 0:10); label('time (s)', 'voltage (V)'); end",
       {},
       {"0", "2", "4", "6", "8", "10"},
       "voltage (V)"},
      {"plot(0:10, 0:10); label('t', 'v')", {"--size", "300x200"}, {"0", "10"}, "v"},
      {ticks + "'output voltage (V)')",
       {"--size", "400x300"},
       {"low", "mid-low", "mid", "mid-high"},
       "output voltag\xE2\x80\xA6"},
      {"for k = 1:4; subplot(2, 2, k); " + ticks + "'output voltage (V)'); end",
       {},
       {"low", "mid-low", "mid", "mid-high"},
       "output voltag\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    Picture p = svg(c.script, c.extra);
    ASSERT_FALSE(p.frames.empty()) << c.script;
    int width = std::atoi(c.extra.empty() ? "640" : c.extra[1]);
    expectTextsInside(p, width, c.script);
    expectNoOverlap(p, c.script);
    for (const Frame& f : p.frames) {
      std::vector<std::string> column, labels;
      for (const Text& t : p.texts) {
        bool left = t.x < f.left && t.x > f.left - 200;
        if (left && t.y > f.top && t.y < f.bottom + 10) column.push_back(t.text);
        if (left && t.y <= f.top && t.y > f.top - 40) labels.push_back(t.text);
      }
      for (const std::string& y : c.yTexts)
        EXPECT_NE(std::find(column.begin(), column.end(), y), column.end())
            << c.script << ": " << y << " in " << ::testing::PrintToString(column);
      EXPECT_NE(std::find(labels.begin(), labels.end(), c.label), labels.end())
          << c.script << ": " << ::testing::PrintToString(labels);
    }
  }
}

}  // namespace figure_axes_test
