// End-to-end: line, line3, circle, activeregion, bar, barh and quiver typed
// at instance 0's prompt, and the records `nvx --list` prints after the run.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_shape_commands_test {

using e2e::listing;

// The numbers of a listed record, without its style block.
std::vector<double> numbers(const std::string& line) {
  std::vector<double> out;
  std::istringstream in(line);
  for (std::string t; in >> t;)
    if (t[0] != '{') out.push_back(std::strtod(t.c_str(), nullptr));
  return out;
}

std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A record as its header and the numbers its payload ends with.
struct Expected {
  const char* header;
  const char* tail;
};

void expectRecord(const std::string& line, const Expected& e) {
  std::vector<double> got = numbers(line), head = numbers(e.header), tail = numbers(e.tail);
  ASSERT_GE(got.size(), head.size() + tail.size()) << line;
  for (size_t i = 0; i < head.size(); i++) EXPECT_EQ(got[i], head[i]) << line;
  size_t from = got.size() - tail.size();
  for (size_t i = 0; i < tail.size(); i++)
    EXPECT_NEAR(got[from + i], tail[i], 1e-12) << line << " at " << from + i;
}

struct RecordCase {
  const char* source;
  std::vector<Expected> records;  // after the section marker
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.source; }

class ShapeListing : public testing::TestWithParam<RecordCase> {};

TEST_P(ShapeListing, Records) {
  const RecordCase& c = GetParam();
  e2e::Outcome o = listing(c.source);
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = records(o.out);
  ASSERT_EQ(l.size(), c.records.size() + 1) << o.out;
  EXPECT_EQ(l[0], "76 -1 -1 1 0");
  for (size_t i = 0; i < c.records.size(); i++) expectRecord(l[i + 1], c.records[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ShapeListing,
    testing::Values(
        // A point and a direction: the line x - y = -1.
        RecordCase{"line([1 1], [1 2])", {{"5 -1 1 7", "1 -1 -1"}}},
        RecordCase{"line([1+2i 1], [1 2])", {{"5 -1 1 7", "1 -1 -1"}}},
        RecordCase{"line([1 2; 3 4], [5; 6], 'r', 4)",
                   {{"5 4 1 7", "1 2 5"}, {"5 4 2 7", "3 4 6"}}},
        RecordCase{"line([1 2], [5; 6], id=3)", {{"5 3 1 7", "1 2 5"}, {"5 3 2 7", "1 2 6"}}},
        RecordCase{"line(zeros(0, 2), [1 2])", {}},
        // Right-hand sides pair up into planes; a single row has a zero plane.
        RecordCase{"line3([1 0 0; 0 1 0], [1; 2])", {{"16 -1 1 12", "1 0 0 1 0 1 0 2"}}},
        RecordCase{"line3([1 0 0], 1)", {{"16 -1 1 12", "1 0 0 1 0 0 0 0"}}},
        // A point and the direction z: the planes y = 2 and x = 1.
        RecordCase{"line3([0 0 1], [1 2 3])", {{"16 -1 1 12", "0 1 0 2 -1 0 0 -1"}}},
        RecordCase{"circle([0 1], [0 0], 1)", {{"6 -1 -1 11", "2 0 1 0 0 1 1"}}},
        RecordCase{"circle([0 1], [0 0], [1 2], 'r,b', 9)",
                   {{"6 9 1 8", "1 0 0 1"}, {"6 9 2 8", "1 1 0 2"}}},
        RecordCase{"activeregion([0 1 1], [0 0 1], 7)", {{"14 7 -1 7", "3 0 1 1 0 0 1"}}},
        RecordCase{"activeregion(0, 2, 0, 1, id=3)", {{"14 3 -1 9", "4 0 2 2 0 0 0 1 1"}}}));

INSTANTIATE_TEST_SUITE_P(
    Bars, ShapeListing,
    testing::Values(
        RecordCase{"bar([1 2 3])", {{"8 -1 1 13", "0 0.8 3 1 2 3 1 2 3"}}},
        RecordCase{"bar([10 20 30], [1 2 3])", {{"8 -1 1 13", "0 8 3 10 20 30 1 2 3"}}},
        // Stacked (flag 4): running sums, the last row's record first.
        RecordCase{"bar([1 2; 3 4; 5 6], 's')",
                   {{"8 -1 1 11", "4 0.8 2 1 2 9 12"},
                    {"8 -1 2 11", "4 0.8 2 1 2 4 6"},
                    {"8 -1 3 11", "4 0.8 2 1 2 1 2"}}},
        // Values of both signs: positive ones stack up from 0 and negative
        // ones down, each on its own sum (row 2 of column 2 from 0 to 2, not
        // from -2 to 0 under row 1).
        RecordCase{"bar(1:3, [1 -2 3; 2 2 -1], 'stacked')",
                   {{"8 -1 1 13", "4 0.8 3 1 2 3 3 2 -1"}, {"8 -1 2 13", "4 0.8 3 1 2 3 1 -2 3"}}},
        RecordCase{"bar([-1 2; -2 1; 3 -4], 's')",
                   {{"8 -1 1 11", "4 0.8 2 1 2 3 -4"},
                    {"8 -1 2 11", "4 0.8 2 1 2 -3 3"},
                    {"8 -1 3 11", "4 0.8 2 1 2 -1 2"}}},
        // Grouped series share the step: spacing 0.8 / 1.8, width 0.8 of it.
        RecordCase{"barh([1 2; 3 4])",
                   {{"8 -1 1 11", "1 0.355555555555556 2 0.777777777777778 1.77777777777778 1 2"},
                    {"8 -1 2 11", "1 0.355555555555556 2 1.22222222222222 2.22222222222222 3 4"}}},
        // Interval bars: the second row of the pair, then the first.
        RecordCase{"bar([1 2; 3 4], 'i', 'r')", {{"8 -1 1 13", "2 0.8 2 1 2 3 4 1 2"}}},
        RecordCase{"bar([1 2], [5 6], [0.5 1], 'g', 'b', 4)", {{"8 4 1 11", "0 0.5 2 1 2 5 6"}}}));

// A legend without styles shows each series of a stacked bar chart in its
// row's colour (blue, red, green), counting only the items of its own
// subplot.
TEST(ShapeListing, LegendOfStackedBarsInTheirSubplot) {
  e2e::Outcome o = listing(
      "subplot(2, 1, 1); plot(1:3); bar([1 2; 3 4], 's'); subplot(2, 1, 2); "
      "bar([1 2; 3 4; 5 6], 's'); legend(sprintf('a\\nb\\nc'))");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = records(o.out);
  ASSERT_FALSE(l.empty());
  const std::string& legend = l.back();
  ASSERT_EQ(legend.rfind("62 ", 0), 0u) << o.out;
  std::vector<std::string> fills;
  for (size_t at = legend.find("fill=0x"); at != std::string::npos;
       at = legend.find("fill=0x", at + 1))
    fills.push_back(legend.substr(at + 5, 10));
  EXPECT_EQ(fills, (std::vector<std::string>{"0xFFFF0000", "0xFF0000FF", "0xFF008000"})) << legend;
}

// A legend without styles shows the columns of an area in their order,
// stacked or not (their records are written from the last column), and a
// plotted line in its own style.
TEST(ShapeListing, LegendOfAreaColumnsAndLinesInTheirOrder) {
  struct Case {
    const char* source;
    std::vector<std::string> fills;
  };
  const Case cases[] = {
      {"x = (0:0.1:3)'; area(x, [ones(31,1), 2*ones(31,1), 3*ones(31,1)]); "
       "legend(sprintf('one\\ntwo\\nthree'))",
       {"0xFFFF0000", "0xFF0000FF", "0xFF008000"}},
      {"x = (0:0.1:3)'; area([x x], [exp(-x), 0.5*ones(31,1)]); legend(sprintf('a\\nb'))",
       {"0xFFFF0000", "0xFF0000FF"}},
      // Items of several commands: the area's columns after a bar's.
      {"bar([1 2]); area([1 2; 3 4]); area([1 2 3]'); legend(sprintf('a\\nb\\nc\\nd'))",
       {"0xFFFF0000", "0xFFFF0000", "0xFF0000FF", "0xFFFF0000"}},
  };
  for (const Case& c : cases) {
    e2e::Outcome o = listing(c.source);
    ASSERT_EQ(o.exit, 0) << o.err;
    const std::string legend = records(o.out).back();
    ASSERT_EQ(legend.rfind("62 ", 0), 0u) << o.out;
    std::vector<std::string> fills;
    for (size_t at = legend.find("fill=0x"); at != std::string::npos;
         at = legend.find("fill=0x", at + 1))
      fills.push_back(legend.substr(at + 5, 10));
    EXPECT_EQ(fills, c.fills) << c.source << "\n" << legend;
  }
  e2e::Outcome o = listing("plot(1:3, [1 2 3; 3 2 1], 'r,g'); legend(sprintf('a\\nb'))");
  ASSERT_EQ(o.exit, 0) << o.err;
  const std::string legend = records(o.out).back();
  EXPECT_NE(legend.find("color=0xFF0000FF"), std::string::npos) << legend;
  EXPECT_NE(legend.find("color=0xFF008000"), std::string::npos) << legend;
}

// A value that is no number is a gap of its own: the sums after it go on
// from the values before it.
TEST(ShapeListing, StackedBarsStepOverValuesThatAreNoNumbers) {
  e2e::Outcome o = listing("bar([NaN 1; 2 2; -Inf -1], 's')");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = records(o.out);
  ASSERT_EQ(l.size(), 4u) << o.out;
  auto endsWith = [](const std::string& line, const std::string& tail) {
    return line.size() >= tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(l[1], " 1 2 -Inf -1")) << l[1];
  EXPECT_TRUE(endsWith(l[2], " 1 2 2 3")) << l[2];
  EXPECT_TRUE(endsWith(l[3], " 1 2 NaN 1")) << l[3];
}

TEST(ShapeListing, ErrorsRecordNothing) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"activeregion(1, 2, 3, 4)", "Too few input arguments"},
      {"activeregion(1, 2, 3, 4, 5, 6)", "Too many input arguments"},
      {"activeregion([1 2], 1, 3)", "Incompatible size"},
      {"line([1 2 3], 1)", "Bad size"},
      {"line([1 2; 3 4; 5 6], [1; 2])", "Incompatible size"},
      {"line3([1 0 0; 0 1 0; 0 0 1], [1; 2; 3])", "Bad size"},
      {"circle([1 2], [1 2 3], 1)", "Incompatible size"},
      {"bar([1 2; 3 4; 5 6], 'i')", "Bad size"},
      {"bar([1 2], 'q')", "Unknown option"},
      {"bar([1 2], [1 2 3])", "Incompatible size"},
      {"bar([1 2], [1 2], [1 2 3])", "Bad size"},
      {"quiver([1 2], [1 2 3])", "Incompatible size"},
      {"quiver(1:3, 1:2, [1 2; 3 4], [1 2; 3 4])", "Incompatible size"},
  };
  for (const Case& c : cases) {
    e2e::Outcome o = listing(c.source);
    EXPECT_EQ(o.exit, 1) << c.source;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.source << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.source;
  }
}

TEST(ShapeListing, QuiverShaftsAndHeads) {
  e2e::Outcome o = listing("quiver([1 0; 0 1], [0 1; 1 0])");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = records(o.out);
  ASSERT_EQ(l.size(), size_t(9)) << o.out;
  expectRecord(l[1], {"1 -1 -1 13", "2 1 1.9 1 1"});
  expectRecord(l[2], {"1 -1 -1 15", "3 1.6 1.9 1.6 1.15 1 0.85"});
  // Row 1, column 2: u = 0, v = 1 at (2, 1).
  expectRecord(l[3], {"1 -1 -1 13", "2 2 2 1 1.9"});
  // Coordinates per column and per row; the scale 0 draws u and v as given.
  o = listing("quiver([5 7], [1; 3], [1 0; 0 1], [0 1; 1 0], 0)");
  ASSERT_EQ(o.exit, 0) << o.err;
  l = records(o.out);
  ASSERT_EQ(l.size(), size_t(9)) << o.out;
  expectRecord(l[1], {"1 -1 -1 13", "2 5 6 1 1"});
  expectRecord(l[7], {"1 -1 -1 13", "2 7 8 3 3"});
}

// A single row, column or point has no spacing of its own: the records stay
// finite.
TEST(ShapeListing, QuiverOfOneLineStaysFinite) {
  for (const char* source : {"quiver([1 2], [0 1])", "quiver([1; 2], [0; 1])", "quiver(1, 1)"}) {
    e2e::Outcome o = listing(source);
    ASSERT_EQ(o.exit, 0) << source << ": " << o.err;
    std::vector<std::string> l = records(o.out);
    ASSERT_GE(l.size(), size_t(3)) << source;
    for (const std::string& line : l)
      for (double v : numbers(line)) EXPECT_TRUE(std::isfinite(v)) << source << ": " << line;
  }
}

// Records that do not fit grow the kernel and run the command again: the
// records are written once.
TEST(ShapeListing, GrowthRecordsOnce) {
  // The call that overflows runs again on its arguments as they were: the
  // named and the positional id taken out of them on the first try are
  // there again.
  const char* sources[] = {"quiver(ones(60), ones(60))", "bar(ones(3, 20000), 's')",
                           "for k = 1:3000, line([1 2], k, id=4); end",
                           "for k = 1:3000, circle(k, 0, 1, 'r', 5); end"};
  const size_t counts[] = {7200, 3, 3000, 3000};
  for (int i = 0; i < 4; i++) {
    e2e::Outcome o = listing(sources[i], EngineMinimumAreaBytes);
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
    std::vector<std::string> l = records(o.out);
    ASSERT_EQ(l.size(), counts[i] + 1) << sources[i];
    if (i == 1) {
      EXPECT_EQ(numbers(l.back()).back(), 1.0);
    }
  }
}

}  // namespace e2e_shape_commands_test
