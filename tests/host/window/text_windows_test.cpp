// The application's Help and About text windows in the main window: shown
// by their commands, hidden on close and shown again with their text,
// reloaded after a language change; lines that scroll sideways without word
// wrap; the About command's box with the credits.
#include "host/platform/text_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <cstring>
#include <string>

#include "host/host_builtin_tables.h"
#include "host/platform/about_box.h"
#include "host/platform/modal_dialogs.h"
#include "host/window/main_frame.h"
#include "host/window/runtime_commands.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "tests/host/window/widgets_application.h"

namespace text_windows_test {

// Has both a help and a version section, so the Help and About window commands have something to
// show; the bare application below has neither.
const char helpedApp[] =
    "title \"Helped\"\n"
    "version\n{@\nHelped 1.5\n@}\n"
    "help\n{@\n= Using it\n\nPress **Go**.\n@}\n"
    "variables y\n"
    "init y = 1\n";

const char bareApp[] = "title \"Bare\"\nvariables y\ninit y = 1\n";

// Loads an application and builds the document on the host and the frame on the document. Taking
// them down runs the other way, so that nothing outlives what it was given a pointer to.
struct Window {
  HostBuiltinTables tables;
  RuntimeHost host{int64_t(8) << 20, int64_t(256) << 20};
  std::unique_ptr<RuntimeDocument> document;
  std::unique_ptr<MainFrame> frame;

  explicit Window(const char* app) {
    widgetstest::ensureWidgetsApplication();
    EXPECT_EQ(installHostBuiltinTables(&host, &tables), 0);
    int32_t instance = 0;
    int status = loadApplicationText(
        &host.kernel, {.name = "app", .text = app, .textLength = int32_t(std::strlen(app))},
        &instance, nullptr, nullptr);
    EXPECT_EQ(status, 0) << host.getKernelErrorMessage(status);
    status = host.initInstance(0);
    // A request to redraw is an accepted outcome of initialisation, not an error.
    EXPECT_TRUE(status == 0 || status == KernelStatusRedraw) << host.getKernelErrorMessage(status);
    document = std::make_unique<RuntimeDocument>(&host);
    frame = std::make_unique<MainFrame>(document.get());
    // Supplies the credits text, which the About box test expects as its second line.
    document->applicationLoaded("Credits line");
  }
  ~Window() {
    frame.reset();
    document.reset();
  }
  // Reads through the help window, so CmdShowHelp has to have run first.
  QString helpText() {
    return frame->texts()->helpWindow()->textControl()->document()->toPlainText();
  }
};

TEST(TextWindows, HelpIsHiddenOnCloseAndShownAgainWithItsText) {
  Window w(helpedApp);
  QAction* help = w.frame->action(CmdShowHelp);
  // Brings the action up to date with the loaded application: its title goes into the text, and
  // the shortcut follows after a tab.
  w.frame->updateCommand(CmdShowHelp, help);
  EXPECT_TRUE(help->isEnabled());
  EXPECT_EQ(help->text(), "Helped Help\tF1");
  w.frame->runCommand(CmdShowHelp);
  ApplicationTextWindow* window = w.frame->texts()->helpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Helped Help");
  // The heading and bold markers are gone, and the empty line between the paragraphs makes no line
  // of its own.
  EXPECT_EQ(w.helpText(), "Using it\nPress Go.\n");
  EXPECT_TRUE(window->textControl()->isReadOnly());

  window->close();
  EXPECT_FALSE(window->isVisible());
  w.frame->runCommand(CmdShowHelp);
  // Closing only hid the window, so the pointer taken before is still valid and must come back
  // unchanged.
  EXPECT_EQ(w.frame->texts()->helpWindow(), window);  // the same window
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(w.helpText(), "Using it\nPress Go.\n");
}

TEST(TextWindows, ALanguageChangeReloadsTheOpenWindows) {
  Window w(helpedApp);
  // Both windows are opened first, because the reload concerns windows that already exist.
  w.frame->runCommand(CmdShowHelp);
  w.frame->runCommand(CmdShowAbout);
  ASSERT_NE(w.frame->texts()->aboutWindow(), nullptr);
  EXPECT_EQ(w.frame->texts()->aboutWindow()->windowTitle(), "About Helped");
  std::string help = "== Hilfe\n", title = "Geholfen";
  ASSERT_EQ(setInstanceHelpText(w.host.kernel.kernel, 0, help.data(), int32_t(help.size())), 0);
  ASSERT_EQ(setInstanceTitle(w.host.kernel.kernel, 0, title.data(), int32_t(title.size())), 0);
  // The new texts are in the kernel by now; this status makes the document pass them on to the
  // open windows and the main title.
  w.document->handleStatus(KernelStatusMenusChanged, "Menu error");
  EXPECT_EQ(w.helpText(), "Hilfe\n");
  EXPECT_EQ(w.frame->texts()->helpWindow()->windowTitle(), "Geholfen Help");
  EXPECT_EQ(w.frame->texts()->aboutWindow()->windowTitle(), "About Geholfen");
  EXPECT_EQ(w.frame->windowTitle(), "Geholfen - Orvane Runtime");
}

TEST(TextWindows, CommandsWithoutTextsAreDisabled) {
  Window w(bareApp);
  for (int32_t id : {CmdShowHelp, CmdShowAbout}) {
    // A new QAction is enabled, so finding it disabled shows that updateCommand() did it.
    QAction action;
    w.frame->updateCommand(id, &action);
    EXPECT_FALSE(action.isEnabled()) << id;
  }
  QAction about;
  w.frame->updateCommand(CmdShowAbout, &about);
  // The title is filled in even though the command is disabled.
  EXPECT_EQ(about.text(), "About Bare");
}

TEST(TextWindows, WithoutWordWrapALongLineScrollsSideways) {
  widgetstest::ensureWidgetsApplication();
  // A single run without blanks, so wrapping has to break inside the word.
  std::u16string line(400, u'w');
  for (bool wrap : {false, true}) {
    ApplicationTextWindow window(u"Text", true, false, wrap, false, false, nullptr);
    window.setText(line);
    // Shown before measuring, as the scroll range and the line count depend on the laid-out text.
    window.show();
    QTextEdit* edit = window.textControl();
    EXPECT_EQ(edit->document()->blockCount(), 1);
    QScrollBar* sideways = edit->horizontalScrollBar();
    if (wrap) {
      EXPECT_EQ(sideways->maximum(), 0);
      // The text stays one block in both cases; lineCount() counts the visual lines that wrapping
      // makes of it.
      EXPECT_GT(edit->document()->firstBlock().layout()->lineCount(), 1);
    } else {
      EXPECT_GT(sideways->maximum(), 0);
      EXPECT_EQ(edit->document()->firstBlock().layout()->lineCount(), 1);
    }
  }
}

TEST(TextWindows, PlainTextAndLineSelection) {
  widgetstest::ensureWidgetsApplication();
  ApplicationTextWindow window(u"Text", true, true, true, false, false, nullptr);
  EXPECT_EQ(window.size(), QSize(500, 300));
  window.setText(u"**one**\ntwo\nthree", true);  // forced plain
  QTextEdit* edit = window.textControl();
  EXPECT_EQ(edit->toPlainText(), "**one**\ntwo\nthree");
  // Lines count from 1, so 2 selects "two" together with its line end, which Qt returns as a
  // paragraph separator.
  window.selectTextLine(2);
  EXPECT_EQ(edit->textCursor().selectedText(), QString("two") + QChar::ParagraphSeparator);
  window.selectTextLine(7);  // no such line: the selection stays
  EXPECT_EQ(edit->textCursor().selectedText(), QString("two") + QChar::ParagraphSeparator);
}

// Answers a modal dialog in place of a user. It copies the About box's lines while the dialog
// still exists, then rejects it so that the command returns. Other dialogs are rejected too but
// leave the lines empty.
struct AboutWatcher {
  std::vector<AboutTextLine> lines;
  static int respond(QDialog* dialog, void* data) {
    if (auto* box = dynamic_cast<AboutDialog*>(dialog))
      static_cast<AboutWatcher*>(data)->lines = box->textLayout();
    return QDialog::Rejected;
  }
};

TEST(TextWindows, TheAboutCommandShowsTheCreditsAndTheNotice) {
  Window w(helpedApp);
  AboutWatcher watcher;
  setModalResponder(&AboutWatcher::respond, &watcher);
  w.frame->runCommand(CmdAbout);
  // Removed before the watcher goes out of scope, since the responder holds a pointer to it and
  // would otherwise answer later tests' dialogs as well.
  setModalResponder(nullptr, nullptr);
  std::vector<std::string> texts;
  for (const AboutTextLine& line : watcher.lines) texts.push_back(line.text.toStdString());
  // The order counts: title, credits, version text, then the runtime's own notice as a single
  // entry.
  std::vector<std::string> expected{"Helped", "Credits line", "Helped 1.5",
                                    QString::fromUtf16(runtimeNotice).toStdString()};
  EXPECT_EQ(texts, expected);
}

}  // namespace text_windows_test
