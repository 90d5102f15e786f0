#include "render/image_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/display_list.h"
#include "tests/render/image_capture.h"
#include "tests/render/render_fixtures.h"

namespace image_draw_test {

using Bytes = std::vector<uint8_t>;

// The plot rectangle 0..400 x 0..300 with `scale` pixels per data unit and
// the data origin at the bottom left corner (y up: the device's y axis
// points up as well).
SubplotRecord imageSubplot(double scale, bool yUp = false) {
  SubplotRecord s = screenSubplot(yUp);
  s.xOffset = 0;
  s.xScale = scale;
  s.yOffset = yUp ? 0 : 300;
  s.yScale = yUp ? scale : -scale;
  return s;
}

struct Image {
  int kind = DisplayItemKindImage8;
  int flags = 0;
  int rows = 1, columns = 1;
  double rect[4] = {0, 0, 1, 1};  // x, y, width, height
  std::vector<uint16_t> samples;  // every plane, row by row
};

// The record sized exactly to its samples.
std::vector<double> imageRecord(const Image& m) {
  size_t width = m.kind == DisplayItemKindImage16 ? 2 : 1;
  size_t bytes = m.samples.size() * width;
  std::vector<double> record(DisplayHeaderCells + 7 + (bytes + 7) / 8, 0.0);
  double head[11] = {double(m.kind),
                     -1,
                     0,
                     double(record.size() - DisplayHeaderCells),
                     double(m.flags),
                     double(m.rows),
                     double(m.columns),
                     m.rect[0],
                     m.rect[1],
                     m.rect[2],
                     m.rect[3]};
  std::memcpy(record.data(), head, sizeof head);
  auto* out = reinterpret_cast<uint8_t*>(record.data() + 11);
  for (size_t i = 0; i < m.samples.size(); i++) {
    if (width == 1)
      out[i] = uint8_t(m.samples[i]);
    else
      std::memcpy(out + 2 * i, &m.samples[i], 2);
  }
  return record;
}

std::vector<CapturedImage> drawImage(const Image& m, SubplotRecord s, const double* map = nullptr,
                                     int32_t mapRows = 0, int32_t scratchLength = 64) {
  ImageCapture capture;
  std::vector<double> scratch(size_t(scratchLength) + 1);
  std::vector<double> record = imageRecord(m);
  RasterPass pass{scratch.data(),  scratchLength,    &s, map, mapRows,
                  &capture.device, capture.context()};
  drawImageRecord(pass, record.data(), m.kind, int32_t(record.size()) - DisplayHeaderCells);
  return capture.images;
}

TEST(ImageDraw, SamplesBecomeGreyLevels) {
  // 8-bit samples at 2 pixels per sample: one call for the two device rows
  // of the one source row.
  Image grey;
  grey.columns = 3;
  grey.rect[2] = 3;
  grey.samples = {0, 128, 255};
  std::vector<CapturedImage> out = drawImage(grey, imageSubplot(2));
  ASSERT_EQ(out.size(), 1u);
  const CapturedImage& c = out[0];
  EXPECT_EQ(std::vector<int>({c.x, c.y, c.columns, c.rows, c.cellWidth, c.cellHeight}),
            std::vector<int>({0, 298, 6, 1, 1, 2}));
  EXPECT_EQ(c.red, Bytes({0, 0, 128, 128, 255, 255}));
  EXPECT_TRUE(c.green.empty() && c.blue.empty());

  // 16-bit samples are divided by 257.
  Image wide = grey;
  wide.kind = DisplayItemKindImage16;
  wide.columns = 4;
  wide.rect[2] = 4;
  wide.samples = {0, 257, 65534, 65535};
  out = drawImage(wide, imageSubplot(1));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].red, Bytes({0, 1, 254, 255}));

  // Without room for a row (6 columns need 3 scratch values), without
  // drawImage, or outside the plot: nothing.
  EXPECT_TRUE(drawImage(grey, imageSubplot(2), nullptr, 0, 3).empty());
  grey.rect[0] = 500;
  EXPECT_TRUE(drawImage(grey, imageSubplot(1)).empty());
}

TEST(ImageDraw, ColourPlanesAndTheColourMap) {
  Image colour;
  colour.flags = 1;
  colour.columns = 2;
  colour.rect[2] = 2;
  colour.samples = {255, 0, 0, 255, 10, 20};
  std::vector<CapturedImage> out = drawImage(colour, imageSubplot(1));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].red, Bytes({255, 0}));
  EXPECT_EQ(out[0].green, Bytes({0, 255}));
  EXPECT_EQ(out[0].blue, Bytes({10, 20}));

  // A grey image in a section with a map: 0 takes the map's first row
  // (red), the largest sample its last (blue); without room for the table
  // the image stays grey.
  const double map[6] = {1, 0, 0, 0, 0, 1};
  for (int kind : {DisplayItemKindImage8, DisplayItemKindImage16}) {
    Image grey;
    grey.kind = kind;
    grey.columns = 2;
    grey.rect[2] = 2;
    grey.samples = {0, uint16_t(kind == DisplayItemKindImage8 ? 255 : 65535)};
    out = drawImage(grey, imageSubplot(1), map, 2, 30000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].red, Bytes({255, 0}));
    EXPECT_EQ(out[0].green, Bytes({0, 0}));
    EXPECT_EQ(out[0].blue, Bytes({0, 255}));
    out = drawImage(grey, imageSubplot(1), map, 2, kind == DisplayItemKindImage8 ? 64 : 20000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].green.empty());
    EXPECT_EQ(out[0].red, Bytes({0, 255}));
  }
}

TEST(ImageDraw, ClippedAtThePlotsLeftAndRightEdges) {
  // Ten columns from x = -5 at 4 pixels each: the five left of the plot are
  // skipped and drawing starts at the first inside column.
  Image m;
  m.columns = 10;
  m.rect[0] = -5;
  m.rect[2] = 10;
  for (int j = 0; j < 10; j++) m.samples.push_back(uint16_t(10 * j));
  std::vector<CapturedImage> out = drawImage(m, imageSubplot(4));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].columns, 20);
  EXPECT_EQ(out[0].red, Bytes({50, 50, 50, 50, 60, 60, 60, 60, 70, 70,
                               70, 70, 80, 80, 80, 80, 90, 90, 90, 90}));
  // Half a column further left: column 5 starts two pixels outside; those
  // pixels are not sent.
  m.rect[0] = -5.5;
  out = drawImage(m, imageSubplot(4));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].columns, 18);
  EXPECT_EQ(Bytes(out[0].red.begin(), out[0].red.begin() + 3), Bytes({50, 50, 60}));
  // An image reaching past the right edge is cut there.
  m.rect[0] = 97.5;
  out = drawImage(m, imageSubplot(4));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].x, 390);
  EXPECT_EQ(out[0].columns, 11);
}

// Bilinear and bicubic resampling at the planes' edges read only samples
// inside them: a drawn size of one reads position 0, a single row or
// column reads only itself.
TEST(ImageDraw, ResamplingStaysInsideThePlanes) {
  struct Case {
    int mode, rows, columns;
    std::vector<uint16_t> samples;
    double width, height;  // pixels
    std::vector<Bytes> expected;
  } cases[] = {
      {1, 1, 3, {0, 100, 200}, 5, 1, {{0, 50, 100, 150, 200}}},
      {1, 1, 1, {200}, 4, 3, {{200, 200, 200, 200}, {200, 200, 200, 200}, {200, 200, 200, 200}}},
      {3, 1, 1, {200}, 4, 2, {{200, 200, 200, 200}, {200, 200, 200, 200}}},
      {3, 3, 1, {0, 100, 200}, 2, 5, {{0, 0}, {44, 44}, {100, 100}, {156, 156}, {200, 200}}},
      {1, 2, 2, {30, 60, 90, 120}, 1, 1, {{30}}},
      {3, 2, 2, {30, 60, 90, 120}, 1, 1, {{30}}},
      // Overshoot is limited to 0 and 255.
      {3, 1, 4, {0, 0, 255, 255}, 7, 1, {{0, 0, 0, 128, 255, 255, 255}}},
  };
  for (const Case& c : cases) {
    Image m;
    m.flags = c.mode << 2;
    m.rows = c.rows;
    m.columns = c.columns;
    m.rect[2] = c.width;
    m.rect[3] = c.height;
    m.samples = c.samples;
    std::vector<CapturedImage> out = drawImage(m, imageSubplot(1));
    std::vector<Bytes> rows;
    for (const CapturedImage& row : out) {
      EXPECT_EQ(row.cellHeight, 1);
      rows.push_back(row.red);
    }
    EXPECT_EQ(rows, c.expected) << "mode " << c.mode << ", " << c.rows << " x " << c.columns;
  }
}

TEST(ImageDraw, IntegerScalingAndUpwardDevices) {
  // Three columns over 8 pixels keep 6, moved right by 1; two rows over 5
  // pixels keep 4, centred: source rows 0, 0, 1, 1 in two runs.
  Image m;
  m.flags = 2;
  m.rows = 2;
  m.columns = 3;
  m.rect[2] = 8;
  m.rect[3] = 5;
  m.samples = {1, 2, 3, 4, 5, 6};
  std::vector<CapturedImage> out = drawImage(m, imageSubplot(1));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::vector<int>({out[0].x, out[0].y, out[0].columns, out[0].cellHeight}),
            std::vector<int>({1, 296, 6, 2}));
  EXPECT_EQ(out[0].red, Bytes({1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(std::vector<int>({out[1].x, out[1].y, out[1].columns, out[1].cellHeight}),
            std::vector<int>({1, 298, 6, 2}));
  EXPECT_EQ(out[1].red, Bytes({4, 4, 5, 5, 6, 6}));

  // On a device whose y axis points up the two rows at 2 and 1 are one run
  // placed at 2 - 2.
  Image up;
  up.columns = 3;
  up.rect[2] = 3;
  up.samples = {7, 8, 9};
  out = drawImage(up, imageSubplot(2, true));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::vector<int>({out[0].x, out[0].y, out[0].columns, out[0].cellHeight}),
            std::vector<int>({0, 0, 6, 2}));
}

}  // namespace image_draw_test
