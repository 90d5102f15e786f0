#include "render/colour_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/display_list.h"
#include "records/plot_style.h"
#include "render/display_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace colour_cells_test {

// The fill-only style of a cell of colour word `colour`.
PlotStyle cellStyle(uint32_t colour) {
  PlotStyle style;
  initPlotStyle(&style);
  style.lineStyle = 0;
  style.flags = StyleFill;
  style.fillColor = colour;
  return style;
}

PlotStyle meshStyle(char line) {
  PlotStyle style;
  initPlotStyle(&style);
  style.lineStyle = line;
  return style;
}

// A pcolor record alone: short style, flags, rows, columns, the rest.
std::vector<double> cellRecord(const PlotStyle& style, std::vector<double> rest) {
  return ListBuilder().styled(DisplayItemKindPcolor, style, true, rest).cells;
}

std::string drawCells(const std::vector<double>& record, const double* map = nullptr,
                      int32_t mapRows = 0, int32_t scratchLength = 64) {
  RecordingInterface r;
  SubplotRecord s = framedSubplot();
  std::vector<double> scratch(size_t(scratchLength) + 1);
  RasterPass pass{scratch.data(), scratchLength, &s, map, mapRows, &r.interface, r.context()};
  drawColourCells(pass, record.data(), int32_t(record.size()) - DisplayHeaderCells);
  return r.log;
}

// Nodes at x = 1, 2 and y = 1, 2 are the pixels 90, 130 and 317, 314 of
// the framed subplot.
std::string oneCell(uint32_t colour) {
  return polylineCall({90, 130, 130, 90}, {317, 317, 314, 314}, cellStyle(colour));
}

TEST(ColourCells, ATwoByTwoGridIsOneCellOfTheMeanValue) {
  const double blueRed[6] = {1, 0, 0, 0, 0, 1};  // rows red and blue
  struct Case {
    std::vector<double> nodes;
    const double* map;
    uint32_t colour;
  } cases[] = {
      {{0, 0, 0, 0}, nullptr, 0xFF000000u},
      {{1, 1, 1, 1}, nullptr, 0xFFFFFFFFu},
      {{0, 0, 1, 1}, nullptr, 0xFF7F7F7Fu},  // grey 127
      {{0, 1, 0, 0}, nullptr, 0xFF3F3F3Fu},  // 0.25: grey 63
      {{3, 3, 3, 3}, nullptr, 0xFFFFFFFFu},  // beyond 1: white
      {{-1, 0, 0, 0}, nullptr, 0xFF000000u},
      {{0, 0, 1, 1}, blueRed, 0xFFFF0000u},  // the map's second row
      {{0, 0, 0, 0}, blueRed, 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    std::vector<double> rest = {0, 2, 2};
    rest.insert(rest.end(), c.nodes.begin(), c.nodes.end());
    // Without a line character there is no mesh: the cell is all.
    EXPECT_EQ(drawCells(cellRecord(meshStyle(0), rest), c.map, c.map ? 2 : 0), oneCell(c.colour))
        << c.nodes[0] << " " << c.nodes[2];
  }
}

// The fill words of the cells drawn, in drawing order.
std::string cellFills(const std::string& log) {
  std::string fills;
  for (size_t at = log.find("fill=0x"); at != std::string::npos; at = log.find("fill=0x", at + 1))
    fills += log.substr(at + 5, 10) + " ";
  return fills;
}

// Cell means outside 0..1 spread from the first to the last colour; inside
// they keep their own colours.
TEST(ColourCells, CellValuesOutsideTheUnitRangeSpreadOverTheMap) {
  const double blueRed[6] = {1, 0, 0, 0, 0, 1};  // rows red and blue
  struct Case {
    std::vector<double> nodes;  // 2 x 3
    const double* map;
    const char* fills;
  } cases[] = {
      {{0, 0, 4, 0, 0, 4}, nullptr, "0xFF000000 0xFFFFFFFF "},
      {{-6, -6, -2, -6, -6, -2}, nullptr, "0xFF000000 0xFFFFFFFF "},
      {{0, 0, 4, 0, 0, 4}, blueRed, "0xFF0000FF 0xFFFF0000 "},
      {{0, 0, 0.4, 0, 0, 0.4}, nullptr, "0xFF000000 0xFF333333 "},  // 0.2: grey 51
  };
  for (const Case& c : cases) {
    std::vector<double> rest = {0, 2, 3};
    rest.insert(rest.end(), c.nodes.begin(), c.nodes.end());
    EXPECT_EQ(cellFills(drawCells(cellRecord(meshStyle(0), rest), c.map, c.map ? 2 : 0)), c.fills)
        << c.nodes[2];
  }
}

TEST(ColourCells, MeshLinesFollowTheCoordinates) {
  // x per column [0 1 3], y per row [0 10], nodes [0 0 0; 0 1 1]: two
  // cells of 0.25 and 0.5, each row a line
  // across the x span, each column a line across the y span.
  PlotStyle line = meshStyle('_');
  std::string log = drawCells(cellRecord(line, {5, 2, 3, 0, 1, 3, 0, 10, 0, 0, 0, 0, 1, 1}));
  std::string cells =
      polylineCall({50, 90, 90, 50}, {320, 320, 290, 290}, cellStyle(0xFF3F3F3Fu)) +
      polylineCall({90, 170, 170, 90}, {320, 320, 290, 290}, cellStyle(0xFF7F7F7Fu));
  EXPECT_EQ(log, cells + polylineCall({50, 170}, {320, 320}, line) +
                     polylineCall({50, 170}, {290, 290}, line) +
                     polylineCall({50, 50}, {290, 320}, line) +
                     polylineCall({90, 90}, {290, 320}, line) +
                     polylineCall({170, 170}, {290, 320}, line));

  // x per node: the columns go through their nodes; the rows still span
  // their own x values.
  std::vector<double> record = cellRecord(line, {6, 2, 2, 0, 1, 0.5, 1.5, 0, 10, 0, 0, 0, 0});
  log = drawCells(record);
  EXPECT_NE(log.find(polylineCall({50, 90}, {320, 320}, line)), std::string::npos);
  EXPECT_NE(log.find(polylineCall({70, 110}, {290, 290}, line)), std::string::npos);
  EXPECT_NE(log.find(polylineCall({50, 70}, {320, 290}, line)), std::string::npos);
  EXPECT_NE(log.find(polylineCall({90, 110}, {320, 290}, line)), std::string::npos);
  // Without room for a column's nodes (4 + 2 + 2 x 2 cells) the columns
  // are left out, the cells and rows are not.
  EXPECT_EQ(countCalls(drawCells(record, nullptr, 0, 9), "drawPolyline"), 3);

  // y per node: the rows go through their nodes.
  log = drawCells(cellRecord(line, {9, 2, 2, 0, 1, 0, 2, 10, 20, 0, 0, 0, 0}));
  EXPECT_NE(log.find(polylineCall({50, 90}, {320, 314}, line)), std::string::npos);
  EXPECT_NE(log.find(polylineCall({50, 50}, {290, 320}, line)), std::string::npos);
  EXPECT_NE(log.find(polylineCall({90, 90}, {260, 314}, line)), std::string::npos);
}

TEST(ColourCells, RecordsThatDoNotFitAreSkipped) {
  std::vector<double> rest = {0, 2, 2, 0, 0, 1, 1};
  // The coordinates (2 + 2) need four scratch values.
  EXPECT_EQ(drawCells(cellRecord(meshStyle('_'), rest), nullptr, 0, 3), "");
  EXPECT_EQ(countCalls(drawCells(cellRecord(meshStyle(0), rest), nullptr, 0, 4), "drawPolyline"),
            1);
  // A payload shorter than its counts say, and counts that are no counts.
  rest.pop_back();
  EXPECT_EQ(drawCells(cellRecord(meshStyle('_'), rest)), "");
  EXPECT_EQ(drawCells(cellRecord(meshStyle('_'), {0, -2, 2, 0, 0, 1, 1})), "");
  EXPECT_EQ(drawCells(cellRecord(meshStyle('_'), {0, 1e300, 2, 0, 0, 1, 1})), "");
}

// Through the renderer: the section's last colour map colours every cell,
// also those before it; layout-only calls and 3-D subplots draw no cells.
TEST(ColourCells, TheSectionsLastColourMapColoursEveryCell) {
  PlotStyle none = meshStyle(0);
  std::vector<double> list = ListBuilder()
                                 .marker(0)
                                 .record(DisplayItemKindColormap, {1, 1, 0, 0})
                                 .styled(DisplayItemKindPcolor, none, true, {0, 2, 2, 0, 0, 1, 1})
                                 .record(DisplayItemKindColormap, {1, 0, 0, 1})
                                 .styled(DisplayItemKindPcolor, none, true, {0, 2, 2, 1, 1, 1, 1})
                                 .cells;
  auto render = [&](SubplotRecord s, bool layoutOnly) {
    RecordingInterface r;
    double scratch[64];
    int32_t position = 0;
    renderDisplayListSection(list.data(), int32_t(list.size()), scratch, 64, &s, &position, nullptr,
                             nullptr, layoutOnly, &r.interface, r.context());
    return r.log;
  };
  std::string log = render(framedSubplot(), false);
  std::string blue = oneCell(0xFFFF0000u);
  size_t first = log.find(blue);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(blue, first + 1), std::string::npos);
  EXPECT_EQ(log.find("fill=0xFF0000FF"), std::string::npos);

  EXPECT_EQ(render(framedSubplot(), true).find(blue), std::string::npos);
  SubplotRecord cube = framedSubplot();
  cube.is3d = 1;
  EXPECT_EQ(render(cube, false).find(describeStyle(cellStyle(0xFFFF0000u))), std::string::npos);
}

}  // namespace colour_cells_test
