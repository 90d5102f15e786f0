#include "render/axes3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "records/subplot_scales.h"
#include "render/display_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace axes3d_test {

// The unit cube in a framed 3-D subplot of 400 x 300 pixels, the camera at
// `camera` looking at the origin (in the orthographic projection the camera
// position is the direction toward the viewer).
SubplotRecord cube(std::vector<double> camera, bool perspective, int32_t options = OptionFrame) {
  SubplotRecord s;
  resetSubplotRecord(&s);
  s.used = 1;
  s.layoutStale = 0;
  s.optionFlags = options;
  s.plotLeft = s.outerLeft = 0;
  s.plotRight = s.outerRight = 400;
  s.plotTop = s.outerTop = 0;
  s.plotBottom = s.outerBottom = 300;
  s.charWidth = 10;
  s.lineHeight = 12;
  std::strcpy(s.axisLabels[0], "X");
  std::strcpy(s.axisLabels[1], "Y");
  std::strcpy(s.axisLabels[2], "Z");
  setSubplot3d(&s, true);
  s.orthographic = perspective ? 0 : 1;
  s.cameraFlags = 0;
  for (int i = 0; i < 3; i++) {
    s.cameraPosition[i] = camera[i];
    s.cameraTarget[i] = 0;
  }
  setSubplotLimits3(&s, 0, 1, 0, 1, 0, 1);
  return s;
}

std::vector<double> point(const AxesOutline3d& o, int n) {
  return {o.points[n][0], o.points[n][1], o.points[n][2]};
}

TEST(Axes3d, BackSidesFollowTheCamera) {
  for (bool perspective : {true, false}) {
    SCOPED_TRACE(perspective);
    AxesOutline3d o;
    SubplotRecord s = cube({3, 2.5, 2}, perspective);
    computeAxesOutline3d(&s, &o);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(o.back[i], 0);
      EXPECT_EQ(o.front[i], 1);
    }
    // The hexagon around the walls x = 0, y = 0 and z = 0.
    std::vector<std::vector<double>> hexagon = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1},
                                                {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    for (int n = 0; n < 7; n++) {
      EXPECT_EQ(point(o, n), hexagon[n]) << n;
      EXPECT_TRUE(std::isfinite(o.pixelX[n]) && std::isfinite(o.pixelY[n]));
    }
    EXPECT_EQ(o.pixelX[6], o.pixelX[0]);
    // Across the target on x: only x changes sides.
    s = cube({-3, 2.5, 2}, perspective);
    computeAxesOutline3d(&s, &o);
    EXPECT_EQ(o.back[0], 1);
    EXPECT_EQ(o.front[0], 0);
    EXPECT_EQ(o.back[1], 0);
    EXPECT_EQ(o.back[2], 0);
    EXPECT_EQ(point(o, 0), (std::vector<double>{0, 0, 0}));
  }
}

TEST(Axes3d, OutlineAndBackEdges) {
  SubplotRecord s = cube({3, 2.5, 2}, true);
  PlotStyle axes, grid, box;
  initDefaultRenderStyle(&axes, 'a');
  initDefaultRenderStyle(&grid, 'g');
  initDefaultRenderStyle(&box, 'b');
  RecordingInterface r;
  drawAxes3d(&s, &axes, &grid, &box, &r.interface, r.context());
  AxesOutline3d o;
  computeAxesOutline3d(&s, &o);
  std::string expected = polylineCall(std::vector<double>(o.pixelX, o.pixelX + 7),
                                      std::vector<double>(o.pixelY, o.pixelY + 7), box);
  // The three back edges leave the back corner (0, 0, 0) along each axis.
  double px[4] = {0, 1, 0, 0}, py[4] = {0, 0, 1, 0}, pz[4] = {0, 0, 0, 1};
  double cx[4], cy[4];
  projectToPixels(&s, px, py, pz, 4, cx, cy, nullptr);
  for (int i = 1; i <= 3; i++) {
    expected += polylineCall({cx[0], cx[i]}, {cy[0], cy[i]}, grid);
  }
  EXPECT_EQ(r.log, expected);
  // No polylines, nothing at all.
  RecordingInterface none;
  none.interface.drawPolyline = nullptr;
  drawAxes3d(&s, &axes, &grid, &box, &none.interface, none.context());
  drawAxisLabels3d(&s, &axes, &none.interface, none.context());
  EXPECT_EQ(none.log, "");
}

// Each axis has its own bits; z uses 0x200 (ticks), 0x400 (grid) and 0x800
// (labels).
TEST(Axes3d, PerAxisOptionBits) {
  PlotStyle axes, grid, box;
  initDefaultRenderStyle(&axes, 'a');
  initDefaultRenderStyle(&grid, 'g');
  initDefaultRenderStyle(&box, 'b');
  auto draw = [&](int32_t bits, int* ticks, int* grids, std::string* texts) {
    SubplotRecord s = cube({3, 2.5, 2}, false, OptionFrame | bits);
    RecordingInterface r;
    drawAxes3d(&s, &axes, &grid, &box, &r.interface, r.context());
    *ticks = *grids = 0;
    std::string axesText = describeStyle(axes), gridText = describeStyle(grid);
    std::istringstream lines(r.log);
    int n = 0;
    for (std::string line; std::getline(lines, line); n++) {
      if (n < 4) continue;  // outline and back edges
      if (line.find(axesText) != std::string::npos) ++*ticks;
      if (line.find(gridText) != std::string::npos) ++*grids;
    }
    r.log.clear();
    drawAxisLabels3d(&s, &axes, &r.interface, r.context());
    texts->clear();
    std::istringstream labels(r.log);
    for (std::string line; std::getline(labels, line);)
      if (line.rfind("drawText", 0) == 0) *texts += line.substr(line.find('"')) + "\n";
  };
  int ticks, grids;
  std::string texts;
  draw(0, &ticks, &grids, &texts);
  EXPECT_EQ(ticks + grids, 0);
  EXPECT_EQ(texts, "");
  struct Case {
    int32_t ticks, grid, labels;
    const char* name;
  };
  for (Case c : {Case{0x2, 0x4, 0x8, "\"X\""}, Case{0x20, 0x40, 0x80, "\"Y\""},
                 Case{0x200, 0x400, 0x800, "\"Z\""}}) {
    SCOPED_TRACE(c.name);
    draw(c.ticks, &ticks, &grids, &texts);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(grids, 0);
    draw(c.grid, &ticks, &grids, &texts);
    EXPECT_EQ(ticks, 0);
    EXPECT_GT(grids, 0);
    EXPECT_EQ(grids % 2, 0);  // two lines per value, one on each back wall
    draw(c.labels, &ticks, &grids, &texts);
    EXPECT_EQ(ticks + grids, 0);
    EXPECT_NE(texts.find(c.name), std::string::npos) << texts;
    EXPECT_NE(texts.find("\"0\""), std::string::npos) << texts;
    // Only this axis's label.
    for (const char* other : {"\"X\"", "\"Y\"", "\"Z\""})
      if (std::string(other) != c.name) {
        EXPECT_EQ(texts.find(other), std::string::npos);
      }
  }
}

// Labels go under the contents in perspective and over them in the
// orthographic projection; a text line stands for the contents.
TEST(Axes3d, LabelsBeforeOrAfterTheContents) {
  for (bool perspective : {true, false}) {
    SCOPED_TRACE(perspective);
    SubplotRecord s = cube({3, 2.5, 2}, perspective, SubplotDefaultOptions);
    ListBuilder b;
    b.marker(0).textRecord(DisplayItemKindText, {}, "contents");
    RecordingInterface r;
    double scratch[256];
    int32_t position = 0;
    renderDisplayListSection(b.cells.data(), int32_t(b.cells.size()), scratch, 256, &s, &position,
                             nullptr, nullptr, false, &r.interface, r.context());
    size_t label = r.log.find("\"Z\""), contents = r.log.find("\"contents\"");
    ASSERT_NE(label, std::string::npos);
    ASSERT_NE(contents, std::string::npos);
    EXPECT_EQ(label < contents, perspective);
    // The box comes first either way.
    EXPECT_EQ(r.log.find("drawPolyline", r.log.find("fillRect")),
              r.log.find("\n", r.log.find("fillRect")) + 1);
  }
}

}  // namespace axes3d_test
