// Surface pictures pixel for pixel: each script below is drawn by nvxfig and
// its pixels' digest compared with the one its picture had before the depth
// scene's filling and drawing were made faster (with faces of equal
// largest depth in the fixed order the depth ordering's stable sort gives). The scripts cover what
// that work caches or reuses: shading by height, by colour values and by light sources with a
// material, mesh lines and style lines, two surfaces and texts sharing one scene, holes, and
// surfaces large enough to be drawn in bands of rows.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/nvxfig/figure_tool.h"

namespace surface_pictures_test {

void capture(int fd, const char* text, int length, void* data) {
  if (fd == 2) static_cast<std::string*>(data)->append(text, size_t(length));
}

// FNV-1a over the red, green and blue bytes of every pixel, row by row.
uint64_t pixelDigest(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  uint64_t h = 14695981039346656037ull;
  for (int y = 0; y < rgb.height(); y++) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); x++) {
      for (int c : {qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) {
        h ^= uint64_t(c);
        h *= 1099511628211ull;
      }
    }
  }
  return h;
}

// The picture of a script at 400 x 300, or a null image when nvxfig fails.
QImage drawScript(const std::string& script, std::string* err) {
  const std::filesystem::path png =
      std::filesystem::temp_directory_path() /
      ("surface_pictures_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       ".png");
  RunnerOptions options;
  options.write = capture;
  options.writeData = err;
  std::string out = png.string();
  std::vector<const char*> args{"nvxfig",    "--size", "400x300",     "--out",
                                out.c_str(), "-e",     script.c_str()};
  const int status = runNvxfigCommand(int(args.size()), args.data(), options);
  QImage image = status == 0 ? QImage(QString::fromStdString(out)) : QImage();
  std::filesystem::remove(png);
  return image;
}

// A wavy surface of n x n points over [-2, 2]^2.
std::string wave(int n) {
  const std::string step =
      "(0:" + std::to_string(n - 1) + ") * (4 / " + std::to_string(n - 1) + ") - 2";
  return "[x, y] = meshgrid(" + step + ");\nz = sin(2 * x) .* cos(1.5 * y) + 0.3 * x;\n";
}

struct PictureCase {
  const char* name;
  std::string script;
  uint64_t digest;
};

TEST(SurfacePictures, MatchTheirReferences) {
  const std::vector<PictureCase> cases = {
      {"shaded by height", wave(24) + "surf(x, y, z)", 9786786779497229005ull},
      {"mesh lines", wave(24) + "mesh(x, y, z)", 5642297533250324580ull},
      {"colour values", wave(20) + "surf(x, y, z, x .* y)", 8956740337277276470ull},
      {"style lines", wave(20) + "surf(x, y, z, 'fb', 'r')", 12667094614679001702ull},
      {"style fill", wave(20) + "surf(x, y, z, 'f', 'gf')", 14373607952090583597ull},
      {"three lights and a material",
       wave(24) + "lightangle([0.3 2 4], [0.8 0.2 1.2]);\nmaterial([0.3 0.6]);\nsurf(x, y, z)",
       11559791996714198757ull},
      {"lit mesh", wave(18) + "lightangle([1 -1], [0.5 0.9]);\nmesh(x, y, z)",
       894406629052968579ull},
      {"two surfaces, a line and a text",
       wave(16) + "surf(x, y, z);\nsurf(x, y, z - 2, -z);\nplot3([-2 2], [-2 2], [1 -1], 'k');\n"
                  "text(0, 0, 1.5, 'top');",
       15117602739924319274ull},
      {"holes", wave(20) + "z(5:8, 3:12) = nan;\nsurf(x, y, z)", 4966206616335584818ull},
      {"banded, lit", wave(160) + "lightangle([0.5 2], [0.7 0.3]);\nsurf(x, y, z)",
       11974096825107365974ull},
      {"banded, two surfaces and a text",
       wave(140) + "surf(x, y, z);\nsurf(x, y, z + 1.5, 'fb', 'b');\ntext(0, 0, 3, 'above');",
       10861250702681790162ull},
  };
  for (const PictureCase& c : cases) {
    std::string err;
    const QImage image = drawScript(c.script, &err);
    ASSERT_FALSE(image.isNull()) << c.name << ": " << err;
    EXPECT_EQ(pixelDigest(image), c.digest) << c.name;
  }
}

}  // namespace surface_pictures_test
