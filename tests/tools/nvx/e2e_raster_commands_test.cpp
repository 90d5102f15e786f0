// End-to-end: pcolor and colormap typed at instance 0's prompt, the records
// `nvx --list` prints and the maps colormap answers.
#include <string>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_raster_commands_test {

using e2e::listing;

#define MARKER "76 -1 -1 1 0\n"
#define SHORT_STYLE "{lw=0,ls=none,flags=0x01,color=0xFF000000,fill=0xFF000000}"

class RasterListing : public testing::TestWithParam<e2e::Case> {};

TEST_P(RasterListing, PrintsExactly) {
  e2e::Outcome o = listing(GetParam().source);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RasterListing,
    testing::Values(
        // Samples as bytes in memory order: 0, 127, 255.
        e2e::Case{"image([0 0.5 1])", MARKER "10 -1 0 8 0 1 3 0 0 3 1 x007FFF0000000000\n"},
        e2e::Case{"image(uint16([1 258]), [1 2 3 5], 'e', 4)",
                  MARKER "11 4 0 8 2 1 2 1 3 1 2 x0100020100000000\n"},
        // Logical samples: false 0, true 255.
        e2e::Case{"image([true false; false true])",
                  MARKER "10 -1 0 8 0 2 2 0 0 2 2 xFF0000FF00000000\n"},
        e2e::Case{"image([1 0], [0 1], [0 0], '3')",
                  MARKER "10 -1 0 8 13 1 2 0 0 2 1 xFF0000FF00000000\n"},
        e2e::Case{"pcolor([1 2 3; 4 5 6])",
                  MARKER "12 -1 0 13 " SHORT_STYLE " 0 2 3 1 2 3 4 5 6\n"},
        // Coordinates per column and per row, and per cell; the id after
        // the style.
        e2e::Case{"pcolor([7 8], [9; 10], [1 2; 3 4], '', 5)",
                  MARKER "12 5 0 15 " SHORT_STYLE " 5 2 2 7 8 9 10 1 2 3 4\n"},
        // A colour alone edges the cells with a solid line; ' ' and 'f' do not.
        e2e::Case{"pcolor(1, 'k')", MARKER
                  "12 -1 0 8 {lw=0,ls=_,flags=0x00,color=0xFF000000,fill=0xFF000000} 0 1 1 1\n"},
        e2e::Case{"pcolor(1, 'R')", MARKER
                  "12 -1 0 8 {lw=0,ls=_,flags=0x02,color=0xFF0000FF,fill=0xFF000000} 0 1 1 1\n"},
        e2e::Case{"pcolor(1, ' ')", MARKER "12 -1 0 8 " SHORT_STYLE " 0 1 1 1\n"},
        e2e::Case{"pcolor([1 2], [3 4], [5 6], id=2)",
                  MARKER "12 2 0 13 " SHORT_STYLE " 10 1 2 1 2 3 4 5 6\n"},
        e2e::Case{"pcolor([])", MARKER},
        // A second map replaces the first; the records around it move down.
        e2e::Case{"colormap([1 0 0; 0 1 0]); pcolor(1); colormap([0 0 1])",
                  MARKER "12 -1 0 8 " SHORT_STYLE " 0 1 1 1\n13 -1 -1 4 1 0 0 1\n"},
        e2e::Case{"m = colormap(); if isempty(m), disp('none'), end\n"
                  "colormap([0.5 0 1; 1 1 1]);\n"
                  "if isequal(colormap(), [0.5 0 1; 1 1 1]), disp('same'), end",
                  "none\nsame\n" MARKER "13 -1 -1 7 2 0.5 1 0 1 1 1\n"}));

TEST(RasterListing, ErrorsLeaveTheListAsItWas) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"colormap([1 0 0]); colormap([1 2 0])", "Argument out of range"},
      {"colormap([1 0 0]); colormap([NaN 0 0])", "Argument out of range"},
      {"colormap([1 0 0]); colormap([1 0])", "Bad size"},
      {"colormap([1 0 0]); colormap({1, 0, 0})", "Wrong type"},
      {"colormap([1 0 0]); pcolor([1 2], [1 2 3], [1 2; 3 4])", "Incompatible size"},
      {"colormap([1 0 0]); image(int8([1 2]))", "Wrong type"},
      {"colormap([1 0 0]); image([1 2], [1 2 3])", "Bad size"},
      {"colormap([1 0 0]); image([1 2], [1 2 3], [1 2])", "Incompatible size"},
  };
  for (const Case& c : cases) {
    e2e::Outcome o = listing(c.source);
    EXPECT_EQ(o.exit, 1) << c.source;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.source << ": " << o.err;
    EXPECT_EQ(o.out, MARKER "13 -1 -1 4 1 1 0 0\n") << c.source;
  }
}

// A map that needs more room grows the kernel and runs again: one record.
TEST(RasterListing, ColormapGrowthRecordsOnce) {
  e2e::Outcome o =
      listing("colormap(zeros(1, 3)); colormap(ones(100000, 3))", EngineMinimumAreaBytes);
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  const std::string head = MARKER "13 -1 -1 300001 1e+05 ";
  ASSERT_EQ(o.out.compare(0, head.size(), head), 0) << o.out.substr(0, 80);
  EXPECT_EQ(o.out.find("\n13 ", head.size()), std::string::npos);
}

}  // namespace e2e_raster_commands_test
