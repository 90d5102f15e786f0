// nvxfig end to end: Nuvex source in, an image file out, decoded here to see
// where the colours lie.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/depth_sort.h"
#include "tests/tools/nvxfig/nvxfig_runner.h"
#include "tests/tools/nvxfig/svg_picture.h"

namespace nvxfig_test {

using nvxfig_runner::capture;
using nvxfig_runner::nvxfig;
using nvxfig_runner::ToolRun;

class NvxfigTest : public nvxfig_runner::PictureFolderTest {
 protected:
  // The picture of a script at the default size, or of the given size.
  QImage draw(const char* script, const char* size = nullptr) {
    std::string png = file("f.png");
    std::vector<const char*> args;
    if (size != nullptr) args.insert(args.end(), {"--size", size});
    args.insert(args.end(), {"--out", png.c_str(), "-e", script});
    ToolRun run = nvxfig(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return QImage(QString::fromStdString(png));
  }

  // The script drawn with direct painting off (NVX_DIRECT_RASTER=0) and on:
  // the same picture, of more than minColours colours (so not blank).
  void expectDirectPaintingMatchesThePainters(const std::string& script, size_t minColours) {
    setenv("NVX_DIRECT_RASTER", "0", 1);
    QImage painter = draw(script.c_str(), "640x480");
    unsetenv("NVX_DIRECT_RASTER");
    QImage direct = draw(script.c_str(), "640x480");
    ASSERT_FALSE(direct.isNull()) << script;
    std::set<QRgb> colours;
    for (int y = 0; y < direct.height(); y += 2)
      for (int x = 0; x < direct.width(); x += 2) colours.insert(direct.pixel(x, y));
    EXPECT_GT(colours.size(), minColours) << script;
    EXPECT_TRUE(direct == painter) << script;
  }
};

// Where pixels of one colour lie: how many, and the columns they span.
struct Spread {
  int count = 0, left = 1 << 30, right = -1;
};

Spread spreadOf(const QImage& image, QRgb colour) {
  Spread s;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
        s.count++;
        s.left = std::min(s.left, x);
        s.right = std::max(s.right, x);
      }
  return s;
}

const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
const QRgb background = qRgb(0xE5, 0xE5, 0xE5);

TEST_F(NvxfigTest, DrawsALineWithItsFrameAndLabels) {
  QImage image = draw("plot([0 1 2 3],[0 1 0 1],'r')", "400x300");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 400);
  EXPECT_EQ(image.height(), 300);
  Spread line = spreadOf(image, red), ink = spreadOf(image, black);
  EXPECT_GT(line.count, 300);  // three segments across the plot area
  EXPECT_GT(line.right - line.left, 200);
  EXPECT_GT(ink.count, 500);  // the frame alone has over 1000 pixels
  // Tick labels lie left of the frame, outside the line's columns.
  EXPECT_LT(ink.left, line.left);

  QImage plain = draw("plot([0 1 2 3],[0 1 0 1],'r')");
  EXPECT_EQ(plain.width(), 640);
  EXPECT_EQ(plain.height(), 480);
}

TEST_F(NvxfigTest, SubplotsDrawSideBySide) {
  QImage image = draw(
      "subplot(1,2,1)\nplot([0 1 2 3],[0 1 0 1],'r')\n"
      "subplot(1,2,2)\nplot([0 1 2 3],[1 0 1 0],'b')\n",
      "400x300");
  ASSERT_FALSE(image.isNull());
  Spread left = spreadOf(image, red), right = spreadOf(image, blue);
  EXPECT_GT(left.count, 100);
  EXPECT_GT(right.count, 100);
  EXPECT_LT(left.right, 200);
  EXPECT_GE(right.left, 200);
}

TEST_F(NvxfigTest, ScriptWithoutPlotsDrawsOnlyTheBackground) {
  QImage image = draw("x = 1 + 2;", "50x40");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(spreadOf(image, background).count, 50 * 40);
}

TEST_F(NvxfigTest, SameFigureFromAFileAndFromText) {
  const char script[] = "x = (0:49) * 0.12;\nplot(x, sin(x), 'b')\ndisp(numel(x))\n";
  std::string source = file("wave.nvx"), png = file("wave.png");
  FILE* f = std::fopen(source.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(script, f);
  std::fclose(f);
  ToolRun run = nvxfig({"--size", "300x200", "--out", png.c_str(), source.c_str()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "        50\n");  // the script's output goes to descriptor 1
  QImage fromFile(QString::fromStdString(png));
  QImage fromText = draw(script, "300x200");
  ASSERT_FALSE(fromFile.isNull());
  EXPECT_GT(spreadOf(fromFile, blue).count, 100);
  EXPECT_TRUE(fromFile == fromText);
}

TEST_F(NvxfigTest, DrawsAnApplicationFile) {
  const char app[] =
      "title \"Lines\"\nvariables y\ninit y = [0 1 0 1]\n"
      "figure \"Red\"\ndraw plot(0:3, y, 'r')\n";
  std::string source = file("lines.ov"), png = file("lines.png");
  FILE* f = std::fopen(source.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(app, f);
  std::fclose(f);
  ToolRun run = nvxfig({"--size", "320x240", "--out", png.c_str(), source.c_str()});
  ASSERT_EQ(run.status, 0) << run.err;
  QImage image(QString::fromStdString(png));
  ASSERT_EQ(image.width(), 320);
  EXPECT_GT(spreadOf(image, red).count, 200);

  // An init handler that fails: the kernel's message, status 1.
  f = std::fopen(source.c_str(), "wb");
  std::fputs("variables y\ninit y = nosuchname(1)\nfigure \"F\"\ndraw plot(y)\n", f);
  std::fclose(f);
  run = nvxfig({"--out", png.c_str(), source.c_str()});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.err.empty());
}

// The longest run of one colour along a row, within columns [from, to).
int longestRun(const QImage& image, QRgb colour, int row, int from, int to) {
  int best = 0, run = 0;
  for (int x = from; x < to; x++) {
    run = (image.pixel(x, row) & 0xFFFFFF) == (colour & 0xFFFFFF) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

TEST_F(NvxfigTest, SliderShowsItsSunkenTrack) {
  QImage image = draw("slider('s', 0.5, [0 1])", "400x300");
  ASSERT_FALSE(image.isNull());
  // The track's face in grey 200, a long band across the right of the row.
  Spread face = spreadOf(image, qRgb(200, 200, 200));
  EXPECT_GT(face.count, 500);
  EXPECT_GT(face.right - face.left, 100);
  // Nothing else of a figure is drawn in that grey.
  EXPECT_EQ(spreadOf(draw("x = 1;", "400x300"), qRgb(200, 200, 200)).count, 0);
}

TEST_F(NvxfigTest, LegendAddsAFramedBoxInTheTopRightCorner) {
  QImage plain = draw("plot([0 1],[0 0],'r')", "400x300");
  QImage image = draw("plot([0 1],[0 0],'r')\nlegend('line')", "400x300");
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.size(), plain.size());
  // Everything the legend changes lies in the upper right quarter.
  int changed = 0, top = 300, bottom = -1, left = 400, right = -1;
  for (int y = 0; y < 300; y++)
    for (int x = 0; x < 400; x++)
      if (image.pixel(x, y) != plain.pixel(x, y)) {
        changed++;
        EXPECT_GE(x, 200);
        EXPECT_LT(y, 150);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GT(changed, 0);
  // Its black outline: long black runs along its top and bottom edges; white
  // inside, where the entry's sample and text are drawn.
  EXPECT_GT(longestRun(image, black, top, left, right + 1), 30);
  EXPECT_GT(longestRun(image, black, bottom, left, right + 1), 30);
  EXPECT_GT(longestRun(image, qRgb(255, 255, 255), top + 2, left, right + 1), 10);
  int inked = 0;
  for (int y = top + 2; y < bottom - 1; y++)
    inked += longestRun(image, black, y, left + 2, right - 1) > 0;
  EXPECT_GT(inked, 3);
}

TEST_F(NvxfigTest, Plot3ShowsItsSegmentInsideTheBackEdgesOfItsBox) {
  QImage image = draw("plot3([0 1],[0 1],[0 1],'r')", "400x300");
  ASSERT_FALSE(image.isNull());
  const QRgb gridGrey = qRgb(204, 204, 204);
  Spread edges = spreadOf(image, gridGrey), segment = spreadOf(image, red);
  EXPECT_GT(edges.count, 100);
  EXPECT_GT(edges.right - edges.left, 50);
  // The diagonal of the box, corner to corner (about 140 pixels, steep):
  // a red pixel on every row between its ends, each row's near the last.
  EXPECT_GE(segment.left, edges.left);
  EXPECT_LE(segment.right, edges.right);
  int top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++)
      if ((image.pixel(x, y) & 0xFFFFFF) == (red & 0xFFFFFF)) top = std::min(top, y), bottom = y;
  EXPECT_GT(bottom - top, 100);
  int lastX = -1, gaps = 0, jumps = 0;
  for (int y = top; y <= bottom; y++) {
    int x = 0;
    while (x < image.width() && (image.pixel(x, y) & 0xFFFFFF) != (red & 0xFFFFFF)) x++;
    if (x == image.width()) {
      gaps++;
      continue;
    }
    jumps += lastX >= 0 && std::abs(x - lastX) > 2;
    lastX = x;
  }
  EXPECT_EQ(gaps, 0);
  EXPECT_EQ(jumps, 0);
}

// Stems of a self-crossing curve through a surface: many stems graze the
// surface's faces. A cut that rounds onto a stem's end left it as it was
// and was made again until the scene was full, and a cycle's forced split
// of two other items came back as often: 3 s for 6000 points here, minutes
// for 6e4. Splits and forced tries now stay in proportion to the points.
// (At 640 x 480, 1500 points made 5.7 splits a point.)
TEST_F(NvxfigTest, StemsThroughASurfaceSplitInProportionToThePoints) {
  std::string png = file("f.png");
  std::vector<int64_t> work;
  for (int n : {1500, 6000}) {
    const std::string script =
        "[x, y] = meshgrid((0:29) * (2 / 29) - 1);\n"
        "surf(x, y, 0.3 * sin(3 * x) .* cos(2 * y));\n"
        "t = (0:" +
        std::to_string(n - 1) + ") * (20 * pi / " + std::to_string(n) +
        ");\n"
        "plot3(cos(t) + 0.1 * sin(50 * t), sin(t), cos(3 * t), plotset('Stems', 1, 'Marker', "
        "'*'));";
    const int64_t splits = depthSplitsMade, tries = depthForcedSplitTries;
    ToolRun run = nvxfig({"--size", "320x240", "--out", png.c_str(), "-e", script.c_str()});
    ASSERT_EQ(run.status, 0) << run.err;
    work.push_back(depthSplitsMade - splits + depthForcedSplitTries - tries);
    // About two splits a point (a stem cut where it passes the surface);
    // the repeated cut made four at 6000 points, 2.3 times the work at 1500.
    EXPECT_LT(depthSplitsMade - splits, 3 * n) << n;
    EXPECT_LT(depthForcedSplitTries - tries, n) << n;
  }
  EXPECT_LT(double(work[1]), 4.5 * double(work[0]));
}

TEST_F(NvxfigTest, FormulasAndTextsOfA3dSubplotAreDrawn) {
  const char* line = "plot3([0 1],[0 1],[0 1],'r')\n";
  QImage plain = draw(line, "400x300");
  for (const char* label :
       {"math(0.5, 0.5, 0.5, '<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>')",
        "text(0.5, 0.5, 0.5, 'label')"}) {
    QImage image = draw((std::string(line) + label).c_str(), "400x300");
    EXPECT_FALSE(image == plain) << label;
  }
}

TEST_F(NvxfigTest, SurfaceFacesTakeTheColourMapAndTheLight) {
  // One value for the whole surface: the map's one row, green; a light
  // along x lies in the faces' plane and leaves the ambient share.
  const QRgb green = qRgb(0, 255, 0), dimGreen = qRgb(0, 51, 0);
  QImage lit = draw("colormap([0 1 0])\nsurf([0 0; 0 0], 0.5)", "400x300");
  EXPECT_GT(spreadOf(lit, green).count, 500);
  QImage shaded = draw("colormap([0 1 0])\nsurf([0 0; 0 0], 0.5)\nlightangle(0, 0)", "400x300");
  EXPECT_EQ(spreadOf(shaded, green).count, 0);
  EXPECT_GT(spreadOf(shaded, dimGreen).count, 500);
}

// Faces and their edges are painted straight into the image where they can
// be: the pictures are those of the painter alone (NVX_DIRECT_RASTER=0), for
// shaded faces with edges, mesh lines, faces too large for the fast path,
// and a surface cut by its axes' clip.
TEST_F(NvxfigTest, SurfacesPaintedDirectlyMatchThePainters) {
  const char* grid = "[x, y] = meshgrid(-2:0.2:2);\n";
  for (std::string script :
       {std::string(grid) + "surf(x, y, x .* exp(-x .^ 2 - y .^ 2))",
        std::string(grid) + "mesh(x, y, sin(2 * x) .* cos(y))",
        std::string(grid) + "surf(x, y, sin(x) .* cos(y))\nlightangle(30, 40)",
        std::string("surf([0 1 0; 1 2 1; 0 1 0])"),
        std::string(grid) + "surf(x, y, 3 * sin(x) .* cos(y))\nscale([-1 1 -1 1 -1 1])"}) {
    expectDirectPaintingMatchesThePainters(script, 4);
  }
}

// Surfaces too large for one depth scene are drawn in bands of rows, each
// clipped to its rows: faces cut by a band's edges are painted directly as
// well, and the pictures stay the painter's. Seeded colours and holes,
// faces with and without edges, mesh lines, lights, the camera turned and
// the axes' clip; every surface above the band size.
TEST_F(NvxfigTest, LargeSurfacesPaintedDirectlyInBandsMatchThePainters) {
  const std::string grid =
      "rand('seed', 11);\n[x, y] = meshgrid((0:159) * (6 / 159) - 3);\n"
      "z = sin(x) .* cos(y) + 0.2 * rand(160);\n";
  const std::string holes = "z(rand(160) < 0.03) = NaN;\n";
  for (std::string script : {grid + holes + "surf(x, y, z, rand(160))\ncamorbit(30, 10)",
                             grid + "mesh(x, y, z)\ncamorbit(-40, 25)",
                             grid + holes + "surf(x, y, z)\nlightangle(30, 40)\ncamorbit(120, -20)",
                             grid + "surf(x, y, 4 * z)\nscale([-2 2 -2 2 -1 1])",
                             grid + holes + "mesh(x, y, z, rand(160), 'fb')\ncamorbit(200, 35)"}) {
    expectDirectPaintingMatchesThePainters(script, 20);
  }
}

TEST_F(NvxfigTest, PcolorCellsTakeTheColourMap) {
  const QRgb grey = qRgb(127, 127, 127);
  QImage image = draw("pcolor([0 0; 1 1])", "300x200");
  ASSERT_FALSE(image.isNull());
  Spread cell = spreadOf(image, grey);
  EXPECT_GT(cell.count, 5000);
  EXPECT_GT(cell.right - cell.left, 100);
  // A map given after the cells colours them as well.
  image = draw("pcolor([0 0; 1 1])\ncolormap([1 0 0; 0 0 1])", "300x200");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(spreadOf(image, grey).count, 0);
  EXPECT_GT(spreadOf(image, blue).count, cell.count / 2);
}

// Values outside 0..1 used to take one end colour in every cell (white on
// the white plot without a map): they spread over the whole map instead,
// whichever comes first, the map or the cells.
TEST_F(NvxfigTest, PcolorSpreadsValuesOutsideTheUnitRangeOverTheMap) {
  const QRgb white = qRgb(255, 255, 255);
  for (const char* script : {"colormap([0 0 1; 1 1 1; 1 0 0])\npcolor(magic(4))",
                             "pcolor(magic(4))\ncolormap([0 0 1; 1 1 1; 1 0 0])"}) {
    QImage image = draw(script, "300x200");
    ASSERT_FALSE(image.isNull());
    // Cell means 6.5 (the lowest) and 10.5 (the highest) both lie in the
    // middle column; the others are near the middle of the map.
    Spread low = spreadOf(image, blue), high = spreadOf(image, red);
    EXPECT_GT(low.count, 2000) << script;
    EXPECT_GT(high.count, 2000) << script;
    EXPECT_NEAR(low.left, high.left, 2) << script;
    EXPECT_GT(spreadOf(image, white).count, 4 * low.count) << script;
  }
  QImage grey = draw("pcolor(magic(4))", "300x200");
  EXPECT_GT(spreadOf(grey, black).count, 2000);
  EXPECT_GT(spreadOf(grey, white).count, 2000);
  // Values inside 0..1 keep their own colours: 0.2 everywhere is grey 51.
  QImage flat = draw("pcolor([0.2 0.2; 0.2 0.2])", "300x200");
  EXPECT_GT(spreadOf(flat, qRgb(51, 51, 51)).count, 5000);
}

// Each subplot keeps its own colour map: setting one in a subplot leaves
// the others' maps, and colormap() answers the current subplot's.
TEST_F(NvxfigTest, ColourMapsBelongToTheirSubplots) {
  const QRgb green = qRgb(0, 255, 0), yellow = qRgb(255, 255, 0), magenta = qRgb(255, 0, 255),
             cyan = qRgb(0, 255, 255), white = qRgb(255, 255, 255);
  struct Case {
    int rows, columns;
    std::vector<std::pair<QRgb, QRgb>> maps;  // low and high colour of each subplot
  } cases[] = {
      {1, 2, {{blue, red}, {black, yellow}}},
      {2, 2, {{blue, red}, {black, yellow}, {green, magenta}, {cyan, white}}},
  };
  auto rgb = [](QRgb c) {
    return "[" + std::to_string(qRed(c) / 255) + " " + std::to_string(qGreen(c) / 255) + " " +
           std::to_string(qBlue(c) / 255) + "]";
  };
  for (const Case& c : cases) {
    std::string script;
    for (size_t k = 0; k < c.maps.size(); k++)
      script += "subplot(" + std::to_string(c.rows) + ", " + std::to_string(c.columns) + ", " +
                std::to_string(k + 1) + "); colormap([" + rgb(c.maps[k].first) + "; " +
                rgb(c.maps[k].second) + "]); pcolor(magic(4));\n";
    script += "disp(colormap())";
    std::string png = file("maps.png");
    ToolRun run = nvxfig({"--size", "400x400", "--out", png.c_str(), "-e", script.c_str()});
    ASSERT_EQ(run.status, 0) << run.err;
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    // The last map is the current subplot's: its two rows, every value.
    std::istringstream answer(run.out);
    std::vector<double> values{std::istream_iterator<double>(answer),
                               std::istream_iterator<double>()};
    const QRgb low = c.maps.back().first, high = c.maps.back().second;
    const std::vector<double> want = {qRed(low) / 255.0,    qGreen(low) / 255.0,
                                      qBlue(low) / 255.0,   qRed(high) / 255.0,
                                      qGreen(high) / 255.0, qBlue(high) / 255.0};
    EXPECT_EQ(values, want) << run.out;
    for (size_t k = 0; k < c.maps.size(); k++) {
      // The subplot's cell of the grid holds its two colours.
      const int column = int(k) % c.columns, row = int(k) / c.columns;
      const int w = image.width() / c.columns, h = image.height() / c.rows;
      int low = 0, high = 0;
      for (int y = row * h; y < (row + 1) * h; y++)
        for (int x = column * w; x < (column + 1) * w; x++) {
          low += (image.pixel(x, y) & 0xFFFFFF) == (c.maps[k].first & 0xFFFFFF);
          high += (image.pixel(x, y) & 0xFFFFFF) == (c.maps[k].second & 0xFFFFFF);
        }
      EXPECT_GT(low, 500) << c.rows << "x" << c.columns << " subplot " << k + 1;
      EXPECT_GT(high, 500) << c.rows << "x" << c.columns << " subplot " << k + 1;
    }
  }
}

// The reference examples of material and lightangle show their effect: the
// picture differs from the one drawn without the command.
TEST_F(NvxfigTest, MaterialAndLightExamplesChangeThePicture) {
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/docs/reference/figures-3d.md");
  ASSERT_TRUE(in) << "figures-3d.md";
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  for (const std::string name : {"material", "lightangle"}) {
    size_t entry = doc.find("### " + name + "\n");
    ASSERT_NE(entry, std::string::npos) << name;
    size_t open = doc.find("```nuvex\n", entry);
    ASSERT_NE(open, std::string::npos) << name;
    open += 9;
    std::string example = doc.substr(open, doc.find("```", open) - open);
    std::string without;
    std::istringstream lines(example);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(name + "(", 0) != 0) without += line + "\n";
    ASSERT_NE(without, example) << name;
    QImage with = draw(example.c_str(), "300x300");
    QImage plain = draw(without.c_str(), "300x300");
    ASSERT_FALSE(with.isNull() || plain.isNull()) << name;
    // The command changes the surface's shading: a good part of the
    // surface changes, and next to nothing around it (its outline's pixels).
    int differ = 0, surface = 0, backgroundMoved = 0;
    for (int y = 0; y < with.height(); y++)
      for (int x = 0; x < with.width(); x++) {
        QRgb a = with.pixel(x, y) & 0xFFFFFF, b = plain.pixel(x, y) & 0xFFFFFF;
        bool ink = b != (background & 0xFFFFFF) && b != 0xFFFFFFu && b != 0;
        surface += ink;
        differ += ink && a != b;
        backgroundMoved += b == (background & 0xFFFFFF) && a != b;
      }
    EXPECT_LT(backgroundMoved * 20, differ) << name << ":\n" << example;
    EXPECT_GT(differ, surface / 4) << name << ": " << differ << " of " << surface << "\n"
                                   << example;
  }
}

TEST_F(NvxfigTest, ImageShowsItsSampleLevels) {
  QImage image = draw("image(uint8([0 128 255]))", "300x200");
  ASSERT_FALSE(image.isNull());
  const QRgb grey = qRgb(128, 128, 128);
  Spread band = spreadOf(image, grey);
  EXPECT_GT(band.count, 1000);
  EXPECT_GT(band.right - band.left, 30);
  // Black samples left of the band, white ones right of it.
  int y = 0;
  while (y < image.height() && (image.pixel(band.left, y) & 0xFFFFFF) != (grey & 0xFFFFFF)) y++;
  ASSERT_LT(y, image.height());
  EXPECT_EQ(image.pixel(band.left - 5, y) & 0xFFFFFF, black & 0xFFFFFF);
  EXPECT_EQ(image.pixel(band.right + 5, y) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(NvxfigTest, WritesSvg) {
  std::string svg = file("f.svg");
  ToolRun run = nvxfig({"--size", "200x100", "--out", svg.c_str(), "-e", "plot([1 2 3])"});
  ASSERT_EQ(run.status, 0) << run.err;
  FILE* f = std::fopen(svg.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text(4096, 0);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  EXPECT_NE(text.find("<svg"), std::string::npos);
}

// Every code point below 32, non-ASCII text and characters above U+FFFF
// (UTF-8 in the source) in titles, labels and legends: the SVG file opens
// in an XML reader, and keeps the characters XML allows.
TEST_F(NvxfigTest, SvgOfAnyTextIsWellFormed) {
  std::string svg = file("texts.svg");
  const char* scripts[] = {
      ("plot(1:3); title(['gain ' char(1:31) ' \xCF\x89 \xE4\xB8\xAD \xF0\x9F\x98\x80']);\n"
       "label(char(1:15), ['\xC3\xA9' char(27) '\xF0\x9F\x98\x80']); legend(char(0:12))"),
      "plot(1:3); title(sprintf('gain \\beta = 2'))",
      "subplot(2,2,1); plot(1:3); title(char([65 55296 66 57343 67 65534 65535]))"};
  for (const char* script : scripts) {
    ToolRun run = nvxfig({"--size", "400x300", "--out", svg.c_str(), "-e", script});
    ASSERT_EQ(run.status, 0) << run.err << script;
    EXPECT_EQ(std::system(("xmllint --noout '" + svg + "' 2>/dev/null").c_str()), 0) << script;
  }
  std::ifstream in(svg);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(">A"), std::string::npos) << "the text kept around what is left out";
  ToolRun run = nvxfig({"--size", "400x300", "--out", svg.c_str(), "-e", scripts[0]});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream again(svg);
  text.assign((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  for (const char* kept : {"\xCF\x89", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "gain"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

// The lines of an s-plane grid of given values take the style the command
// was given: red circles and damping lines, none of them black.
TEST_F(NvxfigTest, SgridValuesTakeTheirStyle) {
  QImage image = draw("scale('equal', [-3 1 -2 2]); sgrid([0.5 0.7], [1 2], 'r')", "300x300");
  ASSERT_FALSE(image.isNull());
  Spread lines = spreadOf(image, red);
  // The circle of radius 2 spans 2 of the 4 units across.
  EXPECT_GT(lines.right - lines.left, 300 / 4);
  QImage plain = draw("scale('equal', [-3 1 -2 2]); sgrid([0.5 0.7], [1 2])", "300x300");
  EXPECT_EQ(spreadOf(plain, red).count, 0);
}

// A script's compile error is told once, as the script's: the text is not
// read again as an application file.
TEST_F(NvxfigTest, AScriptsErrorIsToldOnce) {
  std::string png = file("e.png");
  ToolRun run = nvxfig({"--out", png.c_str(), "-e", "w = 1; label('\\omega')"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unknown escape character sequence\n");
  // An application file with a broken statement still names its line.
  std::string app = file("bad.ov");
  std::ofstream(app) << "figure \"A\"\ndraw plot(1:3\n";
  run = nvxfig({"--out", png.c_str(), app.c_str()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("(line 2)"), std::string::npos) << run.err;
}

// Labels and titles longer than their fields are shortened with an
// ellipsis, and the tool says so, naming the text.
TEST_F(NvxfigTest, ShortenedLabelsAreToldOnce) {
  std::string png = file("l.png");
  ToolRun run = nvxfig({"--out", png.c_str(), "-e",
                        "plot(1:3); label('frequency omega (rad/s)', 'magnitude of G (dB)')\n"
                        "label('frequency omega (rad/s)')"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "Warning: x label 'frequency omega (rad/s)' is longer than 16 bytes: shortened\n"
            "Warning: y label 'magnitude of G (dB)' is longer than 16 bytes: shortened\n");
}

TEST_F(NvxfigTest, FailuresAndWrongCommandLines) {
  std::string png = file("bad.png");
  ToolRun run = nvxfig({"--out", png.c_str(), "-e", "plot([1 2],[1 2 3])"});
  EXPECT_EQ(run.status, 1);
  size_t at = run.err.find("Incompatible size");
  EXPECT_NE(at, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Incompatible size", at + 1), std::string::npos) << "said twice";
  EXPECT_FALSE(std::filesystem::exists(png));

  run = nvxfig({"-e", "error('boom')"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("boom"), std::string::npos) << run.err;
  run = nvxfig({"-e", "x = (1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.err.empty());

  std::string missing = file("missing.nvx");
  EXPECT_EQ(nvxfig({missing.c_str()}).status, 1);
  std::string nowhere = (dir / "no" / "such" / "f.png").string();
  run = nvxfig({"--out", nowhere.c_str(), "-e", "plot(1:3)"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nvxfig: cannot write " + nowhere + ": No such file or directory\n");

  const std::vector<std::vector<const char*>> wrong = {
      {},
      {"--size", "0x10", "-e", "1"},
      {"--size", "10x", "-e", "1"},
      {"--size", "x10", "-e", "1"},
      {"--size", "10x10x", "-e", "1"},
      {"--size", "99999x10", "-e", "1"},
      {"--size", "-5x10", "-e", "1"},
      {"--size"},
      {"--out", "", "-e", "1"},
      {"-e"},
      {"-e", "1", "-e", "2"},
      {"-e", "1", "file.nvx"},
      {"--frobnicate", "-e", "1"},
      {"--events", "mode", "-e", "1"},
      {"--events", "mode 2.5", "-e", "1"},
      {"--events", "down 1", "-e", "1"},
      {"--events", "down 1 2 alt", "-e", "1"},
      {"--events", "up 3", "-e", "1"},
      {"--events", "up 3 nan", "-e", "1"},
      {"--events", "up 3 4 5", "-e", "1"},
      {"--events", "drag 1 nan", "-e", "1"},
      {"--events", "down 1 2; jump", "-e", "1"},
      {"--events", "key", "-e", "1"},
      {"--events", "key 0x10000", "-e", "1"},
      {"--events", "key ab", "-e", "1"},
      {"--events", "wheel 1 2 3", "-e", "1"},
      {"--events", "context 1 2 shift", "-e", "1"},
  };
  for (const auto& args : wrong) {
    run = nvxfig(args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_NE(run.err.find("nvxfig"), std::string::npos);
  }
  // An event that is none says what an event may be.
  run = nvxfig({"--events", "click 10 10", "-e", "1"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("nvxfig: bad event \"click 10 10\"; an event is one of: mode N", 0), 0u)
      << run.err;
  // --help lists every option on standard output.
  run = nvxfig({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* option : {"--size", "--events", "--out", "-e", "FILE"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option << "\n" << run.out;
}

// The program run by a shell command line; its standard error comes
// through a pipe, which a limit on the size of files does not reach.
ToolRun runProgram(const std::string& line) {
  FILE* pipe = popen(("export ASAN_OPTIONS=detect_leaks=0; { " + line + "; } 2>&1").c_str(), "r");
  ToolRun run;
  char buffer[4096];
  size_t n;
  while (pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.err.append(buffer, n);
  int raw = pipe != nullptr ? pclose(pipe) : -1;
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// A plain successful run says nothing on standard error, also without
// XDG_RUNTIME_DIR (the platform layer's note about it is not the user's).
TEST_F(NvxfigTest, APlainRunIsSilent) {
  const std::string png = file("quiet.png"), script = file("quiet.nvx");
  std::ofstream(script) << "plot(1:3); title('t'); text(2, 2, 'x');\n";
  ToolRun run =
      runProgram("env -u XDG_RUNTIME_DIR '" NVXFIG_PATH "' --out '" + png + "' '" + script + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
}

// A picture that cannot be written whole leaves the file it would replace
// as it was and says which file and why; the script is never the output;
// standard output that cannot be written ends the tool with status 1.
TEST_F(NvxfigTest, FailedWritesKeepTheOldFileAndSayWhy) {
  std::string script = file("s.nvx"), png = file("old.png"), svg = file("old.svg");
  std::ofstream(script) << "plot(1:3)\n";
  for (const std::string* picture : {&png, &svg}) {
    std::ofstream(*picture) << "the old picture";
    // A failed run, then a full disk (every write to a file fails).
    ToolRun run = nvxfig({"--out", picture->c_str(), "-e", "plot([1 2], [1 2 3])"});
    EXPECT_EQ(run.status, 1);
    run = runProgram("sh -c \"trap '' XFSZ; ulimit -f 0; exec '" NVXFIG_PATH "' --out '" +
                     *picture + "' '" + script + "'\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("nvxfig: cannot write " + *picture + ": File too large\n"),
              std::string::npos)
        << run.err;
    std::ifstream kept(*picture);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
              "the old picture");
  }
  ToolRun run = nvxfig({"--out", script.c_str(), script.c_str()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nvxfig: cannot write " + script + ": it is the script drawn\n");
  run = nvxfig({"--out", "/dev/full", "-e", "plot(1:3)"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nvxfig: cannot write /dev/full: No space left on device\n");
  const std::string program = NVXFIG_PATH;
  run = runProgram("'" + program + "' --events 'mode 2' -e 'plot(1:3)' >/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nvxfig: cannot write the standard output: No space left on device\n"),
            std::string::npos)
      << run.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old.png", "old.svg", "s.nvx"}));
}

// Text lines scroll across gestures and wheel notches as in the window: the
// figure is laid out again wherever the window paints between events, so a
// second drag goes on from where the first left the lines, and a wheel
// notch after a long drag moves one line from there.
TEST_F(NvxfigTest, TextScrollingCarriesOverBetweenEvents) {
  std::string app = file("lines.ov");
  std::ofstream(app) << "figure \"lines\"\ndraw lines\nfunctions\n{@\nfunction lines\n"
                        " for k = 1:40\n  text(sprintf('line %d', k));\n end\nendfunction\n@}\n";
  // How far the lines moved up: the first line's baseline in the final
  // paint (its last "line 1") against the picture without events.
  std::string svg = file("lines.svg");
  auto firstLineY = [&](const char* events) {
    std::vector<const char*> args = {"--size", "300x200", "--out", svg.c_str()};
    if (*events) args.insert(args.end(), {"--events", events});
    args.push_back(app.c_str());
    ToolRun run = nvxfig(args);
    EXPECT_EQ(run.status, 0) << events << "\n" << run.err;
    std::vector<svg_picture::Text> texts = svg_picture::readPicture(svg).texts;
    for (size_t i = texts.size(); i-- > 0;)
      if (texts[i].text == "line 1") return texts[i].y;
    ADD_FAILURE() << events;
    return 0.0;
  };
  double still = firstLineY("");
  auto moved = [&](const char* events) { return still - firstLineY(events); };
  EXPECT_NEAR(moved("down 150 100; drag 150 80; up"), 20, 0.5);
  EXPECT_NEAR(moved("down 150 100; drag 150 80; up; down 150 100; drag 150 80; up"), 40, 0.5);
  // The runtime's "up X Y" (or "release X Y"): the point is not used.
  EXPECT_NEAR(moved("down 150 100; drag 150 80; up 150 80; press 150 100; drag 150 80; "
                    "release 150 80 shift"),
              40, 0.5);
  EXPECT_NEAR(moved("press 150 100; move 150 90; move 150 80; release; press 150 100; "
                    "move 150 80; release"),
              40, 0.5);
  double far = moved("down 150 100; drag 150 -200; up");
  EXPECT_NEAR(far, 300, 0.5);
  double back = moved("down 150 100; drag 150 -200; up; wheel 150 100 0 -1");
  EXPECT_LT(back, far);
  EXPECT_GT(back, far - 30);
  double on = moved("down 150 100; drag 150 -200; up; wheel 150 100 0 1");
  EXPECT_NEAR(on - far, far - back, 0.5);
}

// Mouse events between the first redraw and the final paint: one line each,
// the event's name and its status in words (for `mode` the mode stored,
// for `cursor` the cursor's kind); a zoom or a view drag changes the
// picture, a manipulation of the script's figure does not.
TEST_F(NvxfigTest, EventsReachTheFigure) {
  const char script[] = "plot([0 10],[0 10],'r')";
  QImage plain = draw(script, "400x300");
  struct Case {
    const char* events;
    const char* out;
    bool changed;
  } cases[] = {
      {"down -50 -50; drag 10 10; up", "down: nothing done\ndrag: nothing done\nup: nothing done\n",
       false},
      // A script instance runs its text again at each move.
      {"down 200 150; drag 210 150; up", "down: redrawn\ndrag: redrawn\nup: redrawn\n", false},
      {"mode 2; down 150 120; drag 250 200; up;",
       "mode: zoom\ndown: done\ndrag: done\nup: redrawn\n", true},
      {"mode 4; down 200 150; drag 150 150; up",
       "mode: drag\ndown: done\ndrag: redrawn\nup: done\n", true},
      {" mode 7 ;; mode 12", "mode: zoom\nmode: drag\n", false},
      // A select-mode click selects the subplot: its frame is painted; a
      // script's layout is not dragged, so no gesture follows.
      {"mode 5; down 200 150", "mode: select\ndown: nothing done\n", true},
      {"mode 5; cursor 2 2; down 200 150", "mode: select\ncursor: select\ndown: nothing done\n",
       true},
      {"mode 2; cursor 200 150; cursor 200 150 shift; cursor 2 2",
       "mode: zoom\ncursor: zoom in\ncursor: zoom out\ncursor: arrow\n", false},
      {"mode 4; wheel 200 150 0 -1", "mode: drag\nwheel: redrawn\n", true},
      // In zoom mode the wheel changes nothing and says so.
      {"mode 2; wheel 200 150 0 -1", "mode: zoom\nwheel: nothing done\n", false},
      // The context click selects the subplot (its frame is painted) and
      // leaves the mode as it was.
      {"context 200 150; cursor 200 150", "context: nothing done\ncursor: arrow\n", true},
      {"over 200 150; dclick 200 150 shift; mode 3; over 2 2",
       "over: done\ndclick: done\nmode: zoom x\nover: done\n", false},
      {"key l; key 0xF703; key 4; cursor 200 150",
       "key: redrawn\nkey: nothing done (no keydown handler or shortcut takes it)\nkey: "
       "done\ncursor: drag\n",
       false},
      // The runtime's OV_EVENTS words: a move drags while a press is held.
      {"mode 2; press 150 120; move 250 200; release",
       "mode: zoom\npress: done\nmove: done\nrelease: redrawn\n", true},
      {"move 200 150; double 200 150; key right",
       "move: done\ndouble: done\nkey: nothing done (no keydown handler or shortcut takes it)\n",
       false},
  };
  for (const Case& c : cases) {
    std::string png = file("events.png");
    ToolRun run =
        nvxfig({"--size", "400x300", "--events", c.events, "--out", png.c_str(), "-e", script});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << c.events;
    EXPECT_EQ(QImage(QString::fromStdString(png)) != plain, c.changed) << c.events;
  }
}

// A script's subplot that has no display-list section cannot be hit-tested
// yet: its cursor says so.
TEST_F(NvxfigTest, CursorOverAScriptWithoutPlots) {
  ToolRun run = nvxfig({"--size", "400x300", "--events", "cursor 200 150", "--out",
                        file("script.png").c_str(), "-e", "x = 1;"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "cursor: not ready (nothing drawn yet)\n");
}

// A surface too large for the plot memory's free part: the memory grows
// until its depth scene holds every face, as a small surface of the same
// extent shows.
TEST_F(NvxfigTest, LargeSurfacesAreDrawnWhole) {
  const QRgb green = qRgb(0, 255, 0);
  const int whole = spreadOf(draw("colormap([0 1 0])\nsurf(zeros(2))", "400x300"), green).count;
  ASSERT_GT(whole, 3000);
  for (const char* script :
       {"colormap([0 1 0])\nsurf(zeros(121))", "colormap([0 1 0])\nsurf(zeros(200))"}) {
    int count = spreadOf(draw(script, "400x300"), green).count;
    EXPECT_GT(count, whole * 97 / 100) << script;
    EXPECT_LT(count, whole * 103 / 100) << script;
  }
  // An application's draw handler likewise.
  std::string source = file("surface.ov"), png = file("surface.png");
  FILE* f = std::fopen(source.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "figure \"S\"\ndraw paint\nfunctions\n{@\nfunction paint\n"
      "  colormap([0 1 0]);\n  surf(zeros(200));\nendfunction\n@}\n",
      f);
  std::fclose(f);
  ToolRun run = nvxfig({"--size", "400x300", "--out", png.c_str(), source.c_str()});
  ASSERT_EQ(run.status, 0) << run.err;
  int count = spreadOf(QImage(QString::fromStdString(png)), green).count;
  EXPECT_GT(count, whole * 90 / 100);
}

// The size the kernel's block last grew to, from the lines "OV memory
// expanded to N MB" (or KB) written on descriptor 2; 0 when it did not grow.
double grownBlockBytes(const std::string& err) {
  double bytes = 0;
  const std::string lead = "OV memory expanded to ";
  for (size_t at = 0; (at = err.find(lead, at)) != std::string::npos; at++) {
    double size = std::strtod(err.c_str() + at + lead.size(), nullptr);
    size_t unit = err.find_first_of("KM", at + lead.size());
    bytes = size * (unit != std::string::npos && err[unit] == 'M' ? 1048576.0 : 1024.0);
  }
  return bytes;
}

// A surface of 700 x 700 points takes the kernel no more than four times the
// memory of its faces (their points and vertex numbers) to paint, beyond
// what recording it takes (the same script run by nvx, which paints
// nothing): the depth scene is drawn in bands.
TEST_F(NvxfigTest, ALargeSurfacePaintsWithinFourTimesTheMemoryOfItsFaces) {
  const char script[] = "z = sin((1:700)' / 60) * cos((1:700) / 80);\nsurf(z)\n";
  const double points = 700.0 * 700.0, faces = 699.0 * 699.0;
  const double faceBytes = 8 * (3 * points + 2 * faces);
  std::string png = file("surface.png");
  ToolRun drawn = nvxfig({"--out", png.c_str(), "-e", script});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  ToolRun recorded;
  RunnerOptions options;
  options.write = capture;
  options.writeData = &recorded;
  const char* args[] = {"nvx", "-e", script};
  recorded.status = runNvxCommand(3, args, options, nullptr);
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_GT(grownBlockBytes(recorded.err), faceBytes);
  EXPECT_LT(grownBlockBytes(drawn.err) - grownBlockBytes(recorded.err), 4 * faceBytes)
      << drawn.err << recorded.err;
}

// A script's figure recomputed at the block's limit ends with the message
// of its overflow after a few runs (its heap and data stack once traded
// their room for ever while the script started again); with room it draws.
TEST_F(NvxfigTest, AScriptAtTheMemoryLimitEndsWithItsMessage) {
  const int64_t limit = int64_t(16) << 20;
  const std::string n = "N = " + std::to_string(limit / 40) + "; ";
  for (const char* loop : {"c = {}; for k = 1:100, c{k} = zeros(1, N); end",
                           "x = []; for k = 1:100, x = [x, zeros(1, N)]; end"}) {
    std::string png = file("limit.png");
    const std::string script = n + loop + "\nplot(1:3)\n";
    ToolRun run = nvxfig({"--out", png.c_str(), "-e", script.c_str()}, limit);
    EXPECT_EQ(run.status, 1) << loop;
    EXPECT_NE(run.err.find("overflow"), std::string::npos) << loop << "\n" << run.err;
    EXPECT_FALSE(std::filesystem::exists(png)) << loop;
  }
  std::string png = file("grown.png");
  ToolRun run =
      nvxfig({"--out", png.c_str(), "-e",
              "c = {}; for k = 1:8, c{k} = ones(1, 250000) * k; end\nplot(cellfun(@sum, c))\n"},
             limit * 8);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("OV memory expanded to "), std::string::npos) << run.err;
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
}

// A control held under the mouse shows its state before the release: the
// draw handler must not run again and erase it.
TEST_F(NvxfigTest, ControlsMoveUnderTheHeldMouse) {
  auto picture = [&](const char* app, const char* events) {
    std::string source = file("controls.ov"), png = file("controls.png");
    FILE* f = std::fopen(source.c_str(), "wb");
    std::fputs(app, f);
    std::fclose(f);
    std::vector<const char*> args = {"--size", "400x300"};
    if (events != nullptr) args.insert(args.end(), {"--events", events});
    args.insert(args.end(), {"--out", png.c_str(), source.c_str()});
    ToolRun run = nvxfig(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return QImage(QString::fromStdString(png));
  };
  // A pop-up menu at the middle row: pressed and moved down two items, the
  // open list shows the third item highlighted (a black band below the box).
  const char popup[] =
      "variables k\ninit k = 1\nfigure \"F\"\n"
      "draw popupmenu('pick', {'one', 'two', 'three', 'four'}, k, id=1)\nmousedrag k = _x1\n";
  QImage closed = picture(popup, nullptr);
  QImage held = picture(popup, "down 240 150; drag 240 166; drag 240 182");
  QImage released = picture(popup, "down 240 150; drag 240 166; drag 240 182; up");
  ASSERT_FALSE(held.isNull());
  int band = -1;
  for (int y = 140; y < 300 && band < 0; y++)
    if (longestRun(held, black, y, 200, 300) > 40) band = y;
  EXPECT_GT(band, 170);
  EXPECT_LT(band, 190);
  for (int y = 140; y < 300; y++) EXPECT_LT(longestRun(closed, black, y, 200, 300), 40) << y;
  // The release closes the list on the chosen item.
  for (int y = 140; y < 300; y++) EXPECT_LT(longestRun(released, black, y, 200, 300), 40) << y;
  EXPECT_FALSE(released == closed);

  // A push button held down is drawn pressed (its face and text move).
  const char button[] =
      "variables n\ninit n = 0\nfigure \"F\"\n"
      "draw pushbutton(sprintf('go\\tpress me'), 'k', 1)\nmousedrag n = n + 1\n";
  QImage up = picture(button, nullptr);
  QImage down = picture(button, "down 250 150; drag 251 150");
  ASSERT_FALSE(down.isNull());
  EXPECT_FALSE(down == up);
}

// The tick labels of an SVG picture, by the baseline they stand on.
std::map<int, std::vector<std::string>> labelsByRow(const std::string& svgPath) {
  std::ifstream in(svgPath, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string svg = buffer.str();
  std::map<int, std::vector<std::string>> rows;
  for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
    size_t y = svg.find(" y=\"", at), open = svg.find('>', at), close = svg.find("</text>", at);
    if (y == std::string::npos || open == std::string::npos || close == std::string::npos) break;
    rows[std::stoi(svg.substr(y + 4))].push_back(svg.substr(open + 1, close - open - 1));
  }
  return rows;
}

// The row of x tick labels: the lowest row of the picture.
std::vector<std::string> xLabels(const std::string& svgPath) {
  auto rows = labelsByRow(svgPath);
  return rows.empty() ? std::vector<std::string>() : rows.rbegin()->second;
}

void expectAllDiffer(const std::vector<std::string>& labels, const std::string& what) {
  EXPECT_GE(labels.size(), 2u) << what;
  std::set<std::string> distinct(labels.begin(), labels.end());
  EXPECT_EQ(distinct.size(), labels.size()) << what << ": " << ::testing::PrintToString(labels);
}

// One Inf is a gap like NaN: the axes come from the finite values, and the
// finite part of lines, contours, bars and polar plots is drawn.
TEST_F(NvxfigTest, InfIsAGapAndLimitsComeFromFiniteValues) {
  QImage line = draw("plot(1:4, [1 Inf 2 2.5], 'r')", "400x300");
  Spread segment = spreadOf(line, red);
  EXPECT_GT(segment.count, 50);
  EXPECT_GT(segment.left, 200);  // only the segment from x = 3 to 4
  int top = line.height(), bottom = -1;
  for (int y = 0; y < line.height(); y++)
    for (int x = 0; x < line.width(); x++)
      if ((line.pixel(x, y) & 0xFFFFFF) == (red & 0xFFFFFF)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_GT(bottom - top, 60) << "the finite segment keeps its height";

  std::string svg = file("inf.svg");
  ASSERT_EQ(nvxfig({"--out", svg.c_str(), "-e", "plot(1:4, [1 Inf 2 2.5])"}).status, 0);
  auto rows = labelsByRow(svg);
  std::set<std::string> all;
  for (auto& row : rows) all.insert(row.second.begin(), row.second.end());
  for (const char* y : {"1.2", "1.6", "2", "2.4"}) EXPECT_TRUE(all.count(y)) << y;

  struct Case {
    const char* script;
    QRgb colour;
    int minPixels;
  };
  const Case cases[] = {
      {"[x, y] = meshgrid(-2:0.2:2); z = x.^2 + y.^2; z(5, 5) = Inf;"
       "contour(z)",
       0, 300},
      {"bar([1 Inf 3 2])", blue, 5000},
      {"t = 0:0.1:6; r = 1 + 0 * t; r(10) = Inf; polar(t, r, 'r')", red, 300},
  };
  for (const Case& c : cases) {
    QImage image = draw(c.script, "320x240");
    int count = spreadOf(image, c.colour).count;
    if (c.colour == 0) {  // contour colours: whatever is not paper or ink
      count = image.width() * image.height() - spreadOf(image, qRgb(255, 255, 255)).count -
              spreadOf(image, black).count - spreadOf(image, background).count;
    }
    EXPECT_GT(count, c.minPixels) << c.script;
  }
  // The Inf bar is not drawn: no blue in the second bar's column.
  QImage bars = draw("bar([1 Inf 3 2])", "320x240");
  Spread first = spreadOf(bars.copy(0, 0, 120, 240), blue);
  Spread second = spreadOf(bars.copy(125, 0, 50, 240), blue);
  EXPECT_GT(first.count, 500);
  EXPECT_EQ(second.count, 0);
}

// A lightly damped pair at 3 kHz (its trace once probed one angle forever)
// and a delayed integrating loop on a decibel Nichols chart draw their
// curves.
TEST_F(NvxfigTest, FastResonancesAndDelayedLoopsDrawTheirCurves) {
  for (const char* script : {"w = 3000; z = 1e-5; nyquist(w^2, [1 2*z*w w^2], 'r')",
                             "w = 5000; z = 1e-6; nichols(w^2, [1 2*z*w w^2], 'r')",
                             "scale('lindb'); nichols(1, [1 1 0], 'r', Delay=0.2)"}) {
    Spread curve = spreadOf(draw(script, "320x240"), red);
    EXPECT_GT(curve.count, 100) << script;
    EXPECT_GT(curve.right - curve.left, 50) << script;
  }
}

// Tick labels read differently from their neighbours, and a narrow range
// keeps its data across the axis.
TEST_F(NvxfigTest, TickLabelsDifferAndNarrowRangesSpanTheAxis) {
  std::string svg = file("labels.svg");
  ASSERT_EQ(nvxfig({"--out", svg.c_str(), "-e", "plot([12345678 12345679], [0 1])"}).status, 0);
  expectAllDiffer(xLabels(svg), "12345678");
  // Where three digits already tell them apart they stay.
  ASSERT_EQ(nvxfig({"--out", svg.c_str(), "-e", "plot([0 10], [0 1])"}).status, 0);
  EXPECT_EQ(xLabels(svg),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));

  // A narrow range of long labels keeps at least two of them.
  ASSERT_EQ(nvxfig({"--size", "400x300", "--out", svg.c_str(), "-e",
                    "plot([13449361.611127909 13449447.259944413], [0 1])"})
                .status,
            0);
  expectAllDiffer(xLabels(svg), "13449361.6");

  Spread narrow = spreadOf(draw("plot([1e-8 2e-8], [0 1], 'r')", "400x300"), red);
  EXPECT_GT(narrow.right - narrow.left, 300);
}

// Over random ranges of any size and place: adjacent labels always differ
// and the data spans most of the plot area (whose margins hold the labels).
TEST_F(NvxfigTest, RandomRangesHaveDistinctLabelsAndFullAxes) {
  std::mt19937_64 random(::testing::UnitTest::GetInstance()->random_seed());
  std::uniform_real_distribution<double> unit(0, 1);
  std::string svg = file("r.svg");
  for (int i = 0; i < 24; i++) {
    double magnitude = std::pow(10, -12 + 24 * unit(random));
    double lo = (unit(random) < 0.3 ? -1 : 1) * magnitude * (1 + 9 * unit(random));
    double width = magnitude * std::pow(10, -6 * unit(random)) * (1 + unit(random));
    char script[160];
    std::snprintf(script, sizeof script, "plot([%.17g %.17g], [0 1], 'r')", lo, lo + width);
    ASSERT_EQ(nvxfig({"--size", "400x300", "--out", svg.c_str(), "-e", script}).status, 0);
    expectAllDiffer(xLabels(svg), script);
    std::vector<svg_picture::Frame> frames = svg_picture::readPicture(svg).frames;
    ASSERT_EQ(frames.size(), 1u) << script;
    Spread s = spreadOf(draw(script, "400x300"), red);
    EXPECT_GT(s.right - s.left, 0.9 * (frames[0].right - frames[0].left)) << script;
    // An offset note beside the axis end takes its width from the frame.
    EXPECT_GT(frames[0].right - frames[0].left, 200) << script;
  }
}

// Grid keys on a script's figure keep its plot in subplot 0, whatever the
// order of the changes.
TEST_F(NvxfigTest, GridKeysKeepAScriptsPlot) {
  std::string png = file("keys.png");
  for (const char* events : {"key k; key m", "key k; key k", "key m; key k", "key m; key m"}) {
    ToolRun run = nvxfig({"--size", "400x300", "--events", events, "--out", png.c_str(), "-e",
                          "plot(1:10, (1:10).^2, 'r')"});
    ASSERT_EQ(run.status, 0) << run.err;
    QImage image(QString::fromStdString(png));
    // The top left quarter lies in the first cell of every grid here.
    EXPECT_GT(spreadOf(image.copy(0, 0, 200, 150), red).count, 50) << events;
  }
}

// The responses return columns; plot draws rows: a plot of columns shows
// nothing, and says how to draw them. Rows, or markers, draw without a word.
TEST_F(NvxfigTest, ColumnsOfSinglePointsAreSaidOnce) {
  const std::string png = file("columns.png");
  const struct {
    const char* script;
    bool warns;
  } cases[] = {
      {"[y, t] = step(1, [1 1]); plot(t, y)", true},
      {"plot([1; 2; 3])", true},
      {"[y, t] = step(1, [1 1]); plot(t', y')", false},
      {"[y, t] = step(1, [1 1]); plot(t, y, 'o')", false},
      {"plot(3, 4, 'ko')", false},
  };
  for (const auto& c : cases) {
    ToolRun run = nvxfig({"--size", "320x240", "--out", png.c_str(), "-e", c.script});
    ASSERT_EQ(run.status, 0) << c.script << "\n" << run.err;
    const size_t at = run.err.find("Warning: plot: each row is a line");
    EXPECT_EQ(at != std::string::npos, c.warns) << c.script << "\n" << run.err;
    if (c.warns) {
      EXPECT_EQ(run.err.find("Warning", at + 1), std::string::npos) << "said once: " << run.err;
    }
  }
}

}  // namespace nvxfig_test

namespace nvxfig_test {

// Runs of picture columns (along x, or along y for horizontal bars) that
// hold blue, and the blue pixels of each run's middle line.
std::vector<int> blueBarLengths(const QImage& image, bool horizontal) {
  int across = horizontal ? image.height() : image.width();
  int along = horizontal ? image.width() : image.height();
  auto isBlue = [&](int a, int b) {
    QRgb p = horizontal ? image.pixel(b, a) : image.pixel(a, b);
    return (p & 0xFFFFFF) == (blue & 0xFFFFFF);
  };
  auto count = [&](int a) {
    int n = 0;
    for (int b = 0; b < along; b++) n += isBlue(a, b);
    return n;
  };
  std::vector<int> lengths;
  for (int a = 0; a < across;) {
    if (count(a) == 0) {
      a++;
      continue;
    }
    int start = a;
    while (a < across && count(a) > 0) a++;
    lengths.push_back(count((start + a) / 2));
  }
  return lengths;
}

// Bars on a logarithmic value axis rise from the axis's lower end; a value
// that is not positive has no bar.
TEST_F(NvxfigTest, BarsOnLogarithmicAxesStartAtTheLowerEnd) {
  struct Case {
    const char* script;
    bool horizontal;
    size_t bars;
  };
  const Case cases[] = {
      {"scale('linlog'); bar(1:4, [1 10 100 0])", false, 3},
      {"scale('linlog'); bar(1:5, [2 30 -4 400 5000])", false, 4},
      {"scale('loglin'); barh(1:4, [3 30 300 0])", true, 3},
      {"bar(1:4, [1 10 100 1000]); scale('linlog')", false, 4},
  };
  for (const Case& c : cases) {
    QImage image = draw(c.script, "400x300");
    std::vector<int> lengths = blueBarLengths(image, c.horizontal);
    // Rows of the picture run from the top: horizontal bars from the last.
    if (c.horizontal) std::reverse(lengths.begin(), lengths.end());
    ASSERT_EQ(lengths.size(), c.bars) << c.script;
    for (size_t i = 0; i + 1 < lengths.size(); i++)
      EXPECT_LT(lengths[i], lengths[i + 1]) << c.script << " bar " << i;
    EXPECT_GT(lengths[0], 0) << c.script;
  }
}

// A NUL in a title is left out as text() leaves it out: the text after it
// stays.
TEST_F(NvxfigTest, TitlesKeepTheTextAfterANul) {
  std::string svg = file("t.svg");
  ToolRun run = nvxfig({"--size", "400x300", "--out", svg.c_str(), "-e",
                        "plot(1:3); title(['Ab' char(0) 'cd' char([0 0]) 'é']); "
                        "text(2, 2, ['Xy' char(0) 'zw'])"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(svg);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(">Xyzw<"), std::string::npos);
  EXPECT_NE(text.find(">Abcdé<"), std::string::npos);
}

}  // namespace nvxfig_test

namespace nvxfig_test {

// The corners of each filled path of an SVG picture, in drawing order.
std::vector<std::vector<std::pair<double, double>>> filledPaths(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::pair<double, double>>> paths;
  for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
    std::string d = svg_picture::attribute(svg.substr(at, svg.find('>', at) - at), "d");
    std::vector<std::pair<double, double>> points;
    for (char& c : d)
      if (c == 'M' || c == 'L' || c == ',') c = ' ';
    std::istringstream read(d);
    double x, y;
    while (read >> x >> y) points.push_back({x, y});
    if (points.size() > 1 && points.front() == points.back()) points.pop_back();
    paths.push_back(points);
  }
  return paths;
}

// Areas on a logarithmic (or dB) y axis fill down to the axis's lower end:
// the base points and the values the axis cannot show (0) stand on the
// frame's bottom, never dropped (which closed each band by a chord from its
// first point to its last), and a band stacked on another follows its tops.
TEST_F(NvxfigTest, AreasOnLogarithmicAxesFillDownToTheLowerEnd) {
  struct Case {
    const char* script;
    size_t bands, bottoms;  // bands, and points of the first band at the bottom
  };
  const Case cases[] = {
      {"scale('linlog'); area((1:5)', [1 1; 2 1; 0.5 1; 4 1; 3 1])", 2, 2},
      {"scale('linlog'); area((1:4)', [1; 0; 2; 3])", 1, 3},
      {"scale('lindb'); area((1:4)', [1; 0; 2; 3])", 1, 3},
      {"area((1:5)', [1 1; 2 1; 0.5 1; 4 1; 3 1]); scale('linlog')", 2, 2},
  };
  for (const Case& c : cases) {
    std::string svg = file("a.svg");
    ToolRun run = nvxfig({"--size", "400x300", "--out", svg.c_str(), "-e", c.script});
    ASSERT_EQ(run.status, 0) << run.err;
    svg_picture::Picture picture = svg_picture::readPicture(svg);
    ASSERT_FALSE(picture.frames.empty()) << c.script;
    const svg_picture::Frame frame = picture.frames[0];
    auto paths = filledPaths(svg);
    ASSERT_EQ(paths.size(), c.bands) << c.script;
    for (const auto& band : paths)
      for (const auto& [x, y] : band) {
        EXPECT_GE(y, frame.top - 0.5) << c.script;
        EXPECT_LE(y, frame.bottom + 0.5) << c.script;
      }
    // The first column's band is drawn last: its tops, then its base from
    // the last x back to the first.
    const auto& first = paths.back();
    size_t n = first.size() - 2;
    size_t bottoms = 0;
    for (const auto& point : first) bottoms += std::fabs(point.second - frame.bottom) < 0.5;
    EXPECT_EQ(bottoms, c.bottoms) << c.script;
    EXPECT_NEAR(first[n].second, frame.bottom, 0.5) << c.script;
    EXPECT_EQ(first[n].first, first[n - 1].first) << c.script;
    EXPECT_EQ(first[n + 1].first, first[0].first) << c.script;
    if (c.bands < 2) continue;
    // The band above: its tops, then the first band's tops back.
    const auto& second = paths[paths.size() - 2];
    ASSERT_EQ(second.size(), 2 * n) << c.script;
    for (size_t i = 0; i < n; i++) EXPECT_EQ(second[2 * n - 1 - i], first[i]) << c.script;
  }
}

}  // namespace nvxfig_test
