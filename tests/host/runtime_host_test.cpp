/*
 * Tests the runtime host in two states: with a kernel living in a memory block, and without one
 * because no block could be made. A 4096-byte request is the short way to the second state, in
 * which queries must answer fixed values and setters must change nothing. Other tests swap the
 * block allocator to watch how requests shrink, or call the kernel's callbacks directly with the
 * host as their data pointer. The allocator and the screen drawing interface are shared by the
 * whole process, so tests that change them must put them back.
 */
#include "host/runtime_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/drawing_driver.h"
#include "kernel/base/kernel_status.h"

namespace runtime_host_test {

constexpr int64_t MiB = 1 << 20;

// Counts calls to the two allocators below; the fixture zeroes it before each test.
int allocations = 0;
// Exactly 4 MiB still succeeds, since only larger sizes are refused.
void* failAbove4MiB(int64_t size) {
  allocations++;
  return size > 4 * MiB ? nullptr : std::malloc(size_t(size));
}
void* alwaysFail(int64_t) {
  allocations++;
  return nullptr;
}

// Writes both kinds of call into one string, so a test can check their order as well as their
// content.
class StatusBar final : public HostStatusBar {
 public:
  // Copies each UTF-16 unit into one char, which keeps the text intact only for ASCII.
  void setPaneText(int pane, const std::u16string& text) override {
    log += std::to_string(pane) + ":" + std::string(text.begin(), text.end()) + ";";
  }
  void updateNow() override { log += "update;"; }
  std::string log;
};

class RuntimeHostTest : public testing::Test {
 protected:
  void SetUp() override { allocations = 0; }
  // The allocator setting outlives the host, so it is cleared here even when a test stops at a
  // failed ASSERT.
  void TearDown() override { setHostBlockAllocator(nullptr); }
};

TEST_F(RuntimeHostTest, WithoutKernelEveryOperationAnswersItsFixedValue) {
  RuntimeHost host(4096, 4096);
  EXPECT_EQ(host.block, nullptr);
  EXPECT_EQ(host.kernel.kernel, nullptr);
  EXPECT_EQ(host.createStatus, KernelErrorBlockTooSmall);
  EXPECT_EQ(host.closeInstance(0), 10004);
  EXPECT_EQ(host.initInstance(0), 10004);
  // Starts null and must still be null after both text queries, so no caller is handed a string
  // that does not exist.
  const char* text = nullptr;
  int32_t length = -1;
  EXPECT_EQ(host.getInstanceTitle(0, &text, &length), 10004);
  EXPECT_EQ(host.getInstanceHelpText(0, 'n', 0, &text, &length), 10004);
  EXPECT_EQ(text, nullptr);
  EXPECT_FALSE(host.isInstanceLoaded(0));
  EXPECT_FALSE(host.isInstanceSandboxed(0));
  EXPECT_FALSE(host.hasIdleHandler(0));
  EXPECT_EQ(host.getSingleSelectedSubplot(0), -1);
  EXPECT_EQ(host.getSubplotPlotIndex(0, 0, 0), -1);
  EXPECT_EQ(host.redrawInstance(0), 10004);
  EXPECT_FALSE(host.isRedrawPending(0));
  EXPECT_STREQ(host.getKernelErrorMessage(10042), "");
  // The starting values differ from the expected defaults, so a field that is written can be told
  // from one that is left alone.
  char letter = 'x', imaginary = 'j';
  int digits = 0;
  bool loose = true;
  host.getDisplayFormat(&letter, &digits, &imaginary, &loose);
  EXPECT_EQ(letter, 'g');
  EXPECT_EQ(digits, 4);
  EXPECT_EQ(imaginary, 'j');  // left as it was
  EXPECT_FALSE(loose);
  // Setters touch nothing; the busy state without a status bar shows nowhere.
  host.setDisplayFormat('e', 8, 'i', true);
  host.setDrawingDriver(&screenDrawingInterface);
  host.setInstanceSandboxed(0, true);
  RuntimeHost::showBusyStatus(&host, 1, 0.0);
  // The calls above must not have created a block either.
  EXPECT_EQ(host.block, nullptr);
}

TEST_F(RuntimeHostTest, WithoutKernelTheViewOperationsAnswerTheirFixedValues) {
  RuntimeHost host(4096, 4096);
  ASSERT_EQ(host.block, nullptr);
  EXPECT_EQ(host.handleMouseDown(0, 1, 2, false), KernelStatusNothingDone);
  EXPECT_EQ(host.handleMouseDrag(0, 1, 2, true), KernelStatusNothingDone);
  EXPECT_EQ(host.handleMouseUp(0, false), KernelStatusNothingDone);
  EXPECT_EQ(host.handleMouseOver(0, 1, 2, false), KernelStatusNothingDone);
  EXPECT_EQ(host.handleMouseDoubleClick(0, 1, 2, false), KernelStatusNothingDone);
  EXPECT_EQ(host.handleMouseScroll(0, 1, 2, 0, -1, false), 0);
  EXPECT_EQ(host.handleContextClick(0, 1, 2), 0);
  EXPECT_EQ(host.getCursorShape(0, 1, 2, false), 0);
  // Seeded with -1 so that the 0 bounds prove to be written, not merely left over.
  double bounds[4] = {-1, -1, -1, -1};
  host.getCopyBounds(0, &bounds[0], &bounds[1], &bounds[2], &bounds[3]);
  EXPECT_EQ(bounds[0], 0);
  EXPECT_EQ(bounds[1], 100);
  EXPECT_EQ(bounds[2], 0);
  EXPECT_EQ(bounds[3], 100);
  // The operations from here to redoInstance pass on the reason the host has no kernel, instead of
  // a fixed number.
  EXPECT_EQ(host.handleKeyDown(0, 'a'), host.createStatus);
  EXPECT_EQ(host.drawForCopy(0, 0, 10, 0, 10), host.createStatus);
  EXPECT_EQ(host.selectAllSubplots(0, true), host.createStatus);
  EXPECT_EQ(host.undoInstance(0), host.createStatus);
  EXPECT_EQ(host.redoInstance(0), host.createStatus);
  EXPECT_FALSE(host.canUndoInstance(0));
  EXPECT_FALSE(host.canRedoInstance(0));
  // Returns nothing to compare; the test only requires that the call comes back without a kernel.
  host.invalidateSubplotLayouts(0);
}

TEST_F(RuntimeHostTest, HalvesTheRequestUntilABlockIsObtained) {
  setHostBlockAllocator(failAbove4MiB);
  RuntimeHost host(8 * MiB, 64 * MiB);
  EXPECT_EQ(host.createStatus, 0);
  // 8 MiB is refused and 4 MiB granted, hence two allocations; size must hold what was obtained,
  // not what was asked for.
  EXPECT_EQ(host.size, 4 * MiB);
  ASSERT_NE(host.kernel.kernel, nullptr);
  // The kernel structure sits at the very start of the block, so both pointers are the same
  // address.
  EXPECT_EQ(static_cast<void*>(host.kernel.kernel), host.block);
  EXPECT_EQ(allocations, 2);

  // Nothing can be allocated: the halving stops at the smallest kernel block.
  setHostBlockAllocator(alwaysFail);
  // Starts again from zero, because the first host has already counted two.
  allocations = 0;
  RuntimeHost none(8 * MiB, 64 * MiB);
  EXPECT_EQ(none.createStatus, KernelErrorBlockTooSmall);
  EXPECT_EQ(none.block, nullptr);
  EXPECT_EQ(none.kernel.kernel, nullptr);
  // 8 MiB is 8192 KiB, and halving it ten times gives 8 KiB: eleven sizes tried. 4 KiB is not
  // attempted, in line with the 4096-byte hosts that get no kernel.
  EXPECT_EQ(allocations, 11);  // 8 MiB down to 8 KiB
}

TEST_F(RuntimeHostTest, GrowCallbackTakesHalfAgainUpToTheMaximum) {
  RuntimeHost host(4096, 4096);
  // Raised from 4096 to 128 MiB to give the growth below some room.
  host.maxSize = 134217728;
  // A void pointer keeps no type, so the host is converted to its interface base first; the
  // address of the whole object need not be the same.
  void* data = static_cast<KernelHostInterface*>(&host);
  // Only 16 bytes are really there; the size passed along is just the figure from which the growth
  // is worked out.
  void* b = std::malloc(16);
  int64_t size = 8388608;
  ASSERT_TRUE(growKernelMemory(&b, &size, data));
  // 8388608 plus its half, 4194304, is 12582912. The host's own size and block must follow, as the
  // block may have moved.
  EXPECT_EQ(size, 12582912);
  EXPECT_EQ(host.size, 12582912);
  EXPECT_EQ(host.block, b);
  size = 104857600;
  ASSERT_TRUE(growKernelMemory(&b, &size, data));
  // Half again would be 157286400, beyond the maximum, so the size stops at 134217728. Once there,
  // the next call fails and changes neither size nor block.
  EXPECT_EQ(size, 134217728);
  EXPECT_FALSE(growKernelMemory(&b, &size, data));
  EXPECT_EQ(size, 134217728);
  EXPECT_EQ(host.block, b);  // freed with the host
}

TEST_F(RuntimeHostTest, KernelCallsBackThroughTheHost) {
  RuntimeHost host(2 * MiB, 8 * MiB);
  ASSERT_EQ(host.createStatus, 0);
  void* data = static_cast<KernelHostInterface*>(&host);
  StatusBar bar;
  // Must leave no trace: the log checked below holds only the two later calls.
  forwardBusyState(1, 0.5, data);  // no status bar yet
  host.statusBar = &bar;
  forwardBusyState(1, 0.5, data);
  forwardBusyState(0, 0.0, data);
  // Busy shows a text in pane 1 and idle empties it, each followed by an update.
  EXPECT_EQ(bar.log, "1:Running;update;1:;update;");
  char answer[8] = "";
  int32_t answerLength = -1;
  KernelDialogRequest request{"Name?", 5, "x", 1, answer, 8, &answerLength, {0, 0}, nullptr, 0};
  EXPECT_FALSE(forwardDialogRequest(&request, data));  // answered as a Cancel

  host.setDisplayFormat('e', 8, 'i', true);
  char letter = 0, imaginary = 0;
  int digits = 0;
  bool loose = false;
  host.getDisplayFormat(&letter, &digits, &imaginary, &loose);
  EXPECT_EQ(std::string({letter, imaginary}), "ei");
  EXPECT_EQ(digits, 8);
  EXPECT_TRUE(loose);
  // With a kernel, an unknown instance gets its own error, for which a message text exists.
  EXPECT_EQ(host.initInstance(12345), KernelErrorNoInstance);
  EXPECT_STREQ(host.getKernelErrorMessage(KernelErrorNoInstance), "Nonexistent instance");
  EXPECT_FALSE(host.isRedrawPending(0));
}

TEST_F(RuntimeHostTest, ScreenInterfaceIsResetAndInstalledBeforeAPaint) {
  RuntimeHost host(2 * MiB, 8 * MiB);
  ASSERT_EQ(host.createStatus, 0);
  // The interface is a global, so a copy is kept and put back at the end. The ASSERT comes before
  // the copy and the later checks are EXPECTs, so a failed check does not skip the restoring.
  const DrawingInterface saved = screenDrawingInterface;
  // Spoils three fields so that the reset has something to undo.
  screenDrawingInterface.topMarginFactor = 1.5;
  screenDrawingInterface.layoutUnitX = 3;
  screenDrawingInterface.deviceScaleY = 2;
  resetScreenDrawingInterface(&host);
  EXPECT_EQ(host.kernel.kernel->drawingInterface, &screenDrawingInterface);
  const DrawingInterface& d = screenDrawingInterface;
  // Joined into one string, so a failure shows all four factors at once; to_string prints six
  // decimals.
  EXPECT_EQ(std::to_string(d.leftMarginFactor) + " " + std::to_string(d.rightMarginFactor) + " " +
                std::to_string(d.topMarginFactor) + " " + std::to_string(d.bottomMarginFactor),
            "5.000000 0.500000 2.000000 2.000000");
  EXPECT_EQ(d.layoutUnitX * d.layoutUnitY * d.deviceScaleX * d.deviceScaleY, 64.0);
  screenDrawingInterface = saved;
}

TEST_F(RuntimeHostTest, WithoutKernelTheMenuCommandsSeeNoSelection) {
  RuntimeHost host(4096, 4096);
  ASSERT_EQ(host.block, nullptr);
  EXPECT_EQ(host.getMouseMode(), 1);
  int32_t common = -1, changeable = -1, mixed = 7;
  host.getSelectedScaleFlags(0, &common, &changeable, &mixed);
  EXPECT_EQ(common, 0);
  EXPECT_EQ(changeable, 0);
  // Unlike the other two, this output is not written, so callers must set it beforehand.
  EXPECT_EQ(mixed, 7);  // left as it was
  common = changeable = -1;
  host.getSelectedOptionFlags(0, &common, &changeable, nullptr);
  // The OR is zero only if both values are zero.
  EXPECT_EQ(common | changeable, 0);
  SelectedViewFlags view{true, true, true, true, true, true, true, true};
  EXPECT_FALSE(host.getSelectedViewFlags(0, &view));
  // All flags began as true, so these two show that the struct is cleared even though the call
  // answers false.
  EXPECT_FALSE(view.target || view.perspectiveMixed);
  EXPECT_EQ(host.getPlotMenuItemState(0, -3), 0);
  EXPECT_EQ(host.updateMenuFlags(0, 3, 0, nullptr, 0), 0);
  bool locked = true;
  EXPECT_FALSE(host.isSelectedScaleLocked(0, &locked));
  EXPECT_FALSE(host.instanceHasFigures(0) || host.canLockSelectedScale(0) ||
               host.isLayoutEditable(0) || host.getFreeLayoutState(0, nullptr, nullptr) ||
               host.testUserInterfaceOption(0, 1) || host.isIdleProcessingOn(0));
  int32_t position = -1;
  // Null is passed for outputs that are not wanted, and the error must come back all the same.
  EXPECT_EQ(host.findNthDeclaration(0, 'm', &position, nullptr, nullptr, nullptr, nullptr), 10004);
  EXPECT_EQ(host.getNthLanguage(0, &position, nullptr, nullptr, nullptr, nullptr), 10004);
  EXPECT_EQ(host.runMenuHandler(0, 1), 10004);
  EXPECT_EQ(host.chooseSubplotPlot(0, -1), 10004);
  host.setMouseMode(3);
  host.setSubplotGridWithUndo(0, 2, 2);
  // Still 1 after asking for 3: without a kernel the mode is not stored.
  EXPECT_EQ(host.getMouseMode(), 1);
}

}  // namespace runtime_host_test
