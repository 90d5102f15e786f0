// Formulas through nvxfig: a well-formed formula changes the picture, and so
// does a text that is not well-formed MathML (it says why it is not drawn).
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/nvxfig/nvxfig_runner.h"

namespace math_label_test {

void discard(int, const char*, int, void*) {}

class NvxfigMathTest : public nvxfig_runner::PictureFolderTest {
 protected:
  QImage draw(const std::string& script) {
    std::string png = file("f.png");
    RunnerOptions options;
    options.write = discard;
    std::vector<const char*> args = {"nvxfig",    "--size", "300x200",     "--out",
                                     png.c_str(), "-e",     script.c_str()};
    EXPECT_EQ(runNvxfigCommand(int(args.size()), args.data(), options), 0) << script;
    return QImage(QString::fromStdString(png));
  }
};

TEST_F(NvxfigMathTest, WellFormedFormulasDrawAndOthersSayWhy) {
  const std::string line = "plot([0 1],[0 1],'r')\n";
  QImage plain = draw(line);
  ASSERT_FALSE(plain.isNull());
  QImage fraction =
      draw(line + "math(0.5, 0.5, '<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>')\n");
  EXPECT_FALSE(fraction == plain);
  for (const char* text : {"<math><mi>x</mo></math>", "x+1", "<math><mi>x</mi", "<"}) {
    QImage image = draw(line + "math(0.5, 0.5, '" + text + "')\n");
    EXPECT_FALSE(image == plain) << text;
  }
}

}  // namespace math_label_test
