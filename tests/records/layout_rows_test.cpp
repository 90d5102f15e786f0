#include "records/layout_rows.h"

#include <gtest/gtest.h>

#include "records/scale_lock.h"
#include "records/subplot_scales.h"

namespace layout_rows_test {

TEST(LayoutRows, FlagWordsAndLockedRanges) {
  SubplotRecord s;
  resetSubplotRecord(&s);
  s.used = 1;
  s.title[0] = 'T';
  // A used subplot with a title: only the bits of what it has.
  s.optionFlags = OptionFrame | OptionTitle | OptionMargins;
  s.scaleFlags = 0;
  EXPECT_EQ(encodeLayoutFlagWord(&s, false), 0);
  EXPECT_EQ(encodeLayoutFlagWord(&s, true), LayoutFlagSelected);
  s.optionFlags = OptionGridX | OptionGridY | OptionGridFull | OptionLegend | OptionLegendBottom;
  s.scaleFlags = ScaleLogX | ScaleDbY | ScaleEqual | ScaleUnit;
  EXPECT_EQ(encodeLayoutFlagWord(&s, false), 0x1 | 0x20 | 0x80 | 0x800 | 0x1000 | 0x4000 | 0x8000 |
                                                 0x10000 | 0x40000 | 0x80000 | 0x200000 | 0x400000);
  // A fresh record's options (0x138BBB), no scale bits: only "has no
  // 0x100000" is told, and the selection.
  SubplotRecord fresh;
  resetSubplotRecord(&fresh);
  fresh.used = 1;
  fresh.title[0] = 'T';
  fresh.scaleFlags = 0;
  ASSERT_EQ(getSubplotOptionFlags(&fresh), 0x138BBB);
  EXPECT_EQ(encodeLayoutFlagWord(&fresh, false), 0x40000);
  EXPECT_EQ(encodeLayoutFlagWord(&fresh, true), 0x60000);

  // Ranges only for locked axes; unlocking gives zeros again.
  double v[10];
  setSubplotLimits(&s, 0, 10, -1, 1);
  s.axisModes[AxisX] = s.axisModes[AxisY] = SubplotAxisSet;
  writeLayoutValues(&s, false, false, v);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[5], 0);
  lockSubplotScale(&s);
  writeLayoutValues(&s, false, true, v);
  getVisibleXRange(&s, &v[6], &v[7]);
  EXPECT_EQ(v[2], v[6]);
  EXPECT_EQ(v[3], v[7]);
  EXPECT_NE(v[3], 0);
  unlockSubplotScale(&s);
  EXPECT_EQ(s.axisModes[AxisX], SubplotAxisSet);
  EXPECT_TRUE(s.cameraFlags & CameraAutoZoom);
  writeLayoutValues(&s, false, false, v);
  EXPECT_EQ(v[3], 0);
}

}  // namespace layout_rows_test
