// The main window in this process: size rules, the redraw at the first
// paint after a resize (and not at a repaint of the same size), the title,
// and timers that stay out of a running kernel call.
#include "host/window/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_builtin_tables.h"
#include "host/platform/shell_services.h"
#include "host/window/kernel_call.h"
#include "host/window/runtime_commands.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "tests/host/window/loaded_application.h"

namespace main_frame_test {

// Counts the draw handler's runs: it writes one "d" to the console.
const char countingApp[] =
    "title \"Counted\"\n"
    "version\n{@\nCounted 2.0\n@}\n"
    "variables y\n"
    "init y = [1 3 2]\n"
    "figure \"Line\"\n"
    "draw drawCounted(y)\n"
    "functions\n{@\n"
    "function drawCounted(y)\n"
    "  fprintf('d');\n"
    "  plot(y);\n"
    "endfunction\n@}\n";

struct Window : apptest::LoadedApplication {
  std::unique_ptr<RuntimeDocument> document;
  std::unique_ptr<MainFrame> frame;

  Window() : LoadedApplication("counted", countingApp) {
    EXPECT_TRUE(initStatus == 0 || initStatus == KernelStatusRedraw)
        << host.getKernelErrorMessage(initStatus);
    document = std::make_unique<RuntimeDocument>(&host);
    frame = std::make_unique<MainFrame>(document.get());
    document->setViewUpdater([](void* view) { static_cast<FigureView*>(view)->update(); },
                             frame->view());
  }
  ~Window() {
    frame.reset();
    document.reset();
  }

  // Paints the view as the window would and gives the draw handler's runs.
  size_t paintedRuns() {
    QApplication::sendPostedEvents();
    frame->view()->grab();
    return console.size();
  }
};

TEST(MainFrame, ResizeRedrawsOnceAtTheNextPaint) {
  Window w;
  w.frame->show();
  size_t runs = w.paintedRuns();
  EXPECT_GE(runs, 1u);
  EXPECT_EQ(w.paintedRuns(), runs);  // same size: drawn again, not recomputed
  QSize before = w.frame->view()->size();
  w.frame->resize(640, 480);
  EXPECT_NE(w.frame->view()->size(), before);
  EXPECT_EQ(w.console.size(), runs);  // nothing before the paint
  EXPECT_EQ(w.paintedRuns(), runs + 1);
  EXPECT_EQ(w.paintedRuns(), runs + 1);
  EXPECT_EQ(w.frame->view()->figureWidth(), w.frame->view()->width());
  EXPECT_EQ(w.frame->view()->figureHeight(), w.frame->view()->height());
}

TEST(MainFrame, SizeRules) {
  Window w;
  EXPECT_EQ(w.frame->size(), QSize(800, 600));
  w.frame->resize(100, 50);
  EXPECT_EQ(w.frame->size(), QSize(320, 240));
  w.frame->resize(321, 241);
  EXPECT_EQ(w.frame->size(), QSize(321, 241));
}

TEST(MainFrame, FigureFontComesFromThePreferences) {
  Window w;
  EXPECT_EQ(w.frame->view()->figureFont().face, u"Arial");
  EXPECT_EQ(w.frame->view()->figureFont().height, -11);
  RuntimeSession session;
  session.executable = "figure_font_test";
  session.prefs.figFontName = u"DejaVu Sans Mono";
  session.prefs.figFontSize = -15;
  MainFrame frame(w.document.get(), &session);
  EXPECT_EQ(frame.view()->figureFont().face, u"DejaVu Sans Mono");
  EXPECT_EQ(frame.view()->figureFont().height, -15);
}

TEST(MainFrame, TitleAndCreditsOfTheApplication) {
  Window w;
  w.frame->show();
  EXPECT_EQ(w.frame->windowTitle().toStdString(), "Untitled - Orvane Runtime");
  w.document->applicationLoaded("X");
  w.frame->refreshWindowTitle();
  EXPECT_EQ(w.frame->windowHandle()->title().toStdString(), "Counted - Orvane Runtime");
  EXPECT_EQ(w.document->aboutCreditText(), "Counted\r\nX\r\nCounted 2.0\n");
  EXPECT_EQ(w.document->appTitle(), u"Counted");
}

TEST(MainFrame, TimersWaitWhileAKernelCallRuns) {
  Window w;
  // A figure whose recomputation the kernel left for the timer.
  findInstanceRecord(w.host.kernel.kernel, 0)->redrawPending = 1;
  {
    KernelCall call;
    w.frame->onTimer();
    w.frame->view()->onTimer();
  }
  EXPECT_TRUE(w.host.isRedrawPending(0));
  EXPECT_EQ(w.console, "");
  w.frame->onTimer();
  EXPECT_EQ(w.console, "d");
}

TEST(MainFrame, CommandsAreActionsWithTheirUpdateRules) {
  Window w;
  // Each id is one action; the accelerators reach it.
  QAction* exit = w.frame->action(CmdExit);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->shortcuts().size(), 1);
  EXPECT_EQ(exit->shortcut().toString().toStdString(), "Ctrl+Q");
  EXPECT_EQ(w.frame->action(CmdRedo)->shortcut().toString().toStdString(), "Ctrl+Shift+Z");
  EXPECT_TRUE(w.frame->action(CmdResetData)->shortcut().isEmpty());
  EXPECT_TRUE(w.frame->action(CmdResetData)->isEnabled());
  // The toolbar toggle is checked while the toolbar shows.
  w.frame->show();
  w.frame->runCommand(CmdToolbar);
  EXPECT_FALSE(w.frame->toolBar()->isVisible());
  EXPECT_FALSE(w.frame->action(CmdToolbar)->isChecked());
  w.frame->runCommand(CmdToolbar);
  EXPECT_TRUE(w.frame->action(CmdToolbar)->isChecked());
  // Reset Data runs the init handlers and recomputes the figure.
  w.frame->runCommand(CmdResetData);
  EXPECT_EQ(w.console, "d");
}

// The maker's web site and the help file beside the executable go to the
// shell; the help file's command is enabled only when the file was found.
TEST(MainFrame, WebSiteAndHelpFileOpenThroughTheShell) {
  Window w;
  std::string folder = testing::TempDir() + "help_file_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/Doc");
  std::string executable = folder + "/runtime";
  EXPECT_EQ(findHelpFile(executable, HelpFileRelativePath), "");
  std::ofstream(folder + "/Doc/index.htm") << "<html></html>";
  EXPECT_EQ(findHelpFile(executable, HelpFileRelativePath), folder + "/Doc/index.htm");

  std::vector<std::string> opened;
  RuntimeSession session;
  session.executable = "help_file_test";
  session.shell.openUrl = [](const char* url, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(url);
    return true;
  };
  session.shell.data = &opened;
  MainFrame frame(w.document.get(), &session);
  EXPECT_TRUE(frame.action(CmdVisitWebSite)->isEnabled());
  frame.runCommand(CmdVisitWebSite);
  EXPECT_FALSE(frame.action(CmdOpenHelpFile)->isEnabled());
  frame.runCommand(CmdOpenHelpFile);
  session.helpFilePath = findHelpFile(executable, HelpFileRelativePath);
  frame.updateAllCommands();
  EXPECT_TRUE(frame.action(CmdOpenHelpFile)->isEnabled());
  frame.runCommand(CmdOpenHelpFile);
  EXPECT_EQ(opened,
            (std::vector<std::string>{MakerWebSite, "file://" + folder + "/Doc/index.htm"}));
}

}  // namespace main_frame_test
