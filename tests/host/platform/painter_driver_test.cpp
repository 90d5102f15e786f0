// The drawing driver painting on real images: pen widths and dashes, fills,
// inverting frames, image cells, text, clipping, and the saved files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/drawing_driver.h"
#include "host/platform/painter_device.h"

namespace painter_driver_test {

// A pixel reads back as 0x00BBGGRR, with red in the low byte. White is the same in either byte
// order, and the helpers below count whatever differs from it as ink.
constexpr uint32_t White = 0xFFFFFF;

class PainterTest : public testing::Test {
 protected:
  // Thick lines, background colour and figure font are settings of the driver, not of the image,
  // so they are put back to known values before the blank 200 by 200 image is made.
  // LineWidthsAndDashes calls this again between its cases for the same reason.
  void SetUp() override {
    setThickLines(0);
    setBackgroundColour(0xE5E5E5);
    setFigureFont(nullptr);
    device = PainterDevice::createImage(200, 200, White);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    setThickLines(0);
    setBackgroundColour(0xE5E5E5);
  }
  void* dc() { return device.get(); }

  // The line runs from x = 20 to 180. rowHasGaps looks at 30 to 169, inside both ends, so the bare
  // paper beyond the ends is not taken for a gap.
  void horizontalLine(const PlotStyle& style) {
    double x[] = {20, 180}, y[] = {100, 100};
    d.drawPolyline(x, y, 2, &style, dc());
  }
  // Counts the pixels in one column that are not white, which for a single horizontal line is its
  // thickness in rows.
  int inkedRows(int x) {
    int n = 0;
    for (int y = 0; y < 200; y++) n += device->pixel(x, y) != White;
    return n;
  }
  bool rowHasGaps(int y) {
    for (int x = 30; x < 170; x++) {
      if (device->pixel(x, y) == White) return true;
    }
    return false;
  }
  // Copies the image row by row, so that comparing two copies with == compares every pixel.
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> all;
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 200; x++) all.push_back(device->pixel(x, y));
    }
    return all;
  }

  const DrawingInterface& d = screenDrawingInterface;
  std::unique_ptr<PainterDevice> device;
};

PlotStyle blackLine(char line, int32_t width, uint8_t flags = 0) {
  PlotStyle s{};
  s.lineStyle = line;
  s.lineWidth = width;
  s.flags = flags;
  s.lineColor = 0xFF000000;
  return s;
}

TEST_F(PainterTest, LineWidthsAndDashes) {
  // A width of 3000000 inks three rows and 0 inks one. StyleThick doubles the thin line to two
  // rows, Thick Lines does the same, and both together give four.
  struct Case {
    char line;
    int32_t width;
    uint8_t flags;
    int thick;
    int rows;
    bool gaps;
  } cases[] = {
      // Dashed and dotted lines keep their pattern at every width, Thick
      // Lines included.
      {'-', 3000000, 0, 0, 3, true},     {'_', 0, StyleThick, 0, 2, false},
      {'_', 0, StyleThick, 1, 4, false}, {'-', 0, 0, 0, 1, true},
      {'-', 0, 0, 1, 2, true},           {':', 0, 0, 0, 1, true},
      {':', 0, 0, 1, 2, true},           {'_', 0, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    // Gives this case a blank image; otherwise the rows inked by the case before would be counted
    // too.
    SetUp();
    setThickLines(c.thick);
    horizontalLine(blackLine(c.line, c.width, c.flags));
    // Find a column where the line is inked (a dash may leave x = 100 bare).
    int x = 30;
    while (x < 170 && inkedRows(x) == 0) x++;
    EXPECT_EQ(inkedRows(x), c.rows) << c.line << " " << c.width << " thick " << c.thick;
    bool gaps = false;
    for (int y = 0; y < 200; y++) {
      // Only rows inked at column x are searched for gaps. A row the line never touched is white
      // throughout and would report a gap for a solid line.
      if (device->pixel(x, y) != White) gaps = gaps || rowHasGaps(y);
    }
    EXPECT_EQ(gaps, c.gaps) << c.line << " " << c.width << " thick " << c.thick;
  }
}

TEST_F(PainterTest, FillsWhiteOrBackground) {
  setBackgroundColour(0x00336699);
  // Mode 0 paints the background colour: (20, 20) still shows it after mode 1 has painted 10 to 19
  // white.
  d.fillRect(0, 0, 200, 200, 0, dc());
  d.fillRect(10, 10, 20, 20, 1, dc());
  d.fillRect(50, 50, 40, 40, 2, dc());  // corners in either order
  EXPECT_EQ(device->pixel(15, 15), White);
  EXPECT_EQ(device->pixel(20, 20), 0x336699u);  // right and bottom edges excluded
  // Mode 0 left the background colour everywhere outside the white square, so the image is made
  // white again before mode 2 is judged by its own result.
  d.fillRect(0, 0, 200, 200, 1, dc());
  d.fillRect(50, 50, 40, 40, 2, dc());
  uint32_t c = device->pixel(45, 45);
  EXPECT_EQ(c & 0xFF, 0x99u);        // red
  EXPECT_EQ(c >> 8 & 0xFF, 0x66u);   // green
  EXPECT_EQ(c >> 16 & 0xFF, 0x33u);  // blue
  // Corners 50 and 40 are put in order and cover 40 to 49, so x = 50 is the excluded right edge.
  EXPECT_EQ(device->pixel(50, 45), White);
}

TEST_F(PainterTest, FocusFrameTwiceLeavesThePictureAsItWas) {
  PlotStyle s = blackLine('_', 0, StyleFill);
  s.fillColor = 0xFF2080C0;
  // The filled triangle puts white paper, fill and outline under the frame, so restoring is tested
  // over several colours.
  double x[] = {10, 150, 90}, y[] = {10, 40, 170};
  d.drawPolyline(x, y, 3, &s, dc());
  std::vector<uint32_t> before = pixels();
  d.drawFocusRect(130.5, 5, 20, 120, 1, dc());
  EXPECT_NE(pixels(), before);
  // The second call has to touch exactly the pixels of the first. The fractional 130.5 must
  // therefore round the same way both times, and the right edge given before the left must not
  // matter.
  d.drawFocusRect(130.5, 5, 20, 120, 0, dc());
  EXPECT_EQ(pixels(), before);
  // From x = -40 to -1 the frame lies wholly left of the image, so nothing may change.
  d.drawFocusRect(-40, 5, -1, 120, 1, dc());
  EXPECT_EQ(pixels(), before);
}

TEST_F(PainterTest, ImageCellsFromThePlanes) {
  const uint8_t r[] = {10, 20, 30, 40, 50, 60}, g[] = {1, 2, 3, 4, 5, 6}, b[] = {7, 8, 9, 0, 1, 2};
  // Three columns and two rows of cells, each 2 pixels wide and 3 high, with the top left at (20,
  // 30).
  d.drawImage(20, 30, 3, 2, 2, 3, r, g, b, dc());
  for (int y = 30; y < 36; y++) {
    for (int x = 20; x < 26; x++) {
      // The planes run row by row. Pixel (23, 34) is in row 1, column 1, so i = 4 and the colour
      // is 50, 5, 1, or 0x010532.
      int i = (y - 30) / 3 * 3 + (x - 20) / 2;
      EXPECT_EQ(device->pixel(x, y), uint32_t(r[i] | g[i] << 8 | b[i] << 16)) << x << "," << y;
    }
  }
  // The cells cover x 20 to 25 and y 30 to 35; the next pixel either way stays white.
  EXPECT_EQ(device->pixel(26, 30), White);
  EXPECT_EQ(device->pixel(20, 36), White);
  // Without a blue plane the first plane is used as grey and the second is ignored: (105, 104) is
  // in cell 5, so all three channels are 60.
  d.drawImage(100, 100, 3, 2, 2, 3, r, g, nullptr, dc());
  EXPECT_EQ(device->pixel(105, 104), uint32_t(60 * 0x010101));
}

// The bounding box of the pixels of one colour, and whether any is found.
struct Ink {
  // The box starts inside out, beyond the 200 pixel image, so the first match sets all four sides.
  // If nothing matches, right stays -1 and found() is false.
  int left = 1000, top = 1000, right = -1, bottom = -1;
  bool found() const { return right >= 0; }
};

Ink inkOf(PainterDevice& device, uint32_t colour) {
  Ink ink;
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 200; x++) {
      // Only exact matches count, so a pixel blended to another shade at a glyph's edge is left
      // out of the box.
      if (device.pixel(x, y) != colour) continue;
      ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x),
             std::max(ink.bottom, y)};
    }
  }
  return ink;
}

TEST_F(PainterTest, TextColoursAndPlacementByTheFontMetrics) {
  const uint32_t red = 0xFF0000FF;
  d.selectFont("DejaVu Sans", 16, 0, &red, dc());
  double w = 0, h = 0;
  d.measureText("Hg", 2, &w, &h, nullptr, nullptr, dc());
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  d.drawText(100, 100, "Hg", 2, TextPlacementLeft | TextPlacementBelow, nullptr, dc());
  Ink ink = inkOf(*device, 0x0000FF);
  ASSERT_TRUE(ink.found());
  // The text's top-left corner lies one pixel below the point.
  EXPECT_GE(ink.left, 100);
  EXPECT_GE(ink.top, 101);
  EXPECT_LT(ink.right, 100 + w);
  EXPECT_LT(ink.bottom, 101 + h);
  // No pure black pixel may appear, which shows that the text took the selected red and not the
  // default colour.
  EXPECT_FALSE(inkOf(*device, 0).found());

  // A null name and colour select the defaults, so the next text is black and can be told from the
  // red one.
  d.selectFont(nullptr, 0, 0, nullptr, dc());
  d.drawText(100, 60, "Hg", 2, TextPlacementRight | TextPlacementAbove, nullptr, dc());
  Ink black = inkOf(*device, 0);
  ASSERT_TRUE(black.found());
  EXPECT_LT(black.bottom, 60);  // the text's bottom is one pixel above
  EXPECT_LT(black.right, 100);  // and it ends left of x
}

TEST_F(PainterTest, ClipNestsAndRestores) {
  d.pushClipRect(10, 50, 10, 50, dc());
  // The arguments run left, right, top, bottom, unlike those of fillRect. The two clips share x 40
  // to 50 and y 10 to 50, so (35, 45) is cut off by this one and (55, 45) by the first.
  d.pushClipRect(40, 100, 0, 100, dc());
  d.fillRect(0, 0, 200, 200, 2, dc());
  d.popClipRect(dc());
  d.popClipRect(dc());
  d.popClipRect(dc());  // one pop too many does nothing
  EXPECT_EQ(device->pixel(45, 45), 0xE5E5E5u);
  EXPECT_EQ(device->pixel(35, 45), White);
  EXPECT_EQ(device->pixel(55, 45), White);
  // Reaching (150, 150), outside both clips, shows that the pops removed them.
  d.fillRect(0, 0, 200, 200, 2, dc());
  EXPECT_EQ(device->pixel(150, 150), 0xE5E5E5u);
}

TEST_F(PainterTest, FarCoordinatesDrawOnlyWhatIsOnTheImage) {
  PlotStyle s = blackLine('_', 0);
  double x[] = {-1e12, 100, 3e9}, y[] = {100, 100, 1e15};
  d.drawPolyline(x, y, 3, &s, dc());
  // Column 50 meets only the first segment, which comes in from x = -1e12; the second leaves from
  // x = 100 to the right.
  EXPECT_EQ(inkedRows(50), 1);
  d.drawEllipse(1e9, 50, 3, 3, &s, dc());
  d.drawText(1e12, 1e12, "far", 3, 0, nullptr, dc());
  // The rectangle covers the image's full width down to y = 10, so it must be cut to the image and
  // not dropped.
  d.fillRect(-1e300, -1e300, 1e300, 10, 2, dc());
  EXPECT_EQ(device->pixel(150, 5), 0xE5E5E5u);
}

TEST(PainterFiles, PngAndSvg) {
  auto dir = std::filesystem::temp_directory_path();
  std::string png = (dir / "nvx_painter_test.png").string();
  std::string svg = (dir / "nvx_painter_test.svg").string();
  PlotStyle s = blackLine('_', 2000000);
  double x[] = {5, 60}, y[] = {5, 40};
  {
    auto image = PainterDevice::createImage(64, 48, White);
    ASSERT_NE(image, nullptr);
    screenDrawingInterface.drawPolyline(x, y, 2, &s, image.get());
    std::string why;
    ASSERT_TRUE(image->savePicture(png.c_str(), &why)) << why;
  }
  std::ifstream pngIn(png, std::ios::binary);
  // Starts as eight zero bytes, so a missing or short file fails the comparison below with the PNG
  // signature.
  std::string head(8, '\0');
  pngIn.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1A\n");
  {
    auto vector = PainterDevice::createSvg(64, 48);
    ASSERT_NE(vector, nullptr);
    screenDrawingInterface.drawPolyline(x, y, 2, &s, vector.get());
    screenDrawingInterface.drawText(10, 10, "label", 5, 1, nullptr, vector.get());
    std::string why;
    EXPECT_TRUE(vector->savePicture(svg.c_str(), &why)) << why;
  }
  std::ifstream svgIn(svg);
  std::string text((std::istreambuf_iterator<char>(svgIn)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  // The label must be found as characters, so the text may not be saved as outlines alone.
  EXPECT_NE(text.find("label"), std::string::npos);
  EXPECT_EQ(PainterDevice::createImage(0, 10, White), nullptr);
  std::remove(png.c_str());
  std::remove(svg.c_str());
}

}  // namespace painter_driver_test
