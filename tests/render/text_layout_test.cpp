// The texts of figures laid out together: thirty seeded figures (titles,
// axis labels and tick labels of random lengths, non-ASCII text, linear,
// logarithmic and dB axes, legends) painted through the kernel's drawing
// path in grids of 1 x 1 to 4 x 4 at sizes up to 1600 x 1200. Judged by the
// boxes the texts are drawn in: no two overlap, each stays in the figure,
// every axis keeps at least two tick labels, and a linear axis whose end
// falls on its labels' step has that end labelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kernel/app_parser.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/subplot_layout.h"
#include "records/subplot_scales.h"
#include "render/figure_painting.h"
#include "tests/support/kernel_test_host.h"

namespace text_layout_test {

struct Drawn {
  double left, right, top, bottom;
  std::string text;
  int placement;
};

// A device of fixed metrics: 7 pixels for an ASCII character, 8 for one of
// two UTF-8 bytes, 13 for three (CJK), 14 for four; every line 15 high.
struct Device {
  DrawingInterface interface {};
  std::vector<Drawn> texts;
};

double widthOf(const char* text, int length) {
  double w = 0;
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    w += c < 0x80 ? 7 : c < 0xE0 ? 8 : c < 0xF0 ? 13 : 14;
  }
  return w;
}

void measure(const char* text, int length, double* w, double* h, double* d, double* a, void*) {
  if (w) *w = widthOf(text, length);
  if (h) *h = 15;
  if (d) *d = -3;
  if (a) *a = 5;
}

// The box as the drawing driver places a text (left, right or centred;
// below, above or centred on y).
void draw(double x, double y, const char* text, int length, int placement, const uint8_t*,
          void* c) {
  double w = widthOf(text, length), h = 15;
  double left = (placement & TextPlacementLeft)    ? x
                : (placement & TextPlacementRight) ? x - w - 1
                                                   : x - w / 2;
  double bottom = (placement & TextPlacementBelow)   ? y + h + 1
                  : (placement & TextPlacementAbove) ? y - 1
                                                     : y + h / 2;
  static_cast<Device*>(c)->texts.push_back(
      {left, left + w, bottom - h, bottom, std::string(text, size_t(length)), placement});
}

void polyline(const double*, const double*, int, const PlotStyle*, void*) {}

// ---- the seeded figures ----

enum AxisKind { Linear, LogX, DbY, LogY, LogLog, AxisKinds };

struct Figure {
  AxisKind kind;
  std::string title, xLabel, yLabel, legend;
  double lo, hi;  // x range (decades on logarithmic x)
  double ylo, yhi;
};

// Words of every width class; none is a number, so that tick labels are
// told from them.
const char* const words[] = {"gain",
                             "phase",
                             "time",
                             "(s)",
                             "\xCF\x89",
                             "caf\xC3\xA9",
                             ("\xC3\x9C"
                              "ber"),
                             "\xE4\xB8\xAD\xE6\x96\x87",
                             "\xF0\x9F\x98\x80",
                             "amplitude",
                             "frequency",
                             "rad/s",
                             "of",
                             "Subplot",
                             "magnitude",
                             "[dB]",
                             "x"};

std::string randomText(std::mt19937& rng, int maxBytes) {
  std::uniform_int_distribution<int> count(0, 12);
  std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
  std::string s;
  int n = count(rng);
  for (int i = 0; i < n; i++) {
    std::string w = words[pick(rng)];
    if (int(s.size() + w.size() + 1) > maxBytes) break;
    s += (s.empty() ? "" : " ") + w;
  }
  return s;
}

Figure randomFigure(std::mt19937& rng) {
  Figure f;
  f.kind = AxisKind(std::uniform_int_distribution<int>(0, AxisKinds - 1)(rng));
  f.title = randomText(rng, 64);
  f.xLabel = randomText(rng, 16);
  f.yLabel = randomText(rng, 16);
  if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) f.legend = randomText(rng, 20);
  const double spans[] = {1, 10, 100, 1000, 0.01, 5e4};
  auto span = [&] { return spans[std::uniform_int_distribution<int>(0, 5)(rng)]; };
  std::uniform_real_distribution<double> u(0.2, 1.0);
  bool log = f.kind == LogX || f.kind == LogLog;
  f.lo = log ? std::uniform_int_distribution<int>(-3, 2)(rng) : -u(rng) * span();
  f.hi = log ? f.lo + std::uniform_int_distribution<int>(1, 6)(rng) : u(rng) * span();
  if (!log && std::uniform_int_distribution<int>(0, 1)(rng)) f.lo = 0;
  f.ylo = u(rng) * span();
  f.yhi = f.ylo + u(rng) * span();
  return f;
}

std::string quotedNuvex(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// 60 points from a to b, written without library functions.
std::string steps(double a, double b) {
  std::string text = "(";  // appended: g++ 12 warns of "(" + a temporary
  text += number(a) + " + (" + number(b - a) + ") * (0:59) / 59)";
  return text;
}

std::string drawFunction(const Figure& f, int k) {
  std::string x =
      (f.kind == LogX || f.kind == LogLog) ? "10 .^ " + steps(f.lo, f.hi) : steps(f.lo, f.hi);
  std::string y = steps(f.ylo, f.yhi);
  const char* scales[] = {"linlin", "loglin", "lindb", "linlog", "loglog"};
  std::string body = "function d" + std::to_string(k) + "\n  plot(" + x + ", " + y + ");\n" +
                     "  scale('" + scales[f.kind] + "');\n";
  if (!f.title.empty()) body += "  title(" + quotedNuvex(f.title) + ");\n";
  body += "  label(" + quotedNuvex(f.xLabel) + ", " + quotedNuvex(f.yLabel) + ");\n";
  if (!f.legend.empty()) body += "  legend(" + quotedNuvex(f.legend) + ");\n";
  return body + "endfunction\n";
}

// An application of the figures, shown in a rows x rows grid.
std::string application(const std::vector<Figure>& figures, const std::vector<int>& shown,
                        int rows) {
  std::string layout;
  for (size_t i = 0; i < shown.size(); i++) {
    if (i > 0) layout += i % size_t(rows) == 0 ? "\\n" : "\\t";
    layout += 'F';
    layout += std::to_string(shown[i]);
  }
  std::string app = "init subplots(sprintf('" + layout + "'))\n";
  for (int k : shown)
    app += "figure \"F" + std::to_string(k) + "\"\ndraw d" + std::to_string(k) + "\n";
  app += "functions\n{@\n";
  for (int k : shown) app += drawFunction(figures[size_t(k)], k);
  return app + "@}\n";
}

// ---- the checks ----

// Boxes that touch, within rounding, do not overlap.
bool overlap(const Drawn& a, const Drawn& b) {
  constexpr double e = 1e-6;
  return a.left + e < b.right && b.left + e < a.right && a.top + e < b.bottom &&
         b.top + e < a.bottom;
}

bool isNumber(const std::string& t, double* value) {
  if (t.empty() || t.find_first_not_of("0123456789.-+e") != std::string::npos) return false;
  char* end = nullptr;
  *value = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size();
}

struct AxisTicks {
  std::vector<double> values;
};

// The tick labels of one subplot: x labels below its plot area, y labels
// left of it.
void tickLabelsOf(const SubplotRecord& s, const std::vector<Drawn>& texts, AxisTicks* x,
                  AxisTicks* y) {
  double lo = std::min(s.outerLeft, s.outerRight), hi = std::max(s.outerLeft, s.outerRight);
  double top = std::min(s.outerTop, s.outerBottom), bottom = std::max(s.outerTop, s.outerBottom);
  for (const Drawn& t : texts) {
    double v, cx = (t.left + t.right) / 2, cy = (t.top + t.bottom) / 2;
    if (!isNumber(t.text, &v) || cx < lo || cx > hi || cy < top || cy > bottom) continue;
    if ((t.placement & TextPlacementBelow) && t.top >= s.plotBottom) x->values.push_back(v);
    if (t.placement == TextPlacementRight && t.right <= s.plotLeft) y->values.push_back(v);
  }
  std::sort(x->values.begin(), x->values.end());
  std::sort(y->values.begin(), y->values.end());
}

// A linear axis whose end lies one label step past its last label has lost
// the label of its end.
void expectEndLabelled(const AxisTicks& t, double end, const std::string& what) {
  if (t.values.size() < 2) return;
  double step = t.values[1] - t.values[0], next = t.values.back() + step;
  EXPECT_FALSE(std::fabs(next - end) < 1e-6 * step) << what << ": no label at the end " << end;
}

struct Size {
  double width, height;
};

// Loads and starts the application, drawing on the device (with the
// screen's margins and layout units).
void startApplication(KernelTestHost& host, Device& device, const std::string& text, int32_t* id) {
  DrawingInterface& d = device.interface;
  d.drawPolyline = polyline;
  d.drawText = draw;
  d.measureText = measure;
  d.leftMarginFactor = 5.0;
  d.rightMarginFactor = 0.5;
  d.topMarginFactor = d.bottomMarginFactor = 2.0;
  d.deviceScaleX = d.deviceScaleY = 1.0;
  d.layoutUnitX = d.layoutUnitY = 8.0;
  ASSERT_EQ(host.run([&](KernelContext*) {
    return loadApplicationText(
        &host.handle,
        {.name = "texts", .nameLength = 5, .text = text.data(), .textLength = int32_t(text.size())},
        id, nullptr, nullptr);
  }),
            0)
      << host.err << text;
  setDrawingDriver(host.kernel(), &d);
  setDrawingContext(host.kernel(), &device);
  ASSERT_EQ(host.run([&](KernelContext*) { return initInstance(&host.handle, *id); }), 0)
      << host.err;
}

void paintAndCheck(const std::vector<Figure>& figures, const std::vector<int>& shown, int rows,
                   const std::vector<Size>& sizes) {
  KernelTestHost host(int64_t(1) << 20, int64_t(64) << 20);
  Device device;
  int32_t id = 0;
  startApplication(host, device, application(figures, shown, rows), &id);
  if (testing::Test::HasFatalFailure()) return;
  for (const Size& size : sizes) {
    std::string what = std::to_string(rows) + " x " + std::to_string(rows) + " at " +
                       std::to_string(int(size.width)) + " x " + std::to_string(int(size.height)) +
                       ", figures";
    for (int k : shown) {
      what += ' ';
      what += std::to_string(k);
    }
    device.texts.clear();
    setFigureArea(&host.handle, id, 0, size.width, 0, size.height);
    ASSERT_EQ(host.run([&](KernelContext*) { return redrawInstance(&host.handle, id); }), 0)
        << host.err;
    drawInstanceFigure(host.kernel(), id);
    const std::vector<Drawn>& texts = device.texts;
    for (size_t i = 0; i < texts.size(); i++) {
      const Drawn& a = texts[i];
      // Within half a pixel, which the device's rounding toward 0 takes back.
      EXPECT_TRUE(a.left >= -0.5 && a.right <= size.width + 0.5 && a.top >= -0.5 &&
                  a.bottom <= size.height + 0.5)
          << what << ": \"" << a.text << "\" leaves the figure: " << a.left << " " << a.right << " "
          << a.top << " " << a.bottom;
      for (size_t j = i + 1; j < texts.size(); j++)
        EXPECT_FALSE(overlap(a, texts[j]))
            << what << ": \"" << a.text << "\" (" << a.left << " " << a.top << ") covers \""
            << texts[j].text << "\" (" << texts[j].left << " " << texts[j].top << ")";
    }
    InstanceRecord* record = findInstanceRecord(host.kernel(), id);
    ASSERT_NE(record, nullptr);
    for (size_t i = 0; i < shown.size(); i++) {
      SubplotRecord& s = record->subplots[i];
      const Figure& f = figures[size_t(shown[i])];
      AxisTicks x, y;
      tickLabelsOf(s, texts, &x, &y);
      std::string which =
          what + ", subplot " + std::to_string(i) + "\n" + drawFunction(f, shown[i]) + "texts:";
      for (const Drawn& t : texts)
        which += " \"" + t.text + "\"@" + number(t.left) + "," + number(t.top);
      EXPECT_GE(x.values.size(), 2u) << which << ": x tick labels";
      EXPECT_GE(y.values.size(), 2u) << which << ": y tick labels";
      double lo, hi;
      getVisibleXRange(&s, &lo, &hi);
      if (f.kind == Linear || f.kind == DbY || f.kind == LogY) expectEndLabelled(x, hi, which);
      getVisibleYRange(&s, &lo, &hi);
      if (f.kind == Linear || f.kind == LogX) expectEndLabelled(y, hi, which);
    }
    if (testing::Test::HasFailure()) return;
  }
}

std::vector<Figure> seededFigures() {
  std::mt19937 rng(20261216);
  std::vector<Figure> figures;
  for (int i = 0; i < 30; i++) figures.push_back(randomFigure(rng));
  return figures;
}

TEST(TextLayout, ThirtySeededFiguresInGridsOfOneToSixteenNeverCollide) {
  std::vector<Figure> figures = seededFigures();
  const std::vector<Size> small = {{320, 240}, {640, 480}, {1024, 768}, {1600, 1200}};
  const std::vector<Size> large = {{640, 480}, {960, 720}, {1280, 960}, {1600, 1200}};
  for (int rows = 1; rows <= 4; rows++) {
    int cells = rows * rows;
    for (int first = 0; first < 30; first += cells) {
      std::vector<int> shown;
      for (int k = 0; k < cells; k++) shown.push_back((first + k) % 30);
      paintAndCheck(figures, shown, rows, rows <= 2 ? small : large);
      if (HasFailure()) return;
    }
  }
}

// A draw handler that sets a label too long for its field: the label is
// shortened and the warning written once, not at every redraw.
TEST(TextLayout, AShortenedLabelIsToldOnceOverRedraws) {
  KernelTestHost host(int64_t(1) << 20, int64_t(64) << 20);
  Device device;
  int32_t id = 0;
  startApplication(host, device,
                   "figure \"A\"\ndraw drawIt\nfunctions\n{@\nfunction drawIt\n  plot(1:3);\n"
                   "  label('frequency omega (rad/s)');\nendfunction\n@}\n",
                   &id);
  ASSERT_FALSE(HasFatalFailure());
  setFigureArea(&host.handle, id, 0, 640, 0, 480);
  for (int k = 0; k < 3; k++) {
    ASSERT_EQ(host.run([&](KernelContext*) { return redrawInstance(&host.handle, id); }), 0)
        << host.err;
    drawInstanceFigure(host.kernel(), id);
  }
  EXPECT_EQ(host.err,
            "Warning: x label 'frequency omega (rad/s)' is longer than 16 bytes: shortened\n");
  bool shown = false;
  for (const Drawn& t : device.texts) shown = shown || t.text == "frequency ome\xE2\x80\xA6";
  EXPECT_TRUE(shown);
}

}  // namespace text_layout_test
