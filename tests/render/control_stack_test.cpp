#include "render/control_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "records/display_list.h"
#include "render/display_renderer.h"
#include "render/figure_controls.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace control_stack_test {

double colourCell(uint32_t colour) {
  double cell = 0;
  writeDisplayCellInt32(&cell, int32_t(colour));
  return cell;
}

// Payload cells followed by raw bytes (no count cell before them).
std::vector<double> withBytes(std::vector<double> payload, const std::string& bytes) {
  size_t at = payload.size();
  payload.resize(at + textCells(int32_t(bytes.size())));
  writeDisplayText(payload.data() + at, bytes.data(), int32_t(bytes.size()));
  return payload;
}

// Records of the stack, as their writers lay them out.
struct StackBuilder : ListBuilder {
  StackBuilder& start() {
    marker(0);
    return *this;
  }
  StackBuilder& text(const std::string& t) {
    textRecord(DisplayItemKindText, {}, t);
    return *this;
  }
  StackBuilder& slider(double column, std::vector<double> values, const std::string& label,
                       double minimum = 0, double maximum = 10) {
    std::vector<double> p = {minimum, maximum, column, 0, 0, 0, 0, double(values.size())};
    p.insert(p.end(), values.begin(), values.end());
    for (size_t k = 0; k < values.size(); k++) p.push_back(colourCell(0xFF0000FFu));
    textRecord(DisplayItemKindSlider, p, label);
    return *this;
  }
  StackBuilder& buttons(int kind, double selection, const std::string& t) {
    textRecord(kind, {selection, 0, 0, 0, colourCell(ColorBlack)}, t);
    return *this;
  }
  StackBuilder& popup(double selected, double open, const std::string& label,
                      const std::vector<std::string>& items) {
    std::string bytes;
    for (const std::string& item : items) bytes += item + '\0';
    record(DisplayItemKindPopupMenu,
           withBytes({selected, open, double(items.size()), double(label.size()),
                      double(bytes.size()), 0, 0, 0, 0, colourCell(ColorBlack)},
                     label + bytes));
    return *this;
  }
  StackBuilder& field(double column, const std::string& label, const std::string& value) {
    std::string buffer = label + '\0' + value + std::string(18, '\0');
    record(
        DisplayItemKindTextField,
        withBytes({0, 0, 0, 0, column, 0, colourCell(ColorBlack), double(buffer.size())}, buffer));
    return *this;
  }
};

// A subplot without plot whose stack rows are 20 pixels apart when the
// interface cannot measure texts: plot rectangle 0..400 x 0..300, outer top
// 20 above it.
SubplotRecord stackSubplot() {
  SubplotRecord s = screenSubplot();
  s.used = 0;
  s.outerLeft = 0;
  s.outerRight = 400;
  s.outerTop = -20;
  s.outerBottom = 300;
  return s;
}

std::string renderStack(std::vector<double>& cells, SubplotRecord* s, RecordingInterface* r,
                        bool layoutOnly = false, const RenderEditState* edit = nullptr) {
  double scratch[64];
  int32_t position = 0;
  r->log.clear();
  renderDisplayListSection(cells.data(), int32_t(cells.size()), scratch, 64, s, &position, nullptr,
                           edit, layoutOnly, &r->interface, r->context());
  return r->log;
}

TEST(ControlStack, TabColumnPositions) {
  double two[2] = {50, 120}, one[1] = {30};
  struct Case {
    double left, right;
    int32_t columns;
    const double* stops;
    int32_t count, column;
    double x;
  };
  std::vector<Case> cases = {
      // No stops: spread over the row, also when a column gets less than
      // 80 pixels (the row's controls stay inside it).
      {0, 500, 4, nullptr, 0, 1, 125},
      {0, 500, 4, nullptr, 0, 3, 375},
      {0, 300, 4, nullptr, 0, 1, 75},
      {0, 300, 4, nullptr, 0, 3, 225},
      {0, 300, 4, nullptr, 0, 4, 300},
      {300, 0, 4, nullptr, 0, 1, 225},
      {0, 300, 0, nullptr, 0, 1, 80},
      {0, 500, 4, two, 0, 2, 250},
      // Stops: at the stops; beyond them the last width repeats.
      {10, 500, 4, two, 2, 0, 10},
      {10, 500, 4, two, 2, 1, 60},
      {10, 500, 4, two, 2, 2, 130},
      {10, 500, 4, two, 2, 3, 200},
      {10, 500, 4, two, 2, 4, 270},
      {500, 10, 4, two, 2, 3, 310},
      {10, 500, 4, one, 1, 3, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(getTabColumnPosition(c.left, c.right, c.columns, c.stops, c.count, c.column), c.x)
        << c.left << " " << c.right << " " << c.count << " " << c.column;
}

TEST(ControlStack, TabStopsAreCumulativeSegmentWidths) {
  SubplotRecord s = stackSubplot();
  RecordingInterface r;  // 10 pixels per byte, "M" 12 high: gap 4.8
  StackBuilder b;
  b.marker(0).textRecord(DisplayItemKindTabs, {3, 0, 0, 0}, "\bword\tab\tcd\tignored");
  b.text("x\ty\tz");
  renderStack(b.cells, &s, &r);
  // Stops are written at payload cells 1 to 3 of the record at 5.
  EXPECT_NEAR(b.cells[10], 40 + 3 * 4.8, 1e-12);
  EXPECT_NEAR(b.cells[11], 40 + 3 * 4.8 + 20, 1e-12);
  EXPECT_NEAR(b.cells[12], 40 + 3 * 4.8 + 40, 1e-12);
  EXPECT_NE(r.log.find("drawText 74.4 "), std::string::npos) << r.log;

  // Without measuring: 10 pixels per byte, the byte 8 included.
  r.interface.measureText = nullptr;
  renderStack(b.cells, &s, &r);
  EXPECT_EQ(b.cells[10], 50);
  EXPECT_EQ(b.cells[11], 70);
}

TEST(ControlStack, PlacingTheStack) {
  SubplotRecord s = stackSubplot();
  s.axisModes[AxisY] = 1;
  double cursor;
  placeControlStack(false, &s, 20, 4, &cursor);
  EXPECT_EQ(cursor, 120);
  EXPECT_EQ(s.axisModes[AxisY], 0);

  // 20 rows do not fit: the stack scrolls.
  placeControlStack(false, &s, 20, 20, &cursor);
  EXPECT_EQ(s.axisModes[AxisY], 2);
  EXPECT_EQ(s.limitMax[AxisY], 100);
  EXPECT_EQ(s.textScrollOffset, 0);
  EXPECT_EQ(cursor, 10);
  // Scrolled: the rows move up; the offset stays within the range.
  s.textScrollOffset = 30;
  placeControlStack(false, &s, 20, 20, &cursor);
  EXPECT_EQ(cursor, -20);
  s.textScrollOffset = 500;
  placeControlStack(false, &s, 20, 20, &cursor);
  EXPECT_EQ(s.textScrollOffset, 100);

  // y upward: rows run from the top (the larger y) downward.
  s = stackSubplot();
  s.plotTop = 300;
  s.plotBottom = 0;
  placeControlStack(false, &s, 20, 4, &cursor);
  EXPECT_EQ(cursor, 180);
  placeControlStack(false, &s, 20, 20, &cursor);
  EXPECT_EQ(cursor, 290);
  // Vertical stacks across the plot's width.
  s = stackSubplot();
  placeControlStack(true, &s, 20, 3, &cursor);
  EXPECT_EQ(cursor, 180);
  EXPECT_EQ(s.axisModes[AxisX], 0);
}

TEST(ControlStack, TextRowsAndScrollMarks) {
  SubplotRecord s = stackSubplot();
  RecordingInterface r;
  r.interface.measureText = nullptr;  // rows |plotTop - outerTop| = 20 apart
  StackBuilder b;
  b.start().text("a\nb").text("c\nd\n");
  std::string log = renderStack(b.cells, &s, &r);
  EXPECT_NE(log.find(textCall(0, 120, "a", 1) + textCall(0, 140, "b", 1) +
                     textCall(0, 160, "c", 1) + textCall(0, 180, "d", 1) + textCall(0, 200, "", 1)),
            std::string::npos)
      << log;
  EXPECT_EQ(s.axisModes[AxisY], 0);
  EXPECT_EQ(log.find("\"...\""), std::string::npos);

  // 20 rows: scrollable, the first at 10; the lower mark only until scrolled.
  StackBuilder many;
  many.marker(0);
  for (int k = 0; k < 20; k++) many.text(std::string(1, char('A' + k)));
  log = renderStack(many.cells, &s, &r);
  EXPECT_EQ(s.axisModes[AxisY], 2);
  EXPECT_EQ(s.limitMax[AxisY], 100);
  EXPECT_NE(log.find(textCall(0, 10, "A", 1) + textCall(0, 30, "B", 1)), std::string::npos);
  EXPECT_NE(log.find(textCall(400, 300, "...", 6)), std::string::npos);
  EXPECT_EQ(log.find(textCall(400, -10, "...", 2)), std::string::npos);
  s.textScrollOffset = 30;
  log = renderStack(many.cells, &s, &r);
  EXPECT_NE(log.find(textCall(0, -20, "A", 1)), std::string::npos);
  EXPECT_NE(log.find(textCall(400, 300, "...", 6)), std::string::npos);
  EXPECT_NE(log.find(textCall(400, -10, "...", 2)), std::string::npos);
}

// A text line, a button group and a slider: a layout-only call writes what
// a drawing call writes, at the second and third rows, and draws nothing.
TEST(ControlStack, LayoutOnlyWritesTheDrawnRectangles) {
  SubplotRecord s = stackSubplot();
  StackBuilder b;
  b.start().text("title").buttons(DisplayItemKindButton, 1, "g\tOK\tCancel");
  b.slider(-1, {5}, "s").field(2, "f", "12");
  std::vector<double> drawn = b.cells, laidOut = b.cells;
  RecordingInterface r;
  std::string log = renderStack(drawn, &s, &r);
  EXPECT_NE(log.find("\"OK\""), std::string::npos);
  SubplotRecord t = stackSubplot();
  log = renderStack(laidOut, &t, &r, true);
  for (const RecordedCall& c : recordedCalls(log)) EXPECT_EQ(c.op, "measureText");
  EXPECT_EQ(laidOut, drawn);
  // Rows 14 apart ("M" 12 high) from 136, half-height 4.8; four columns
  // (the field sits in column 2) of 100 pixels.
  int32_t button = 5 + 4 + 2, slider = button + 4 + 8;
  EXPECT_EQ(drawn[button + 4 + 1], 4);
  EXPECT_DOUBLE_EQ(drawn[button + 4 + 2], 150 - 4.8);
  EXPECT_DOUBLE_EQ(drawn[button + 4 + 3], 150 + 4.8);
  EXPECT_EQ(drawn[slider + 4 + 3], 100);
  EXPECT_EQ(drawn[slider + 4 + 4], 400);
  EXPECT_DOUBLE_EQ(drawn[slider + 4 + 5], 164 - 4.8);
  EXPECT_DOUBLE_EQ(drawn[slider + 4 + 6], 164 + 4.8);
  // The field in column 2 shares the slider's row.
  int32_t field = slider + 4 + 12;
  EXPECT_EQ(drawn[field + 4 + 0], 300);
  EXPECT_EQ(drawn[field + 4 + 1], 400);
  EXPECT_DOUBLE_EQ(drawn[field + 4 + 2], 164 - 0.4 * 14);
  EXPECT_DOUBLE_EQ(drawn[field + 4 + 3], 164 + 0.4 * 14);
}

TEST(ControlStack, VerticalControlsDrawOnlySliders) {
  SubplotRecord s = stackSubplot();
  StackBuilder b;
  b.start().record(DisplayItemKindVertControls, {1});
  b.text("line");
  b.buttons(DisplayItemKindButton, 0, "g\tbtn").slider(-1, {5}, "sl");
  b.popup(1, -1, "menu", {"item"}).field(-1, "fld", "1");
  RecordingInterface r;
  std::string log = renderStack(b.cells, &s, &r);
  for (const char* absent : {"\"line\"", "\"g\"", "\"btn\"", "\"menu\"", "\"item\"", "\"fld\""})
    EXPECT_EQ(log.find(absent), std::string::npos) << absent;
  // One slider across the plot's width: its column at x 200, the label
  // above it at the plot's bottom, the track up the column.
  EXPECT_NE(log.find(textCall(200, 300, "sl", 8)), std::string::npos) << log;
  EXPECT_GT(countCalls(log, "drawImage"), 0);
}

TEST(ControlStack, OpenPopupIsDrawnLast) {
  SubplotRecord s = stackSubplot();
  StackBuilder b;
  b.start().popup(2, 1, "m", {"one", "two"}).text("after").popup(1, -1, "closed", {"x"});
  RecordingInterface r;
  std::string log = renderStack(b.cells, &s, &r);
  size_t after = log.find("\"after\""), closed = log.find("\"closed\""), open = log.find("\"one\"");
  ASSERT_NE(open, std::string::npos);
  EXPECT_LT(after, open);
  EXPECT_LT(closed, open);
  // It keeps its row and writes its geometry there.
  EXPECT_EQ(b.cells[5 + 4 + 7], 136 - 6);
}

// Selected and open items that are no item number (the most negative
// integer, NaN) draw a closed menu showing no item, without overflow.
TEST(ControlStack, PopupItemCellsOutOfRange) {
  for (double cell : {-2147483648.0, std::nan("")}) {
    SubplotRecord s = stackSubplot();
    StackBuilder b;
    b.start().popup(cell, cell, "m", {"one", "two"});
    RecordingInterface r;
    std::string log = renderStack(b.cells, &s, &r);
    EXPECT_NE(log.find("drawText 0 150 \"m\""), std::string::npos) << log;
    EXPECT_EQ(log.find("drawText 204.8 150 \"\" 0"), log.rfind("drawText")) << log;
  }
}

TEST(ControlStack, OnlyTheEditedFieldShowsItsSelection) {
  SubplotRecord s = stackSubplot();
  StackBuilder b;
  b.start().field(-1, "a", "123");
  int32_t second = int32_t(b.cells.size());
  b.field(-1, "b", "456");
  RecordingInterface r;
  RenderEditState edit{1, second, 1, 1};
  // Carets are 2-point lines; rows at 143 and 157.
  auto caretRows = [&](const RenderEditState& state) {
    std::vector<double> rows;
    for (const RecordedCall& c : recordedCalls(renderStack(b.cells, &s, &r, false, &state)))
      if (c.op == "drawPolyline" && c.x.size() == 2) rows.push_back(c.y[1]);
    return rows;
  };
  EXPECT_EQ(caretRows(edit), std::vector<double>{157 - 0.4 * 14});
  edit.editing = 0;
  EXPECT_EQ(caretRows(edit), std::vector<double>{});
}

TEST(ControlStack, DraggedSliderKeepsItsSavedRange) {
  SubplotRecord s = stackSubplot();
  StackBuilder b;
  b.start().slider(-1, {10}, "s");
  b.cells[5 + 1] = 7;  // id
  b.cells[5 + 2] = 1;  // index
  RecordingInterface r;
  r.interface.drawImage = nullptr;
  auto thumbX = [&]() {
    double x = -1;
    for (const RecordedCall& c : recordedCalls(renderStack(b.cells, &s, &r)))
      if (c.op == "drawPolyline") x = c.x[0];
    return x;
  };
  // Track from column 1 (x 200 on a 2-column row) to 400.
  EXPECT_EQ(thumbX(), 399.5);
  s.axisModes[AxisX] |= SubplotAxisHold;
  s.activeControlId = 7;
  s.activeControlIndex = 1;
  s.activeControlValues[0] = 0;
  s.activeControlValues[1] = 20;
  EXPECT_EQ(thumbX(), 299.5);
}

TEST(ControlStack, FontRecords) {
  SubplotRecord s = stackSubplot();
  StackBuilder b;
  b.marker(0).record(DisplayItemKindFontSet, withBytes({14, FontStyleBold, colourCell(0xFF0000FFu)},
                                                       std::string("Serif") + '\0'));
  b.text("t").record(DisplayItemKindFontReset, {});
  RecordingInterface r;
  std::string log = renderStack(b.cells, &s, &r, true);
  EXPECT_NE(log.find("selectFont \"Serif\" 14 1 0xFF0000FF\n"), std::string::npos) << log;
  EXPECT_NE(log.find("selectFont null 0 0 null"), std::string::npos);
  s.is3d = 1;
  log = renderStack(b.cells, &s, &r, true);
  EXPECT_EQ(countCalls(log, "selectFont"), 0);
}

}  // namespace control_stack_test
