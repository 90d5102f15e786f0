// Polygon sets, surfaces, lights, material, sensors and the camera
// commands over a list and subplot of their own.
#include <gtest/gtest.h>

#include <cmath>

#include "figures/camera_commands.h"
#include "figures/scale_commands.h"
#include "figures/scene_commands.h"
#include "figures/surfaces.h"
#include "kernel/base/kernel_status.h"
#include "records/subplot_view.h"
#include "tests/figures/plot_recorder.h"

namespace three_d_commands_test {

// Runs short command programs through a private command table and checks what they leave behind: a
// status, printed output, a textual list of drawing records and the subplot's fields. The drawing
// commands are judged mainly by their records, the camera commands by the subplot's camera fields
// and by values read back in the same program. Each test passes its sources to record(), which
// binds this table to recordWith(). The table ends with a row whose function is null. Rows that
// allow zero inputs and one output belong to settings that can also be queried.
const BuiltinRecord commandTable[] = {
    {reinterpret_cast<void*>(&command<plotpolyWorker>), 0, 0, "plotpoly", 4, 65, 0, 0},
    {reinterpret_cast<void*>(&command<meshWorker>), 0, 0, "mesh", 1, 65, 0, 0},
    {reinterpret_cast<void*>(&command<surfWorker>), 0, 0, "surf", 1, 65, 0, 0},
    {reinterpret_cast<void*>(&command<lightangleWorker>), 0, 0, "lightangle", 2, 3, 0, 0},
    {reinterpret_cast<void*>(&command<materialWorker>), 0, 0, "material", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&command<sensor3Worker>), 0, 0, "sensor3", 3, 65, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<camposWorker>), 0, 0, "campos", 0, 1, 0, 1},
    {reinterpret_cast<void*>(&settingCommand<camtargetWorker>), 0, 0, "camtarget", 0, 1, 0, 1},
    {reinterpret_cast<void*>(&settingCommand<camupWorker>), 0, 0, "camup", 0, 1, 0, 1},
    {reinterpret_cast<void*>(&settingCommand<camdollyWorker>), 0, 0, "camdolly", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<campanWorker>), 0, 0, "campan", 2, 2, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<camorbitWorker>), 0, 0, "camorbit", 1, 2, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<camrollWorker>), 0, 0, "camroll", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<camzoomWorker>), 0, 0, "camzoom", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<camvaWorker>), 0, 0, "camva", 0, 1, 0, 1},
    {reinterpret_cast<void*>(&settingCommand<camprojWorker>), 0, 0, "camproj", 0, 1, 0, 1},
    {reinterpret_cast<void*>(&settingCommand<daspectWorker>), 0, 0, "daspect", 0, 1, 0, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// The default capacity leaves ample room, so a program fails for its own reasons and not for lack
// of space. The overflow check passes a tight capacity instead, counted in list words.
Recorded record(const std::string& text, int32_t capacity = 1 << 22) {
  return recordWith(commandTable, text, capacity);
}

// An empty list means that the program must succeed and yet draw nothing, as surf does with a
// single row of values.
struct ListCase {
  const char* source;
  const char* list;  // without style tokens
};

TEST(ThreeDCommands, FacesRecords) {
  // In a faces record (17) the fourth number is the length of what follows. After the style code
  // come corners per face, vertex count, x, y, z, colours, face count and zero-based corners
  // packed two to a word. The fan over five points gives 0,1 2,0 2,3 0,3 4,0, which reads as
  // triangles 0 1 2, 0 2 3 and 0 3 4 plus a filler zero. An even number of corners is followed by
  // one whole extra word 0,0.
  const ListCase cases[] = {
      {"plotpoly(1:5, 1:5, 1:5, 'fan')",
       "76 -1 -1 1 0\n17 -1 1 34 1041 3 5 1 2 3 4 5 1 2 3 4 5 1 2 3 4 5 1 5 3 "
       "0,1 2,0 2,3 0,3 4,0\n"},
      {"plotpoly(1:4, 1:4, [4 3 2 1], 'strip', 'b*')",
       "76 -1 -1 1 0\n17 -1 1 30 1046 3 4 1 2 3 4 1 2 3 4 4 3 2 1 1 4 2 0,1 2,2 1,3 0,0\n"},
      // Three values in a row are one colour for all; red-green-blue per
      // vertex; one value for all.
      {"plotpoly(1:3, 1:3, 1:3, [5 6 7], [1 2 3], id = 4)",
       "76 -1 -1 1 0\n17 4 1 26 1217 3 3 1 2 3 1 2 3 1 2 3 5 6 7 1 0,1 2,0\n"},
      {"plotpoly([0 1], [0 1], [0 1], [1 0 0; 0 1 0], zeros(0, 3))",
       "76 -1 -1 1 0\n17 -1 1 25 1089 0 2 0 1 0 1 0 1 1 0 0 1 0 0 0 0,0\n"},
      {"plotpoly(1:3, 1:3, 1:3, [1 0 0], [1 2 3; 3 2 1], 'f', 'r', 9)",
       "76 -1 -1 1 0\n17 9 1 28 705 3 3 1 2 3 1 2 3 1 2 3 1 0 0 2 0,1 2,2 1,0 0,0\n"},
      // z absent: columns and rows number the grid.
      {"mesh([1 2; 3 4], 7)",
       "76 -1 -1 1 0\n17 -1 1 28 419 4 4 1 2 1 2 1 1 2 2 1 2 3 4 7 1 0,1 3,2 0,0\n"},
      {"surf([10 20], [1 2], [1 2; 3 4])",
       "76 -1 -1 1 0\n17 -1 1 29 1043 4 4 10 20 10 20 1 1 2 2 1 2 3 4 1 4 1 0,1 3,2 0,0\n"},
      {"surf([1 2; 3 4], 'f', 'r')",
       "76 -1 -1 1 0\n17 -1 1 29 529 4 4 1 2 1 2 1 1 2 2 1 2 3 4 1 4 1 0,1 3,2 0,0\n"},
      {"surf([1 2 3]); mesh(zeros(3, 1))", ""},
      {"material(0.5)", "76 -1 -1 1 0\n18 -1 -1 5 0.5 0.8 1 3 1\n"},
      {"material([1 2 3 4 5])", "76 -1 -1 1 0\n18 -1 -1 5 1 2 3 4 5\n"},
      {"lightangle(0, 0)", "76 -1 -1 1 0\n19 -1 -1 6 1 0 0 1 1 1\n"},
      {"lightangle([0 0], [0 0], [0.5 0 1])",
       "76 -1 -1 1 0\n19 -1 -1 12 1 0 0 0.5 0 1 1 0 0 0.5 0 1\n"},
      {"lightangle([], [])", "76 -1 -1 1 0\n19 -1 -1 0\n"},
      {"sensor3('p', 1:6, 4)", "76 -1 -1 1 0\n20 4 0 8 112 3 1 2 3 4 5 6\n"},
      {"sensor3('s', [1 2 3], 'point', 1:6, 2)",
       "76 -1 -1 1 0\n20 2 0 5 115 1 1 2 3\n20 2 0 8 112 2 1 2 3 4 5 6\n"},
  };
  for (const ListCase& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, 0) << c.source << ": " << r.err;
    // The stripped style tokens still count in the record lengths, as eight words. The five-point
    // fan shows 3 + 15 + 2 + 1 + 5 = 26 words, but its length field says 34.
    EXPECT_EQ(withoutStyles(r.list), c.list) << c.source;
  }
  // The subplot becomes 3-D and takes the vertices' limits.
  Recorded r = record("surf([10 20], [1 2], [1 2; 3 4])");
  EXPECT_TRUE(r.subplot.is3d);
  EXPECT_EQ(r.subplot.limitMin[AxisX], 10);
  EXPECT_EQ(r.subplot.limitMax[AxisZ], 4);
  // A style without fill draws its lines solid.
  r = record("surf([1 2; 3 4], 'fb', 'r')");
  EXPECT_NE(r.list.find("ls=_"), std::string::npos) << r.list;
}

// Status 20 goes with sizes that disagree, 21 with an argument of the wrong shape, 103 with a
// value out of range and 108 with unknown option text. Vertex numbers in the source count from 1,
// so 0 is refused with 29, and a fractional one with 28.
TEST(ThreeDCommands, Errors) {
  const struct {
    const char* source;
    int status;
  } cases[] = {
      {"plotpoly(1:3, 1:3, 1:3, [0 1 2])", 29},
      {"plotpoly(1:3, 1:3, 1:3, [1.5 2 3])", 28},
      {"plotpoly(1:3, 1:3, 1:3, [1 2; 2 3])", 21},
      {"plotpoly(1:3, 1:3, 1:3, 'fans')", 108},
      {"plotpoly(1:3, 1:3, 1:3, 'fan', 'fq')", 108},
      {"plotpoly(1:3, 1:3, 1:2, 'fan')", 20},
      {"plotpoly(1:3, 1:3, 1:3, [1 2], [1 2 3])", 20},
      {"plotpoly(1:3, 1:3, 1:3, [1 2], 'fan')", 21},
      {"mesh([1 2 3], [1 2 3], ones(3, 2))", 20},
      {"mesh(ones(3, 2), [1 2 3], ones(3, 2))", 20},
      {"surf([1 2; 3 4], ones(2, 2, 2))", 21},
      {"surf([1 2; 3 4], ones(3, 2))", 20},
      {"surf([1 2; 3 4], 'x')", 108},
      {"lightangle([0 1], 0)", 20},
      {"lightangle(0, 0, [1 2])", 21},
      {"lightangle(0, 0, [1 0 2])", 103},
      {"lightangle([0 1], [0 1], [1 0 0; 0 1 0; 0 0 1])", 20},
      {"material(1:6)", 21},
      {"sensor3('q', 1:3, 1)", 108},
      {"sensor3('s', [1 2], 1)", 21},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, c.status) << c.source << ": " << r.err;
    // A refused command must not leave even the leading 76 record behind.
    EXPECT_EQ(r.list, "") << c.source;
  }
  // A faces record that does not fit.
  Recorded r = record("surf(ones(3))", 5 + 4 + 8 + 3 + 27 + 2 + 1 + 9 - 1);
  // The sum is the exact need of a 3 by 3 surface: 5 words for the 76 record, 4 for the record
  // head, 8 of style, 3 of counts, 27 coordinates, 2 for colour, 1 face count and 9 of corners.
  // Four quads have 16 corners, hence 8 words and the extra one. That makes 59, so 58 must
  // overflow and 59 must fit.
  EXPECT_EQ(r.status, KernelErrorPlotOverflow);
  EXPECT_EQ(record("surf(ones(3))", 5 + 4 + 8 + 3 + 27 + 2 + 1 + 9).status, 0);
}

// Vectors go in as rows and are read back as 3 by 1 columns. The automatic position depends on the
// projection: the perspective one is 2.6 times the orthographic -3 -2 1.
TEST(ThreeDCommands, CameraSettings) {
  const struct {
    const char* source;
    const char* out;
  } cases[] = {
      {"camproj('o'); disp(camproj())", "orthographic\n"},
      {"camproj('p'); disp(camproj()); camproj('orthographic'); disp(camproj())",
       "perspective\northographic\n"},
      {"campos([1 2 3]); fprintf('%g ', campos()); fprintf('%d ', size(campos()))", "1 2 3 3 1 "},
      // Automatic again: the computed position.
      {"campos([1 2 3]); campos('auto'); fprintf('%g ', campos())", "-3 -2 1 "},
      {"camproj('p'); campos('auto'); fprintf('%g ', campos())", "-7.8 -5.2 2.6 "},
      {"camtarget([1 1 1]); camtarget('manual'); fprintf('%g ', camtarget())", "1 1 1 "},
      {"camup([1 0 0]); fprintf('%g ', camup())", "1 0 0 "},
      {"daspect([1 2 3]); fprintf('%g ', daspect())", "1 2 3 "},
      {"fprintf('%g ', camva()); camva(0); fprintf('%g ', camva())", "0 0 "},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, 0) << c.source << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.source;
    // Camera settings change the subplot alone and add no drawing records.
    EXPECT_EQ(r.list, "") << c.source;
  }
  Recorded r = record("campos([1 2 3]); camtarget([0 0 1]); camup([0 1 0])");
  // Fixing position, target and up vector leaves only bit 0x8 set; the sequence with zoom, dolly
  // and roll below clears the low four bits.
  EXPECT_EQ(r.subplot.cameraFlags, 0x8);
  EXPECT_EQ(r.subplot.cameraPosition[1], 2);
  r = record("camproj('p'); camzoom(2); camdolly([1 0 0]); camroll(0)");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.zoomFactor, 2);
  EXPECT_EQ(r.subplot.cameraTarget[0], 1);
  // The dolly shifts position and target together, so the automatic perspective x of -7.8 becomes
  // -6.8 while the target's x becomes 1. Zooming changes the factor and not the position.
  EXPECT_NEAR(r.subplot.cameraPosition[0], -6.8, 1e-12);
  EXPECT_EQ(r.subplot.cameraFlags & 0xF, 0);
  // Orbiting by a full turn comes back; angles are degrees.
  r = record("camorbit(360, 0)");
  EXPECT_NEAR(r.subplot.cameraPosition[0], -3, 1e-12);
  EXPECT_NEAR(r.subplot.cameraPosition[1], -2, 1e-12);
  r = record("camorbit(90)");
  // A quarter turn maps x, y to -y, x, taking -3, -2 to 2, -3. The second angle may be left out.
  EXPECT_NEAR(r.subplot.cameraPosition[0], 2, 1e-12);
  EXPECT_NEAR(r.subplot.cameraPosition[1], -3, 1e-12);
  r = record("surf([1 2; 3 4]); camproj('p'); camva(10); fprintf('%.12g ', camva())");
  EXPECT_EQ(r.out, "10 ");
  r = record("camproj('p'); campan(90, 0)");
  // Panning turns the view away from the computed target, so the target must stop being automatic.
  EXPECT_EQ(r.subplot.cameraFlags & CameraAutoTarget, 0);
}

// Only the single letter or the full projection name is accepted, so the prefix 'ortho' fails.
// Status 46 marks an argument of the wrong type, such as a cell. The view angle must stay below
// 180 and the zoom factor above 0.
TEST(ThreeDCommands, CameraErrors) {
  const struct {
    const char* source;
    int status;
  } cases[] = {
      {"camproj('ortho')", 108}, {"camproj(1)", 46},  {"campos([1 2])", 21},
      {"campos('x')", 108},      {"campos({1})", 46}, {"camdolly([1 2])", 21},
      {"camva(180)", 103},       {"camzoom(0)", 103}, {"camzoom(-1)", 103},
      {"campan({1}, 2)", 46},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, c.status) << c.source << ": " << r.err;
  }
}

}  // namespace three_d_commands_test
