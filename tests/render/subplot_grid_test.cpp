// Grids of subplots made by an application's `subplots`, painted through the
// kernel's drawing path: whatever the grid and the figure size, every
// subplot's frame lies inside its own cell, no two frames overlap, and in
// cells too small for their margins the margin texts are left out instead
// of being drawn over the neighbours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/app_parser.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/subplot_layout.h"
#include "render/figure_painting.h"
#include "tests/support/kernel_test_host.h"

namespace subplot_grid_test {

struct Box {
  double left, right, top, bottom;
};

// The recording interface, keeping the frames (closed axis-aligned
// rectangles of five points) and the texts' anchor points.
struct Capture : RecordingInterface {
  std::vector<Box> frames;
  std::vector<Box> texts;
};

void captureFrame(const double* x, const double* y, int n, const PlotStyle*, void* c) {
  if (n != 5 || x[0] != x[3] || x[3] != x[4] || x[1] != x[2] || y[0] != y[1] || y[2] != y[3] ||
      y[4] != y[0])
    return;
  static_cast<Capture*>(c)->frames.push_back(
      {std::min(x[0], x[1]), std::max(x[0], x[1]), std::min(y[0], y[2]), std::max(y[0], y[2])});
}

void captureText(double x, double y, const char*, int, int, const uint8_t*, void* c) {
  static_cast<Capture*>(c)->texts.push_back({x, x, y, y});
}

std::string gridApplication(int rows, int columns) {
  return "init setup\nfigure \"A\"\ndraw plot(1:10, (1:10).^2)\nfunctions\n{@\n"
         "function setup\n  row = 'A';\n  for c = 2:" +
         std::to_string(columns) +
         "\n    row = [row, char(9), 'A'];\n  end\n  s = row;\n  for k = 2:" +
         std::to_string(rows) +
         "\n    s = [s, char(10), row];\n  end\n  subplots(s);\nendfunction\n@}\n";
}

struct Painted {
  Capture capture;
  int32_t rows = 0, columns = 0;
};

void paint(int rows, int columns, double width, double height, Painted* out) {
  KernelTestHost host(int64_t(1) << 20, int64_t(64) << 20);
  Capture& capture = out->capture;
  capture.interface.drawPolyline = captureFrame;
  capture.interface.drawText = captureText;
  std::string text = gridApplication(rows, columns);
  int32_t id = 0;
  ASSERT_EQ(host.run([&](KernelContext*) {
    return loadApplicationText(
        &host.handle,
        {.name = "grid", .nameLength = 4, .text = text.data(), .textLength = int32_t(text.size())},
        &id, nullptr, nullptr);
  }),
            0)
      << host.err;
  setDrawingDriver(host.kernel(), &capture.interface);
  setDrawingContext(host.kernel(), capture.context());
  ASSERT_EQ(host.run([&](KernelContext*) { return initInstance(&host.handle, id); }), 0)
      << host.err;
  setFigureArea(&host.handle, id, 0, width, 0, height);
  ASSERT_EQ(host.run([&](KernelContext*) { return redrawInstance(&host.handle, id); }), 0)
      << host.err;
  drawInstanceFigure(host.kernel(), id);
  getSubplotGrid(host.kernel(), id, &out->rows, &out->columns);
}

bool inside(const Box& inner, const Box& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

bool overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Each cell of the grid holds exactly one frame, of some height and width,
// and every text anchor lies in the figure.
void expectFramesInTheirCells(const Painted& p, double width, double height,
                              const std::string& what) {
  ASSERT_EQ(int(p.capture.frames.size()), p.rows * p.columns) << what;
  double w = width / p.columns, h = height / p.rows;
  std::vector<int> inCell(size_t(p.rows * p.columns), 0);
  for (const Box& f : p.capture.frames) {
    EXPECT_GT(f.right, f.left) << what;
    EXPECT_GT(f.bottom, f.top) << what;
    int found = 0;
    for (int r = 0; r < p.rows; r++)
      for (int c = 0; c < p.columns; c++)
        if (inside(f, {c * w, (c + 1) * w, r * h, (r + 1) * h})) {
          inCell[size_t(r * p.columns + c)]++;
          found++;
        }
    EXPECT_EQ(found, 1) << what << ": a frame outside the cells";
  }
  for (int n : inCell) EXPECT_EQ(n, 1) << what;
  for (size_t i = 0; i < p.capture.frames.size(); i++)
    for (size_t j = i + 1; j < p.capture.frames.size(); j++)
      EXPECT_FALSE(overlap(p.capture.frames[i], p.capture.frames[j])) << what;
  for (const Box& t : p.capture.texts) EXPECT_TRUE(inside(t, {0, width, 0, height})) << what;
}

TEST(SubplotGrid, TwentyFiveRowsInAFigure400By300) {
  Painted p;
  paint(25, 1, 400, 300, &p);
  ASSERT_EQ(p.rows, 25);
  expectFramesInTheirCells(p, 400, 300, "25 x 1 in 400 x 300");
  // Cells of 12 pixels have no room for labels or titles.
  EXPECT_TRUE(p.capture.texts.empty());
  // Cells of 64 pixels keep them.
  Painted tall;
  paint(25, 1, 400, 1600, &tall);
  expectFramesInTheirCells(tall, 400, 1600, "25 x 1 in 400 x 1600");
  EXPECT_GE(tall.capture.texts.size(), 25u * 3);
}

// Grids from 1 x 1 to 30 x 30 (reduced to the 25 subplots there are) at
// figure sizes from small to tall and wide.
TEST(SubplotGrid, EveryGridKeepsItsFramesInItsCells) {
  const double sizes[][2] = {{400, 300}, {160, 120}, {1200, 200}};
  for (const auto& size : sizes)
    for (int rows = 1; rows <= 30; rows++)
      for (int columns = 1; columns <= 30; columns++) {
        // The larger grids reduce to the same few; every fifth stands for them.
        if (rows * columns > 30 && (rows + columns) % 5 != 0) continue;
        Painted p;
        paint(rows, columns, size[0], size[1], &p);
        expectFramesInTheirCells(p, size[0], size[1],
                                 std::to_string(rows) + " x " + std::to_string(columns) + " in " +
                                     std::to_string(int(size[0])) + " x " +
                                     std::to_string(int(size[1])));
        if (HasFatalFailure() || HasFailure()) return;
      }
}

}  // namespace subplot_grid_test
