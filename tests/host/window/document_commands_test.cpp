// The document's commands with their update rules: scale, grid, layout and
// mouse-mode commands on the selected subplots, Reset Data and menu
// failures, and the Help entry.
#include "host/window/document_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/appended_application.h"
#include "host/window/command_state.h"
#include "host/window/runtime_commands.h"
#include "kernel/declarations.h"
#include "kernel/instances.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "tests/host/window/app_window.h"

namespace document_commands_test {

using apptest::AppWindow;

// The plot lets the menu change log x, log y and dB y.
const char scaled[] =
    "title \"Scaled\"\n"
    "variables n\ninit n = 1\n"
    "menu \"Fail\" n = failing(n)\n"
    "figure \"Plot\"\ndraw paint(n)\n"
    "functions\n{@\n"
    "function paint(n)\n"
    "  scale('linlin/logdb');\n"
    "  plot(1:3);\n"
    "endfunction\n"
    "function n = failing(n)\n"
    "  error('no menu');\n"
    "endfunction\n@}\n";

// Two subplots side by side, both showing the plot, both selected.
struct TwoSubplots : AppWindow {
  // The order matters: the plot choice names no subplot and goes by the selection, so the 1 x 2
  // grid and the selection have to be in place before it.
  TwoSubplots() : AppWindow(scaled) {
    EXPECT_EQ(initStatus, 0) << host.getKernelErrorMessage(initStatus);
    KernelContext* k = host.kernel.kernel;
    setFigureArea(&host.kernel, 0, 0, 400, 0, 300);
    setSubplotGrid(host.kernel.kernel, 0, 1, 2);
    // One bit per subplot: 3 is bits 0 and 1, the left and the right one.
    findInstanceRecord(k, 0)->selection = 3;
    int32_t plot = -1;
    EXPECT_EQ(findNthDeclaration(k, 0, 'f', &plot, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(chooseSubplotPlot(&host.kernel, 0, plot), 0);
  }
  SubplotRecord* subplot(int i) { return &findInstanceRecord(host.kernel.kernel, 0)->subplots[i]; }
  // Asks the rule for the command's state and, where the frame has an action for the id, refreshes
  // that action and compares its check and enabled state with the rule's. Each call in a test
  // therefore checks the menu as well as the rule.
  CommandState state(int32_t id) {
    CommandState s;
    EXPECT_TRUE(documentCommandState(document.get(), id, &s));
    QAction* a = frame->action(id);
    if (a != nullptr) {
      // The action shows what the rule decided.
      frame->updateCommand(id, a);
      EXPECT_EQ(appliedCheck(a), s.check);
      EXPECT_EQ(a->isEnabled(), s.enabled);
    }
    return s;
  }
};

TEST(DocumentCommands, LogYOnAMixedSelection) {
  TwoSubplots w;
  // Only the left subplot gets the flag, so the selection disagrees about log y and the check must
  // be Mixed, not On or Off.
  setSubplotScaleFlags(w.subplot(0), ScaleLogY, ScaleLogY);
  CommandState logY = w.state(CmdLogY);
  EXPECT_TRUE(logY.enabled);
  EXPECT_EQ(logY.check, CommandCheck::Mixed);
  EXPECT_EQ(w.state(CmdLogX).check, CommandCheck::Off);
  // Mask 19 with the common bits (none) and Log Y inverted: both log y.
  w.frame->runCommand(CmdLogY);
  EXPECT_EQ(w.subplot(0)->scaleFlags & 0x13, ScaleLogY);
  EXPECT_EQ(w.subplot(1)->scaleFlags & 0x13, ScaleLogY);
  EXPECT_EQ(w.state(CmdLogY).check, CommandCheck::On);
  EXPECT_TRUE(w.document->isModified());
  // Now both subplots have Log Y, so the common bits hold it and inverting it gives 0: the second
  // run clears the flag on both.
  w.frame->runCommand(CmdLogY);
  EXPECT_EQ(w.subplot(1)->scaleFlags & 0x13, 0);
}

TEST(DocumentCommands, GridLayoutAndMouseModeCarryTheirRadioMarks) {
  TwoSubplots w;
  w.frame->runCommand(10062);  // Full
  // The mask covers both grid bits, 0x2000 and 0x4000, so this also proves that Full leaves 0x2000
  // clear.
  EXPECT_EQ(w.subplot(0)->optionFlags & 0x6000, 0x4000);
  EXPECT_EQ(w.state(10062).check, CommandCheck::On);
  EXPECT_TRUE(w.state(10062).radio);
  w.frame->runCommand(10060);  // None clears both grid bits
  EXPECT_EQ(w.subplot(0)->optionFlags & 0x6000, 0);
  EXPECT_EQ(w.subplot(1)->optionFlags & 0x6000, 0);
  EXPECT_EQ(w.state(10062).check, CommandCheck::Off);

  w.frame->runCommand(CmdLayout2x3);
  int32_t rows = 0, columns = 0;
  w.host.getSubplotGrid(0, &rows, &columns);
  // Packs both numbers into one comparison: 2 rows and 3 columns give 2 * 10 + 3 = 23, and a
  // swapped grid would give 32.
  EXPECT_EQ(rows * 10 + columns, 23);
  EXPECT_EQ(w.state(CmdLayout2x3).check, CommandCheck::On);
  EXPECT_TRUE(w.state(CmdLayout2x3).radio);
  EXPECT_EQ(w.state(CmdLayout1x1).check, CommandCheck::Off);
  EXPECT_EQ(w.state(CmdFreeLayout).check, CommandCheck::Off);

  // The modes count from 1 in the order of the command ids, so CmdManipulate gives mode 1. The
  // inner loop relies on the ids from CmdManipulate to CmdSelect being consecutive, and expects
  // the mark on the chosen one alone.
  for (int32_t id : {CmdDrag, CmdManipulate}) {
    w.frame->runCommand(id);
    EXPECT_EQ(w.host.getMouseMode(), id - CmdManipulate + 1);
    for (int32_t other = CmdManipulate; other <= CmdSelect; other++) {
      CommandState s = w.state(other);
      EXPECT_TRUE(s.enabled && s.radio);
      EXPECT_EQ(s.check, other == id ? CommandCheck::On : CommandCheck::Off) << other;
    }
  }
}

TEST(DocumentCommands, FailuresShowTheKernelsTextOrTheFixedOne) {
  // A failing init: the kernel's text.
  AppWindow failing(std::string("variables n\ninit n = failing(1)\n") +
                    (std::strstr(scaled, "functions")));
  // The source takes the tail of the scaled text from "functions" on, so failing() exists and
  // raises "no menu" during init. Loading leaves no message in the list; the single one counted
  // below comes from Reset Data, which fails in the same way.
  EXPECT_NE(failing.initStatus, 0);
  failing.frame->runCommand(CmdResetData);
  ASSERT_EQ(failing.messages.size(), 1u);
  EXPECT_NE(failing.messages[0].find("no menu"), std::string::npos) << failing.messages[0];
  // A failing menu handler: its text.
  TwoSubplots w;
  // 11200 is the id of the first application menu entry, here "Fail".
  w.frame->runCommand(11200);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_NE(w.messages[0].find("no menu"), std::string::npos) << w.messages[0];
  // Without a kernel there is no text: the fixed ones.
  RuntimeHost none(4096, 4096);
  // This document has no window or loaded application, so the test installs its own messenger. It
  // ends each text with ";", which makes the final comparison check the number and order of the
  // messages too.
  RuntimeDocument document(&none);
  std::string shown;
  document.setMessenger(
      [](const std::string& text, void* data) { *static_cast<std::string*>(data) += text + ";"; },
      &shown);
  document.resetData();
  document.applicationMenuDone(10004);
  EXPECT_EQ(shown, "Reset error;Menu error;");
}

TEST(DocumentCommands, HelpEntryFollowsTheHelpTextAndTheTitle) {
  AppWindow without("title \"Plain\"\nvariables n\n");
  QAction* help = without.frame->action(CmdShowHelp);
  EXPECT_FALSE(help->isEnabled());
  // Running the command by its id bypasses the disabled action, so the command itself must decline
  // to open a window.
  without.frame->runCommand(CmdShowHelp);  // F1 reaches the same command
  EXPECT_EQ(without.frame->texts()->helpWindow(), nullptr);

  std::string title(200, 't');
  AppWindow with("title \"" + title + "\"\nhelp\n{@\nSome help\n@}\nvariables n\n");
  help = with.frame->action(CmdShowHelp);
  EXPECT_TRUE(help->isEnabled());
  // Of the 200 letters 119 remain, and the same cut title must appear in the menu entry, the main
  // window's title and the help window's title. In the entry, Qt shows what follows the tab as the
  // shortcut.
  std::string cut(119, 't');
  EXPECT_EQ(help->text().toStdString(), cut + " Help\tF1");
  EXPECT_EQ(with.frame->windowTitle().toStdString(), runtimeWindowTitle(cut));
  with.frame->runCommand(CmdShowHelp);
  ASSERT_NE(with.frame->texts()->helpWindow(), nullptr);
  EXPECT_EQ(with.frame->texts()->helpWindow()->windowTitle().toStdString(), cut + " Help");
}

TEST(DocumentCommands, FigureCommandsApplyWithoutVariablesToUndo) {
  // No variables: no undo level can be opened, the change is made anyway.
  AppWindow w(
      "figure \"Plot\"\ndraw paint()\n"
      "functions\n{@\nfunction paint()\n  scale('linlin/logdb');\n  plot(1:3);\n"
      "endfunction\n@}\n");
  // The draw handler has to run before the state is asked, because its scale() call is what
  // permits log y; hence the figure area first, then the redraw.
  setFigureArea(&w.host.kernel, 0, 0, 400, 0, 300);
  w.host.redrawInstance(0);
  CommandState logY;
  ASSERT_TRUE(documentCommandState(w.document.get(), CmdLogY, &logY));
  EXPECT_TRUE(logY.enabled);
  w.frame->runCommand(CmdLogY);
  // The mask limits the check to the bits the scale commands change, so other scale flags cannot
  // disturb it.
  EXPECT_EQ(findInstanceRecord(w.host.kernel.kernel, 0)->subplots[0].scaleFlags & 0x13, ScaleLogY);
  w.frame->runCommand(10062);
  EXPECT_EQ(findInstanceRecord(w.host.kernel.kernel, 0)->subplots[0].optionFlags & 0x6000, 0x4000);
}

}  // namespace document_commands_test
