// The Figure menu's operations on the selected subplots, idle switches, and
// the comma-list and instance accessors beside them.
#include "kernel/figure_menu.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/comma_list.h"
#include "kernel/declarations.h"
#include "kernel/instance_list.h"
#include "kernel/instances.h"
#include "kernel/layout_undo.h"
#include "kernel/name_table.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "records/scale_lock.h"
#include "records/subplot_view.h"
#include "tests/support/kernel_test_host.h"

namespace figure_menu_test {

// The plot lets the menu change log x, log y and dB y ('linlin/logdb').
const char app[] =
    "variables n\n"
    "init n = 1\n"
    "idle n = n + 1\n"
    "figure \"Plot\"\n"
    "draw paint(n)\n"
    "functions\n{@\n"
    "function paint(n)\n"
    "  scale('linlin/logdb');\n"
    "  plot(1:3);\n"
    "endfunction\n@}\n";

// Two subplots side by side, both showing the plot and both selected.
class FigureMenuTest : public ::testing::Test {
 protected:
  // Loading and initialising come first because the later steps need the instance and its figure
  // declaration. GoogleTest's fatal assertions can't be used in a constructor, so a failed step is
  // recorded and the remaining ones still run.
  FigureMenuTest() {
    EXPECT_EQ(loadApplicationText(&host.handle,
                                  {.name = "app",
                                   .nameLength = 3,
                                   .sourcePath = "app.ov",
                                   .text = app,
                                   .textLength = int32_t(sizeof app - 1)},
                                  &id, nullptr, nullptr),
              0)
        << host.err;
    int st = initInstance(&host.handle, id);
    EXPECT_TRUE(st == 0 || st == KernelStatusRedraw) << host.err;
    setFigureArea(&host.handle, id, 0, 400, 0, 300);
    setSubplotGrid(host.kernel(), id, 1, 2);
    // The mask has one bit per subplot: 3 is binary 11, subplots 0 and 1. It is set before
    // chooseSubplotPlot, which takes no subplot argument.
    record()->selection = 3;
    int32_t plot = -1;
    EXPECT_EQ(findNthDeclaration(host.kernel(), id, 'f', &plot, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(chooseSubplotPlot(&host.handle, id, plot), 0) << host.err;
  }
  // The record is looked up on each use, so no pointer to it is held across kernel calls.
  InstanceRecord* record() { return findInstanceRecord(host.kernel(), id); }
  SubplotRecord* subplot(int i) { return &record()->subplots[i]; }
  // Keeps the four log and dB bits of x and y, so other scale flags can't disturb the comparisons.
  int32_t scaleBits(int i) { return subplot(i)->scaleFlags & 0x1B; }

  KernelTestHost host;
  int32_t id = -1;
};

TEST_F(FigureMenuTest, ScaleFlagsOverTheSelection) {
  setSubplotScaleFlags(subplot(0), ScaleLogY, ScaleLogY);
  int32_t common = -1, changeable = -1, differing = -1;
  getSelectedScaleFlags(host.kernel(), id, &common, &changeable, &differing);
  // Log y is set in subplot 0 alone, so it is missing from the common bits and appears in the
  // differing ones. The changeable value 0x13 covers log x, log y and dB y, leaving out dB x.
  EXPECT_EQ(common & 0x1B, 0);
  EXPECT_EQ(changeable, 0x13);
  EXPECT_EQ(differing, ScaleLogY);
  // Log y and dB y together: dB where log was, log where neither was.
  ASSERT_EQ(setSelectedScaleFlags(&host.handle, id, 0x13, ScaleLogY | ScaleDbY), 0) << host.err;
  EXPECT_EQ(scaleBits(0), ScaleDbY);
  EXPECT_EQ(scaleBits(1), ScaleLogY);
  // Bits the plot does not let change stay; the redraw kept the others.
  ASSERT_EQ(setSelectedScaleFlags(&host.handle, id, 0x1B, ScaleDbX), 0);
  EXPECT_EQ(scaleBits(0), 0);
  EXPECT_EQ(scaleBits(1), 0);
  // One undo level per change.
  EXPECT_EQ(undoInstance(&host.handle, id), KernelStatusRedraw);
  // One undo goes back to the state between the two changes, where subplot 0 had dB y, and not to
  // its initial log y.
  EXPECT_EQ(scaleBits(0), ScaleDbY);
  // Forbidden figure options take the high bits out of the changeable ones.
  subplot(0)->secondaryScale = 0x100013;
  record()->uiOptions = 0x10;
  // Null is accepted for results the caller doesn't need. Of 0x100013, the high bit is dropped and
  // 0x13 remains.
  getSelectedScaleFlags(host.kernel(), id, nullptr, &changeable, nullptr);
  EXPECT_EQ(changeable, 0x13);
}

TEST_F(FigureMenuTest, EmptySelectionAndTheOneSubplotOfASingleCell) {
  record()->selection = 0;
  int32_t common = -1, changeable = -1, differing = -1;
  getSelectedScaleFlags(host.kernel(), id, &common, &changeable, &differing);
  // The OR is 0 only if all three results are 0, so the initial -1 values must have been
  // overwritten.
  EXPECT_EQ(common | changeable | differing, 0);
  // An empty selection counts as success and changes nothing, while an unknown instance is an
  // error.
  EXPECT_EQ(setSelectedScaleFlags(&host.handle, id, 0x13, ScaleLogX), 0);
  EXPECT_EQ(scaleBits(0) | scaleBits(1), 0);
  EXPECT_EQ(setSelectedScaleFlags(&host.handle, 99, 0x13, ScaleLogX), KernelErrorNoInstance);
  // A 1 x 1 grid is operated on whatever its mask says.
  setSubplotGrid(host.kernel(), id, 1, 1);
  // Cleared again after the grid change, so the result can't depend on a selection bit set by that
  // call.
  record()->selection = 0;
  ASSERT_EQ(setSelectedScaleFlags(&host.handle, id, 0x13, ScaleLogX), 0);
  EXPECT_EQ(scaleBits(0), ScaleLogX);
}

TEST_F(FigureMenuTest, OptionFlagsSaveTheLayoutWithoutRedraw) {
  changeSubplotOptionFlags(subplot(1), OptionGridFull, OptionGridStyleMask);
  int32_t common = 0, applicable = 0, differing = 0;
  getSelectedOptionFlags(host.kernel(), id, &common, &applicable, &differing);
  // Subplot 1 now has the full grid style, so the differing bits are the XOR of that style and the
  // one subplot 0 still has.
  EXPECT_EQ(differing & OptionGridStyleMask,
            (subplot(0)->optionFlags & OptionGridStyleMask) ^ OptionGridFull);
  EXPECT_NE(applicable & OptionFrame, 0);
  // Grid None: the value's bit lies outside the mask, both grid bits go.
  ASSERT_EQ(setSelectedOptionFlags(host.kernel(), id, 0x6000, 0x1000), 0);
  for (int i : {0, 1}) EXPECT_EQ(subplot(i)->optionFlags & 0x6000, 0) << i;
  // _pl: the grid, then each subplot's plot and flag word (no grid bits).
  std::istringstream layout(storedValueText(host, id, SpecialLayout));
  double rows = 0, columns = 0, plot = 0, word = 0;
  // The plot number is read merely to reach the flag word behind it.
  layout >> rows >> columns >> plot >> word;
  // Checks both sizes at once: 1 row and 2 columns give 1 * 10 + 2 = 12.
  EXPECT_EQ(rows * 10 + columns, 12);
  EXPECT_EQ(int32_t(word) & 0x6000, 0);
  EXPECT_TRUE(canUndoInstance(host.kernel(), id));
}

TEST_F(FigureMenuTest, ScaleLockOverMixedSubplots) {
  lockSubplotScale(subplot(0));
  bool mixed = false;
  // Locked means that the whole selection is locked. With one of two subplots locked the answer is
  // false, and mixed tells this apart from none being locked.
  EXPECT_FALSE(isSelectedScaleLocked(host.kernel(), id, &mixed));
  EXPECT_TRUE(mixed);
  EXPECT_TRUE(canLockSelectedScale(host.kernel(), id));
  // From a mixed state the toggle locks both subplots; the next toggle, from a uniform state,
  // unlocks both.
  ASSERT_EQ(toggleSelectedScaleLock(&host.handle, id), 0) << host.err;
  EXPECT_TRUE(isSelectedScaleLocked(host.kernel(), id, &mixed));
  EXPECT_FALSE(mixed);
  ASSERT_EQ(toggleSelectedScaleLock(&host.handle, id), 0);
  EXPECT_FALSE(isSelectedScaleLocked(host.kernel(), id, &mixed));
  EXPECT_FALSE(mixed);
  // A subplot without a plot has no lock to offer.
  record()->selection = 0;
  EXPECT_FALSE(canLockSelectedScale(host.kernel(), id));
}

TEST_F(FigureMenuTest, ViewFlagsAndThreeDimensionalSubplots) {
  SelectedViewFlags flags{};
  // The return value tells whether the selection has a 3-D subplot. The flags are filled in even
  // when it is false.
  EXPECT_FALSE(getSelectedViewFlags(host.kernel(), id, &flags));
  EXPECT_TRUE(flags.target);
  EXPECT_FALSE(flags.targetMixed);
  EXPECT_FALSE(flags.perspective);
  setSubplot3d(subplot(1), true);
  // Passing false selects perspective here, as the checks below show.
  setSubplotProjection(subplot(1), false);
  EXPECT_TRUE(getSelectedViewFlags(host.kernel(), id, &flags));
  // Perspective in one subplot is reported as true together with mixed, unlike the scale lock,
  // which reports false for a mixed selection.
  EXPECT_TRUE(flags.perspective);
  EXPECT_TRUE(flags.perspectiveMixed);
  // Both setters act on the whole selection, which is why perspectiveMixed is false afterwards.
  ASSERT_EQ(setSelectedAutoTarget(&host.handle, id, false), 0);
  ASSERT_EQ(setSelectedPerspective(&host.handle, id, true), 0);
  EXPECT_TRUE(getSelectedViewFlags(host.kernel(), id, &flags));
  EXPECT_FALSE(flags.target);
  EXPECT_TRUE(flags.perspective);
  EXPECT_FALSE(flags.perspectiveMixed);
}

TEST_F(FigureMenuTest, IdleSwitchKeepsARunningMode) {
  KernelContext* k = host.kernel();
  ASSERT_TRUE(isIdleProcessingOn(k, id));
  // A nonzero mode stands for idle processing under way. Switching on what is already on must
  // leave it alone, whereas going off and on again resets it to 0.
  record()->idleMode = 1;
  setIdleProcessing(k, id, true);
  EXPECT_EQ(record()->idleState, 2);
  EXPECT_EQ(record()->idleMode, 1);
  setIdleProcessing(k, id, false);
  EXPECT_FALSE(isIdleProcessingOn(k, id));
  setIdleProcessing(k, id, true);
  EXPECT_TRUE(isIdleProcessingOn(k, id));
  EXPECT_EQ(record()->idleMode, 0);
  EXPECT_FALSE(isIdleProcessingOn(k, 99));
}

TEST(CommaList, ItemsSuffixesAndSeparators) {
  struct Case {
    const char* suffix;
    const char* list;
    int32_t n;
    char separator;
    const char* expected;  // null: no such item
  };
  // Items count from 0. The separator is put between item and suffix unless one of them already
  // has it there or the item is empty: "a/" and "x" give "a/x", and an empty item gives "x". A
  // null suffix still gets the separator, but an index past the end gives null. Line breaks also
  // divide items: "\r\n" counts as one break, while "\n\n" encloses an empty item, so "b" is item
  // 2.
  const Case cases[] = {
      {".x", "a,b", 1, '/', "b/.x"}, {".x", "a,b", 2, '/', nullptr}, {".x", "a,b", 0, 0, "a.x"},
      {"/x", "a,b", 0, '/', "a/x"},  {"x", "a/,b", 0, '/', "a/x"},   {"x", ",b", 0, '/', "x"},
      {"", "a\r\nb\rc", 1, 0, "b"},  {"", "a\r\nb\rc", 2, 0, "c"},   {"", "a\n\nb", 2, 0, "b"},
      {nullptr, "a", 0, '/', "a/"},
  };
  for (const Case& c : cases) {
    int32_t length = -1;
    const char* item = findCommaListItem(c.suffix, c.list, c.n, &length, c.separator);
    // Handled first because a std::string can't be built from a null pointer.
    if (c.expected == nullptr) {
      EXPECT_EQ(item, nullptr) << c.list << " " << c.n;
      continue;
    }
    ASSERT_NE(item, nullptr) << c.list << " " << c.n;
    EXPECT_EQ(std::string(item), c.expected) << c.list << " " << c.n;
    EXPECT_EQ(length, int32_t(std::string(c.expected).size()));
  }
  // Long items and suffixes stop at the buffer's 511 bytes.
  std::string longItem(600, 'a');
  int32_t length = 0;
  std::string joined = findCommaListItem(longItem.c_str(), longItem.c_str(), 0, &length, '/');
  EXPECT_EQ(length, 511);
  EXPECT_EQ(joined.size(), 511u);
  // The item is cut to 510 bytes so that the separator still fits at index 510, which leaves no
  // room for the suffix.
  EXPECT_EQ(joined.substr(508, 3), "aa/");
}

TEST(InstanceList, CountIdsAndTheByteFlag) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  int32_t a = -1, b = -1;
  ASSERT_EQ(newInstance(k, &a), 0);
  ASSERT_EQ(newInstance(k, &b), 0);
  // Instance 0 exists in a fresh host, so two new instances make three. The list gives 0 first and
  // then the others in creation order.
  ASSERT_EQ(getInstanceCount(k), 3);
  int32_t ids[3] = {};
  EXPECT_EQ(listInstanceIds(k, ids), 3);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], a);
  EXPECT_EQ(ids[2], b);
  EXPECT_EQ(setInstanceByteFlag(k, b, 7), 0);
  // The value 7 is read back unchanged, so the field holds a whole number and not just on or off.
  EXPECT_EQ(findInstanceRecord(k, b)->reserved6, 7);
  EXPECT_EQ(setInstanceByteFlag(k, 99, 1), KernelErrorNoInstance);
}

}  // namespace figure_menu_test
