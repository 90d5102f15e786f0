// Surface pictures against small reference pictures: each script below is
// drawn by nvxfig at 240 x 180 without axes (no frame, so no tick labels)
// and compared pixel by pixel with its PNG file in surface_pictures/ beside
// this file. The scripts cover what the depth scene's filling and drawing
// cache or reuse: shading by height, by colour values and by light sources
// with a material, mesh lines and style lines, two surfaces and texts sharing
// one scene, holes, and surfaces large enough to be drawn in bands of rows.
//
// A text's pixels depend on the fonts of the machine, so they are left out:
// where the script drawn with an empty text in its place differs from it
// (and a pixel around), on this machine and, kept as the reference's
// transparent pixels, on the one that made the reference.
//
// NVX_UPDATE_PICTURES=1 rewrites the reference pictures with what is drawn
// now (look at them before keeping them).
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/nvxfig/figure_tool.h"

namespace surface_pictures_test {

namespace fs = std::filesystem;

const fs::path pictureFolder =
    fs::path(NVX_SOURCE_DIR) / "tests" / "tools" / "nvxfig" / "surface_pictures";
// A channel may differ by this much (rounding of the shading); no pixel
// may differ by more.
constexpr int ChannelTolerance = 4;

void capture(int fd, const char* text, int length, void* data) {
  if (fd == 2) static_cast<std::string*>(data)->append(text, size_t(length));
}

// The picture of a script, or a null image when nvxfig fails.
QImage drawScript(const std::string& script, std::string* err) {
  const fs::path png = fs::temp_directory_path() /
                       ("surface_pictures_" +
                        std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
  RunnerOptions options;
  options.write = capture;
  options.writeData = err;
  const std::string out = png.string(), source = "plotoption('noframe');\n" + script;
  std::vector<const char*> args{"nvxfig",    "--size", "240x180",     "--out",
                                out.c_str(), "-e",     source.c_str()};
  const int status = runNvxfigCommand(int(args.size()), args.data(), options);
  QImage image = status == 0 ? QImage(QString::fromStdString(out)) : QImage();
  fs::remove(png);
  return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// Pixels where two pictures differ, and their neighbours: what a text changed.
std::vector<bool> changedPixels(const QImage& a, const QImage& b) {
  const int w = a.width(), h = a.height();
  std::vector<bool> changed(size_t(w) * size_t(h), false);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      for (int v = std::max(y - 1, 0); v <= std::min(y + 1, h - 1); v++)
        for (int u = std::max(x - 1, 0); u <= std::min(x + 1, w - 1); u++)
          changed[size_t(v) * size_t(w) + size_t(u)] = true;
    }
  return changed;
}

int channelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

std::string colour(QRgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", unsigned(c & 0xFFFFFF));
  return text;
}

// Empty when the drawn picture matches the reference outside the left-out
// pixels, else how many pixels differ, where, and the worst of them.
std::string difference(const QImage& reference, const QImage& drawn,
                       const std::vector<bool>& leftOut) {
  if (reference.size() != drawn.size())
    return "the reference is " + std::to_string(reference.width()) + " x " +
           std::to_string(reference.height()) + ", the picture " + std::to_string(drawn.width()) +
           " x " + std::to_string(drawn.height());
  int count = 0, worst = 0, worstX = 0, worstY = 0, left = drawn.width(), right = -1,
      top = drawn.height(), bottom = -1;
  for (int y = 0; y < drawn.height(); y++)
    for (int x = 0; x < drawn.width(); x++) {
      const QRgb r = reference.pixel(x, y);
      if (qAlpha(r) == 0 || leftOut[size_t(y) * size_t(drawn.width()) + size_t(x)]) continue;
      const int d = channelDifference(r, drawn.pixel(x, y));
      if (d <= ChannelTolerance) continue;
      count++;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
      if (d > worst) worst = d, worstX = x, worstY = y;
    }
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ by more than " + std::to_string(ChannelTolerance) +
         " in x " + std::to_string(left) + ".." + std::to_string(right) + ", y " +
         std::to_string(top) + ".." + std::to_string(bottom) + "; the worst by " +
         std::to_string(worst) + " at (" + std::to_string(worstX) + ", " + std::to_string(worstY) +
         "): " + colour(reference.pixel(worstX, worstY)) + " in the reference, " +
         colour(drawn.pixel(worstX, worstY)) + " drawn";
}

// The reference as written: the picture, its left-out pixels transparent.
QImage referenceOf(const QImage& drawn, const std::vector<bool>& leftOut) {
  QImage reference = drawn;
  for (int y = 0; y < drawn.height(); y++)
    for (int x = 0; x < drawn.width(); x++)
      if (leftOut[size_t(y) * size_t(drawn.width()) + size_t(x)])
        reference.setPixel(x, y, drawn.pixel(x, y) & 0xFFFFFF);
  return reference;
}

// A wavy surface of n x n points over [-2, 2]^2.
std::string wave(int n) {
  const std::string step =
      "(0:" + std::to_string(n - 1) + ") * (4 / " + std::to_string(n - 1) + ") - 2";
  return "[x, y] = meshgrid(" + step + ");\nz = sin(2 * x) .* cos(1.5 * y) + 0.3 * x;\n";
}

struct PictureCase {
  const char* file;
  std::string script;
  std::string label;  // the text that stands for LABEL in the script
};

// The script with its label, or with an empty text in its place.
std::string withLabel(const PictureCase& c, bool shown) {
  std::string s = c.script;
  const size_t at = s.find("LABEL");
  if (at != std::string::npos) s.replace(at, 5, shown ? c.label : "");
  return s;
}

TEST(SurfacePictures, MatchTheirReferences) {
  const std::vector<PictureCase> cases = {
      {"shaded_by_height", wave(24) + "surf(x, y, z)", ""},
      {"mesh_lines", wave(24) + "mesh(x, y, z)", ""},
      {"colour_values", wave(20) + "surf(x, y, z, x .* y)", ""},
      {"style_lines", wave(20) + "surf(x, y, z, 'fb', 'r')", ""},
      {"style_fill", wave(20) + "surf(x, y, z, 'f', 'gf')", ""},
      {"three_lights_and_a_material",
       wave(24) + "lightangle([0.3 2 4], [0.8 0.2 1.2]);\nmaterial([0.3 0.6]);\nsurf(x, y, z)", ""},
      {"lit_mesh", wave(18) + "lightangle([1 -1], [0.5 0.9]);\nmesh(x, y, z)", ""},
      {"two_surfaces_a_line_and_a_text",
       wave(16) + "surf(x, y, z);\nsurf(x, y, z - 2, -z);\nplot3([-2 2], [-2 2], [1 -1], 'k');\n"
                  "text(0, 0, 1.5, 'LABEL');",
       "top"},
      {"holes", wave(20) + "z(5:8, 3:12) = nan;\nsurf(x, y, z)", ""},
      {"banded_lit", wave(160) + "lightangle([0.5 2], [0.7 0.3]);\nsurf(x, y, z)", ""},
      {"banded_two_surfaces_and_a_text",
       wave(140) + "surf(x, y, z);\nsurf(x, y, z + 1.5, 'fb', 'b');\ntext(0, 0, 3, 'LABEL');",
       "above"},
  };
  const bool update = std::getenv("NVX_UPDATE_PICTURES") != nullptr;
  for (const PictureCase& c : cases) {
    std::string err;
    const QImage drawn = drawScript(withLabel(c, true), &err);
    ASSERT_FALSE(drawn.isNull()) << c.file << ": " << err;
    std::vector<bool> leftOut(size_t(drawn.width()) * size_t(drawn.height()), false);
    if (!c.label.empty()) {
      const QImage bare = drawScript(withLabel(c, false), &err);
      ASSERT_FALSE(bare.isNull()) << c.file << ": " << err;
      leftOut = changedPixels(drawn, bare);
    }
    const fs::path file = pictureFolder / (std::string(c.file) + ".png");
    if (update) {
      fs::create_directories(pictureFolder);
      EXPECT_TRUE(referenceOf(drawn, leftOut).save(QString::fromStdString(file.string()), "PNG"))
          << file;
      continue;
    }
    const QImage reference =
        QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(reference.isNull())
        << file << " is missing (NVX_UPDATE_PICTURES=1 writes the reference pictures)";
    EXPECT_EQ(difference(reference, drawn, leftOut), "")
        << c.file << " (NVX_UPDATE_PICTURES=1 rewrites the reference pictures)";
  }
}

}  // namespace surface_pictures_test
