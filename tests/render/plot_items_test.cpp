// Plot items of a section as the renderer draws them: display lists in (from
// the plot commands where they exist), the recorded drawing calls out.
#include "render/plot_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/frames.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "figures/plot_frame.h"
#include "figures/polylines.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"
#include "render/depth_scene.h"
#include "render/depth_scene_drawing.h"
#include "render/display_renderer.h"
#include "render/paint_room.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"
#include "tests/support/test_host.h"

namespace plot_items_test {

// The plot commands record into this list.
struct PlotRecording {
  SubplotRecord subplot = framedSubplot();
  std::vector<double> cells = std::vector<double>(4096);
  int32_t fill = 0;
  PlotStyle style{};
  PlotTarget target{&subplot, cells.data(), 4096, &fill, &style};
};
PlotRecording* recording = nullptr;

template <PlotWorkerFn worker>
int command(EngineContext* ctx, int nargin, int, void*) {
  return runPlotWorker(ctx, nargin, &recording->target, worker);
}
const BuiltinRecord plotCommands[] = {
    {reinterpret_cast<void*>(&command<plot2dWorker>), 0, 0, "plot", 1, 65, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

std::vector<double> recordPlots(const std::string& source) {
  PlotRecording r;
  initPlotStyle(&r.style);
  recording = &r;
  TestHost host;
  int st = host.run([](EngineContext* c) { return registerEngineTables(c); });
  if (st == 0) st = host.registerTable(plotCommands);
  resetToBaseFrame(host.ctx());
  if (st == 0)
    st = host.run([&source](EngineContext* c) {
      return compileAndRunText(c, source.data(), int32_t(source.size()), 0, false, false, 0, false,
                               true, false, true, true, false);
    });
  if (st == 0) st = host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  recording = nullptr;
  EXPECT_EQ(st, 0) << host.err;
  return std::vector<double>(r.cells.begin(), r.cells.begin() + r.fill);
}

// The subplot of the fixture without frame, grid and axes, so that the log
// holds the section's items alone.
SubplotRecord plainSubplot() {
  SubplotRecord s = framedSubplot();
  s.used = 0;
  return s;
}

// The drawing pass of a rendered section: the calls after the control
// measurement and before the plot clip is popped.
std::string renderItems(std::vector<double> list, SubplotRecord* s,
                        RecordingInterface* r = nullptr) {
  RecordingInterface own;
  if (!r) r = &own;
  std::vector<double> scratch(4096);
  int32_t position = 0;
  renderDisplayListSection(list.data(), int32_t(list.size()), scratch.data(),
                           int32_t(scratch.size()), s, &position, nullptr, nullptr, false,
                           &r->interface, r->context());
  const std::string mark = "measureText \"M\" 1\n";
  size_t from = r->log.find(mark);
  if (from == std::string::npos) return r->log;
  from += mark.size();
  return r->log.substr(from, r->log.find("popClipRect\n", from) - from);
}

PlotStyle styleOf(const std::vector<double>& list, int32_t at, bool shortForm) {
  PlotStyle style;
  unpackPlotStyle(list.data(), at, shortForm, nullptr, &style);
  return style;
}

// Position of the first record of the list's first section.
constexpr int32_t FirstRecord = DisplaySectionMarkerCells;

TEST(PlotItems, PolylinesSplitAtNonFinitePoints) {
  SubplotRecord s = plainSubplot();
  std::vector<double> list = recordPlots("plot([1 2 NaN 4 5], [10 20 30 40 50])");
  PlotStyle style = styleOf(list, FirstRecord, false);
  EXPECT_EQ(renderItems(list, &s), polylineCall({90, 130}, {290, 260}, style) +
                                       polylineCall({210, 250}, {200, 170}, style));

  // A finite point alone between non-finite ones is a run of its own: its
  // marker, no line to anything.
  list = recordPlots("plot([1 NaN 3 Inf 5], [10 20 30 40 50], 'o')");
  style = styleOf(list, FirstRecord, false);
  std::vector<RecordedCall> c = recordedCalls(renderItems(list, &s));
  ASSERT_EQ(c.size(), 6u);
  double expected[3][2] = {{90, 290}, {170, 230}, {250, 170}};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(c[2 * k].op, "drawPolyline");
    EXPECT_EQ(c[2 * k].x, std::vector<double>{expected[k][0]});
    EXPECT_EQ(c[2 * k].y, std::vector<double>{expected[k][1]});
    EXPECT_EQ(c[2 * k + 1].op, "drawEllipse");
    EXPECT_EQ(c[2 * k + 1].args, (std::vector<double>{expected[k][0], expected[k][1], 4, 4}));
  }
}

TEST(PlotItems, FarPointsArePulledInsideTheFarLimit) {
  // farLimit = (400 + 300) x 100. The first point is far below only; the
  // second far out in both directions and moves toward the origin.
  SubplotRecord s = plainSubplot();
  std::vector<double> list =
      recordPlots("plot([1.25 24998.75 5], [(320 - 1e6) / 3, (320 + 2e6) / 3, 50])");
  std::vector<RecordedCall> c = recordedCalls(renderItems(list, &s));
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(c[0].x.size(), 3u);
  EXPECT_EQ(c[0].x[0], 100);
  EXPECT_EQ(c[0].y[0], 70000);
  EXPECT_NEAR(c[0].x[1], 70000.0 / 3, 1e-6);
  EXPECT_NEAR(c[0].y[1], -140000.0 / 3, 1e-6);
  EXPECT_EQ(c[0].x[2], 250);
  EXPECT_EQ(c[0].y[2], 170);
}

TEST(PlotItems, StemsAndArrowHeads) {
  SubplotRecord s = plainSubplot();
  // 't': stems with circle markers. One stem per point from the x axis, then
  // the run without its connecting line.
  std::vector<double> list = recordPlots("plot([1 2], [10 20], 't')");
  PlotStyle style = styleOf(list, FirstRecord, false);
  PlotStyle stem = style, run = style;
  stem.marker = 0;
  run.lineStyle = 0;
  std::string log = renderItems(list, &s);
  std::string expected = polylineCall({90, 90}, {320, 290}, stem) +
                         polylineCall({130, 130}, {320, 260}, stem) +
                         polylineCall({90, 130}, {290, 260}, run);
  EXPECT_EQ(log.substr(0, expected.size()), expected);
  EXPECT_EQ(countCalls(log, "drawEllipse"), 2);

  // A second run keeps its stems although its line was cleared.
  list = recordPlots("plot([1 NaN 2], [10 0 20], 't')");
  std::vector<RecordedCall> c = recordedCalls(renderItems(list, &s));
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[3].x, (std::vector<double>{130, 130}));
  EXPECT_NE(renderItems(list, &s).find(polylineCall({130, 130}, {320, 260}, stem)),
            std::string::npos);

  // 'A': arrow heads at both ends, pointing away from the neighbour.
  list = recordPlots("plot([1 2 3], [10 20 10], 'A')");
  style = styleOf(list, FirstRecord, false);
  RecordingInterface heads;
  drawArrowHead(90, 290, 130, 260, &style, &heads.interface, heads.context());
  drawArrowHead(170, 290, 130, 260, &style, &heads.interface, heads.context());
  EXPECT_EQ(renderItems(list, &s),
            polylineCall({90, 130, 170}, {290, 260, 290}, style) + heads.log);
}

PlotStyle shortStyle(uint8_t flags = StyleDefaultColors) {
  PlotStyle style;
  initPlotStyle(&style);
  style.flags = flags;
  return style;
}

TEST(PlotItems, LinesCirclesBarsAndBranches) {
  PlotStyle plain = shortStyle(), fill = shortStyle(StyleFill | StyleDefaultColors);
  struct Case {
    const char* what;
    int kind;
    PlotStyle style;
    std::vector<double> payload;  // after the short style
    int32_t scaleFlags;
    std::string expected;
  } cases[] = {
      {"filled horizontal line covers the side below",
       DisplayItemKindLine,
       fill,
       {0, 1, 50},
       0,
       polylineCall({50, 450, 450, 50}, {170, 170, 320, 320}, fill)},
      {"vertical line spans the visible y range",
       DisplayItemKindLine,
       plain,
       {2, 0, 10},
       0,
       polylineCall({250, 250}, {320, 20}, plain)},
      {"filled vertical line fills toward the left edge",
       DisplayItemKindLine,
       fill,
       {1, 0, 5},
       0,
       polylineCall({250, 250, 50, 50}, {320, 20, 20, 320}, fill)},
      {"no line without coefficients", DisplayItemKindLine, plain, {0, 0, 1}, 0, ""},
      {"line on a logarithmic x axis that reaches 0",
       DisplayItemKindLine,
       plain,
       {1, 0, 0},
       ScaleLogX,
       ""},
      {"circle",
       DisplayItemKindCircle,
       plain,
       {1, 5, 50, 1},
       0,
       "drawEllipse 250 170 40 3 " + describeStyle(plain) + "\n"},
      {"circles are not drawn on a logarithmic axis",
       DisplayItemKindCircle,
       plain,
       {1, 5, 50, 1},
       ScaleLogX,
       ""},
      {"circle count past the record", DisplayItemKindCircle, plain, {2, 5, 50, 1}, 0, ""},
      {"bar far above the view",
       DisplayItemKindBar,
       plain,
       {0, 1, 1, 5, 5300 / 3.0},
       0,
       polylineCall({230, 270, 270, 230, 230}, {320, 320, -280, -280, 320}, plain)},
      {"horizontal bar with a base",
       DisplayItemKindBar,
       plain,
       {3, 10, 1, 50, 2, 1},
       0,
       polylineCall({90, 90, 130, 130, 90}, {185, 155, 155, 185, 185}, plain)},
      {"branches until a negative count",
       DisplayItemKindRlocus,
       plain,
       {2, 1, 2, 10, 20, 1, 3, 30, -1, 1, 4, 40},
       0,
       polylineCall({90, 130}, {290, 260}, plain) + polylineCall({170}, {230}, plain)},
      {"line of two planes in a 2-D subplot",
       DisplayItemKindLine3,
       plain,
       {0, 1, 2, 2, 0, 3, 1, 1},
       0,
       polylineCall({50, 450}, {320, 320}, plain)},
      {"parallel planes", DisplayItemKindLine3, plain, {0, 1, 2, 2, 0, 2, 4, 1}, 0, ""},
  };
  for (const Case& c : cases) {
    SubplotRecord s = plainSubplot();
    s.scaleFlags = c.scaleFlags;
    std::vector<double> list =
        ListBuilder().marker(0).styled(c.kind, c.style, true, c.payload).cells;
    EXPECT_EQ(renderItems(list, &s), c.expected) << c.what;
  }
}

TEST(PlotItems, TextsAtDataPoints) {
  SubplotRecord s = plainSubplot();
  ListBuilder b;
  b.marker(0).textRecord(DisplayItemKindTextAt, {5, 50, 0, 6}, "hello");
  b.textRecord(DisplayItemKindTextAt3, {1, 10, 99, 1}, "z");  // z plays no part in 2-D
  EXPECT_EQ(renderItems(b.cells, &s), textCall(250, 170, "hello", 6) + textCall(90, 290, "z", 1));
  // A formula goes to the formula engine: "x" in "Times", italic, its right
  // edge one text width left of the point; a text that is not MathML draws
  // nothing.
  std::string formula =
      renderItems(ListBuilder()
                      .marker(0)
                      .textRecord(DisplayItemKindMathAt, {5, 50, 0, 6, 0, 0, 0}, "<mi>x</mi>")
                      .cells,
                  &s);
  EXPECT_NE(formula.find("selectFont \"Times\" 9.6 2 0x00000000\nmeasureText \"x\" 1\ndrawText 240 "
                         "177.2 \"x\" 1 9 null\n"),
            std::string::npos)
      << formula;
  // A formula that cannot be laid out says so where it stands.
  std::string failed =
      renderItems(ListBuilder()
                      .marker(0)
                      .textRecord(DisplayItemKindMathAt, {5, 50, 0, 6, 0, 0, 0}, "x+1")
                      .cells,
                  &s);
  EXPECT_EQ(countCalls(failed, "drawText"), 1);
  EXPECT_NE(failed.find("[formula not drawn: "), std::string::npos) << failed;
  // A byte count beyond the record draws nothing.
  EXPECT_EQ(
      renderItems(ListBuilder().marker(0).record(DisplayItemKindTextAt, {5, 50, 0, 6, 90, 0}).cells,
                  &s),
      "");
}

struct SceneRun {
  std::vector<double> scratch = std::vector<double>(512);
  std::vector<double> buffer = std::vector<double>(512);
  DepthScene* scene = initDepthScene(buffer.data(), int64_t(buffer.size()) * 8, 1);
  RecordingInterface r;
  // Runs every record of the list's first section through the item rules.
  // A 2-D subplot's items draw directly: no scene.
  void draw(const std::vector<double>& list, SubplotRecord* s, bool* shortOfRoom = nullptr) {
    for (int32_t at = FirstRecord; at < int32_t(list.size());
         at = nextDisplayRecord(list.data(), int32_t(list.size()), at)) {
      PlotStyle style;
      initPlotStyle(&style);
      PlotItemPass pass{list.data(),
                        scratch.data(),
                        int32_t(scratch.size()),
                        s,
                        nullptr,
                        70000,
                        nullptr,
                        s->is3d ? scene : nullptr,
                        &r.interface,
                        r.context(),
                        shortOfRoom};
      drawPlotItem(pass, at, int32_t(list[at]), int32_t(list[at + 3]), &style);
    }
  }
};

TEST(PlotItems, PolylinesNeedScratchAndAPolylineSlot) {
  SubplotRecord s = plainSubplot();
  std::vector<double> list = recordPlots("plot(1:10, 1:10)");
  // Two scratch values per point in 2-D (x and y), three in 3-D (and z):
  // the record is drawn whole or not at all, and the room the painter
  // reserves for the section is just what it takes.
  struct Case {
    bool is3d;
    int32_t room;
    bool drawn;
  } cases[] = {{false, 19, false}, {false, 20, true}, {true, 29, false}, {true, 30, true}};
  for (const Case& c : cases) {
    SubplotRecord sub = c.is3d ? flatSubplot3d() : s;
    SceneRun run;
    run.scratch.assign(size_t(c.room), 0.0);
    bool shortOfRoom = false;
    run.draw(list, &sub, &shortOfRoom);
    const int drawn = c.is3d ? run.scene->count : countCalls(run.r.log, "drawPolyline");
    EXPECT_EQ(drawn, c.drawn ? (c.is3d ? 9 : 1) : 0) << c.is3d << " " << c.room;
    EXPECT_EQ(shortOfRoom, !c.drawn) << c.is3d << " " << c.room;
    EXPECT_EQ(sectionProjectionCells(list.data(), int32_t(list.size()), 0, c.is3d),
              c.is3d ? 30 : 20);
  }
  RecordingInterface noPolylines;
  noPolylines.interface.drawPolyline = nullptr;
  EXPECT_EQ(renderItems(list, &s, &noPolylines), "");
}

// A face record: flags, v vertices per face, the points and the faces.
std::vector<double> faceRecord(int flags, int v, const std::vector<double>& x,
                               const std::vector<double>& y, const std::vector<int32_t>& faces) {
  PlotStyle style;
  initPlotStyle(&style);
  std::vector<double> rest = {double(flags), double(v), double(x.size())};
  rest.insert(rest.end(), x.begin(), x.end());
  rest.insert(rest.end(), y.begin(), y.end());
  rest.insert(rest.end(), x.size(), 0.0);  // z
  rest.push_back(double(faces.size() / v));
  std::vector<double> cells(faces.size() / 2 + 1, 0.0);
  std::memcpy(cells.data(), faces.data(), faces.size() * sizeof(int32_t));
  rest.insert(rest.end(), cells.begin(), cells.end());
  return ListBuilder().marker(0).styled(DisplayItemKindPolygon3, style, false, rest).cells;
}

// The scene's triangles as (vertex x, vertex y) x 3 and edge codes.
std::string triangles(const DepthScene* scene) {
  std::string out;
  for (int32_t i = 0; i < scene->count; i++) {
    const DepthSceneItem& t = scene->items[i];
    out += "(";
    for (int k = 0; k < 3; k++) {
      if (k) out += ' ';
      out += std::to_string(int(t.x[k])) + "," + std::to_string(int(t.y[k]));
    }
    int mask = 0;
    for (int k = 0; k < 3; k++) mask |= t.edge[k] == DepthEdgeDrawn ? 1 << k : 0;
    out += ") " + std::to_string(mask) + " face " + std::to_string(t.value) + "\n";
  }
  return out;
}

TEST(PlotItems, FacesBecomeTrianglesOfTheScene) {
  struct Case {
    const char* what;
    int flags, v;
    std::vector<double> x, y;
    std::vector<int32_t> faces;
    std::string expected;
  } cases[] = {
      {"convex pentagon as a fan",
       3,
       5,
       {0, 4, 6, 3, -1},
       {0, 0, 3, 6, 3},
       {0, 1, 2, 3, 4},
       "(0,0 4,0 6,3) 3 face 0\n(0,0 6,3 3,6) 2 face 0\n(0,0 3,6 -1,3) 6 face 0\n"},
      {"triangles",
       3,
       3,
       {0, 4, 0, 4},
       {0, 0, 4, 4},
       {0, 1, 2, 1, 3, 2},
       "(0,0 4,0 0,4) 7 face 0\n(4,0 4,4 0,4) 7 face 1\n"},
      {"concave quad by ear clipping",
       7,
       4,
       {0, 10, 3, 0},
       {0, 0, 3, 10},
       {0, 1, 2, 3},
       "(0,0 10,0 3,3) 3 face 0\n(0,0 3,3 0,10) 6 face 0\n"},
      {"a face naming no point is left out",
       3,
       3,
       {0, 4, 0},
       {0, 0, 4},
       {0, 1, 7, 0, 1, 2},
       "(0,0 4,0 0,4) 7 face 1\n"},
      {"front faces only",
       1,
       3,
       {0, 4, 0},
       {0, 0, 4},
       {0, 1, 2, 0, 2, 1},
       "(0,0 0,4 4,0) 7 face 1\n"},
  };
  for (const Case& c : cases) {
    SubplotRecord s = flatSubplot3d();
    SceneRun run;
    run.draw(faceRecord(c.flags, c.v, c.x, c.y, c.faces), &s);
    EXPECT_EQ(triangles(run.scene), c.expected) << c.what;
    EXPECT_EQ(run.r.log, "") << c.what;
  }
  // Faces in a 2-D subplot draw nothing.
  SubplotRecord s = plainSubplot();
  EXPECT_EQ(renderItems(faceRecord(3, 3, {0, 4, 0}, {0, 0, 4}, {0, 1, 2}), &s), "");
}

TEST(PlotItems, ThreeDLinesGoToTheScene) {
  SubplotRecord s = flatSubplot3d();
  // The planes y + 2z = 2 and 3y + z = 1 meet in the line y = 0, z = 1.
  SceneRun run;
  PlotStyle plain = shortStyle();
  std::vector<double> list =
      ListBuilder()
          .marker(0)
          .styled(DisplayItemKindLine3, plain, true, {0, 1, 2, 2, 0, 3, 1, 1})
          .cells;
  run.draw(list, &s);
  ASSERT_EQ(run.scene->count, 1);
  const DepthSceneItem& line = run.scene->items[0];
  EXPECT_EQ(line.type, DepthItemSegment);
  EXPECT_EQ(line.x[0], 0);
  EXPECT_EQ(line.x[1], 10);
  EXPECT_EQ(line.y[0], 0);
  EXPECT_EQ(line.y[1], 0);
  EXPECT_EQ(line.style, list.data() + FirstRecord);
  // Parallel planes add nothing.
  SceneRun parallel;
  parallel.draw(ListBuilder()
                    .marker(0)
                    .styled(DisplayItemKindLine3, plain, true, {0, 1, 2, 2, 0, 2, 4, 1})
                    .cells,
                &s);
  EXPECT_EQ(parallel.scene->count, 0);

  // A 3-D polyline with stems: each stem from z = 0 and the run with its line
  // and markers; a text label as a point.
  PlotStyle style;
  initPlotStyle(&style);
  style.marker = 'o';
  style.flags |= StyleStems;
  ListBuilder b;
  b.marker(0).styled(DisplayItemKindPlot3, style, false, {2, 1, 2, 3, 4, 5, 6});
  b.textRecord(DisplayItemKindTextAt3, {1, 2, 3, 0}, "p");
  SceneRun points;
  points.draw(b.cells, &s);
  std::string kinds;
  for (int32_t i = 0; i < points.scene->count; i++)
    kinds += std::to_string(points.scene->items[i].type);
  // stem, stem, run segment, two markers, the label
  EXPECT_EQ(kinds, "222111");
}

TEST(DepthScene, OrthographicDepthGrowsTowardTheViewer) {
  // The default camera looks at the unit cube from (-3, -2, 1): the corner
  // (0, 0, 1) is nearer than the target, the corner (1, 1, 0) farther.
  SubplotRecord s;
  resetSubplotRecord(&s);
  setSubplot3d(&s, true);
  double x[3] = {0.5, 0, 1}, y[3] = {0.5, 0, 1}, z[3] = {0.5, 1, 0}, px[3], py[3], depth[3];
  extendSubplotLimits(&s, x + 1, y + 1, z + 1, 2);
  ASSERT_TRUE(s.orthographic);
  projectToPixels(&s, x, y, z, 3, px, py, depth);
  EXPECT_NEAR(depth[0], 0, 1e-12);
  EXPECT_NEAR(depth[1], 3 / std::sqrt(14.0), 1e-12);
  EXPECT_NEAR(depth[2], -3 / std::sqrt(14.0), 1e-12);
}

TEST(DepthScene, CapacityAndAddRules) {
  alignas(8) uint8_t buffer[sizeof(DepthScene) + 2 * DepthSceneBytesPerItem];
  float x[3] = {0, 10, 0}, y[3] = {0, 0, 10}, z[3] = {1, 1, 1};
  // One byte short of one primitive: none fits.
  DepthScene* s = initDepthScene(buffer, sizeof(DepthScene) + DepthSceneBytesPerItem - 1, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->capacity, 0);
  EXPECT_EQ(addDepthScenePoint(s, nullptr, nullptr, 0, 1, 2, 3), DepthFull);
  EXPECT_EQ(initDepthScene(buffer, sizeof(DepthScene) - 1, 0), nullptr);
  EXPECT_EQ(addDepthScenePoint(nullptr, nullptr, nullptr, 0, 1, 2, 3), DepthNoScene);

  s = initDepthScene(buffer, sizeof(DepthScene) + DepthSceneBytesPerItem, 0);
  EXPECT_EQ(s->capacity, 1);
  EXPECT_EQ(addDepthScenePoint(s, nullptr, nullptr, 0, NAN, 2, 3), DepthAdded);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(addDepthSceneSegment(s, nullptr, nullptr, 7, x, y, z), DepthAdded);
  EXPECT_EQ(s->count, 1);
  EXPECT_EQ(s->items[0].edge[0], DepthEdgeStart);
  EXPECT_EQ(s->items[0].edge[1], DepthEdgeEnd);
  EXPECT_EQ(s->items[0].xmax, 10);
  EXPECT_EQ(addDepthScenePoint(s, nullptr, nullptr, 0, 1, 2, 3), DepthFull);

  // Culling: with orientation 0 this triangle is front-facing; the quad's
  // edges go to its two triangles, the diagonal hidden.
  s = initDepthScene(buffer, sizeof buffer, 0);
  EXPECT_EQ(addDepthSceneTriangle(s, nullptr, nullptr, 0, x, y, z, false, true, 7), DepthAdded);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(addDepthSceneTriangle(s, nullptr, nullptr, 0, x, y, z, true, false, 5), DepthAdded);
  ASSERT_EQ(s->count, 1);
  EXPECT_EQ(s->items[0].type, DepthItemFront);
  EXPECT_EQ(s->items[0].edge[1], DepthEdgeInner);
  s = initDepthScene(buffer, sizeof buffer, 0);
  float qx[4] = {0, 10, 10, 0}, qy[4] = {0, 0, 10, 10}, qz[4] = {0, 0, 0, 0};
  EXPECT_EQ(addDepthSceneQuad(s, nullptr, nullptr, 0, qx, qy, qz, true, true, 15), DepthAdded);
  ASSERT_EQ(s->count, 2);
  EXPECT_EQ(s->items[0].edge[2], DepthEdgeInner);
  EXPECT_EQ(s->items[1].edge[0], DepthEdgeInner);
  EXPECT_EQ(s->items[1].edge[1], DepthEdgeDrawn);

  // The clip box drops what lies wholly beyond one side.
  s = initDepthScene(buffer, sizeof buffer, 0);
  setDepthSceneClipBox(s, 0, 5, 0, 5);
  float far[2] = {6, 7};
  EXPECT_EQ(addDepthSceneSegment(s, nullptr, nullptr, 0, far, y, z), DepthAdded);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(addDepthScenePoint(s, nullptr, nullptr, 0, 5, 5, 0), DepthAdded);
  EXPECT_EQ(s->count, 1);
}

TEST(DepthScene, PolylinesAddSegmentsOrPoints) {
  alignas(8) uint8_t buffer[sizeof(DepthScene) + 8 * DepthSceneBytesPerItem];
  double x[3] = {0, 1, 2}, y[3] = {0, 1, 0}, z[3] = {0, 0, 0}, record = 1;
  PlotStyle line, markers;
  initPlotStyle(&line);
  initPlotStyle(&markers);
  markers.lineStyle = 0;
  markers.marker = 'o';
  struct Case {
    const PlotStyle* style;
    std::string types;
  } cases[] = {{&line, "22"}, {&markers, "111"}};
  for (const Case& c : cases) {
    DepthScene* s = initDepthScene(buffer, sizeof buffer, 0);
    EXPECT_EQ(addPolylineToDepthScene(&record, x, y, z, 3, c.style, nullptr, s), DepthAdded);
    std::string types;
    for (int32_t i = 0; i < s->count; i++) {
      types += std::to_string(s->items[i].type);
      EXPECT_EQ(s->items[i].style, &record);
      EXPECT_EQ(s->items[i].value, i);
    }
    EXPECT_EQ(types, c.types);
  }
  DepthScene* small = initDepthScene(buffer, sizeof(DepthScene) + DepthSceneBytesPerItem, 0);
  EXPECT_EQ(addPolylineToDepthScene(&record, x, y, z, 3, &line, nullptr, small), DepthFull);
}

}  // namespace plot_items_test

namespace plot_items_test {

// Counts that disagree with their records, in 2-D and 3-D subplots: every
// rule reads inside its record (the sanitizers watch) and draws nothing from
// cells past it.
TEST(PlotItems, CountsThatOverrunTheirRecords) {
  const int kinds[] = {1,  2,  4,  5,  6,  7,  8,  9,  15, 16, 17, 49,
                       50, 51, 52, 53, 54, 55, 56, 58, 59, 60, 61};
  const std::vector<double> tails[] = {
      {},
      {1e9, 1, 2, 3},
      {-1, 0, 0},
      {NAN, 1, 2},
      {3, 1, 1, 1},
      {2.5, 1, 2, 3, 4, 5},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
  };
  for (bool flat : {true, false}) {
    for (int kind : kinds) {
      for (const std::vector<double>& tail : tails) {
        for (size_t style : {0, 3, 8}) {
          SubplotRecord s = flat ? plainSubplot() : flatSubplot3d();
          s.optionFlags |= OptionGridFull;
          std::vector<double> payload(style, 0.0);
          payload.insert(payload.end(), tail.begin(), tail.end());
          // The record ends the list, in a block of its exact size: a read
          // past it leaves the block.
          std::vector<double> cells = ListBuilder().marker(0).record(kind, payload).cells;
          std::unique_ptr<double[]> list(new double[cells.size()]);
          std::copy(cells.begin(), cells.end(), list.get());
          RecordingInterface r;
          std::vector<double> scratch(64);
          int32_t position = 0;
          renderDisplayListSection(list.get(), int32_t(cells.size()), scratch.data(), 64, &s,
                                   &position, nullptr, nullptr, false, &r.interface, r.context());
          EXPECT_EQ(position, int32_t(cells.size())) << kind;
        }
      }
    }
  }
}

}  // namespace plot_items_test
