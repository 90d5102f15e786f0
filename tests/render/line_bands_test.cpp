// A 3-D section too large for one scene, drawn in bands of rows: with room
// for every record's projected points each record is projected once, and
// a long curve's bands walk only the blocks of points that reach them,
// while every drawing call stays what projecting again for each band and
// walking every point gives.
#include "render/line_bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "records/display_list.h"
#include "render/depth_bands.h"
#include "render/display_renderer.h"
#include "render/paint_room.h"
#include "render/plot_items.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace line_bands_test {

// Every drawing call as numbers (a text log is costly at this size under
// the sanitizers): the operation, its points or arguments, the style.
struct Calls {
  std::vector<double> cells;
  int clips = 0;
  RecordingInterface r;  // texts and measures as it answers them
  static inline Calls* current = nullptr;
  static void style(const PlotStyle* s) {
    double packed[4] = {};
    std::memcpy(packed, s, sizeof *s);
    current->cells.insert(current->cells.end(), packed, packed + 4);
  }
  Calls() {
    r.interface.drawPolyline = [](const double* x, const double* y, int n, const PlotStyle* s,
                                  void*) {
      current->cells.push_back(n);
      current->cells.insert(current->cells.end(), x, x + n);
      current->cells.insert(current->cells.end(), y, y + n);
      style(s);
    };
    r.interface.drawEllipse = [](double x, double y, double rx, double ry, const PlotStyle* s,
                                 void*) {
      current->cells.insert(current->cells.end(), {-1, x, y, rx, ry});
      style(s);
    };
    r.interface.pushClipRect = [](double, double, double top, double bottom, void*) {
      current->clips++;
      current->cells.insert(current->cells.end(), {-2, top, bottom});
    };
  }
};

// A spiral of n points over the flat 3-D subplot's plot rectangle (its
// pixels are the data's x and y), climbing in depth, crossing every band on
// each turn; `gaps` puts points that are not numbers at block ends, around
// a lone point and at the start.
std::vector<double> curve(int n, const PlotStyle& style, bool gaps) {
  std::vector<double> rest(size_t(3 * n + 1));
  rest[0] = n;
  for (int i = 0; i < n; i++) {
    const double t = 40.0 * i / n, radius = 10 + 3.5 * t;
    rest[1 + i] = 250 + radius * std::cos(t);
    rest[1 + n + i] = 170 + radius * std::sin(t);
    rest[1 + 2 * n + i] = 0.02 * t;
  }
  if (gaps)
    for (int i : {0, 63, 64, 127, 129, 200, 1000, 1001, 5000, n - 1}) rest[1 + n + i] = NAN;
  return ListBuilder().styled(DisplayItemKindPlot3, style, false, rest).cells;
}

// A small wavy surface of m x m points across the plot.
std::vector<double> surface(int m, double shift) {
  PlotStyle style;
  initPlotStyle(&style);
  std::vector<double> rest = {double(0x400 | 0x100 | 3), 4, double(m * m)};
  for (int axis = 0; axis < 3; axis++)
    for (int i = 0; i < m; i++)
      for (int j = 0; j < m; j++)
        rest.push_back(axis == 0   ? 70 + 360.0 * j / (m - 1)
                       : axis == 1 ? 30 + 280.0 * i / (m - 1)
                                   : 0.4 + 0.3 * std::sin(0.3 * i + shift) * std::cos(0.2 * j));
  std::vector<int32_t> faces;
  for (int i = 0; i + 1 < m; i++)
    for (int j = 0; j + 1 < m; j++) {
      const int32_t a = i * m + j;
      faces.insert(faces.end(), {a, a + 1, a + m + 1, a + m});
    }
  rest.push_back(double(faces.size() / 4));
  std::vector<double> cells(faces.size() / 2 + 1, 0.0);
  std::memcpy(cells.data(), faces.data(), faces.size() * sizeof(int32_t));
  rest.insert(rest.end(), cells.begin(), cells.end());
  return ListBuilder().styled(DisplayItemKindPolygon3, style, false, rest).cells;
}

struct Drawn {
  std::vector<double> calls;
  int clips;
  bool incomplete;
  int64_t projected, walked;
};

// The section drawn with the scratch space the painter reserves for it
// (every record's points kept), or with just the room for the largest
// record's points beside a band of the same size (each pass projecting
// again and walking every point).
// tilt lifts each point by tilt x its depth on the screen, so that stems
// from depth 0 reach other rows than their points.
Drawn draw(const std::vector<double>& list, bool keep, double tilt) {
  const int32_t length = int32_t(list.size());
  const int64_t cells =
      keep ? sectionSlotCells(list.data(), length, 0) + DepthBandFormulaCells + DepthBandBytes / 8
           : std::max<int64_t>(sectionProjectionCells(list.data(), length, 0, true),
                               DepthBandFormulaCells) +
                 DepthBandBytes / 8;
  std::vector<double> scratch = std::vector<double>(size_t(cells));
  SubplotRecord s = flatSubplot3d();
  s.viewMatrix[6] = tilt;
  Calls c;
  Calls::current = &c;
  Drawn d{};
  const int64_t projected = bandedPointsProjected, walked = bandedLinePointVisits;
  int32_t position = 0;
  std::vector<double> copy = list;
  renderDisplayListSection(copy.data(), length, scratch.data(), int32_t(cells), &s, &position,
                           nullptr, nullptr, false, &c.r.interface, c.r.context(), &d.incomplete);
  Calls::current = nullptr;
  d.calls = std::move(c.cells);
  d.clips = c.clips;
  d.projected = bandedPointsProjected - projected;
  d.walked = bandedLinePointVisits - walked;
  return d;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(LineBands, BandsDrawTheCurvesAsWalkingEveryPoint) {
  PlotStyle dashedMarked;
  initPlotStyle(&dashedMarked);
  dashedMarked.lineStyle = '-';
  dashedMarked.marker = 'o';
  dashedMarked.lineColor = 0xFF0000FFu;
  PlotStyle wide = dashedMarked;
  wide.marker = 0;
  wide.lineStyle = ':';
  wide.lineWidth = 5000000;
  PlotStyle dots = dashedMarked;
  dots.lineStyle = 0;
  PlotStyle stems = dashedMarked;
  stems.flags |= StyleStems;
  struct Case {
    const char* what;
    std::vector<double> list;
    int64_t points;    // projected: the records' points and the stems' feet
    int64_t walkable;  // the curve's points (all the records' without stems)
    double tilt;
  };
  auto section = [](std::vector<std::vector<double>> records) {
    ListBuilder b;
    b.marker(0);
    for (const auto& r : records) b.cells.insert(b.cells.end(), r.begin(), r.end());
    return b.cells;
  };
  const Case cases[] = {
      {"dashed with markers, gaps", section({curve(20000, dashedMarked, true)}), 20000, 20000, 0},
      {"markers alone", section({curve(40000, dots, false)}), 40000, 40000, 0},
      {"two surfaces and a wide dotted curve",
       section({surface(90, 0), curve(26000, wide, true), surface(70, 1.5)}),
       90 * 90 + 26000 + 70 * 70, 90 * 90 + 26000 + 70 * 70, 0},
      {"stems, tilted, gaps", section({curve(15000, stems, true)}), 2 * 15000, 15000, 100},
  };
  for (const Case& c : cases) {
    const Drawn kept = draw(c.list, true, c.tilt), again = draw(c.list, false, c.tilt);
    EXPECT_FALSE(kept.incomplete) << c.what;
    EXPECT_GE(kept.clips, 3) << c.what;  // the plot and two bands or more
    EXPECT_EQ(kept.clips, again.clips) << c.what;
    EXPECT_TRUE(sameBits(kept.calls, again.calls)) << c.what;
    // Each record projected once, for all the passes.
    EXPECT_EQ(kept.projected, c.points) << c.what;
    EXPECT_GE(again.projected, 3 * c.walkable) << c.what;
    // Each band walks about its share of the curve's points.
    EXPECT_LT(kept.walked, 3 * c.walkable / 2) << c.what << " clips " << kept.clips;
  }
}

}  // namespace line_bands_test
