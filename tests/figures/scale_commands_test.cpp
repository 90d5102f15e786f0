// The scale, label and option commands over a list and subplot of their
// own: Nuvex source in, list text, printed answers or subplot state out.
#include "figures/scale_commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "figures/bar_commands.h"
#include "figures/polylines.h"
#include "kernel/base/kernel_status.h"
#include "records/scale_lock.h"
#include "records/subplot_zoom.h"
#include "tests/figures/plot_recorder.h"

namespace scale_commands_test {

const BuiltinRecord commandTable[] = {
    {reinterpret_cast<void*>(&command<plot2dWorker>), 0, 0, "plot", 1, 65, 0, 0},
    {reinterpret_cast<void*>(&command<areaWorker>), 0, 0, "area", 1, 65, 0, 0},
    {reinterpret_cast<void*>(&command<barWorker>), 0, 0, "bar", 1, 65, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<scaleWorker>), 0, 0, "scale", 0, 3, 0, 2},
    {reinterpret_cast<void*>(&settingCommand<altscaleWorker>), 0, 0, "altscale", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<daspectWorker>), 0, 0, "daspect", 0, 1, 0, 1},
    {reinterpret_cast<void*>(&settingCommand<scalefactorWorker>), 0, 0, "scalefactor", 0, 1, 0, 1},
    {reinterpret_cast<void*>(&settingCommand<plotoptionWorker>), 0, 0, "plotoption", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<labelWorker>), 0, 0, "label", 1, 3, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<titleWorker>), 0, 0, "title", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<ticksWorker>), 0, 0, "ticks", 2, 4, 0, 0},
    {reinterpret_cast<void*>(&settingCommand<legendWorker>), 0, 0, "legend", 1, 2, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

Recorded record(const std::string& text, int32_t capacity = 1 << 22) {
  return recordWith(commandTable, text, capacity);
}

template <typename Prepare>
Recorded recordOn(const std::string& text, Prepare prepare) {
  return recordWith(commandTable, text, 1 << 22, EngineMinimumAreaBytes, prepare);
}

TEST(ScaleCommands, ScaleBitsSecondaryWordAndLimits) {
  const struct {
    const char* source;
    int32_t bits, secondary;
  } cases[] = {
      {"scale('equal')", 0x40, 0},
      {"scale('equal/loglog')", 0x40, 3},
      {"scale('logdb')", 0x11, 0x13},
      {"scale('pixel/lindb')", 0x200, 0x12},
      {"scale(1 + 64 + 4096)", 0x43, 0},
      {"scale(128, 65)", 0x10, 0x3},
      {"scale('loglog', [1 10 1 10])", 3, 3},
      // The first scale of a drawing fixes the logarithm bits.
      {"scale('loglog'); scale('lindb')", 0x3, 0x12},
      {"scale('lock')", 0, 0},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    ASSERT_EQ(r.status, 0) << c.source << ": " << r.err;
    EXPECT_EQ(r.subplot.scaleFlags, c.bits) << c.source;
    EXPECT_EQ(r.subplot.secondaryScale, c.secondary) << c.source;
    EXPECT_EQ(withoutStyles(r.list), "76 -1 -1 1 0\n") << c.source;
  }
  // Automatic limits are still growing while the handler runs: only axes
  // whose limits were set or locked answer their ranges.
  const struct {
    const char* source;
    const char* out;
  } answers[] = {
      {"plot([1 10 100]); scale('loglin'); [k, l] = scale(); disp(k); disp(size(l))",
       "loglin\n         0         0\n"},
      // Set limits answer their visible ranges, margins included.
      {"plot([1 10 100]); scale([2 5]); disp(scale())", "    1.9375    5.0625\n"},
      {"plot([1 10 100]); scale([2 5 -1 1]); disp(scale())",
       "    1.9375    5.0625   -1.0417    1.0417\n"},
  };
  for (const auto& c : answers) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, 0) << c.source << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.source;
  }
}

// A later call that asks for other logarithmic or dB axes keeps the first
// call's and says so once for the subplot; the same axes again say nothing.
TEST(ScaleCommands, OtherAxesOfALaterCallAreToldOnce) {
  const char warning[] =
      "Warning: scale: the subplot keeps the logarithmic and dB axes of its first scale call; "
      "draw these axes in another subplot\n";
  const struct {
    const char* source;
    int warnings;
  } cases[] = {
      {"scale('logdb'); scale('equal', [-2 2 -2 2]); scale('equal'); scale('linlin')", 1},
      {"scale('loglog'); scale('loglog', [1 10 1 10]); scale('loglog')", 0},
      {"scale('lindb', [0 1 -40 0]); scale('linlin', [0 1 0 1 0 1])", 1},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    ASSERT_EQ(r.status, 0) << c.source << ": " << r.err;
    std::string expected;
    for (int i = 0; i < c.warnings; i++) expected += warning;
    EXPECT_EQ(r.err, expected) << c.source;
  }
}

TEST(ScaleCommands, ExplicitAndLockedLimits) {
  Recorded r = record("scale([0 10 -1 1])");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.limitMin[AxisX], 0);
  EXPECT_EQ(r.subplot.limitMax[AxisY], 1);
  EXPECT_EQ(r.subplot.axisModes[AxisX], SubplotAxisSet);
  r = record("scale([0 1 0 2 0 3])");
  EXPECT_TRUE(r.subplot.is3d);
  EXPECT_EQ(r.subplot.limitMax[AxisZ], 3);
  r = record("scale('lock', [0 10])");
  EXPECT_EQ(r.subplot.limitMax[AxisX], 10);
  EXPECT_TRUE(isSubplotXLocked(&r.subplot));
  EXPECT_FALSE(isSubplotScaleLocked(&r.subplot));
  // The user zoomed the locked axis: the drawing keeps the zoom.
  r = recordOn("scale('lock', [0 10])", [](SubplotRecord* s) {
    setSubplotLimits(s, 0, 10, 0, 10);
    zoomSubplotToRect(s, 400, 400, 500, 500);
  });
  EXPECT_EQ(r.subplot.limitMin[AxisX], 2);
  EXPECT_EQ(r.subplot.limitMax[AxisX], 7);
  // 'lock' alone locks a drawn subplot on its first drawing only.
  r = record("plot([1 2]); scale('lock')");
  EXPECT_TRUE(isSubplotScaleLocked(&r.subplot));
  r = recordOn("plot([1 2]); scale('lock')", [](SubplotRecord* s) { s->firstDrawingDone = 1; });
  EXPECT_FALSE(isSubplotScaleLocked(&r.subplot));
}

TEST(ScaleCommands, Errors) {
  const struct {
    const char* source;
    int status;
  } cases[] = {
      {"scale([0 1], 'lock')", 107},
      {"scale([0 1 2])", 107},
      {"scale(1, 2, 3)", 107},
      {"scale('bogus')", 108},
      {"scale('equal/lin')", 108},
      {"scale('equal/equal')", 108},
      {"k = scale('equal')", 124},
      {"daspect([1 2])", 21},
      {"daspect({1})", 46},
      {"daspect([1 0 1])", 103},
      {"scalefactor([1 2 3 4])", 21},
      {"scalefactor([])", 21},
      {"plotoption('bogus')", 108},
      {"plotoption('nofullgrid')", 108},
      {"plotoption('xxlegend')", 108},
      {"plotoption(3)", 46},
      {"ticks('z', [1 2])", 107},
      {"ticks(3, [1 2])", 107},
      {"ticks('x', [1 2], 'f', [1 2])", 45},
      {"label(1)", 46},
      {"legend('a', 5)", 45},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, c.status) << c.source << ": " << r.err;
    EXPECT_EQ(r.list, "") << c.source;
  }
}

TEST(ScaleCommands, RecordsOfAltscaleTicksAndLegend) {
  Recorded r = record("altscale(true); altscale(0)");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.list, "76 -1 -1 1 0\n64 -1 -1 1 1\n64 -1 -1 1 0\n");
  EXPECT_EQ(r.subplot.hasAlternateScale, 1);
  EXPECT_EQ(r.subplot.rangeUsesAlternate, 0);
  // Ticks take no marker and clear the axis' own ticks and labels.
  r = record("ticks('Y', [1 2], [10 20])");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.list, "63 -1 -1 8 1 2 1 2 2 10 20 0\n");
  EXPECT_EQ(r.subplot.optionFlags & 0xAA, 0x0A);
  r = record("ticks(1, [5 6 7], '%g')");
  EXPECT_EQ(r.list.substr(0, 25), "63 -1 -1 8 0 3 5 6 7 0 2 ") << r.list;
  // One line ended by a newline is one line; each line takes a style.
  r = record("legend(['one', char(10)]); legend(['a', char(10), 'b'], 'rg'); legend('')");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = lines(r.list);
  ASSERT_EQ(l.size(), 3u) << r.list;
  EXPECT_EQ(withoutStyles(l[1]), "62 -1 -1 11 1 4 \"one\\x0A\"");
  EXPECT_EQ(withoutStyles(l[2]), "62 -1 -1 19 2 3 \"a\\x0Ab\"");
  EXPECT_NE(l[2].find("color=0xFF0000FF"), std::string::npos);
  EXPECT_NE(l[2].find("color=0xFF008000"), std::string::npos);
  EXPECT_TRUE(r.subplot.optionFlags & OptionLegend);
  // Without styles, the entry of an area or a bar shows its fill; a line
  // and an entry beyond the items keep the default style.
  r = record("plot([1 2]); area([1; 2; 3]); bar([1 2]); legend(sprintf('p\\na\\nb\\nc'))");
  ASSERT_EQ(r.status, 0) << r.err;
  l = lines(r.list);
  ASSERT_FALSE(l.empty());
  std::string entries = l.back();
  EXPECT_EQ(entries.rfind("62 ", 0), 0u) << r.list;
  size_t first = entries.find("{lw"), second = entries.find("{lw", first + 1),
         third = entries.find("{lw", second + 1), fourth = entries.find("{lw", third + 1);
  ASSERT_NE(fourth, std::string::npos) << entries;
  EXPECT_EQ(entries.substr(first, second - first).find("flags=0x04"), std::string::npos);
  EXPECT_NE(
      entries.substr(second, third - second).find("flags=0x04,color=0xFF000000,fill=0xFFFF0000"),
      std::string::npos)
      << entries;
  EXPECT_NE(
      entries.substr(third, fourth - third).find("flags=0x04,color=0xFFFF0000,fill=0xFFFF0000"),
      std::string::npos)
      << entries;
  EXPECT_EQ(entries.substr(fourth).find("flags=0x04"), std::string::npos) << entries;
  // Full lists fail without writing.
  EXPECT_EQ(record("ticks('x', [1 2 3])", 10).status, KernelErrorPlotOverflow);
  r = record("legend('abc')", 5 + 14);
  EXPECT_EQ(r.status, KernelErrorPlotOverflow);
  EXPECT_EQ(r.list, "");
}

// The fill colour of each entry of the legend record (the last line), or
// "-" for an entry drawn without a fill.
std::vector<std::string> legendFills(const std::string& list) {
  std::vector<std::string> l = lines(list);
  std::vector<std::string> fills;
  if (l.empty() || l.back().rfind("62 ", 0) != 0) return fills;
  const std::string& entries = l.back();
  for (size_t at = entries.find("{lw"); at != std::string::npos;) {
    size_t next = entries.find("{lw", at + 1);
    std::string entry = entries.substr(at, next == std::string::npos ? next : next - at);
    size_t fill = entry.find("fill=");
    fills.push_back(entry.find("flags=0x04") == std::string::npos || fill == std::string::npos
                        ? "-"
                        : entry.substr(fill + 5, 10));
    at = next;
  }
  return fills;
}

TEST(ScaleCommands, LegendEntriesFollowTheRowsOfStackedBars) {
  // Stacked bars record their rows from the last; entry i still shows the
  // i-th row's colour (blue, red, green), around a line and grouped bars.
  const std::string blue = "0xFFFF0000", red = "0xFF0000FF", green = "0xFF008000";
  struct Case {
    const char* source;
    std::vector<std::string> fills;
  } cases[] = {
      {"bar([1 2; 3 4; 5 6], 's'); legend(sprintf('a\\nb\\nc'))", {blue, red, green}},
      {"bar([1 2; 3 4], 'S'); legend(sprintf('a\\nb'))", {blue, red}},
      {"plot([1 2]); bar([1 2; 3 4; 5 6], 's'); bar([1 2; 3 4]); "
       "legend(sprintf('p\\na\\nb\\nc\\nd\\ne'))",
       {"-", blue, red, green, blue, red}},
      {"bar([1 2; 3 4], 's'); bar([1 2; 3 4], 's'); legend(sprintf('a\\nb\\nc\\nd'))",
       {blue, red, blue, red}},
      {"bar([1 2; 3 4], 's', 'r,b'); legend(sprintf('a\\nb'))", {red, blue}},
  };
  for (const Case& c : cases) {
    Recorded r = record(c.source);
    ASSERT_EQ(r.status, 0) << c.source << ": " << r.err;
    EXPECT_EQ(legendFills(r.list), c.fills) << c.source << "\n" << r.list;
  }
}

TEST(ScaleCommands, OptionsTextsAndFactors) {
  const struct {
    const char* option;
    int32_t set, cleared, camera;
  } cases[] = {
      {"noframe", 0, 0x8000, 0},
      {"nomargin", 0, 0x100000, 0},
      {"legend", 0x20000, 0, 0},
      {"xygrid", 0x44, 0, 0},
      {"noxgrid", 0, 0x4, 0},
      {"grid", 0x2000, 0x5000, 0},
      {"nogrid", 0x1000, 0x6000, 0},
      {"fullgrid", 0x4000, 0x3000, 0},
      {"tllegend", 0x40000, 0x80000, 0},
      {"bllegend", 0xC0000, 0, 0},
      {"nofill3d", 0, 0, 0xF},
      {"fill3d", 0, 0, 0x1F},
  };
  for (const auto& c : cases) {
    std::string source = std::string("plotoption('") + c.option + "')";
    Recorded r = recordOn(source, [&c](SubplotRecord* s) {
      s->optionFlags = 0x138BBB | 0x80000;
      s->cameraFlags = c.camera == 0xF ? 0x1F : 0xF;
    });
    ASSERT_EQ(r.status, 0) << source << ": " << r.err;
    EXPECT_EQ(r.subplot.optionFlags & c.set, c.set) << source;
    EXPECT_EQ(r.subplot.optionFlags & c.cleared, 0) << source;
    if (c.camera) {
      EXPECT_EQ(r.subplot.cameraFlags, c.camera) << source;
    }
    // Options come from the first drawing only.
    r = recordOn(source, [](SubplotRecord* s) { s->firstDrawingDone = 1; });
    EXPECT_EQ(r.subplot.optionFlags, 0x138BBB) << source;
  }
  Recorded r = record("label('time', 'amplitude of the signal', 'z'); label('t'); title('Step')");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_STREQ(r.subplot.axisLabels[0], "t");
  // A label longer than its field keeps its start and an ellipsis, and
  // says so.
  EXPECT_EQ(std::string(r.subplot.axisLabels[1], 16), "amplitude of \xE2\x80\xA6");
  EXPECT_EQ(r.err,
            "Warning: y label 'amplitude of the signal' is longer than 16 bytes: shortened\n");
  EXPECT_STREQ(r.subplot.title, "Step");
  r = record(
      "scalefactor([2 3]); fprintf('%g ', scalefactor()); scalefactor(5); "
      "fprintf('%g ', scalefactor()); daspect([1 2 3]); fprintf('%g ', daspect()); "
      "daspect([]); fprintf('%g ', daspect())");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 3 1 5 5 5 1 2 3 1 1 1 ");
  EXPECT_EQ(r.subplot.autoAspect, 1);
}

}  // namespace scale_commands_test
