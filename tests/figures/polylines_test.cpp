// plot, area, polar and fplot recording into a list of their own: Nuvex
// source in, the list as text out, from the smallest block under the test
// host's grow-and-retry driver.
#include "figures/polylines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/frames.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"
#include "records/display_list_text.h"
#include "records/subplot_scales.h"
#include "tests/figures/plot_recorder.h"
#include "tests/support/test_host.h"

namespace polylines_test {

const BuiltinRecord commandTable[] = {
    {reinterpret_cast<void*>(&command<plot2dWorker>), 0, 0, "plot", 1, 65, 0, 0},
    {reinterpret_cast<void*>(&command<plot3dWorker>), 0, 0, "plot3", 3, 65, 0, 0},
    {reinterpret_cast<void*>(&command<areaWorker>), 0, 0, "area", 1, 65, 0, 0},
    {reinterpret_cast<void*>(&command<polarWorker>), 0, 0, "polar", 2, 65, 0, 0},
    {reinterpret_cast<void*>(&inPlaceCommand<fplotWorker>), 0, 0, "fplot", 1, 65, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

Recorded record(const std::string& text, int32_t capacity = 1 << 22,
                int64_t areaBytes = EngineMinimumAreaBytes) {
  return recordWith(commandTable, text, capacity, areaBytes);
}

TEST(DisplayList, SectionMarkerNeedsFiveFreeCells) {
  std::vector<double> list = {3, -1, -1, 1, 9, 0, 0, 0, 0, 0};
  int32_t fill = 5;
  EXPECT_FALSE(appendSubplotSectionMarker(list.data(), 9, &fill, 2));
  EXPECT_EQ(fill, 5);
  EXPECT_TRUE(appendSubplotSectionMarker(list.data(), 10, &fill, 2));
  EXPECT_EQ(fill, 10);
  EXPECT_EQ(list[9], 2);
  std::string text;
  appendDisplayListText(list.data(), fill, &text);
  EXPECT_EQ(text, "3 -1 -1 1 9\n76 -1 -1 1 2\n");
}

TEST(DisplayList, WalkingAndPrintingRecords) {
  // A text record, a font reset of length 0, a style record and a damaged tail.
  std::vector<double> list(40, 0);
  writeDisplayRecordHeader(list.data(), 0, DisplayItemKindText, -1, -1, 3);
  list[4] = 10;
  writeDisplayText(&list[5], "say \"hi\"\n!", 10);
  writeDisplayRecordHeader(list.data(), 7, DisplayItemKindFontReset, -1, -1, 0);
  PlotStyle style;
  initPlotStyle(&style);
  style.marker = 'o';
  writeDisplayRecordHeader(list.data(), 11, DisplayItemKindLine, 4, 2, 7);
  packPlotStyle(list.data(), 11, &style, true);
  list[19] = 0.1;
  list[20] = -2.5;
  list[21] = INFINITY;
  list[22] = 7;
  list[23] = -1;
  list[25] = 0.5;  // a length that is not a count
  EXPECT_EQ(nextDisplayRecord(list.data(), 40, 0), 7);
  EXPECT_EQ(nextDisplayRecord(list.data(), 40, 7), 11);
  EXPECT_EQ(nextDisplayRecord(list.data(), 40, 11), 22);
  EXPECT_EQ(nextDisplayRecord(list.data(), 40, 22), -1);
  EXPECT_EQ(nextDisplayRecord(list.data(), 21, 11), -1);
  list[7 + DisplayCellLength] = 5.9e112;  // range is checked before any conversion
  EXPECT_EQ(nextDisplayRecord(list.data(), 40, 7), -1);
  list[7 + DisplayCellLength] = 0;
  std::string text;
  appendDisplayListText(list.data(), 26, &text);
  EXPECT_EQ(text,
            "57 -1 -1 3 10 \"say \\\"hi\\\"\\x0A!\"\n"
            "75 -1 -1 0\n"
            "5 4 2 7 {lw=0,ls=_,flags=0x01,color=0xFF000000,fill=0xFF000000} 0.1 -2.5 Inf\n"
            "7 -1 0 0.5\n");
}

struct ListCase {
  const char* source;
  const char* list;  // without style tokens
};

TEST(Polylines, RecordsOfPlotAreaAndPolar) {
  const ListCase cases[] = {
      {"plot([4 5 6])", "76 -1 -1 1 0\n1 -1 1 15 3 1 2 3 4 5 6\n"},
      {"plot([1;2;3])", "76 -1 -1 1 0\n1 -1 1 11 1 1 1\n1 -1 2 11 1 1 2\n1 -1 3 11 1 1 3\n"},
      {"plot([1 2], [3 4], 'r', 5)", "76 -1 -1 1 0\n1 5 1 13 2 1 2 3 4\n"},
      {"plot([1 2], [3 4], id = 5)", "76 -1 -1 1 0\n1 5 1 13 2 1 2 3 4\n"},
      {"plot([1+2i 3])", "76 -1 -1 1 0\n1 -1 1 13 2 1 2 1 3\n"},
      // One x row for two y rows, one y column for every point.
      {"plot([1 2], [3 4; 5 6]); plot([1 2; 3 4], [7; 8])",
       "76 -1 -1 1 0\n1 -1 1 13 2 1 2 3 4\n1 -1 2 13 2 1 2 5 6\n"
       "1 -1 1 13 2 1 2 7 7\n1 -1 2 13 2 3 4 8 8\n"},
      {"plot([1 2 3], [4 5 6], 's')", "76 -1 -1 1 0\n1 -1 1 19 5 1 2 2 3 3 4 4 5 5 6\n"},
      {"plot3([1 2], [3 4], [5 6])", "76 -1 -1 1 0\n15 -1 1 15 2 1 2 3 4 5 6\n"},
      {"plot([]); plot(zeros(0, 3))", "76 -1 -1 1 0\n"},
      // The second band reaches down to the first band's sums.
      {"area([1 2; 3 4])",
       "76 -1 -1 1 0\n4 -1 2 17 4 1 2 2 1 3 7 3 1\n4 -1 1 17 4 1 2 2 1 1 3 0 0\n"},
      {"area([1; 2], [3; 5], -1)", "76 -1 -1 1 0\n4 -1 1 17 4 1 2 2 1 3 5 -1 -1\n"},
      {"area([1; 2], [1 2; 3 4], 'r', 9)",
       "76 -1 -1 1 0\n4 9 2 17 4 1 2 2 1 3 7 3 1\n4 9 1 17 4 1 2 2 1 1 3 0 0\n"},
      {"area([10 20; 30 40], [1 2; 3 4])",
       "76 -1 -1 1 0\n4 -1 2 17 4 20 40 40 20 2 4 0 0\n4 -1 1 17 4 10 30 30 10 1 3 0 0\n"},
      {"polar([0 0], [1 2])", "76 -1 -1 1 0\n1 -1 1 13 2 1 2 0 0\n"},
      {"polar([0 0], [1 2; 3 4], 'b', 3)",
       "76 -1 -1 1 0\n1 3 1 13 2 1 2 0 0\n1 3 2 13 2 3 4 0 0\n"},
  };
  for (const ListCase& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, 0) << c.source << ": " << r.err;
    EXPECT_EQ(withoutStyles(r.list), c.list) << c.source;
  }
}

TEST(Polylines, StylesOfTheRecords) {
  Recorded r = record("plot([4 5 6])");
  EXPECT_EQ(lines(r.list)[1],
            "1 -1 1 15 {lw=0,ls=_,flags=0x01,color=0xFF000000,fill=0xFF000000,ms=0,marker=none,"
            "edge=0xFF000000,face=0xFFFFFFFF} 3 1 2 3 4 5 6");
  // Default areas: no line, filled with the colours of the table, last first.
  r = record("area([1 2 3])");
  std::vector<std::string> l = lines(r.list);
  ASSERT_EQ(l.size(), 4u) << r.list;
  EXPECT_NE(l[1].find("ls=none,flags=0x04,color=0xFF000000,fill=0xFF008000"), std::string::npos);
  EXPECT_NE(l[3].find("fill=0xFFFF0000"), std::string::npos);
  // A style list cycles over the rows.
  r = record("plot([1 2; 3 4; 5 6], 'rg')");
  l = lines(r.list);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_NE(l[1].find("color=0xFF0000FF"), std::string::npos);
  EXPECT_NE(l[2].find("color=0xFF008000"), std::string::npos);
  EXPECT_NE(l[3].find("color=0xFF0000FF"), std::string::npos);
}

TEST(Polylines, StyleStringsWithUnusedStyles) {
  // A style takes one colour and one line or marker character: what follows
  // begins a style that a single line never uses, and plot says so once.
  const char* tail =
      " ignored (a style takes one colour and one line or marker character; separate styles "
      "with commas)\n";
  const struct {
    const char* source;
    const char* warning;  // before the common tail; empty: no warning
  } cases[] = {
      {"plot(1:3, 'ro-')", "Warning: plot: style 'ro-' uses 'ro': '-'"},
      {"plot(1:3, 'r-o')", "Warning: plot: style 'r-o' uses 'r-': 'o'"},
      {"plot([1 2 3; 4 5 6], 'r-gob')", "Warning: plot: style 'r-gob' uses 'r-go': 'b'"},
      {"plot3(1:3, 1:3, 1:3, 'b:x')", "Warning: plot3: style 'b:x' uses 'b:': 'x'"},
      // Every style used, or styles listed with commas on purpose.
      {"plot([1 2 3; 4 5 6], 'ro-')", ""},
      {"plot(1:3, 'ro')", ""},
      {"plot(1:3, 'r,g')", ""},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, 0) << c.source << ": " << r.err;
    EXPECT_EQ(r.err, *c.warning ? std::string(c.warning) + tail : "") << c.source;
  }
  // A call run again after the list grows warns on the run that records.
  Recorded r = record("plot(1:3, 'ro-')", 5 + 18);
  EXPECT_EQ(r.status, KernelErrorPlotOverflow);
  EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
}

TEST(Polylines, Errors) {
  const struct {
    const char* source;
    int status;
  } cases[] = {
      {"plot(1, 2, 3, 4, 5)", 45},    {"plot([1 2 3], [1 2])", 20},
      {"plot('r', 1, 2)", 45},        {"area(1, 2, 3, 4)", 107},
      {"area([1 2 3], [1 2])", 20},   {"polar([1 2], [1 2 3])", 20},
      {"polar(1, 2, 3)", 45},         {"fplot(3)", 46},
      {"fplot(@(x) x, [1 2 3])", 21}, {"plot(1, bogus = 2)", 130},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, c.status) << c.source << ": " << r.err;
    EXPECT_EQ(r.list, "") << c.source;
  }
}

TEST(Polylines, AFullListTakesNothing) {
  // Room for the marker and one record of three points, not for a second.
  Recorded r = record("plot([1 2 3]); plot([1 2 3])", 5 + 19);
  EXPECT_EQ(r.status, KernelErrorPlotOverflow);
  EXPECT_EQ(withoutStyles(r.list), "76 -1 -1 1 0\n1 -1 1 15 3 1 2 3 1 2 3\n");
  r = record("plot([1 2 3])", 5 + 18);
  EXPECT_EQ(r.status, KernelErrorPlotOverflow);
  EXPECT_EQ(r.list, "");
  r = record("area([1 2 3; 4 5 6])", 5 + 3 * 21 - 1);
  EXPECT_EQ(r.status, KernelErrorPlotOverflow);
  EXPECT_EQ(r.list, "");
}

TEST(Polylines, RecordingWidensTheLimits) {
  Recorder rec(1000);
  recorder = &rec;
  TestHost host(1 << 22);
  ASSERT_EQ(host.run([](EngineContext* c) { return registerEngineTables(c); }), 0);
  ASSERT_EQ(host.registerTable(commandTable), 0);
  resetToBaseFrame(host.ctx());
  std::string text = "plot([1 5], [-2 3], 't'); polar([0 1], [1 1])";
  ASSERT_EQ(host.run([&text](EngineContext* c) {
    return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false, true,
                             false, true, true, false);
  }),
            0);
  ASSERT_EQ(host.run([](EngineContext* c) { return executeBytecode(c, 0); }), 0);
  double x0, x1, y0, y1, z0, z1;
  getSubplotLimits(&rec.subplot, &x0, &x1, &y0, &y1, &z0, &z1);
  EXPECT_EQ(x0, std::cos(1.0));
  EXPECT_EQ(x1, 5);
  EXPECT_EQ(y0, -2);
  EXPECT_EQ(y1, 3);
  EXPECT_TRUE(rec.subplot.scaleFlags & ScaleEqual);
  EXPECT_EQ(rec.subplot.polar, 1);
  recorder = nullptr;
}

TEST(FunctionPlot, ConstantAndSquare) {
  Recorded r = record("fplot(@(x) 3)");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = lines(r.list);
  ASSERT_EQ(l.size(), 2u);
  std::vector<double> v = values(l[1]);
  ASSERT_GE(v.size(), 5u);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 1);
  int m = int(v[4]);
  ASSERT_EQ(v.size(), size_t(5 + 2 * m));
  EXPECT_EQ(v[5], -5);
  EXPECT_EQ(v[4 + m], 5);
  for (int k = 0; k < m; k++) {
    EXPECT_EQ(v[5 + m + k], 3);
    if (k > 0) {
      EXPECT_LE(v[5 + k] - v[4 + k], 0.1 + 1e-12);
    }
  }
  r = record("fplot(@(x) x.^2, [0 1])");
  ASSERT_EQ(r.status, 0) << r.err;
  v = values(lines(r.list)[1]);
  m = int(v[4]);
  EXPECT_EQ(v[5], 0);
  EXPECT_EQ(v[4 + m], 1);
  for (int k = 0; k < m; k++) EXPECT_EQ(v[5 + m + k], v[5 + k] * v[5 + k]);
}

TEST(FunctionPlot, ExtraArgumentsStyleIdAndGrowth) {
  // Extra arguments from the fifth on go to the function; the block grows
  // under the calls.
  Recorded r = record("fplot(@(x, a, b) a * x + b, [0 2], 'r', 4, 10, 1)");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = lines(r.list);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[1].find("color=0xFF0000FF"), std::string::npos);
  std::vector<double> v = values(l[1]);
  EXPECT_EQ(v[1], 4);
  int m = int(v[4]);
  for (int k = 0; k < m; k++) EXPECT_EQ(v[5 + m + k], 10 * v[5 + k] + 1);
  EXPECT_EQ(record("fplot(@(x) sin(x), id = 7)").list.find("1 7 1 "), 13u);
  // A function that gives no number.
  r = record("fplot(@(x) 'ab')");
  EXPECT_EQ(r.status, 45);
  EXPECT_EQ(r.list, "76 -1 -1 1 0\n");
}

}  // namespace polylines_test
