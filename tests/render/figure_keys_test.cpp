// The default keys of the Figure menu's operations: grid styles, log and
// dB scales and the scale lock of the selected subplots.
#include <gtest/gtest.h>

#include "kernel/base/kernel_status.h"
#include "kernel/figure_menu.h"
#include "records/subplot_record.h"
#include "render/key_events.h"
#include "tests/render/mouse_fixture.h"

namespace figure_keys_test {

// The plot lets the menu change log x, log y and dB y.
const char line[] =
    "function paint(n)\n scale('linlin/logdb');\n plot([1 10], [1 10])\nendfunction\n";

TEST(FigureKeys, GridStylesAndScalesOfTheSelection) {
  MouseFigure f(line);
  struct Step {
    uint16_t key;
    int32_t grid;   // option bits under 0x7000 afterwards
    int32_t scale;  // scale bits under 0x13 afterwards
  } steps[] = {
      {'g', OptionGridNormal, 0},
      {'g', OptionGridNone, 0},
      {'G', OptionGridFull, 0},
      {'G', OptionGridNone, 0},
      {'l', OptionGridNone, ScaleLogX},
      {'L', OptionGridNone, ScaleLogX | ScaleLogY},
      // dB y asked for with log y: the subplot switches to dB y.
      {'d', OptionGridNone, ScaleLogX | ScaleDbY},
      {'d', OptionGridNone, ScaleLogX},
      {'l', OptionGridNone, 0},
  };
  for (const Step& s : steps) {
    int levels = f.undoLevels();
    EXPECT_EQ(handleKeyDown(&f.host.handle, f.id, s.key), KernelStatusRedraw) << char(s.key);
    EXPECT_EQ(f.subplot(0)->optionFlags & OptionGridStyleMask, s.grid) << char(s.key);
    EXPECT_EQ(f.subplot(0)->scaleFlags & 0x13, s.scale) << char(s.key);
    EXPECT_EQ(f.undoLevels(), levels + 1) << char(s.key);
  }
}

TEST(FigureKeys, ScaleLockToggles) {
  MouseFigure f(line, {}, 1, 2);
  f.record()->selection = 0b11;
  bool mixed = true;
  for (bool locked : {true, false}) {
    EXPECT_EQ(handleKeyDown(&f.host.handle, f.id, 'o'), KernelStatusRedraw);
    EXPECT_EQ(isSelectedScaleLocked(f.host.kernel(), f.id, &mixed), locked);
    EXPECT_FALSE(mixed);
  }
  // Nothing selected: nothing changes, still a repaint.
  f.record()->selection = 0;
  EXPECT_EQ(handleKeyDown(&f.host.handle, f.id, 'o'), KernelStatusRedraw);
  EXPECT_EQ(handleKeyDown(&f.host.handle, f.id, 'g'), KernelStatusRedraw);
  EXPECT_EQ(f.subplot(0)->optionFlags & OptionGridStyleMask,
            f.subplot(1)->optionFlags & OptionGridStyleMask);
}

}  // namespace figure_keys_test
