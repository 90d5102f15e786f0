#include "render/depth_scene_drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "records/display_list.h"
#include "records/line_dashes.h"
#include "render/display_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace depth_scene_drawing_test {

// A surface record (kind 17, full style) of the triangle (0,0,z0), (4,0,z1),
// (0,4,z2) as one face, with the colour data given.
std::vector<double> triangleRecord(int flags, const PlotStyle& style,
                                   const std::vector<double>& colours,
                                   std::vector<double> z = {0, 0, 0}) {
  std::vector<double> rest = {double(flags), 3, 3, 0, 4, 0, 0, 0, 4};
  rest.insert(rest.end(), z.begin(), z.end());
  rest.insert(rest.end(), colours.begin(), colours.end());
  rest.push_back(1);  // one face
  int32_t face[4] = {0, 1, 2, 0};
  double cells[2];
  std::memcpy(cells, face, sizeof face);
  rest.insert(rest.end(), cells, cells + 2);
  return ListBuilder().styled(DisplayItemKindPolygon3, style, false, rest).cells;
}

PlotStyle plainStyle() {
  PlotStyle s;
  initPlotStyle(&s);
  s.lineStyle = 0;
  return s;
}

// The callback's drawing of face 0 of a record, with the triangle's vertices
// at the record's x and y.
struct FaceDraw {
  RecordingInterface r;
  std::vector<double> scratch = std::vector<double>(1024);
  DepthDrawContext context{&r.interface, r.context(), nullptr,        0,
                           nullptr,      0,           scratch.data(), int32_t(scratch.size() * 8)};
  std::string draw(const std::vector<double>& record, const double* material, bool front,
                   std::vector<int32_t> edges = {3, 3, 3}) {
    float x[3] = {0, 4, 0}, y[3] = {0, 0, 4}, z[3] = {0, 0, 0};
    r.log.clear();
    depthTriangleCallback(&context, record.data(), material, 0, x, y, z, edges.data(), front);
    return r.log;
  }
};

// The fill colour word of the first polyline drawn.
std::string fillOf(const std::string& log) {
  size_t at = log.find("fill=");
  return at == std::string::npos ? "none" : log.substr(at + 5, 10);
}

TEST(DepthSceneDrawing, FacesAreColouredAndShaded) {
  const double behind[6] = {0, 0, -1, 1, 1, 1}, facing[6] = {0, 0, 1, 1, 1, 1};
  const double twoLights[12] = {0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1};
  const double material[2] = {0.5, 0.25};
  const double redBlue[6] = {1, 0, 0, 0, 0, 1};  // two rows: red, blue
  const int shadedRgb = 0x400 | 0x40 | 0x80 | 1;
  struct Case {
    const char* what;
    int flags;
    std::vector<double> colours, z;
    const double* lights;
    int lightCount;
    const double* material;
    bool front;
    const double* map;
    std::string fill;
  } cases[] = {
      {"no lights: full colour",
       shadedRgb,
       {1, 0.5, 0},
       {0, 0, 0},
       nullptr,
       0,
       nullptr,
       true,
       nullptr,
       "0xFF007FFF"},
      {"light behind, default material: ambient 0.2",
       shadedRgb,
       {1, 0.5, 0},
       {0, 0, 0},
       behind,
       1,
       nullptr,
       true,
       nullptr,
       "0xFF001933"},
      {"light in front: ambient + diffuse",
       shadedRgb,
       {1, 0.5, 0},
       {0, 0, 0},
       facing,
       1,
       nullptr,
       true,
       nullptr,
       "0xFF007FFF"},
      {"a back face turns its normal round",
       shadedRgb,
       {1, 0.5, 0},
       {0, 0, 0},
       facing,
       1,
       nullptr,
       false,
       nullptr,
       "0xFF001933"},
      {"material: ambient 0.5",
       shadedRgb,
       {1, 0.5, 0},
       {0, 0, 0},
       behind,
       1,
       material,
       true,
       nullptr,
       "0xFF003F7F"},
      {"material: 0.5 + 0.25 in front",
       shadedRgb,
       {1, 0.5, 0},
       {0, 0, 0},
       facing,
       1,
       material,
       true,
       nullptr,
       "0xFF005FBF"},
      {"two lights add up, at most the full colour",
       shadedRgb,
       {1, 0.5, 0},
       {0, 0, 0},
       twoLights,
       2,
       nullptr,
       true,
       nullptr,
       "0xFF007FFF"},
      {"RGB per vertex: the mean",
       0x400 | 0x40 | 1,
       {1, 1, 1, 0, 0, 1, 0, 0, 0},
       {0, 0, 0},
       nullptr,
       0,
       nullptr,
       true,
       nullptr,
       "0xFF0055FF"},
      {"RGB out of range is clamped",
       shadedRgb,
       {7, -1, NAN},
       {0, 0, 0},
       nullptr,
       0,
       nullptr,
       true,
       nullptr,
       "0xFF0000FF"},
      {"values without a map: grey",
       0x400 | 0x20 | 1,
       {0, 0.5, 1},
       {0, 0, 0},
       nullptr,
       0,
       nullptr,
       true,
       nullptr,
       "0xFF7F7F7F"},
      {"values through the map",
       0x400 | 0x20 | 1,
       {0, 0.5, 1},
       {0, 0, 0},
       nullptr,
       0,
       nullptr,
       true,
       redBlue,
       "0xFFFF0000"},
      {"one value for all",
       0x400 | 0x20 | 0x80 | 1,
       {0.2},
       {0, 0, 0},
       nullptr,
       0,
       nullptr,
       true,
       redBlue,
       "0xFF0000FF"},
      {"shaded grey rounds",
       0x400 | 0x20 | 1,
       {0, 0.5, 1},
       {0, 0, 0},
       behind,
       1,
       nullptr,
       true,
       nullptr,
       "0xFF191919"},
      {"height in its range",
       0x400 | 0x10 | 1,
       {0, 3},
       {0, 0, 3},
       nullptr,
       0,
       nullptr,
       true,
       nullptr,
       "0xFF555555"},
      {"a flat surface takes the first colour",
       0x400 | 0x10 | 1,
       {2, 2},
       {2, 2, 2},
       nullptr,
       0,
       nullptr,
       true,
       redBlue,
       "0xFF0000FF"},
  };
  for (const Case& c : cases) {
    FaceDraw d;
    d.context.lights = c.lights;
    d.context.lightCount = c.lightCount;
    d.context.colourMap = c.map;
    d.context.colourMapRows = c.map ? 2 : 0;
    std::vector<double> record = triangleRecord(c.flags, plainStyle(), c.colours, c.z);
    std::string log = d.draw(record, c.material, c.front);
    EXPECT_EQ(countCalls(log, "drawPolyline"), 1) << c.what;
    EXPECT_EQ(fillOf(log), c.fill) << c.what;
  }
}

TEST(DepthSceneDrawing, FillsAndEdgesOfAFace) {
  PlotStyle dashed = plainStyle();
  dashed.lineStyle = '-';
  dashed.lineColor = 0xFF00FF00u;
  dashed.flags = StyleFill;  // a fill flag never reaches the edges
  PlotStyle filled = dashed;
  filled.fillColor = 0xFF123456u;
  std::vector<double> shaded = triangleRecord(0x400 | 0x40 | 0x80 | 1, plainStyle(), {1, 0, 0});
  // Fill: the shaded colour, no line.
  PlotStyle fill = plainStyle();
  fill.flags = StyleFill;
  fill.fillColor = 0xFF0000FF;
  FaceDraw d;
  EXPECT_EQ(d.draw(shaded, nullptr, true), polylineCall({0, 4, 0}, {0, 0, 4}, fill));
  // Edges joined into one path by their codes (2 drawn, 3 inner).
  struct Case {
    std::vector<int32_t> edges;
    std::vector<double> x, y;
  } paths[] = {
      {{2, 2, 2}, {0, 4, 0, 0}, {0, 0, 4, 0}},
      {{2, 3, 2}, {0, 0, 4}, {4, 0, 0}},
      {{3, 2, 2}, {4, 0, 0}, {0, 4, 0}},
      {{2, 2, 3}, {0, 4, 0}, {0, 0, 4}},
      {{3, 3, 2}, {0, 0}, {4, 0}},
      {{3, 2, 3}, {4, 0}, {0, 4}},
  };
  std::vector<double> mesh = triangleRecord(0x100 | 0x40 | 0x80 | 1, plainStyle(), {1, 0, 0});
  PlotStyle meshLine = plainStyle();
  meshLine.lineStyle = '_';
  meshLine.flags = 0;
  meshLine.lineColor = meshLine.fillColor = 0xFF0000FF;
  std::vector<double> styled = triangleRecord(0x200 | 1, dashed, {});
  PlotStyle styledLine = dashed;
  styledLine.flags = 0;
  for (const Case& c : paths) {
    EXPECT_EQ(d.draw(mesh, nullptr, true, c.edges), polylineCall(c.x, c.y, meshLine));
    EXPECT_EQ(d.draw(styled, nullptr, true, c.edges), polylineCall(c.x, c.y, styledLine));
  }
  // All edges inner: the fill alone.
  EXPECT_EQ(d.draw(shaded, nullptr, true, {3, 3, 3}), polylineCall({0, 4, 0}, {0, 0, 4}, fill));
  EXPECT_EQ(d.draw(mesh, nullptr, true, {3, 3, 3}), "");
  // Filled in the record's style: no stroke in the fill; its line along the
  // drawn edges.
  std::vector<double> styleFill = triangleRecord(0x800 | 1, filled, {});
  PlotStyle fillOnly = filled;
  fillOnly.lineStyle = 0;
  PlotStyle fillLine = filled;
  fillLine.flags = 0;
  EXPECT_EQ(d.draw(styleFill, nullptr, true, {2, 3, 3}),
            polylineCall({0, 4, 0}, {0, 0, 4}, fillOnly) + polylineCall({0, 4}, {0, 0}, fillLine));
  // A face number or vertex outside the record, another kind, a device
  // without polylines: nothing.
  float x[3] = {0, 4, 0}, y[3] = {0, 0, 4}, z[3] = {0, 0, 0};
  int32_t edges[3] = {2, 2, 2};
  d.r.log.clear();
  depthTriangleCallback(&d.context, shaded.data(), nullptr, 1, x, y, z, edges, true);
  depthTriangleCallback(&d.context, shaded.data(), nullptr, -1, x, y, z, edges, true);
  depthTriangleCallback(&d.context, nullptr, nullptr, 0, x, y, z, edges, true);
  std::vector<double> badVertex = shaded;
  int32_t face[2] = {0, 9};
  std::memcpy(&badVertex[badVertex.size() - 2], face, sizeof face);
  depthTriangleCallback(&d.context, badVertex.data(), nullptr, 0, x, y, z, edges, true);
  std::vector<double> other = shaded;
  other[0] = DisplayItemKindPlot3;
  depthTriangleCallback(&d.context, other.data(), nullptr, 0, x, y, z, edges, true);
  EXPECT_EQ(d.r.log, "");
  d.r.interface.drawPolyline = nullptr;
  EXPECT_EQ(d.draw(shaded, nullptr, true, {2, 2, 2}), "");
}

TEST(DepthSceneDrawing, PointsAndSegmentsByTheirRecordsKind) {
  PlotStyle marked = plainStyle();
  marked.marker = 'o';
  marked.lineStyle = ':';
  marked.flags = StyleStems;
  ListBuilder b;
  b.styled(DisplayItemKindPlot3, marked, false, {1, 0, 0, 0});
  size_t text = b.cells.size();
  b.textRecord(DisplayItemKindTextAt3, {1, 2, 3, 4}, "hi");
  size_t flat = b.cells.size();
  b.textRecord(DisplayItemKindTextAt, {1, 2, 0, 1}, "lo");
  size_t line3 = b.cells.size();
  PlotStyle dashed = plainStyle();
  dashed.lineStyle = '-';
  b.styled(DisplayItemKindLine3, dashed, true, {0, 1, 2, 2, 0, 3, 1, 1});
  size_t other = b.cells.size();
  b.styled(DisplayItemKindLine, marked, true, {1, 1, 1});
  FaceDraw d;
  const double* cells = b.cells.data();
  // The segment's ends, then its place on its curve: it starts the curve.
  float x[3] = {1, 5, 1}, y[3] = {2, 6, 2}, z[3] = {0, 0, 0};
  // A marker: its one point and the marker shape; a stem line is solid.
  depthPointCallback(&d.context, cells, nullptr, 0, 1, 2, 0);
  EXPECT_EQ(countCalls(d.r.log, "drawPolyline"), 1);
  EXPECT_EQ(countCalls(d.r.log, "drawEllipse"), 1);
  d.r.log.clear();
  depthSegmentCallback(&d.context, cells, nullptr, 0, x, y, z, nullptr);
  PlotStyle solid = marked;
  solid.lineStyle = '_';
  EXPECT_EQ(d.r.log, polylineCall({1, 5}, {2, 6}, solid));
  // Texts at the point in the default colour, the 2-D kind too.
  d.r.log.clear();
  depthPointCallback(&d.context, cells + text, nullptr, 0, 7, 8, 0);
  depthPointCallback(&d.context, cells + flat, nullptr, 0, 9, 10, 0);
  EXPECT_EQ(d.r.log, textCall(7, 8, "hi", 4) + textCall(9, 10, "lo", 1));
  // A formula through the formula engine at the point: "x" in "Times",
  // italic, its right edge one text width left of the point.
  d.r.log.clear();
  ListBuilder formula;
  formula.textRecord(DisplayItemKindMathAt3, {5, 50, 1, 6, 0, 0, 0}, "<mi>x</mi>");
  depthPointCallback(&d.context, formula.cells.data(), nullptr, 0, 250, 170, 0);
  EXPECT_NE(d.r.log.find("selectFont \"Times\" 9.6 2 0x00000000\nmeasureText \"x\" 1\ndrawText "
                         "240 177.2 \"x\" 1 9 null\n"),
            std::string::npos)
      << d.r.log;
  // A line of two planes in its short style: dashed, its 5.7 pixels the
  // first dash of the pattern, drawn as a solid piece.
  d.r.log.clear();
  depthSegmentCallback(&d.context, cells + line3, nullptr, 0, x, y, z, nullptr);
  PlotStyle unpacked;
  unpackPlotStyle(cells, int32_t(line3), true, nullptr, &unpacked);
  EXPECT_EQ(unpacked.lineStyle, '-');
  unpacked.lineStyle = '_';
  EXPECT_EQ(d.r.log, polylineCall({1, 5}, {2, 6}, unpacked));
  // Kinds without a scene drawing: sorted, drawn as nothing.
  d.r.log.clear();
  depthPointCallback(&d.context, cells + other, nullptr, 0, 1, 2, 0);
  depthSegmentCallback(&d.context, cells + other, nullptr, 0, x, y, z, nullptr);
  depthSegmentCallback(&d.context, cells + text, nullptr, 0, x, y, z, nullptr);
  depthPointCallback(&d.context, nullptr, nullptr, 0, 1, 2, 0);
  EXPECT_EQ(d.r.log, "");
}

// A surface record of n x n points at (column, row) scaled by |step| (rows
// in reverse when it is negative), with
// the heights h(column, row), cut into (n - 1)^2 quadrilaterals; colours
// after the heights as the flags say (none: the height range).
std::vector<double> gridRecord(int flags, const PlotStyle& style, int n, double step,
                               double (*h)(int, int), const std::vector<double>& colours = {}) {
  const int points = n * n, faces = (n - 1) * (n - 1);
  std::vector<double> rest = {double(flags), 4, double(points)};
  for (int axis = 0; axis < 3; axis++)
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++)
        rest.push_back(axis == 0   ? c * std::fabs(step)
                       : axis == 1 ? (step < 0 ? n - 1 - r : r) * std::fabs(step)
                                   : h(c, r));
  rest.insert(rest.end(), colours.begin(), colours.end());
  if (flags & 0x10) rest.insert(rest.end(), {-1, 1});
  rest.push_back(faces);
  std::vector<int32_t> index;
  for (int r = 0; r + 1 < n; r++)
    for (int c = 0; c + 1 < n; c++)
      index.insert(index.end(), {n * r + c, n * r + c + 1, n * (r + 1) + c + 1, n * (r + 1) + c});
  std::vector<double> cells(index.size() / 2 + 1, 0.0);
  std::memcpy(cells.data(), index.data(), index.size() * sizeof(int32_t));
  rest.insert(rest.end(), cells.begin(), cells.end());
  return ListBuilder().styled(DisplayItemKindPolygon3, style, false, rest).cells;
}

double wavy(int c, int r) { return std::sin(0.7 * c) * std::cos(0.4 * r); }

// Drawing one scene keeps a surface's layout and a face's colour between
// triangles: in any order of records, faces, sides and materials, what each
// triangle draws is what it draws read afresh.
TEST(DepthSceneDrawing, KeptFaceRecordsAndColoursMatchFreshReads) {
  PlotStyle red = plainStyle();
  red.lineStyle = '_';
  red.lineColor = 0xFF0000FFu;
  const int n = 4;
  std::vector<double> values(n * n), rgb(3 * n * n);
  for (int i = 0; i < n * n; i++) values[i] = std::cos(i);
  for (int i = 0; i < 3 * n * n; i++) rgb[i] = (i % 7) / 6.0;
  const std::vector<std::vector<double>> records = {
      gridRecord(0x400 | 0x10 | 3, plainStyle(), n, 1, wavy),
      gridRecord(0x400 | 0x100 | 0x20 | 3, plainStyle(), n, 1, wavy, values),
      gridRecord(0x400 | 0x40 | 3, red, n, 1, wavy, rgb),
      gridRecord(0x200 | 0x10 | 3, red, n, 1, wavy),
  };
  const double lights[12] = {0.6, 0, 0.8, 1, 1, 1, 0, -0.6, 0.8, 1, 1, 1};
  const double materials[2][5] = {{0.3, 0.6, 1, 3, 1}, {0.1, 0.9, 1, 3, 1}};
  const double map[6] = {1, 0, 0, 0, 1, 1};
  RecordingInterface kept, fresh;
  std::vector<double> scratch(256);
  DepthFaceCache cache;
  DepthDrawContext keptContext{&kept.interface, kept.context(), map,   2, lights, 2,
                               scratch.data(),  2048,           &cache};
  DepthDrawContext freshContext{
      &fresh.interface, fresh.context(), map, 2, lights, 2, scratch.data(), 2048};
  std::mt19937 random(7);
  for (int call = 0; call < 400; call++) {
    const std::vector<double>& record = records[random() % records.size()];
    const int face = int(random() % ((n - 1) * (n - 1)));
    const bool front = random() % 2, second = random() % 2;
    const double* material = random() % 3 == 0 ? nullptr : materials[random() % 2];
    const int32_t edges[3] = {2, second ? 3 : 2, 2};
    float x[3] = {0, 4, second ? 4.0f : 0.0f}, y[3] = {0, 0, 4}, z[3] = {0, 0, 0};
    kept.log.clear();
    fresh.log.clear();
    depthTriangleCallback(&keptContext, record.data(), material, face, x, y, z, edges, front);
    depthTriangleCallback(&freshContext, record.data(), material, face, x, y, z, edges, front);
    ASSERT_EQ(kept.log, fresh.log) << "call " << call;
    ASSERT_NE(kept.log, "");
  }
}

// The triangle fills a device is given, kept as they come (a text log of
// every call is costly at this size under the sanitizers), with the
// counts of its clip pushes and polylines.
struct FillRecorder {
  struct Fill {
    double x[3], y[3];
    PlotStyle style;
    bool operator==(const Fill& o) const {
      return std::memcmp(x, o.x, sizeof x) == 0 && std::memcmp(y, o.y, sizeof y) == 0 &&
             std::memcmp(&style, &o.style, sizeof style) == 0;
    }
  };
  std::vector<Fill> fills;
  int clips = 0, polylines = 0;
  RecordingInterface r;  // formulas and texts are measured and drawn as it does
  FillRecorder() {
    r.interface.drawPolyline = [](const double* x, const double* y, int n, const PlotStyle* s,
                                  void*) {
      current->polylines++;
      if (n != 3) return;
      Fill f{{x[0], x[1], x[2]}, {y[0], y[1], y[2]}, *s};
      current->fills.push_back(f);
    };
    r.interface.pushClipRect = [](double, double, double, double, void*) { current->clips++; };
    r.interface.popClipRect = [](void*) {};
  }
  static inline FillRecorder* current = nullptr;
};

// A section too large for one scene is drawn in bands of rows, each
// collecting the surface again from points projected once. A formula at a
// point is laid out in scratch space while a band is drawn: every band
// draws the surface's faces as it does beside a plain text at that point.
TEST(DepthSceneDrawing, BandsDrawASurfaceAlikeBesideAFormulaOrAText) {
  const std::vector<double> surface =
      gridRecord(0x400 | 0x100 | 0x10 | 3, plainStyle(), 181, -1.6, wavy);
  auto draw = [&surface](bool formula, FillRecorder* out) {
    ListBuilder b;
    b.marker(0);
    b.cells.insert(b.cells.end(), surface.begin(), surface.end());
    if (formula)
      b.textRecord(DisplayItemKindMathAt3, {140, 150, 5, 0, 12, 0, 0},
                   "<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>");
    else
      b.textRecord(DisplayItemKindTextAt3, {140, 150, 5, 0},
                   "<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>");
    SubplotRecord s = flatSubplot3d();
    std::vector<double> scratch(700000);
    int32_t position = 0;
    FillRecorder::current = out;
    renderDisplayListSection(b.cells.data(), int32_t(b.cells.size()), scratch.data(),
                             int32_t(scratch.size()), &s, &position, nullptr, nullptr, false,
                             &out->r.interface, out->r.context());
    FillRecorder::current = nullptr;
  };
  FillRecorder withFormula, withText;
  draw(true, &withFormula);
  draw(false, &withText);
  EXPECT_GE(withFormula.clips, 3);  // the plot and two bands
  EXPECT_GT(withFormula.polylines, 60000);
  const std::vector<FillRecorder::Fill>&a = withFormula.fills, &b = withText.fills;
  size_t differ = 0;
  while (differ < a.size() && differ < b.size() && a[differ] == b[differ]) differ++;
  auto show = [](const std::vector<FillRecorder::Fill>& v, size_t i) {
    if (i >= v.size()) return std::string("(none)\n");
    const FillRecorder::Fill& f = v[i];
    return polylineCall({f.x[0], f.x[1], f.x[2]}, {f.y[0], f.y[1], f.y[2]}, f.style);
  };
  EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " fills, first difference " << differ
                      << ":\n"
                      << show(a, differ) << show(b, differ);
}

// The polylines a rendered section draws.
std::vector<std::string> renderedPolylines(std::vector<double> list, bool layoutOnly = false) {
  SubplotRecord s = flatSubplot3d();
  RecordingInterface r;
  std::vector<double> scratch(4096);
  int32_t position = 0;
  renderDisplayListSection(list.data(), int32_t(list.size()), scratch.data(),
                           int32_t(scratch.size()), &s, &position, nullptr, nullptr, layoutOnly,
                           &r.interface, r.context());
  std::vector<std::string> out;
  for (size_t at = 0; (at = r.log.find("drawPolyline", at)) != std::string::npos; at++)
    out.push_back(r.log.substr(at, r.log.find('\n', at) - at));
  return out;
}

TEST(DepthSceneDrawing, ThreeDSectionsDrawTheirSceneInOrderLitAndColoured) {
  // A far triangle (z = 0) listed after a near one (z = 5) over it, coloured
  // by value through the section's one-row blue map, under the material.
  auto section = [](bool light) {
    ListBuilder b;
    b.marker(0).record(DisplayItemKindColormap, {1, 0, 0, 1});
    b.record(DisplayItemKindMaterial, {0.5, 0.8, 1, 3, 1});
    std::vector<double> nearFace =
        triangleRecord(0x400 | 0x40 | 0x80 | 3, plainStyle(), {1, 0, 0}, {5, 5, 5});
    b.cells.insert(b.cells.end(), nearFace.begin(), nearFace.end());
    std::vector<double> farFace =
        triangleRecord(0x400 | 0x20 | 3, plainStyle(), {0.5, 0.5, 0.5}, {0, 0, 0});
    b.cells.insert(b.cells.end(), farFace.begin(), farFace.end());
    // A light along x, in the faces' planes: the ambient share alone.
    if (light) b.record(DisplayItemKindLightAngle, {1, 0, 0, 1, 1, 1});
    return b.cells;
  };
  std::vector<std::string> lit = renderedPolylines(section(true));
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_EQ(fillOf(lit[0]), "0xFF800000");  // blue at half
  EXPECT_EQ(fillOf(lit[1]), "0xFF00007F");  // the near face, red at half
  std::vector<std::string> unlit = renderedPolylines(section(false));
  ASSERT_EQ(unlit.size(), 2u);
  EXPECT_EQ(fillOf(unlit[0]), "0xFFFF0000");
  EXPECT_EQ(fillOf(unlit[1]), "0xFF0000FF");
  EXPECT_TRUE(renderedPolylines(section(true), true).empty());
}

// ---- dashes along 3-D curves ----

// The solid pieces the scene draws for a curve.
struct Pieces {
  DrawingInterface interface {};
  std::vector<std::array<double, 4>> pieces;  // x0 y0 x1 y1
  int other = 0;                              // polylines that are no two-point solid line
  std::vector<int32_t> widths;                // the line width of each piece
};

void capturePiece(const double* x, const double* y, int n, const PlotStyle* s, void* c) {
  Pieces* p = static_cast<Pieces*>(c);
  if (n == 2 && s->lineStyle == '_') {
    p->pieces.push_back({x[0], y[0], x[1], y[1]});
    p->widths.push_back(s->lineWidth);
  } else
    p->other++;
}

// Draws the projected curve (x, y, z) in the style through a depth scene,
// with a triangle across it that cuts its segments, and returns the pieces
// drawn.
Pieces drawCurve(const std::vector<double>& x, const std::vector<double>& y,
                 const std::vector<double>& z, PlotStyle style) {
  std::vector<double> record =
      ListBuilder().styled(DisplayItemKindPlot3, style, false, {0, 0, 0, 0}).cells;
  int64_t items = int64_t(x.size()) * 4 + 64;
  std::vector<double> buffer(size_t((items * DepthSceneBytesPerItem + 256) / 8 + 1));
  DepthScene* scene = initDepthScene(buffer.data(), int64_t(buffer.size()) * 8, 1);
  EXPECT_EQ(addPolylineToDepthScene(record.data(), x.data(), y.data(), z.data(), int32_t(x.size()),
                                    &style, nullptr, scene),
            DepthAdded);
  // A slanted plane through the middle of the picture: segments behind and
  // in front of it are cut where they cross it.
  float tx[3] = {-100, 3000, -100}, ty[3] = {-100, -100, 3000}, tz[3] = {-50, 0, 50};
  addDepthSceneTriangle(scene, nullptr, nullptr, 0, tx, ty, tz, true, true, 0);
  Pieces p;
  p.interface.drawPolyline = capturePiece;
  std::vector<double> scratch(64);
  drawDepthScene(scene, &p.interface, &p, nullptr, 0, nullptr, 0, scratch.data(),
                 int32_t(scratch.size()));
  return p;
}

Pieces drawCurve(const std::vector<double>& x, const std::vector<double>& y,
                 const std::vector<double>& z, char lineStyle) {
  PlotStyle style = plainStyle();
  style.lineStyle = lineStyle;
  return drawCurve(x, y, z, style);
}

// Whether the pattern, its lengths times `scale`, is on at t.
bool inPattern(const DashPattern& d, double t, double* toEdge, double scale = 1) {
  double period = 0;
  for (int k = 0; k < d.count; k++) period += d.lengths[k] * scale;
  double phase = std::fmod(t, period);
  for (int k = 0;; k++) {
    const double length = d.lengths[k] * scale;
    if (phase < length || k == d.count - 1) {
      *toEdge = std::fmin(phase, length - phase);
      return k % 2 == 0;
    }
    phase -= length;
  }
}

// A straight line 2000 pixels long from (20, 30) in n points at uneven
// steps, its depth rising.
void straightLine(int n, std::vector<double>* x, std::vector<double>* y, std::vector<double>* z) {
  for (int i = 0; i < n; i++) {
    double u = n == 1 ? 0 : std::pow(double(i) / (n - 1), 1.3);
    x->push_back(20 + 1600 * u), y->push_back(30 + 1200 * u), z->push_back(-80 + 160 * u);
  }
}

// The samples along the straight line where the pieces drawn disagree with
// the pattern (lengths times `scale`), away from its edges.
int samplesOffPattern(const Pieces& line, const DashPattern& dashes, double scale) {
  std::vector<std::pair<double, double>> spans;
  for (const auto& q : line.pieces) {
    double a = std::hypot(q[0] - 20, q[1] - 30), b = std::hypot(q[2] - 20, q[3] - 30);
    spans.push_back({std::fmin(a, b), std::fmax(a, b)});
  }
  int wrong = 0;
  for (double t = 0.25; t < 2000; t += 0.5) {
    bool drawn = false;
    for (const auto& sp : spans) drawn = drawn || (sp.first <= t && t <= sp.second);
    double edge;
    bool on = inPattern(dashes, t, &edge, scale);
    if (drawn != on && edge > 0.01) wrong++;
  }
  return wrong;
}

TEST(DepthSceneDrawing, DashesRunAlongCurvesOfTwoToTenThousandPoints) {
  for (char lineStyle : {'-', ':', '!'}) {
    DashPattern dashes = dashPatternOf(lineStyle);
    for (int n : {2, 3, 10, 257, 10000}) {
      std::string what = std::string("style ") + lineStyle + ", " + std::to_string(n) + " points";
      // Every point of a straight line is drawn exactly where the pattern is
      // on.
      std::vector<double> x, y, z;
      straightLine(n, &x, &y, &z);
      Pieces line = drawCurve(x, y, z, lineStyle);
      EXPECT_EQ(line.other, 0) << what;
      EXPECT_EQ(samplesOffPattern(line, dashes, 1), 0) << what;

      // A spiral of short chords: along the curve, the pieces cover the
      // pattern's share of its length (within one period), none longer
      // than a dash.
      x.clear(), y.clear(), z.clear();
      double length = 0;
      for (int i = 0; i < n; i++) {
        double a = 12.0 * i / std::max(1, n - 1), r = 100 + 40 * a;
        x.push_back(1000 + r * std::cos(a)), y.push_back(1000 + r * std::sin(a));
        z.push_back(30 * std::sin(3 * a));
        if (i > 0) length += std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
      }
      Pieces spiral = drawCurve(x, y, z, lineStyle);
      double period = 0, share = 0, longest = 0, drawnLength = 0;
      for (int k = 0; k < dashes.count; k++) {
        period += dashes.lengths[k];
        if (k % 2 == 0) share += dashes.lengths[k], longest = std::fmax(longest, dashes.lengths[k]);
      }
      for (const auto& q : spiral.pieces) {
        double piece = std::hypot(q[2] - q[0], q[3] - q[1]);
        EXPECT_LE(piece, longest + 1e-3) << what;
        drawnLength += piece;
      }
      EXPECT_NEAR(drawnLength, length * share / period, period) << what;
    }
  }
}

TEST(DepthSceneDrawing, WideCurvesDashAsWideTwoDimensionalPens) {
  // A pen of width w dashes with the pattern w times as long: so does a 3-D
  // curve of that width, its pieces drawn solid at the width.
  struct Case {
    int32_t lineWidth;
    bool thick;
    double scale;
  };
  const Case cases[] = {
      {0, false, 1}, {1000000, false, 1}, {0, true, 2}, {2000000, false, 2}, {5000000, true, 5}};
  for (char lineStyle : {'-', ':', '!'}) {
    for (const Case& c : cases) {
      for (int n : {2, 257}) {
        std::string what = std::string("style ") + lineStyle + ", width " +
                           std::to_string(c.lineWidth) + (c.thick ? " thick, " : ", ") +
                           std::to_string(n) + " points";
        PlotStyle style = plainStyle();
        style.lineStyle = lineStyle;
        style.lineWidth = c.lineWidth;
        if (c.thick) style.flags |= StyleThick;
        std::vector<double> x, y, z;
        straightLine(n, &x, &y, &z);
        Pieces line = drawCurve(x, y, z, style);
        EXPECT_EQ(line.other, 0) << what;
        ASSERT_GT(line.pieces.size(), 2000 / (24 * c.scale)) << what;
        EXPECT_EQ(samplesOffPattern(line, dashPatternOf(lineStyle), c.scale), 0) << what;
        for (int32_t w : line.widths) EXPECT_EQ(w, c.lineWidth) << what;
      }
    }
  }
}

}  // namespace depth_scene_drawing_test
