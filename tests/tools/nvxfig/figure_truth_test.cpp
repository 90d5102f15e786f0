// Figures that show nothing false, looked at in nvxfig's pictures: each
// legend entry in the colour of its item's band, every series of a bar chart
// or an area visible, the last label step of an x axis labelled beside its
// axis label, and each line of a title drawn.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvxfig/axes_picture.h"

namespace figure_truth_test {

using namespace axes_picture;

// The fill colours of series 1, 2, ... without a style: blue, red, green,
// yellow, black, cyan, magenta.
const QRgb seriesColours[7] = {qRgb(0, 0, 255),   qRgb(255, 0, 0), qRgb(0, 128, 0),
                               qRgb(255, 255, 0), qRgb(0, 0, 0),   qRgb(0, 255, 255),
                               qRgb(255, 0, 255)};
const QRgb white = qRgb(255, 255, 255);

// The sanitizer build draws every third seeded figure (the same ones, the
// seeds drawn for all); the others run in Release.
int figureStride() { return testsupport::cutDownUnderSanitizers() ? 3 : 1; }

std::string colourName(QRgb c) {
  char b[16];
  std::snprintf(b, sizeof b, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
  return b;
}

// The SVG and PNG pictures of one script at one size.
struct Pictures {
  Picture svg;
  QImage png;
};

class FigureTruthTest : public AxesPictureTest {
 protected:
  Pictures both(const std::string& script, const std::string& size) {
    Pictures p;
    p.svg = svg(script, {"--size", size.c_str()});
    p.png = png(script, {"--size", size.c_str()});
    return p;
  }
};

const Text* findText(const Picture& p, const std::string& text) {
  for (const Text& t : p.texts)
    if (t.text == text) return &t;
  return nullptr;
}

// The closed black rectangles of a picture, whichever corner they start at
// (the legend's box starts at its top).
std::vector<Frame> boxesOf(const Picture& p) {
  std::vector<Frame> boxes;
  for (const auto& line : p.lines) {
    const auto& q = line.points;
    if (line.stroke != "#000000" || q.size() != 5 || q[0] != q[4]) continue;
    Frame f{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const auto& [x, y] : q)
      f = {std::min(f.left, x), std::max(f.right, x), std::min(f.top, y), std::max(f.bottom, y)};
    if (f.left < f.right && f.top < f.bottom) boxes.push_back(f);
  }
  return boxes;
}

// The smallest box around a point (the legend's box for its texts) and the
// largest (the plot area's frame).
std::optional<Frame> boxAround(const Picture& p, double x, double y, bool smallest = true) {
  std::optional<Frame> best;
  for (const Frame& f : boxesOf(p))
    if (f.left < x && x < f.right && f.top < y && y < f.bottom &&
        (!best || ((f.right - f.left) < (best->right - best->left)) == smallest))
      best = f;
  return best;
}

// The colour of a legend entry's sample: the most common colour other than
// white between the legend's frame and the entry's text, on the text's
// lines; black when there is none but white.
QRgb sampleColour(const Pictures& p, const std::string& entry, std::string* why) {
  const Text* t = findText(p.svg, entry);
  if (!t) {
    *why = "no text " + entry;
    return white;
  }
  std::optional<Frame> box = boxAround(p.svg, t->x + 1, t->y - 3);
  if (!box) {
    *why = "no legend box around " + entry;
    return white;
  }
  std::map<QRgb, int> counts;
  for (int y = int(t->y) - 12; y <= int(t->y); y++)
    for (int x = int(box->left) + 2; x < int(t->x) - 1; x++) {
      if (x < 0 || y < 0 || x >= p.png.width() || y >= p.png.height()) continue;
      QRgb c = p.png.pixel(x, y) | 0xFF000000u;
      if (c != white) counts[c]++;
    }
  QRgb best = white;
  int most = 0;
  for (auto [c, n] : counts)
    if (n > most) best = c, most = n;
  return best;
}

// The colour at the middle of a band of the plot (data units mapped by the
// frame and exact limits), and whether the band is tall and wide enough to
// be looked at there: bands of a few pixels are anti-aliased at their edges.
struct Mapping {
  Frame f;
  double xlo, xhi, ylo, yhi;
  double px(double x) const { return f.left + (x - xlo) / (xhi - xlo) * (f.right - f.left); }
  double py(double y) const { return f.bottom - (y - ylo) / (yhi - ylo) * (f.bottom - f.top); }
};

bool insideFrame(const Frame* box, double x, double y, double pad) {
  return box && x > box->left - pad && x < box->right + pad && y > box->top - pad &&
         y < box->bottom + pad;
}

struct Band {
  double x, lo, hi;  // at x (data units) from lo to hi
  double halfWidth;  // data units
};

// Looks at the middle of the band: its colour, when it can be seen there.
bool bandColour(const Pictures& p, const Mapping& m, const Frame* legend, const Band& b,
                QRgb* colour) {
  double x = m.px(b.x), y0 = m.py(b.lo), y1 = m.py(b.hi);
  double w = std::fabs(m.px(b.x + b.halfWidth) - m.px(b.x));
  if (std::fabs(y1 - y0) < 5 || w < 2) return false;
  double y = (y0 + y1) / 2;
  if (insideFrame(legend, x, y, 3)) return false;
  if (!(x > m.f.left + 2 && x < m.f.right - 2 && y > m.f.top + 2 && y < m.f.bottom - 2))
    return false;
  *colour = p.png.pixel(int(std::lround(x)), int(std::lround(y))) | 0xFF000000u;
  return true;
}

// A figure of bars or areas with a legend of one entry per series: the
// script, the bands each series shows (where its own colour must be), the
// exact limits.
struct SeriesFigure {
  std::string script;
  std::vector<std::vector<Band>> bands;  // per series
  double xlo, xhi, ylo, yhi;
};

std::string matrixText(const std::vector<std::vector<double>>& v) {
  std::ostringstream s;
  s << "[";
  for (size_t r = 0; r < v.size(); r++) {
    for (size_t c = 0; c < v[r].size(); c++) s << (c ? " " : "") << v[r][c];
    s << (r + 1 < v.size() ? "; " : "");
  }
  s << "]";
  return s.str();
}

// Values of either sign, at least 1 away from 0, in halves.
double seriesValue(std::mt19937& rng) {
  double v = 1 + 0.5 * std::uniform_int_distribution<int>(0, 8)(rng);
  return std::bernoulli_distribution(0.35)(rng) ? -v : v;
}

// Where each series of stacked values shows: positive values from the sum
// of the positive ones before them, negative ones likewise down.
std::vector<std::vector<Band>> stackedBands(const std::vector<std::vector<double>>& series,
                                            const std::vector<double>& at, double halfWidth) {
  std::vector<std::vector<Band>> bands(series.size());
  for (size_t c = 0; c < at.size(); c++) {
    double up = 0, down = 0;
    for (size_t s = 0; s < series.size(); s++) {
      double v = series[s][c];
      double& sum = v < 0 ? down : up;
      bands[s].push_back({at[c], sum, sum + v, halfWidth});
      sum += v;
    }
  }
  return bands;
}

SeriesFigure seriesFigure(std::mt19937& rng, int kind, int count) {
  SeriesFigure f;
  int positions = std::uniform_int_distribution<int>(2, 5)(rng);
  std::vector<std::vector<double>> series(count, std::vector<double>(positions));
  for (auto& s : series)
    for (double& v : s) v = seriesValue(rng);
  std::vector<double> at;
  for (int c = 0; c < positions; c++) at.push_back(c + 1);
  double lo = 0, hi = 0;
  auto widen = [&](const std::vector<std::vector<Band>>& bands) {
    for (const auto& s : bands)
      for (const Band& b : s) lo = std::min({lo, b.lo, b.hi}), hi = std::max({hi, b.lo, b.hi});
  };
  if (kind == 0) {
    // Stacked bars: one row per series.
    f.script = "bar(" + matrixText(series) + ", 'stacked')";
    f.bands = stackedBands(series, at, 0.4);
  } else if (kind == 1) {
    // Grouped bars: series side by side, each from 0.
    f.script = "bar(" + matrixText(series) + ")";
    double v = count > 1 ? 0.8 / (count - 1 + 0.8) : 0, width = count > 1 ? 0.8 * v : 0.8;
    double t = count > 1 ? -0.4 + width / 2 : 0;
    f.bands.resize(count);
    for (int s = 0; s < count; s++)
      for (int c = 0; c < positions; c++)
        f.bands[s].push_back({at[c] + t + s * v, 0, series[s][c], width / 2});
  } else {
    // A stacked area: one column per series, the positions its rows; the
    // bands are looked at on the data points inside.
    std::vector<std::vector<double>> columns(positions + 2, std::vector<double>(count));
    std::vector<std::vector<double>> padded(count);
    for (int s = 0; s < count; s++) {
      // The ends repeat the first and last values: every data point inside.
      padded[s].push_back(series[s][0]);
      for (double v : series[s]) padded[s].push_back(v);
      padded[s].push_back(series[s].back());
      for (int r = 0; r < positions + 2; r++) columns[r][s] = padded[s][r];
    }
    f.script = "area((0:" + std::to_string(positions + 1) + ")', " + matrixText(columns) + ")";
    std::vector<double> points;
    for (int r = 1; r <= positions; r++) points.push_back(r);
    std::vector<std::vector<double>> inner(count);
    for (int s = 0; s < count; s++) inner[s] = series[s];
    f.bands = stackedBands(inner, points, 0.05);
    at = {0, double(positions + 1)};
  }
  widen(f.bands);
  f.xlo = kind == 2 ? 0 : 0.4;
  f.xhi = kind == 2 ? positions + 1 : positions + 0.6;
  f.ylo = lo - 1, f.yhi = hi + 1;
  return f;
}

// Seeded bar charts and areas of 1 to 5 series of either sign, with a
// legend, in grids of up to 2 x 2 at sizes from 320 x 240: each entry's
// sample has the colour of its series, and that colour shows in the plot on
// the series' bands (a series hidden under another would show another's).
TEST_F(FigureTruthTest, LegendEntriesTakeTheColourOfTheirBandsAndEveryBandShows) {
  std::mt19937 rng(152);
  const int every = figureStride();
  const char* sizes[] = {"320x240", "400x300", "640x480", "800x600"};
  for (int figure = 0; figure < 30; figure++) {
    int kind = figure % 3, count = 1 + figure / 3 % 5;
    SeriesFigure f = seriesFigure(rng, kind, count);
    int grid = figure % 4 == 3 ? 2 : 1;
    std::string size = sizes[std::uniform_int_distribution<int>(0, 3)(rng)];
    if (grid == 2) size = "800x600";
    std::string entries;
    for (int s = 0; s < count; s++) entries += (s ? "\\n" : "") + std::string("e") + char('1' + s);
    std::ostringstream script;
    if (grid == 2) script << "subplot(2, 2, 1); plot(1:3); subplot(2, 2, 4); ";
    script << f.script << "; scale('lock', [" << f.xlo << " " << f.xhi << " " << f.ylo << " "
           << f.yhi << "]); legend(sprintf('" << entries << "'))";
    if (figure % every != 0) continue;
    std::string what = "figure " + std::to_string(figure) + " at " + size + ": " + script.str();
    Pictures p = both(script.str(), size);
    ASSERT_FALSE(p.png.isNull()) << what;
    const Text* first = findText(p.svg, "e1");
    ASSERT_NE(first, nullptr) << what;
    std::optional<Frame> box = boxAround(p.svg, first->x + 1, first->y - 3);
    ASSERT_TRUE(box) << what;
    const Frame* legend = &*box;
    // The plot's frame: the largest box around the legend.
    std::optional<Frame> plot = boxAround(p.svg, first->x + 1, first->y - 3, false);
    ASSERT_TRUE(plot) << what;
    Mapping m{*plot, f.xlo, f.xhi, f.ylo, f.yhi};
    for (int s = 0; s < count; s++) {
      std::string entry = std::string("e") + char('1' + s), why;
      QRgb sample = sampleColour(p, entry, &why);
      EXPECT_EQ(colourName(sample), colourName(seriesColours[s])) << what << ": " << entry << why;
      int seen = 0;
      for (const Band& b : f.bands[s]) {
        QRgb c;
        if (!bandColour(p, m, legend, b, &c)) continue;
        seen++;
        EXPECT_EQ(colourName(c), colourName(seriesColours[s]))
            << what << ": series " << s + 1 << " at " << b.x << " from " << b.lo << " to " << b.hi;
      }
      EXPECT_GT(seen, 0) << what << ": series " << s + 1 << " never seen";
    }
  }
}

// The texts under a frame (its x row) in a picture of several subplots:
// those centred within its width (a little more) less than two lines below;
// the y labels beside it end left of it.
std::vector<Text> xRowOf(const Picture& p, const Frame& f) {
  std::vector<Text> row;
  for (const Text& t : p.texts) {
    double centre = t.x + svg_picture::textWidth(t.text) / 2;
    if (t.y > f.bottom && t.y < f.bottom + 32 && centre > f.left - 1 && centre < f.right + 2)
      row.push_back(t);
  }
  return row;
}

bool numberOf(const std::string& text, double* v) {
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

// Whether shown is the label or its start followed by an ellipsis.
bool showsLabel(const std::string& shown, const std::string& label) {
  if (shown == label) return true;
  const std::string ellipsis = "\xE2\x80\xA6";
  if (shown.size() <= ellipsis.size() || shown.compare(shown.size() - 3, 3, ellipsis) != 0)
    return false;
  return label.rfind(shown.substr(0, shown.size() - 3), 0) == 0;
}

// Checks the x axis of one frame: the labels' values at their places give
// the axis's end; the last label step before it is among the labels, and
// the axis label is shown too.
void expectLastStepLabelled(const Picture& p, const Frame& f, const std::string& label,
                            const std::string& what) {
  std::vector<std::pair<double, double>> numbers;  // value, centre
  bool labelShown = false;
  for (const Text& t : xRowOf(p, f)) {
    double v;
    if (numberOf(t.text, &v))
      numbers.push_back({v, t.x + svg_picture::textWidth(t.text) / 2});
    else
      labelShown = labelShown || showsLabel(t.text, label);
  }
  EXPECT_TRUE(labelShown) << what << ": no " << label;
  std::sort(numbers.begin(), numbers.end());
  ASSERT_GE(numbers.size(), 2u) << what;
  double step = INFINITY;
  for (size_t k = 1; k < numbers.size(); k++)
    step = std::min(step, numbers[k].first - numbers[k - 1].first);
  const auto &a = numbers.front(), &b = numbers.back();
  double perPixel = (b.first - a.first) / (b.second - a.second);
  double end = b.first + (f.right - b.second) * perPixel;
  // One more step would lie past the end (a pixel's worth of slack).
  EXPECT_GT(b.first + step, end - std::fabs(perPixel))
      << what << ": last label " << b.first << ", step " << step << ", end " << end;
}

// Line plots with x labels in grids of 1 x 1 to 4 x 4 at sizes from 320 x
// 240: in every subplot the last label step inside the x axis is labelled,
// and the axis label is shown beside it.
TEST_F(FigureTruthTest, TheLastLabelStepOfEveryXAxisIsLabelled) {
  std::mt19937 rng(1521);
  const int every = figureStride();
  const char* labels[] = {"time (s)", "t", "frequency (Hz)", "x", "distance (km)", "n"};
  const double ends[] = {1, 2, 2.5, 3, 7, 10, 12, 45, 100, 250, 1000, 0.5, 64, 360};
  const int sizes[][2] = {{320, 240}, {400, 300}, {640, 480}, {800, 600}, {1024, 768}};
  for (int figure = 0; figure < 30; figure++) {
    int rows = 1 + figure % 4, columns = 1 + (figure / 4) % 4;
    const int* wh = sizes[std::uniform_int_distribution<int>(0, 4)(rng)];
    // Grids need room: at least 160 x 120 pixels a subplot.
    int width = std::max(wh[0], 160 * columns), height = std::max(wh[1], 120 * rows);
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::ostringstream script;
    std::vector<std::string> shown;
    for (int k = 1; k <= rows * columns; k++) {
      double end = ends[std::uniform_int_distribution<int>(0, 13)(rng)];
      double start = std::bernoulli_distribution(0.3)(rng) ? -end / 2 : 0;
      std::string label = labels[std::uniform_int_distribution<int>(0, 5)(rng)];
      shown.push_back(label);
      script << "subplot(" << rows << ", " << columns << ", " << k << "); plot((" << start << ":"
             << (end - start) / 10 << ":" << end << "), rand(1, 11)); label('" << label << "'); ";
    }
    if (figure % every != 0) continue;
    std::string what = "figure " + std::to_string(figure) + " at " + size + ": " + script.str();
    Picture p = svg(script.str(), {"--size", size.c_str()});
    ASSERT_EQ(p.frames.size(), size_t(rows * columns)) << what;
    // Frames in drawing order: the subplots' order.
    for (size_t k = 0; k < p.frames.size(); k++)
      expectLastStepLabelled(p, p.frames[k], shown[k], what + " subplot " + std::to_string(k + 1));
  }
}

// The figures of the reports, as a reader saw them wrong.
TEST_F(FigureTruthTest, ReportedFiguresShowTheirSeriesEndsAndTitleLines) {
  // Legends of areas of several columns, stacked or not: entry k in the
  // colour of column k, which is that of its band.
  {
    Pictures p = both(
        "x = (0:0.1:3)'; area(x, [ones(31,1), 2*ones(31,1), 3*ones(31,1)]); "
        "scale('lock', [0 3 0 7]); legend(sprintf('one\\ntwo\\nthree'))",
        "640x480");
    std::string why;
    const char* names[] = {"one", "two", "three"};
    const Text* one = findText(p.svg, "one");
    ASSERT_NE(one, nullptr);
    std::optional<Frame> box = boxAround(p.svg, one->x + 1, one->y - 3);
    std::optional<Frame> plot = boxAround(p.svg, one->x + 1, one->y - 3, false);
    ASSERT_TRUE(box && plot);
    Mapping m{*plot, 0, 3, 0, 7};
    const Frame* legend = &*box;
    const double bounds[] = {0, 1, 3, 6};
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(colourName(sampleColour(p, names[k], &why)), colourName(seriesColours[k]))
          << names[k] << why;
      QRgb c;
      ASSERT_TRUE(bandColour(p, m, legend, {1, bounds[k], bounds[k + 1], 0.5}, &c));
      EXPECT_EQ(colourName(c), colourName(seriesColours[k])) << names[k];
    }
  }
  {
    Pictures p = both(
        "x = (0:0.1:3)'; area([x x], [exp(-x), 0.5*ones(31,1)]); "
        "legend(sprintf('decay\\nhalf'))",
        "640x480");
    std::string why;
    EXPECT_EQ(colourName(sampleColour(p, "decay", &why)), colourName(seriesColours[0])) << why;
    EXPECT_EQ(colourName(sampleColour(p, "half", &why)), colourName(seriesColours[1])) << why;
  }
  // Stacked bars of both signs: "second" shows in every column.
  {
    Pictures p = both(
        "bar(1:3, [1 -2 3; 2 2 -1], 'stacked'); scale('lock', [0.4 3.6 -4 5]); "
        "legend(sprintf('first\\nsecond'))",
        "640x480");
    ASSERT_FALSE(p.svg.frames.empty());
    Mapping m{p.svg.frames.back(), 0.4, 3.6, -4, 5};
    const Band second[] = {{1, 1, 3, 0.4}, {2, 0, 2, 0.4}, {3, 0, -1, 0.4}};
    const Band first[] = {{1, 0, 1, 0.4}, {2, 0, -2, 0.4}, {3, 0, 3, 0.4}};
    for (int k = 0; k < 3; k++) {
      QRgb c;
      ASSERT_TRUE(bandColour(p, m, nullptr, second[k], &c)) << k;
      EXPECT_EQ(colourName(c), colourName(seriesColours[1])) << "second, column " << k + 1;
      ASSERT_TRUE(bandColour(p, m, nullptr, first[k], &c)) << k;
      EXPECT_EQ(colourName(c), colourName(seriesColours[0])) << "first, column " << k + 1;
    }
  }
  // The end value beside the x label.
  struct AxisCase {
    const char* script;
    const char* size;
    const char *end, *label;
  };
  std::string grid;
  for (int k = 1; k <= 9; k++)
    grid += "subplot(3, 3, " + std::to_string(k) + "); plot(0:10, 0:10); label('time (s)'); ";
  const AxisCase axes[] = {
      {"plot([0 10], [0 1]); label('time (s)')", "640x480", "10", "time (s)"},
      {grid.c_str(), "640x480", "10", "time (s)"},
      {"plot([0 100], [0 1]); label('t')", "320x240", "100", "t"},
      // Logarithmic axes keep the last label of their sequence too.
      {"scale('loglin'); plot([1 1000], [0 1]); label('frequency (Hz)')", "320x240", "1000",
       "frequency (Hz)"},
      {"scale('loglin'); plot([0.01 1e5], [0 1]); label('w (rad/s)')", "400x300", "1e5",
       "w (rad/s)"},
  };
  for (const AxisCase& a : axes) {
    Picture p = svg(a.script, {"--size", a.size});
    ASSERT_FALSE(p.frames.empty()) << a.script;
    for (const Frame& f : p.frames) {
      std::vector<Text> row = xRowOf(p, f);
      EXPECT_TRUE(contains(row, a.end)) << a.script << ": " << testing::PrintToString(textsOf(row));
      EXPECT_TRUE(contains(row, a.label))
          << a.script << ": " << testing::PrintToString(textsOf(row));
      if (std::string(a.script).find("log") == std::string::npos)
        expectLastStepLabelled(p, f, a.label, a.script);
    }
  }
  // A title of two lines: both lines above the plot area, one under the
  // other, on every size and in a grid.
  for (const char* size : {"320x240", "640x480"})
    for (const char* script :
         {"plot(1:5); title(sprintf('first line\\nsecond line'))",
          "subplot(2, 2, 3); plot(1:5); title(sprintf('first line\\nsecond line'))"}) {
      Picture p = svg(script, {"--size", size});
      const Text* one = findText(p, "first line");
      const Text* two = findText(p, "second line");
      ASSERT_TRUE(one && two) << script << " at " << size << ": "
                              << testing::PrintToString(textsOf(p.texts));
      ASSERT_FALSE(p.frames.empty());
      EXPECT_LT(two->y, p.frames.back().top) << script;
      EXPECT_GT(two->y - one->y, 8) << script;
      EXPECT_EQ(one->x, two->x) << script;
    }
}

}  // namespace figure_truth_test
