// The plotting entries of the reference draw what their text says: every
// example of docs/reference/plotting.md, figures-3d.md and control-plots.md
// is drawn by nvxfig, and the examples whose pictures once contradicted
// their entries are looked at closely (areas of a column, surfaces coloured
// by scaled values, full control-design grids, legends).
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvxfig/axes_picture.h"

namespace reference_pictures_test {

using namespace axes_picture;
using ReferencePicturesTest = AxesPictureTest;

struct Example {
  std::string entry, script;
};

// The nuvex blocks of a reference document, with the entry each stands in.
std::vector<Example> examplesOf(const std::string& document) {
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/docs/reference/" + document);
  std::vector<Example> examples;
  std::string line, entry;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line.rfind("### ", 0) == 0) entry = line.substr(4);
    if (!inside && line == "```nuvex") {
      inside = true;
      examples.push_back({entry, ""});
    } else if (inside && line == "```") {
      inside = false;
    } else if (inside) {
      examples.back().script += line + "\n";
    }
  }
  return examples;
}

int countPixels(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++)
      n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

TEST_F(ReferencePicturesTest, EveryPlottingExampleDraws) {
  int drawn = 0;
  for (const char* document : {"plotting.md", "figures-3d.md", "control-plots.md"}) {
    std::vector<Example> examples = examplesOf(document);
    EXPECT_GE(examples.size(), 10u) << document;
    for (const Example& e : examples) {
      std::string what = std::string(document) + " " + e.entry + ":\n" + e.script;
      Picture p = svg(e.script);
      EXPECT_FALSE(p.lines.empty() && p.texts.empty()) << what;
      for (const Text& t : p.texts)
        EXPECT_EQ(t.text.rfind("[formula not drawn", 0), std::string::npos) << what;
      drawn++;
    }
  }
  EXPECT_GE(drawn, 70);
}

// The area of a column is one filled region under the curve, not a comb of
// one-point areas; the full control grids draw their curves; the surface
// coloured by a scaled c shows many colours; the legend shows its lines.
TEST_F(ReferencePicturesTest, EntriesDrawWhatTheirTextSays) {
  auto example = [](const char* document, const char* entry, size_t k = 0) {
    std::vector<Example> found;
    for (const Example& e : examplesOf(document))
      if (e.entry == entry) found.push_back(e);
    EXPECT_LT(k, found.size()) << entry;
    return k < found.size() ? found[k].script : std::string();
  };
  // The default area colour is blue: the region under exp(-x) fills about
  // a third of the plot area.
  QImage area = png(example("plotting.md", "area"));
  EXPECT_GT(countPixels(area, qRgb(0, 0, 255)), 50000);

  // The grids' light lines: the full charts draw many of them.
  auto gridPixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); y++)
      for (int x = 0; x < image.width(); x++) {
        QRgb c = image.pixel(x, y);
        n += qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) >= 0xB0 && qRed(c) < 0xE0;
      }
    return n;
  };
  // The full charts draw far more than the basic grids of the same
  // scripts without the option.
  auto basic = [](std::string script) {
    const std::string option = "plotoption('fullgrid');\n";
    size_t at = script.find(option);
    return at == std::string::npos ? script : script.erase(at, option.size());
  };
  for (std::string script :
       {example("control-plots.md", "hgrid"), example("control-plots.md", "ngrid"),
        example("control-plots.md", "zgrid", 1)}) {
    ASSERT_NE(basic(script), script);
    EXPECT_GT(gridPixels(png(script)), 2 * gridPixels(png(basic(script)))) << script;
  }
  // The unit circle with the given curves.
  EXPECT_GT(gridPixels(png(example("control-plots.md", "zgrid", 0))), 1000);

  std::set<QRgb> colours;
  QImage surface = png(example("figures-3d.md", "surf", 1));
  for (int y = 0; y < surface.height(); y++)
    for (int x = 0; x < surface.width(); x++) colours.insert(surface.pixel(x, y) & 0xFFFFFF);
  EXPECT_GT(colours.size(), 20u);

  Picture legend = svg(example("plotting.md", "legend"));
  std::vector<std::string> texts = textsOf(legend.texts);
  for (const char* line : {"sin", "cos"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
}

}  // namespace reference_pictures_test
