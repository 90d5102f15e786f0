// Formulas drawn through the drawing interface with the caller's scratch.
#include "render/figure_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "render/math_tree.h"
#include "tests/render/render_fixtures.h"

namespace figure_text_test {

// Only the calls that put something on the device.
std::string drawn(const std::string& log) {
  std::istringstream in(log);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("drawText", 0) == 0 || line.rfind("drawPolyline", 0) == 0 ||
        line.rfind("drawEllipse", 0) == 0)
      out += line + "\n";
  }
  return out;
}

std::string label(RecordingInterface& r, const std::string& text, int32_t placement, double x = 100,
                  double y = 50, size_t scratch = 1 << 16, uint8_t debug = 0) {
  std::vector<uint8_t> memory(scratch);
  r.log.clear();
  drawMarkupLabel(x, y, placement, text.data(), int32_t(text.size()), 0, nullptr, debug,
                  memory.data(), int32_t(memory.size()), &r.interface, r.context());
  return drawn(r.log);
}

// The callbacks' state on a recording device, without scratch.
MathLabelState stateOn(RecordingInterface& r, double size, uint32_t colour) {
  MathLabelState s{};
  s.interface = &r.interface;
  s.context = r.context();
  s.fontSize = size;
  s.colourWord = colour;
  return s;
}

const char* fraction = "<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>";

TEST(FigureText, DefaultSizeWithoutMeasureText) {
  RecordingInterface r;
  r.interface.measureText = nullptr;
  r.interface.selectFont = nullptr;
  // 14 px: a fraction bar of 66666 x 14 millionths of a pixel. Every token is
  // 10 px per byte, bottom -5 and top 20, so the fraction's top is 27 and
  // placement 1 | 4 puts it at y = 50.
  PlotStyle bar;
  initPlotStyle(&bar);
  bar.lineWidth = 933324;
  bar.lineColor = ColorBlack;
  bar.hint = 3;
  EXPECT_EQ(label(r, fraction, 1 | 4), textCall(100, 70, "a", 1) + textCall(100, 99, "b", 1) +
                                           polylineCall({100, 110}, {77, 77}, bar));
  // Placement 0: centred on x with the baseline at y.
  EXPECT_EQ(label(r, "<math><mi>ab</mi></math>", 0), textCall(90, 50, "ab", 1));
  EXPECT_EQ(label(r, "<math><mi>ab</mi></math>", 2 | 8), textCall(80, 45, "ab", 1));
}

TEST(FigureText, YUpDevicesDrawTheSameShape) {
  RecordingInterface down, up;
  for (RecordingInterface* r : {&down, &up}) {
    r->interface.measureText = nullptr;
    r->interface.selectFont = nullptr;
  }
  up.interface.yAxisUp = 1;
  auto rows = [](const std::string& log) { return recordedCalls(log); };
  std::vector<RecordedCall> d = rows(label(down, fraction, 1 | 4));
  std::vector<RecordedCall> u = rows(label(up, fraction, 1 | 4));
  ASSERT_EQ(d.size(), 3u);
  ASSERT_EQ(u.size(), 3u);
  // The numerator lies above the bar on both: 7 px toward the top edge.
  EXPECT_DOUBLE_EQ(d[2].y[0] - 7, 70);
  EXPECT_EQ(drawn(down.log).find("drawText 100 70 "), 0u);
  EXPECT_EQ(drawn(up.log).find("drawText 100 30 "), 0u);
  EXPECT_DOUBLE_EQ(u[2].y[0], 50 - 27);
}

// A formula that cannot be laid out says why where it would stand, with
// the start of its text; an empty one draws nothing.
TEST(FigureText, MalformedTextsSayWhyTheyAreNotDrawn) {
  RecordingInterface r;
  for (const char* text : {"x+1", "<math><mi>x</mo></math>", "<math><mi>x</mi", "<", "<math/>",
                           "<math><mi>x</mi></math><mi>y</mi>", "<math><mrow>t</mrow></math>"}) {
    std::string drawn = label(r, text, 1);
    EXPECT_EQ(drawn.find("drawText 100 50 \"[formula not drawn: "), 0u) << text << drawn;
    EXPECT_NE(drawn.find("] " + std::string(text).substr(0, 32)), std::string::npos)
        << text << drawn;
  }
  EXPECT_NE(label(r, "<math><mi>x</mi", 1).find("Uncomplete XML tag"), std::string::npos);
  EXPECT_NE(label(r, "<math><mi>x</mo></math>", 1).find("do not nest"), std::string::npos);
  // Long texts are cut between characters: the two bytes of the e-acute
  // straddle the 32nd.
  std::string drawn = label(r, "<mi>" + std::string(27, 'a') + "\xC3\xA9</mo>", 1);
  EXPECT_NE(drawn.find("aa...\""), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find('\xC3'), std::string::npos) << drawn;
  EXPECT_EQ(label(r, "", 1), "");
}

// With measureText: "Times" at the size (75 % for scripts), the figure font
// restored after each use; tokens without ascenders are lower, tokens
// without descenders shallower.
TEST(FigureText, TokenMetrics) {
  RecordingInterface r;
  MathLabelState s = stateOn(r, 16, 0xFF0000FFu);
  struct Case {
    const char* text;
    double bottom, top;
  } cases[] = {{"ace", -3, 1.2}, {"ABC", -3, 3.6}, {"gy", -6, 1.2}, {"fg", -6, 3.6}, {"", -3, 1.2}};
  for (const Case& c : cases) {
    MathBox box{};
    measureMathText(c.text, int32_t(std::strlen(c.text)), 0, false, false, &box, &s);
    EXPECT_DOUBLE_EQ(box.bottom, c.bottom) << c.text;
    EXPECT_DOUBLE_EQ(box.top, c.top) << c.text;
  }
  r.log.clear();
  MathBox box{};
  measureMathText("x", 1, 1, true, true, &box, &s);
  EXPECT_EQ(
      r.log,
      "selectFont \"Times\" 12 3 0xFF0000FF\nmeasureText \"x\" 1\nselectFont null 10 0 null\n");
  r.log.clear();
  const uint8_t green[3] = {0, 128, 0};
  drawMathText("y", 1, 0, false, false, green, 5, -40, &s);
  EXPECT_EQ(r.log, "selectFont \"Times\" 16 0 0xFF008000\nmeasureText \"y\" 1\n" +
                       textCall(5, 46, "y", 9) + "selectFont null 10 0 null\n");
}

TEST(FigureText, PolylinesAndDots) {
  RecordingInterface r;
  MathLabelState s = stateOn(r, 10, ColorBlack);
  std::vector<double> x(25), y(25);
  for (int k = 0; k < 25; k++) x[k] = k, y[k] = 2 * k;
  drawMathPolyline(x.data(), y.data(), 25, 0, nullptr, &s);
  std::vector<RecordedCall> calls = recordedCalls(r.log);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].x.size(), 20u);
  EXPECT_EQ(calls[0].y[19], -38);
  // One point is a disc as wide as the line: scripts draw thinner.
  r.log.clear();
  const uint8_t red[3] = {255, 0, 0};
  drawMathPolyline(x.data(), y.data(), 1, 1, red, &s);
  calls = recordedCalls(r.log);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "drawEllipse");
  EXPECT_EQ(calls[0].args, (std::vector<double>{0, 0, 0.277775, 0.277775}));
}

TEST(FigureText, ScratchTooSmall) {
  // The engine's first records (its arrays as large as the text's start
  // tags: they never grow), its 4096-byte parser buffer, then one text copy
  // at a time; the blocks start on 8-byte boundaries.
  auto up8 = [](size_t n) { return int32_t((n + 7) / 8 * 8); };
  auto records = [&](int32_t elements) {
    return up8(sizeof(MathNodeTable)) + up8(elements * sizeof(int32_t)) +
           up8(elements * sizeof(MathNode));
  };
  const int32_t withBuffer = records(4) + 2 * MathBufferUnits;
  std::string many = "<math><mrow>";
  for (int k = 0; k < 200; k++) many += "<mi>x</mi>";
  many += "</mrow></math>";
  const int32_t manyRoom = records(202) + 2 * MathBufferUnits + 8;
  struct Case {
    const std::string text;
    int32_t size;
    int status;
  } cases[] = {
      {fraction, records(4) - 1, XmlNotEnoughMemory},
      {fraction, records(4), XmlNoBuffer},
      {fraction, withBuffer, XmlNotEnoughMemory},  // no room for the first text's copy
      {fraction, withBuffer + 8, XmlOk},
      {many, manyRoom - 8, XmlNotEnoughMemory},
      {many, manyRoom, XmlOk},
  };
  RecordingInterface r;
  r.interface.measureText = nullptr;
  for (const Case& c : cases) {
    std::vector<uint8_t> memory(size_t(c.size));
    MathLabelState s = stateOn(r, 14, ColorBlack);
    s.scratchBase = memory.data();
    s.scratchCapacity = c.size;
    MathLayoutContext math;
    initMathLayout(&math, 1);
    setMathDrawingCallbacks(&math, measureMathText, drawMathText, drawMathPolyline, &s);
    setMathAllocator(&math, allocMathScratch, freeMathScratch, &s);
    MathBox* root = nullptr;
    EXPECT_EQ(layoutMath(&math, c.text.data(), int32_t(c.text.size()), &root), c.status) << c.size;
    freeMathLayout(&math);
    // Room that does not hold the formula is said plainly.
    std::string out = label(r, c.text, 1, 100, 50, size_t(c.size));
    EXPECT_EQ(out.find("[formula not drawn: too large]") != std::string::npos, c.status != XmlOk)
        << c.size << ": " << out;
  }
}

TEST(FigureText, DebugMarks) {
  RecordingInterface r;
  r.interface.measureText = nullptr;
  std::string out = label(r, "<math><mi>x</mi></math>", 1, 100, 50, 1 << 16, 1);
  // Two grey boxes with baselines (math, mi), one red cross, the text.
  EXPECT_EQ(countCalls(out, "drawPolyline"), 6);
  EXPECT_EQ(countCalls(out, "drawText"), 1);
  EXPECT_NE(out.find("0xFFAAAAAA"), std::string::npos) << out;
  EXPECT_NE(out.find("0xFF646464"), std::string::npos) << out;
  EXPECT_NE(out.find("0xFF0000FF"), std::string::npos) << out;
}

}  // namespace figure_text_test
