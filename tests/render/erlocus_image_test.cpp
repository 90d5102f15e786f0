#include "render/erlocus_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "records/display_list.h"
#include "render/display_renderer.h"
#include "tests/render/image_capture.h"
#include "tests/render/render_fixtures.h"

namespace erlocus_image_test {

using Bytes = std::vector<uint8_t>;

// x from -5 to 5 over 40 pixels (cells 0.25 wide, so the cell at column c
// is x = -5 + 0.25 c exactly); y from `bottom` up over 20 pixels.
SubplotRecord cellSubplot(double bottom) {
  SubplotRecord s = screenSubplot();
  s.plotRight = 40;
  s.plotBottom = 20;
  s.xOffset = 20;
  s.xScale = 4;
  s.yScale = -4;
  s.yOffset = 20 + 4 * bottom;
  return s;
}

// p = z - 0.5 and Q = [q].
struct Degree1 {
  double coefficients[2] = {1, -0.5};
  double q = 1;
};

std::vector<CapturedImage> drawDegree1(const Degree1& d, SubplotRecord s,
                                       std::vector<double> levels, Bytes colours,
                                       int32_t capacity = 64) {
  ImageCapture capture;
  std::vector<double> scratch(size_t(capacity) + 1);
  drawErlocusImage(d.coefficients, &d.q, 1, int32_t(levels.size()), levels.data(), colours.data(),
                   scratch.data(), capacity, &s, &capture.device, capture.context());
  return capture.images;
}

// The colour of column c of a captured row.
Bytes cell(const CapturedImage& row, int c) { return {row.red[c], row.green[c], row.blue[c]}; }

// The row drawn at pixel y, or null.
const CapturedImage* rowAt(const std::vector<CapturedImage>& rows, int y) {
  for (const CapturedImage& r : rows)
    if (r.y == y) return &r;
  return nullptr;
}

TEST(ErlocusImage, MeasureOnAndOffTheRealAxis) {
  double work[4];
  Degree1 d;
  for (double x : {0.5, 1.0, -2.0}) {
    EXPECT_DOUBLE_EQ(erlocusMeasure(d.coefficients, &d.q, 1, x, 0, work), (x - 0.5) * (x - 0.5));
  }
  // p = z^2 + 1, Q = I: zero at its root i; at 2i p = -3, the form's
  // sums are Srr = 1, Sri = 0, Sii = 4: 4 x 9 / 4.
  const double p[3] = {1, 0, 1}, identity[4] = {1, 0, 0, 1};
  EXPECT_NEAR(erlocusMeasure(p, identity, 2, 0, 1, work), 0, 1e-15);
  EXPECT_DOUBLE_EQ(erlocusMeasure(p, identity, 2, 0, 2, work), 9);
}

TEST(ErlocusImage, ColourClassesOnTheRealAxis) {
  // The real axis at pixel 10; rows of y > 0 are drawn twice, mirrored.
  Degree1 d;
  std::vector<CapturedImage> rows = drawDegree1(d, cellSubplot(-2.5), {}, {});
  const CapturedImage* axis = rowAt(rows, 10);
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->x, 0);
  EXPECT_EQ(axis->columns, 40);
  EXPECT_EQ(axis->cellHeight, 1);
  struct Case {
    int column;
    Bytes colour;
  } cases[] = {
      {22, {0, 0, 0}},        // x = 0.5: 0
      {23, {0, 0, 255}},      // 0.75: 0.0625
      {25, {102, 102, 255}},  // 1.25: 0.5625
      {28, {204, 204, 204}},  // 2: 2.25
      {31, {255, 255, 255}},  // 2.75: 5.0625
      {0, {255, 255, 255}},   // -5
  };
  for (const Case& c : cases) EXPECT_EQ(cell(*axis, c.column), c.colour) << c.column;
  // Off the axis the degree-1 form is singular: the measure is infinite.
  ASSERT_NE(rowAt(rows, 9), nullptr);
  EXPECT_EQ(cell(*rowAt(rows, 9), 22), Bytes({255, 255, 255}));
  EXPECT_NE(rowAt(rows, 11), nullptr);
  // Every row strictly inside the plot, once.
  EXPECT_EQ(rows.size(), 19u);

  // Levels 0.1 and 1 in red and green: below 0.1 red, below 1 green,
  // from 1 on white.
  rows = drawDegree1(d, cellSubplot(-2.5), {0.1, 1}, {255, 0, 0, 0, 255, 0});
  axis = rowAt(rows, 10);
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(cell(*axis, 22), Bytes({255, 0, 0}));
  EXPECT_EQ(cell(*axis, 21), Bytes({255, 0, 0}));      // 0.0625
  EXPECT_EQ(cell(*axis, 25), Bytes({0, 255, 0}));      // 0.5625
  EXPECT_EQ(cell(*axis, 26), Bytes({255, 255, 255}));  // 1.5: exactly 1
}

TEST(ErlocusImage, AMeasureThatIsNotANumber) {
  // Q = [0]: at x = 0.5 the measure is 0 / 0.
  Degree1 d;
  d.q = 0;
  const CapturedImage* axis;
  std::vector<CapturedImage> rows = drawDegree1(d, cellSubplot(-2.5), {}, {});
  ASSERT_NE(axis = rowAt(rows, 10), nullptr);
  EXPECT_EQ(cell(*axis, 22), Bytes({0, 0, 0}));
  EXPECT_EQ(cell(*axis, 23), Bytes({255, 255, 255}));  // infinite
  rows = drawDegree1(d, cellSubplot(-2.5), {0.1, 1}, {255, 0, 0, 0, 255, 0});
  ASSERT_NE(axis = rowAt(rows, 10), nullptr);
  EXPECT_EQ(cell(*axis, 22), Bytes({255, 0, 0}));
}

TEST(ErlocusImage, ARangeAboveTheRealAxis) {
  // y from 2 to 7: the real axis lies 8 pixels below the plot, the first
  // row is i0 = 8 and only the position above the axis is inside.
  Degree1 d;
  std::vector<CapturedImage> rows = drawDegree1(d, cellSubplot(2), {}, {});
  ASSERT_EQ(rows.size(), 19u);
  for (size_t k = 0; k < rows.size(); k++) EXPECT_EQ(rows[k].y, 19 - int(k));
}

TEST(ErlocusImage, NothingWithoutRoomOrDrawImage) {
  // 40 columns of three planes and the work area of 2 values: 18 values.
  Degree1 d;
  EXPECT_FALSE(drawDegree1(d, cellSubplot(-2.5), {}, {}, 18).empty());
  EXPECT_TRUE(drawDegree1(d, cellSubplot(-2.5), {}, {}, 17).empty());
  ImageCapture capture;
  capture.device.drawImage = nullptr;
  double scratch[64];
  SubplotRecord s = cellSubplot(-2.5);
  drawErlocusImage(d.coefficients, &d.q, 1, 0, nullptr, nullptr, scratch, 64, &s, &capture.device,
                   capture.context());
  EXPECT_TRUE(capture.images.empty());
}

// The record through the renderer: drawn in a 2-D subplot; a payload
// shorter than its counts and a 3-D subplot draw nothing.
TEST(ErlocusImage, RecordsThroughTheRenderer) {
  auto render = [](std::vector<double> payload, SubplotRecord s) {
    std::vector<double> list =
        ListBuilder().marker(0).record(DisplayItemKindErlocus, payload).cells;
    ImageCapture capture;
    double scratch[64];
    int32_t position = 0;
    renderDisplayListSection(list.data(), int32_t(list.size()), scratch, 64, &s, &position, nullptr,
                             nullptr, false, &capture.device, capture.context());
    return capture.images;
  };
  double colours = 0;
  uint8_t red[3] = {255, 0, 0};
  std::memcpy(&colours, red, 3);
  std::vector<double> payload = {1, 1, -0.5, 1, 1, 0.01, colours};
  std::vector<CapturedImage> rows = render(payload, cellSubplot(-2.5));
  ASSERT_NE(rowAt(rows, 10), nullptr);
  EXPECT_EQ(cell(*rowAt(rows, 10), 22), Bytes({255, 0, 0}));
  EXPECT_EQ(cell(*rowAt(rows, 10), 23), Bytes({255, 255, 255}));
  payload.pop_back();
  EXPECT_TRUE(render(payload, cellSubplot(-2.5)).empty());
  SubplotRecord cube = cellSubplot(-2.5);
  cube.is3d = 1;
  EXPECT_TRUE(render({1, 1, -0.5, 1, 0}, cube).empty());
}

}  // namespace erlocus_image_test
