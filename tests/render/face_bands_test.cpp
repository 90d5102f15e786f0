// A surface too large for its scene's room, drawn in bands of pixel rows:
// each band visits only the faces that reach it, and the drawing calls stay
// those of every band visiting every face.
#include "render/face_bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "records/display_list.h"
#include "render/depth_scene.h"
#include "render/display_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace face_bands_test {

// An n x n surface of quads over the plot rectangle of the flat 3-D
// subplot (whose pixels are the data's x and y), a wavy depth, filled and
// meshed; `tall` adds a face that spans every row, and a face of points
// that are not numbers.
std::vector<double> surfaceList(int n, bool tall, double shift = 0) {
  PlotStyle style;
  initPlotStyle(&style);
  const int points = n * n + (tall ? 7 : 0);
  std::vector<double> x, y, z;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      x.push_back(60 + shift + (380.0 - shift) * j / (n - 1) + 0.37 * std::sin(i * 1.3));
      y.push_back(25 + 290.0 * i / (n - 1) + 0.41 * std::cos(j * 0.7));
      z.push_back(0.5 + 0.4 * std::sin(i * 0.21 + shift) * std::cos(j * 0.17));
    }
  std::vector<int32_t> faces;
  for (int i = 0; i + 1 < n; i++)
    for (int j = 0; j + 1 < n; j++) {
      const int32_t a = i * n + j;
      faces.insert(faces.end(), {a, a + 1, a + n + 1, a + n});
      if (tall && i == n / 2 && j == n / 3) {
        // A sliver from the top to the bottom of the plot, and a face of
        // points that are not numbers, among the others.
        const int32_t at = n * n;
        x.insert(x.end(), {200, 204, 206, 202, NAN, NAN, NAN});
        y.insert(y.end(), {10, 10, 330, 330, NAN, NAN, NAN});
        z.insert(z.end(), {0.95, 0.95, 0.05, 0.05, 0, 0, 0});
        faces.insert(faces.end(), {at, at + 1, at + 2, at + 3, at + 4, at + 5, at + 6, at + 4});
      }
    }
  std::vector<double> rest = {double(0x400 | 0x100 | 3), 4, double(points)};
  rest.insert(rest.end(), x.begin(), x.end());
  rest.insert(rest.end(), y.begin(), y.end());
  rest.insert(rest.end(), z.begin(), z.end());
  rest.push_back(double(faces.size() / 4));
  std::vector<double> cells(faces.size() / 2 + 1, 0.0);
  std::memcpy(cells.data(), faces.data(), faces.size() * sizeof(int32_t));
  rest.insert(rest.end(), cells.begin(), cells.end());
  return ListBuilder().marker(0).styled(DisplayItemKindPolygon3, style, false, rest).cells;
}

struct Drawn {
  std::string log;
  bool incomplete;
  int64_t visits;  // faces the fills visited
};

// The section drawn with scratch space enough for the projected points and
// a scene of about `bandItems` primitives a band; with `second`, a smaller
// surface through the first follows it in the section.
Drawn drawSurface(int n, bool tall, int64_t bandItems, bool second = false) {
  std::vector<double> list = surfaceList(n, tall);
  if (second) {
    const std::vector<double> other = surfaceList(n / 2, false, 90);
    list.insert(list.end(), other.begin() + DisplaySectionMarkerCells, other.end());
  }
  SubplotRecord s = flatSubplot3d();
  const int64_t lower = std::max<int64_t>(3 * (int64_t(n) * n + 7), 8192);
  std::vector<double> scratch(size_t(lower + (bandItems * DepthSceneBytesPerItem + 8192) / 8));
  RecordingInterface r;
  Drawn d{};
  int32_t position = 0;
  const int64_t before = bandedFaceVisits;
  renderDisplayListSection(list.data(), int32_t(list.size()), scratch.data(),
                           int32_t(scratch.size()), &s, &position, nullptr, nullptr, false,
                           &r.interface, r.context(), &d.incomplete);
  d.visits = bandedFaceVisits - before;
  d.log = withoutMeasures(r.log);
  return d;
}

uint64_t digest(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h ^ text.size();
}

// The digests were taken with every band visiting every face.
TEST(FaceBands, BandedSurfacesDrawAsBefore) {
  struct Case {
    int n;
    bool tall;
    int64_t bandItems;
    uint64_t digest;
    bool second = false;
  } cases[] = {
      {24, false, 300, 17058419341138068811ull},
      {32, true, 300, 14964059021668873917ull},
      {32, false, 3000, 5047078934378866454ull},
      {32, false, 400, 13419838377714449383ull, true},
  };
  for (const Case& c : cases) {
    Drawn d = drawSurface(c.n, c.tall, c.bandItems, c.second);
    EXPECT_FALSE(d.incomplete) << c.n;
    EXPECT_GT(countCalls(d.log, "pushClipRect"), c.bandItems < 1000 ? 6 : 1) << c.n;
    EXPECT_EQ(digest(d.log), c.digest)
        << c.n << " tall " << c.tall << " calls " << countCalls(d.log, "drawPolyline");
  }
}

// Four times the faces in bands of the same size: about four times the
// faces visited (planning the bands visits each once, and each band those
// that reach it), not sixteen.
TEST(FaceBands, FacesVisitedGrowWithTheFaces) {
  const Drawn small = drawSurface(24, true, 600), large = drawSurface(48, true, 600);
  EXPECT_FALSE(large.incomplete);
  EXPECT_GT(countCalls(large.log, "pushClipRect"), 6);
  EXPECT_LT(large.visits, 3 * 48 * 48);
  EXPECT_LT(double(large.visits), 4.5 * double(small.visits))
      << small.visits << " " << large.visits;
}

}  // namespace face_bands_test
