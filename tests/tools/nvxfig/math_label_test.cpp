// Formulas through nvxfig: a well-formed formula changes the picture, and so
// does a text that is not well-formed MathML (it says why it is not drawn).
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A formula too large for its room is said at the call exactly when the
// figure shows it undrawn: sizes swept across the limit, where the room is
// the smaller of the renderer's scratch space and the formula room.
TEST_F(NvxfigMathTest, FormulasLeftUndrawnAreSaidAtTheCall) {
  struct Sweep {
    const char* format;
    int from, to, step;
  };
  const Sweep sweeps[] = {
      {"math(0.5, 0.5, mathml(ones(%d) + 2i * ones(%d)))", 45, 90, 5},
      {"math(0.5, 0.5, mathml(ones(%d), 200))", 90, 210, 15},
  };
  std::string svg = file("f.svg");
  for (const Sweep& sweep : sweeps) {
    bool drawn = false, undrawn = false;
    for (int n = sweep.from; n <= sweep.to; n += sweep.step) {
      char script[160];
      std::snprintf(script, sizeof script, sweep.format, n, n);
      nvxfig_runner::ToolRun run =
          nvxfig_runner::nvxfig({"--size", "300x200", "--out", svg.c_str(), "-e", script});
      ASSERT_EQ(run.status, 0) << script << run.err;
      std::ifstream in(svg);
      std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bool shown = picture.find("formula not drawn") != std::string::npos;
      bool said = run.err.find("Warning: formula not drawn") != std::string::npos;
      EXPECT_EQ(said, shown) << script << ": " << run.err;
      (shown ? undrawn : drawn) = true;
    }
    EXPECT_TRUE(drawn && undrawn) << sweep.format << " does not cross the limit";
  }
}

}  // namespace math_label_test
