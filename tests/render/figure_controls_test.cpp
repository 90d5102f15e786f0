#include "render/figure_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "records/display_list.h"
#include "render/colour_map.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace figure_controls_test {

PlotStyle plainStyle(uint32_t colour = ColorBlack) {
  PlotStyle style;
  initPlotStyle(&style);
  style.lineColor = colour;
  return style;
}

// A row from 0 to 400 at y 100 with 4 columns 100 pixels apart.
ControlRow row4() { return ControlRow{0, 400, 100, 4, nullptr, 0}; }

std::vector<RecordedCall> polylines(const std::string& log) {
  std::vector<RecordedCall> out;
  for (const RecordedCall& c : recordedCalls(log))
    if (c.op == "drawPolyline") out.push_back(c);
  return out;
}

struct SliderCase {
  double minimum, maximum;
  bool logarithmic;
  std::vector<double> values;
  std::vector<double> thumbs;  // x of each thumb drawn
};

TEST(FigureControls, SliderThumbsAtTheTrackEnds) {
  SubplotRecord s = screenSubplot();
  PlotStyle style = plainStyle();
  // Label column -1: the track runs from column 1 (x 200 on a 2-column row)
  // to the row's end.
  ControlRow row{0, 400, 100, 2, nullptr, 0};
  std::vector<SliderCase> cases = {
      {0, 10, false, {0, 10, -1, 11}, {199.5, 399.5}},
      {0, 10, false, {5}, {299.5}},
      {1, 100, true, {1, 10, 100, 0.5}, {199.5, 299.5, 399.5}},
      // No usable range: the track alone.
      {3, 3, false, {3}, {}},
      {0, 10, true, {0, 5}, {}},
      {-10, -1, true, {-5}, {}},
      {0, NAN, false, {1}, {}},
  };
  for (const SliderCase& c : cases) {
    RecordingInterface r;
    r.interface.drawImage = nullptr;
    std::vector<double> colours(c.values.size(), 0);
    double out[4];
    SliderValues v{c.values.data(), colours.data(), int32_t(c.values.size()),
                   c.minimum,       c.maximum,      c.logarithmic};
    drawSlider(row, {false, -1, 7, 20}, v, {"s", 1}, &style, out,
               {&s, &r.interface, r.context(), false});
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], 400);
    EXPECT_EQ(out[2], 93);
    EXPECT_EQ(out[3], 107);
    std::vector<RecordedCall> lines = polylines(r.log);
    // The track's two outlines, then one outline per thumb.
    ASSERT_EQ(lines.size(), 2 + c.thumbs.size()) << c.minimum << " " << c.maximum;
    for (size_t k = 0; k < c.thumbs.size(); k++) {
      EXPECT_NEAR(lines[2 + k].x[0], c.thumbs[k], 1e-9);
      EXPECT_EQ(lines[2 + k].y, (std::vector<double>{108, 108, 92, 92, 108}));
    }
    EXPECT_NE(r.log.find(textCall(0, 100, "s", 1)), std::string::npos);
  }
}

TEST(FigureControls, SliderHalfHeightAndImageThumbs) {
  SubplotRecord s = screenSubplot();
  PlotStyle style = plainStyle();
  RecordingInterface r;
  double values[2] = {0, 10}, colours[2];
  writeDisplayCellInt32(colours, int32_t(0xFF0000FFu));
  writeDisplayCellInt32(colours + 1, int32_t(0xFF00FF00u));
  SliderValues v{values, colours, 2, 0, 10, false};
  double out[4];
  // A line height of 10 makes the half-height 4 whatever the renderer says.
  drawSlider(row4(), {false, 0, 7, 10}, v, {"s", 1}, &style, out,
             {&s, &r.interface, r.context(), false});
  EXPECT_EQ(out[0], 100);  // label column 0: track from column 1 to column 2
  EXPECT_EQ(out[1], 200);
  EXPECT_EQ(out[2], 96);
  EXPECT_EQ(out[3], 104);
  // Thumbs: a light cap, a 4-column body 2h + 3 tall, a dark cap.
  EXPECT_NE(r.log.find("drawImage 98 94 3 1 1 1 ptr ptr ptr\n"
                       "drawImage 98 95 4 1 1 11 ptr ptr ptr\n"
                       "drawImage 99 105 3 1 1 1 ptr ptr ptr\n"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("drawImage 198 95 4 1 1 11 ptr ptr ptr\n"), std::string::npos);

  // Layout only: geometry without a single call.
  RecordingInterface quiet;
  double again[4] = {};
  drawSlider(row4(), {false, 0, 7, 10}, v, {"s", 1}, &style, again,
             {&s, &quiet.interface, quiet.context(), true});
  EXPECT_EQ(quiet.log, "");
  EXPECT_EQ(std::vector<double>(again, again + 4), std::vector<double>(out, out + 4));
}

TEST(FigureControls, CheckBoxSelectionBits) {
  SubplotRecord s = screenSubplot();
  PlotStyle style = plainStyle();
  RecordingInterface r;
  double out[3] = {};
  const char text[] = "group\ta\tb\tc";
  drawButtonGroup(row4(), 5, ButtonKindCheck, 5, {text, int32_t(std::strlen(text))}, &style, out,
                  {&s, &r.interface, r.context(), false});
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 95);
  EXPECT_EQ(out[2], 105);
  std::vector<double> diagonals;
  for (const RecordedCall& c : polylines(r.log))
    if (c.x.size() == 2) diagonals.push_back(c.x[0]);
  // Selection 5 = bits 0 and 2: buttons 1 and 3, two diagonals each.
  EXPECT_EQ(diagonals, (std::vector<double>{100, 100, 300, 300}));
  EXPECT_NE(r.log.find(textCall(0, 100, "group", 1)), std::string::npos);
  EXPECT_NE(r.log.find(textCall(115, 100, "a", 1)), std::string::npos);
}

TEST(FigureControls, ButtonGroupsWriteAtTheirFirstButton) {
  SubplotRecord s = screenSubplot();
  PlotStyle style = plainStyle(0xFF0000FFu);
  // No button: the label only, nothing written.
  RecordingInterface r;
  double out[3] = {-1, -1, -1};
  drawButtonGroup(row4(), 5, ButtonKindPush, 1, {"label", 5}, &style, out,
                  {&s, &r.interface, r.context(), false});
  EXPECT_EQ(r.log, textCall(0, 100, "label", 1));
  EXPECT_EQ(out[0], -1);
  // Layout only: the three values, no call.
  RecordingInterface quiet;
  drawButtonGroup(row4(), 5, ButtonKindPush, 1, {"g\tOK", 4}, &style, out,
                  {&s, &quiet.interface, quiet.context(), true});
  EXPECT_EQ(quiet.log, "");
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[2], 105);
  // A pressed push button: sunken bevel and its label moved by a pixel, in
  // the style's colour.
  r.log.clear();
  r.interface.drawImage = nullptr;
  drawButtonGroup(row4(), 5, ButtonKindPush, 1, {"g\tOK", 4}, &style, out,
                  {&s, &r.interface, r.context(), false});
  std::vector<RecordedCall> lines = polylines(r.log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].x, (std::vector<double>{99, 130, 130, 99, 99}));
  EXPECT_NE(r.log.find("drawText 116 101 \"OK\" 2 0 (255 0 0)"), std::string::npos) << r.log;
  // Radio buttons: white circle, styled circle, and the selected one's disc.
  r.log.clear();
  drawButtonGroup(row4(), 5, ButtonKindRadio, 2, {"g\ta\tb", 6}, &style, out,
                  {&s, &r.interface, r.context(), false});
  EXPECT_EQ(countCalls(r.log, "drawEllipse"), 5);
  EXPECT_NE(r.log.find("drawEllipse 205 100 3 3"), std::string::npos);
}

TEST(FigureControls, PopupMenuGrowsAwayFromItsSelection) {
  PlotStyle style = plainStyle();
  const char items[] = "one\0two\0three";
  PopupItems menu{"menu", 4, items, 14, 3, 0, 0};
  for (bool yUp : {false, true}) {
    SubplotRecord s = screenSubplot(yUp);
    RecordingInterface r;
    r.interface.drawImage = nullptr;
    double out[4];
    drawPopupMenu(row4(), 100, 5, menu, &style, out, {&s, &r.interface, r.context(), false});
    // Widest item 50, item height 12.
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{100, 160, 94, 106}));
    std::vector<RecordedCall> lines = polylines(r.log);
    ASSERT_GE(lines.size(), 3u);
    // y downward: the list grows below the row only; y upward likewise
    // toward the bottom edge, which is now the smaller y.
    std::vector<double> frame =
        yUp ? std::vector<double>{70, 70, 106, 106, 70} : std::vector<double>{94, 94, 130, 130, 94};
    EXPECT_EQ(lines[1].y, frame) << yUp;
    double step = yUp ? -12 : 12;
    EXPECT_NE(r.log.find("drawText 105 100 \"one\" 3 1 (255 255 255)"), std::string::npos);
    EXPECT_NE(r.log.find(textCall(105, 100 + step, "two", 1)), std::string::npos);
    EXPECT_NE(r.log.find(textCall(105, 100 + 2 * step, "three", 1)), std::string::npos);
  }
  // Closed, with the selection outside the items: an empty text.
  SubplotRecord s = screenSubplot();
  RecordingInterface r;
  double out[4];
  menu.open = -1;
  menu.selected = 7;
  drawPopupMenu(row4(), 100, 5, menu, &style, out, {&s, &r.interface, r.context(), false});
  EXPECT_NE(r.log.find(textCall(105, 100, "", 1)), std::string::npos);
}

TEST(FigureControls, TextFieldSelectionAndCaret) {
  PlotStyle style = plainStyle();
  const char text[] = "x\00012345\0\0\0";
  auto field = [&](int32_t start, int32_t end, RecordingInterface* r) {
    double a, b, c, d;
    double* out[4] = {&a, &b, &c, &d};
    drawTextField(row4(), 1, 20, {text, int32_t(sizeof text), start, end}, &style, out,
                  {nullptr, &r->interface, r->context(), false});
    EXPECT_EQ(a, 200);
    EXPECT_EQ(b, 300);
    EXPECT_EQ(c, 92);
    EXPECT_EQ(d, 108);
  };
  // (2, 2): a caret 30 pixels (three bytes) left of the box's right edge.
  RecordingInterface caret;
  field(2, 2, &caret);
  EXPECT_EQ(caret.log.find("0xFF00FFFF"), std::string::npos);
  EXPECT_NE(caret.log.find(polylineCall({270, 270}, {108, 92}, style)), std::string::npos);
  // (2, 99): the highlight runs to the value's end, no caret.
  RecordingInterface highlight;
  field(2, 99, &highlight);
  std::vector<RecordedCall> lines = polylines(highlight.log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].x, (std::vector<double>{270, 300, 300, 270, 270}));
  EXPECT_NE(highlight.log.find("0xFF00FFFF"), std::string::npos);
  EXPECT_NE(highlight.log.find("drawText 300 100 \"12345\" 5 2 (0 0 0)"), std::string::npos);
  // Not being edited: the box and texts only. The label of a field after
  // another column keeps 0.4 line heights from the column's start, where the
  // box before it ends with its value.
  RecordingInterface none;
  field(-1, -1, &none);
  EXPECT_EQ(polylines(none.log).size(), 1u);
  EXPECT_NE(none.log.find(textCall(108, 100, "x", 1)), std::string::npos);
  // Alone on its row (column -1): the label at the row's start, the box in
  // columns 1 and 2.
  RecordingInterface alone;
  double a, b, c, d;
  double* all[4] = {&a, &b, &c, &d};
  drawTextField(row4(), -1, 20, {text, int32_t(sizeof text), -1, -1}, &style, all,
                {nullptr, &alone.interface, alone.context(), false});
  EXPECT_EQ(a, 100);
  EXPECT_EQ(b, 200);
  EXPECT_NE(alone.log.find(textCall(0, 100, "x", 1)), std::string::npos);
  // Outputs may be absent.
  double only;
  double* out[4] = {nullptr, &only, nullptr, nullptr};
  drawTextField(row4(), 1, 20, {text, int32_t(sizeof text), -1, -1}, &style, out,
                {nullptr, nullptr, nullptr, true});
  EXPECT_EQ(only, 300);
}

TEST(FigureControls, BevelFrames) {
  SubplotRecord s = screenSubplot();
  PlotStyle style = plainStyle();
  RecordingInterface r;
  // Less than 2 pixels wide: nothing with images.
  drawBevelFrame(10, 11.9, 0, 20, &style, false, {&s, &r.interface, r.context(), false});
  EXPECT_EQ(r.log, "");
  // 100 pixels: upper row in 2 chunks, body of 101 columns in 2, lower row
  // in 2; a raised frame is a pixel taller.
  drawBevelFrame(109, 10, 20, 0, &style, false, {&s, &r.interface, r.context(), false});
  auto image = [](std::initializer_list<double> arguments) {
    std::string line = call("drawImage", arguments);
    return line.substr(0, line.size() - 1) + " ptr ptr ptr\n";
  };
  EXPECT_EQ(r.log, image({10, 0, 64, 1, 1, 1}) + image({74, 0, 36, 1, 1, 1}) +
                       image({10, 1, 64, 1, 1, 20}) + image({74, 1, 37, 1, 1, 20}) +
                       image({11, 21, 64, 1, 1, 1}) + image({75, 21, 36, 1, 1, 1}));
  // Without images: the outline twice, white then the style.
  r.log.clear();
  r.interface.drawImage = nullptr;
  drawBevelFrame(10, 11, 0, 20, &style, true, {&s, &r.interface, r.context(), false});
  EXPECT_EQ(r.log, polylineCall({10, 11, 11, 10, 10}, {0, 0, 20, 20, 0}, *whiteFillStyle()) +
                       polylineCall({10, 11, 11, 10, 10}, {0, 0, 20, 20, 0}, style));
}

TEST(FigureControls, ColourMapLookup) {
  // Four rows: red rising, green falling, blue constant.
  double map[12] = {0, 0.25, 0.5, 1, 1, 0.75, 0.5, 0, 0.2, 0.2, 0.2, 0.2};
  struct Case {
    const double* map;
    int32_t rows;
    double value;
    std::vector<int> rgba;
  };
  std::vector<Case> cases = {
      {map, 4, 1.0, {255, 0, 51, 255}},        {map, 4, 7, {255, 0, 51, 255}},
      {map, 4, 0.5, {127, 127, 51, 255}},      {map, 4, 0.49, {63, 191, 51, 255}},
      {map, 4, -2, {0, 255, 51, 255}},         {map, 4, NAN, {0, 255, 51, 255}},
      {nullptr, 0, 0.5, {127, 127, 127, 255}}, {map, 0, 1, {255, 255, 255, 255}},
      {nullptr, 0, -0.1, {0, 0, 0, 255}},      {nullptr, 0, NAN, {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    uint8_t rgba[4];
    colourMapLookup(c.map, c.rows, c.value, rgba);
    EXPECT_EQ(std::vector<int>(rgba, rgba + 4), c.rgba) << c.rows << " " << c.value;
  }
}

// Each missing slot degrades one control as documented.
TEST(FigureControls, MissingSlotsDegrade) {
  SubplotRecord s = screenSubplot();
  PlotStyle style = plainStyle();
  double values[1] = {5}, colours[1] = {0};
  SliderValues v{values, colours, 1, 0, 10, false};
  const char items[] = "a\0b";
  const char field[] = "x\00012\0";
  using Draw = std::function<void(RecordingInterface&)>;
  auto slider = [&](RecordingInterface& r) {
    double out[4];
    drawSlider(row4(), {false, -1, 5, 20}, v, {"s", 1}, &style, out,
               {&s, &r.interface, r.context(), false});
  };
  auto group = [&](char kind) {
    return [&, kind](RecordingInterface& r) {
      double out[3] = {-1, -1, -1};
      drawButtonGroup(row4(), 5, kind, 1, {"g\tbutton", 8}, &style, out,
                      {&s, &r.interface, r.context(), false});
      if (r.log.empty()) {
        EXPECT_EQ(out[0], -1);  // nothing drawn, nothing written
      }
    };
  };
  auto menu = [&](int32_t open) {
    return [&, open](RecordingInterface& r) {
      double out[4];
      PopupItems m{"m", 1, items, 4, 2, 0, open};
      drawPopupMenu(row4(), 100, 5, m, &style, out, {&s, &r.interface, r.context(), false});
    };
  };
  auto textField = [&](int32_t start, int32_t end) {
    return [&, start, end](RecordingInterface& r) {
      double a, b, c, d;
      double* out[4] = {&a, &b, &c, &d};
      drawTextField(row4(), 1, 20, {field, 6, start, end}, &style, out,
                    {nullptr, &r.interface, r.context(), false});
    };
  };
  struct Case {
    const char* name;
    void (*clear)(DrawingInterface*);
    Draw draw;
    std::function<void(const std::string&)> check;
  };
  auto noText = [](DrawingInterface* d) { d->drawText = nullptr; };
  auto noImage = [](DrawingInterface* d) { d->drawImage = nullptr; };
  auto noMeasure = [](DrawingInterface* d) { d->measureText = nullptr; };
  auto noPolyline = [](DrawingInterface* d) { d->drawPolyline = nullptr; };
  auto noEllipse = [](DrawingInterface* d) { d->drawEllipse = nullptr; };
  auto empty = [](const std::string& log) { EXPECT_EQ(log, ""); };
  std::vector<Case> cases = {
      {"slider without text", noText, slider,
       [](const std::string& log) {
         EXPECT_EQ(countCalls(log, "drawText"), 0);
         EXPECT_GT(countCalls(log, "drawImage"), 0);
       }},
      {"menu without text", noText, menu(0),
       [](const std::string& log) {
         EXPECT_EQ(countCalls(log, "drawText"), 0);
         EXPECT_GT(countCalls(log, "drawImage"), 0);  // the frame
         EXPECT_EQ(countCalls(log, "drawPolyline"), 0);
       }},
      {"field without text", noText, textField(0, 1), empty},
      {"slider without images", noImage, slider,
       [](const std::string& log) {
         EXPECT_EQ(countCalls(log, "drawPolyline"), 3);  // track twice, thumb
       }},
      {"push buttons without images", noImage, group(ButtonKindPush),
       [](const std::string& log) { EXPECT_EQ(countCalls(log, "drawPolyline"), 2); }},
      {"push buttons without measuring", noMeasure, group(ButtonKindPush),
       [](const std::string& log) {
         // 6 bytes at 10 pixels: the label centred at x + r + 30 + 1.
         EXPECT_NE(log.find("drawText 136 101 \"button\""), std::string::npos) << log;
       }},
      {"menu without measuring", noMeasure, menu(-1),
       [](const std::string& log) {
         // Items one text unit (10 x 12) per byte: right edge 100 + 10 + 10.
         EXPECT_NE(log.find("drawImage 100 94 21 1 1 1"), std::string::npos) << log;
       }},
      {"field selection without measuring", noMeasure, textField(0, 1),
       [](const std::string& log) { EXPECT_EQ(log.find("0xFF00FFFF"), std::string::npos); }},
      {"caret without measuring", noMeasure, textField(1, 1),
       [](const std::string& log) { EXPECT_EQ(countCalls(log, "drawPolyline"), 1); }},
      {"slider without polylines", noPolyline, slider, empty},
      {"check boxes without polylines", noPolyline, group(ButtonKindCheck), empty},
      {"push buttons without polylines", noPolyline, group(ButtonKindPush), empty},
      {"caret without polylines", noPolyline, textField(1, 1),
       [](const std::string& log) { EXPECT_EQ(countCalls(log, "drawPolyline"), 0); }},
      {"open menu band without polylines", noPolyline, menu(0),
       [](const std::string& log) {
         EXPECT_EQ(countCalls(log, "drawPolyline"), 0);
         EXPECT_NE(log.find("(255 255 255)"), std::string::npos);
       }},
      {"radio buttons without ellipses", noEllipse, group(ButtonKindRadio), empty},
  };
  for (const Case& c : cases) {
    RecordingInterface r;
    c.clear(&r.interface);
    c.draw(r);
    SCOPED_TRACE(c.name);
    c.check(r.log);
  }
}

}  // namespace figure_controls_test
