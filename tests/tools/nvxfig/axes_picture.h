// The axes of nvxfig's SVG pictures as the tests read them: the texts of
// each axis and its notes, and the checks that every picture of axes must
// pass (texts inside the figure, labels that differ, data inside the frame).
#pragma once

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/nvxfig/nvxfig_runner.h"
#include "tests/tools/nvxfig/svg_picture.h"

namespace axes_picture {

using nvxfig_runner::nvxfig;
using nvxfig_runner::ToolRun;
using svg_picture::Frame;
using svg_picture::Picture;
using svg_picture::Text;

constexpr int Width = 640, Height = 480;

// The texts of the axes: the x row under the frame, the y column left of
// it, and the notes beyond them (right of the frame, above it).
struct AxisTexts {
  std::vector<Text> x, y, notes;
};

inline AxisTexts axisTexts(const Picture& p, const Frame& f) {
  AxisTexts a;
  for (const Text& t : p.texts) {
    if (t.y > f.bottom)
      a.x.push_back(t);
    else if (t.x < f.left)
      a.y.push_back(t);
    else if (t.x > f.right || t.y < f.top)
      a.notes.push_back(t);
  }
  return a;
}

inline std::vector<std::string> textsOf(const std::vector<Text>& texts) {
  std::vector<std::string> v;
  for (const Text& t : texts) v.push_back(t.text);
  return v;
}

inline bool contains(const std::vector<Text>& texts, const std::string& text) {
  return std::any_of(texts.begin(), texts.end(), [&](const Text& t) { return t.text == text; });
}

class AxesPictureTest : public nvxfig_runner::PictureFolderTest {
 protected:
  // The SVG picture of a script; extra arguments go before the script.
  // What the script wrote stays in lastRun.
  Picture svg(const std::string& script, std::vector<const char*> extra = {}) {
    std::string path = file("f.svg");
    extra.insert(extra.end(), {"--out", path.c_str(), "-e", script.c_str()});
    lastRun = nvxfig(extra);
    EXPECT_EQ(lastRun.status, 0) << script << "\n" << lastRun.err;
    return svg_picture::readPicture(path);
  }
  ToolRun lastRun;
  QImage png(const std::string& script, std::vector<const char*> extra = {}) {
    std::string path = file("f.png");
    extra.insert(extra.end(), {"--out", path.c_str(), "-e", script.c_str()});
    ToolRun run = nvxfig(extra);
    EXPECT_EQ(run.status, 0) << script << "\n" << run.err;
    return QImage(QString::fromStdString(path));
  }
  // The one frame of a single-subplot picture.
  static Frame frameOf(const Picture& p) {
    EXPECT_EQ(p.frames.size(), 1u);
    return p.frames.empty() ? Frame{0, 0, 0, 0} : p.frames.back();
  }
};

// Every text lies inside the picture, whole.
inline void expectTextsInside(const Picture& p, int width, const std::string& what,
                              int fontPixels = 0) {
  for (const Text& t : p.texts) {
    double w = svg_picture::textWidth(t.text, fontPixels);
    EXPECT_GE(t.x, -0.5) << what << ": " << t.text;
    EXPECT_LE(t.x + w, width + 0.5) << what << ": " << t.text;
  }
}

// The texts of each axis differ from each other, at least two of them, and
// the x row's do not overlap.
inline void expectReadableAxes(const AxisTexts& a, const std::string& what) {
  for (const auto* texts : {&a.x, &a.y}) {
    std::vector<std::string> v = textsOf(*texts);
    EXPECT_GE(v.size(), 2u) << what;
    EXPECT_EQ(std::set<std::string>(v.begin(), v.end()).size(), v.size())
        << what << ": " << ::testing::PrintToString(v);
  }
  std::vector<Text> row = a.x;
  std::sort(row.begin(), row.end(), [](const Text& p, const Text& q) { return p.x < q.x; });
  for (size_t k = 1; k < row.size(); k++)
    EXPECT_LE(row[k - 1].x + svg_picture::textWidth(row[k - 1].text), row[k].x + 0.5)
        << what << ": " << row[k - 1].text << " / " << row[k].text;
}

// Calls f(x, y) for the points of every polyline of the stroke; a marker
// (a two-point stroke along an axis) by its middle.
template <class F>
void forEachDataPoint(const Picture& p, const std::string& stroke, F f) {
  for (const auto& line : p.lines) {
    if (line.stroke != stroke) continue;
    const auto& q = line.points;
    if (q.size() == 2 && (q[0].first == q[1].first || q[0].second == q[1].second))
      f((q[0].first + q[1].first) / 2, (q[0].second + q[1].second) / 2);
    else
      for (const auto& [x, y] : q) f(x, y);
  }
}

// The points of every polyline of the stroke lie in the frame.
inline void expectPointsInside(const Picture& p, const Frame& f, const std::string& stroke,
                               const std::string& what) {
  int seen = 0;
  forEachDataPoint(p, stroke, [&](double x, double y) {
    seen++;
    EXPECT_TRUE(x >= f.left - 1.5 && x <= f.right + 1.5 && y >= f.top - 1.5 && y <= f.bottom + 1.5)
        << what << ": " << x << ", " << y;
  });
  EXPECT_GT(seen, 0) << what;
}

}  // namespace axes_picture
