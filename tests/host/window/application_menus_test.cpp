// The menu bar completed for an application: standard menus removed by its
// userinterface options, the Plots menu, its own menus under their titles
// or "Settings", labels cut at 60 bytes, Language, Paste As and Copy As in
// Edit, a language change rebuilding the menus, the clipboard text of
// Copy As and Paste As, and the submenus' states when they open, off
// screen and on a virtual X server.
#include "host/window/application_menus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/platform/clipboard_text.h"
#include "host/window/document_commands.h"
#include "kernel/instances.h"
#include "tests/host/window/app_window.h"

namespace application_menus_test {

using apptest::AppWindow;

const char figures[] =
    "figure \"One\"\ndraw plot(1:3)\n"
    "figure \"Two\"\ndraw plot(3:-1:1)\n";

const char looseMenus[] =
    "variables n\ninit n = 0\n"
    "menu \"First\" n = 1\nseparator\nmenu \"Second\" n = 2\n";

TEST(ApplicationMenus, StandardMenusFollowTheOptionsAndRebuildsKeepTheBar) {
  const std::string all = "&File|&Edit|F&igure|&Layout|&View|&Help";
  struct Case {
    std::string source;
    std::string titles;
  } cases[] = {
      {std::string("title \"t\"\n") + figures, "&File|&Edit|&Plots|F&igure|&Layout|&View|&Help"},
      {std::string("title \"t\"\nuserinterface noplotchoice\n") + figures,
       "&File|&Edit|F&igure|&View|&Help"},
      {"title \"t\"\nvariables n\n", all},
      // Every standard menu goes; a rebuild keeps one "Settings".
      {std::string("userinterface noappmenus\n") + looseMenus, "Settings"},
      {std::string(looseMenus) + figures,
       "&File|&Edit|Settings|&Plots|F&igure|&Layout|&View|&Help"},
  };
  for (const Case& c : cases) {
    AppWindow w(c.source);
    EXPECT_EQ(w.titles(), c.titles) << c.source;
    w.frame->rebuildApplicationMenus(false);
    w.frame->rebuildApplicationMenus(false);
    EXPECT_EQ(w.titles(), c.titles) << c.source;
  }
}

TEST(ApplicationMenus, PlotsMenuListsTheFiguresFrom12002) {
  AppWindow w(std::string("title \"t\"\n") + figures);
  QMenu* plots = w.menu("&Plots");
  ASSERT_NE(plots, nullptr);
  EXPECT_EQ(AppWindow::texts(plots), "&Remove|-|One|Two");
  EXPECT_EQ(AppWindow::idOf(AppWindow::item(plots, "&Remove")), 12000);
  EXPECT_EQ(AppWindow::idOf(AppWindow::item(plots, "One")), 12002);
  EXPECT_EQ(AppWindow::idOf(AppWindow::item(plots, "Two")), 12003);
  // Choosing a figure shows it in the one subplot, which then carries the
  // mark; Remove empties it again.
  CommandState state;
  ASSERT_TRUE(documentCommandState(w.document.get(), 12003, &state));
  EXPECT_TRUE(state.enabled);
  AppWindow::item(plots, "Two")->trigger();
  ASSERT_TRUE(documentCommandState(w.document.get(), 12003, &state));
  EXPECT_EQ(state.check, CommandCheck::On);
  ASSERT_TRUE(documentCommandState(w.document.get(), 12002, &state));
  EXPECT_EQ(state.check, CommandCheck::Off);
  EXPECT_TRUE(w.document->isModified());
  w.frame->runCommand(CmdRemovePlot);
  ASSERT_TRUE(documentCommandState(w.document.get(), 12003, &state));
  EXPECT_EQ(state.check, CommandCheck::Off);
}

TEST(ApplicationMenus, OwnMenusAndLabelsCutAt60Bytes) {
  std::string seventy(70, 'x');
  std::string cutInCharacter = std::string(59, 'y') + "\xC3\xA9z";
  AppWindow w(
      "variables n\ninit n = 0\n"
      "beginmenu \"Tools\"\n"
      "menu \"" +
      seventy + "\" n = 1\nseparator\nmenu \"" + cutInCharacter +
      "\" n = 2\n"
      "beginsubmenu \"More\"\nmenu \"Deep\" fprintf('deep')\nendsubmenu\n"
      "endmenu\n");
  EXPECT_EQ(w.titles(), "&File|&Edit|Tools|F&igure|&Layout|&View|&Help");
  QMenu* tools = w.menu("Tools");
  ASSERT_NE(tools, nullptr);
  // The cut sequence of the two-byte character is dropped.
  EXPECT_EQ(AppWindow::texts(tools), std::string(60, 'x') + "|-|" + std::string(59, 'y') + "|More");
  EXPECT_EQ(AppWindow::idOf(tools->actions()[0]), 11200);
  EXPECT_EQ(AppWindow::idOf(tools->actions()[2]), 11201);
  QMenu* more = w.menu("Tools", "More");
  ASSERT_NE(more, nullptr);
  QAction* deep = AppWindow::item(more, "Deep");
  EXPECT_EQ(AppWindow::idOf(deep), 11202);
  deep->trigger();
  EXPECT_EQ(w.console, "deep");
  EXPECT_TRUE(w.messages.empty());
}

// Titles in language blocks come first; the menus of each language follow.
const char languages[] =
    "beginlanguage \"English;en\"\ntitle \"Greeter\"\nendlanguage\n"
    "beginlanguage \"Francais;fr\"\ntitle \"Salueur\"\nendlanguage\n"
    "variables n\ninit n = 0\n"
    "beginlanguage \"English;en\"\nbeginmenu \"Greet\"\nmenu \"Hello\" n = 1\nendmenu\n"
    "endlanguage\n"
    "beginlanguage \"Francais;fr\"\nbeginmenu \"Saluer\"\nmenu \"Bonjour\" n = 2\nendmenu\n"
    "endlanguage\n"
    "import \"Text\" _enable(all(n >= 0)) fprintf('[%s]', _xdata)\n"
    "export \"Count\" _xdata = sprintf('%d', n)\n";

TEST(ApplicationMenus, EditMenuEndsWithExchangeAndLanguageAndALanguageChangeRebuilds) {
  AppWindow w(languages);
  EXPECT_EQ(w.titles(), "&File|&Edit|Greet|F&igure|&Layout|&View|&Help");
  EXPECT_EQ(AppWindow::texts(w.menu("&Edit")),
            "&Undo\tCtrl+Z|&Redo\tCtrl+Shift+Z|-|&Copy\tCtrl+C|Select A&ll\tCtrl+A|-|"
            "Pr&eferences|Copy As|Paste As|Language");
  EXPECT_EQ(AppWindow::texts(w.menu("&Edit", "Language")), "English|Francais");
  EXPECT_EQ(AppWindow::texts(w.menu("&Edit", "Paste As")), "Text");
  EXPECT_EQ(AppWindow::texts(w.menu("&Edit", "Copy As")), "Count");
  EXPECT_EQ(w.frame->windowTitle().toStdString(), "Greeter - Orvane Runtime");
  QAction* english = AppWindow::item(w.menu("&Edit", "Language"), "English");
  QAction* french = AppWindow::item(w.menu("&Edit", "Language"), "Francais");
  ASSERT_NE(french, nullptr);
  // The current language carries the mark.
  CommandState state;
  ASSERT_TRUE(documentCommandState(w.document.get(), AppWindow::idOf(english), &state));
  EXPECT_EQ(state.check, CommandCheck::On);
  french->trigger();
  EXPECT_EQ(w.frame->windowTitle().toStdString(), "Salueur - Orvane Runtime");
  EXPECT_EQ(w.titles(), "&File|&Edit|Saluer|F&igure|&Layout|&View|&Help");
  EXPECT_EQ(AppWindow::texts(w.menu("Saluer")), "Bonjour");
  EXPECT_EQ(AppWindow::texts(w.menu("&Edit")).find("Language|Language"), std::string::npos);
  QAction* again = AppWindow::item(w.menu("&Edit", "Language"), "Francais");
  ASSERT_TRUE(documentCommandState(w.document.get(), AppWindow::idOf(again), &state));
  EXPECT_EQ(state.check, CommandCheck::On);
  EXPECT_TRUE(w.messages.empty());
}

void setClipboardBytes(const std::string& bytes) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain"), QByteArray(bytes.data(), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(data);
}

std::string clipboardBytes() {
  std::string text;
  readClipboardText(&text);
  return text;
}

TEST(ApplicationMenus, CopyAsAndPasteAsGoThroughTheClipboard) {
  AppWindow w(std::string(languages) +
              "export \"Lines\" _xdata = char([97 10 98 13 10 100])\n"
              "export \"Broken\" _xdata = failing(n)\n"
              "functions\n{@\nfunction x = failing(n)\n  error('no export');\nendfunction\n@}\n");
  QMenu* copy = w.menu("&Edit", "Copy As");
  QMenu* paste = w.menu("&Edit", "Paste As");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(paste, nullptr);
  AppWindow::item(copy, "Lines")->trigger();
  EXPECT_EQ(clipboardBytes(), "a\r\nb\r\nd");
  // A failing export shows the kernel's text; the clipboard stays.
  AppWindow::item(copy, "Broken")->trigger();
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_NE(w.messages[0].find("no export"), std::string::npos) << w.messages[0];
  EXPECT_EQ(clipboardBytes(), "a\r\nb\r\nd");
  w.console.clear();
  // Paste As hands the text to the import handler; an empty clipboard
  // does nothing and shows nothing.
  setClipboardBytes("xy");
  AppWindow::item(paste, "Text")->trigger();
  EXPECT_EQ(w.console, "[xy]");
  setClipboardBytes("");
  AppWindow::item(paste, "Text")->trigger();
  QGuiApplication::clipboard()->clear();
  AppWindow::item(paste, "Text")->trigger();
  EXPECT_EQ(w.console, "[xy]");
  EXPECT_EQ(w.messages.size(), 1u);
}

TEST(ApplicationMenus, ClipboardTextAndItsKey) {
  struct Case {
    std::string in, out;
  } lineEnds[] = {{"a\nb\r\nd", "a\r\nb\r\nd"}, {"\nx\n", "\nx\r\n"}, {"", ""}, {"\r\n", "\r\n"}};
  for (const Case& c : lineEnds)
    EXPECT_EQ(withCrLfLineEnds(c.in.data(), int32_t(c.in.size())), c.out) << c.in;
  EXPECT_EQ(clipboardTextHash("ab", 2), 160);
  EXPECT_EQ(clipboardTextHash("abc", 3), 291);
  EXPECT_EQ(clipboardTextHash("\xC3\xA9", 2), 46);
  // The key of the clipboard's text reaches the kernel's flag cache.
  AppWindow w(languages);
  setClipboardBytes("ab");
  CommandState state;
  int32_t text = AppWindow::idOf(AppWindow::item(w.menu("&Edit", "Paste As"), "Text"));
  ASSERT_TRUE(documentCommandState(w.document.get(), text, &state));
  EXPECT_EQ(findInstanceRecord(w.host.kernel.kernel, 0)->menuTextKey, 160);
  setClipboardBytes("\xC3\xA9");
  ASSERT_TRUE(documentCommandState(w.document.get(), text, &state));
  EXPECT_EQ(findInstanceRecord(w.host.kernel.kernel, 0)->menuTextKey, 46);
}

// A hundred guarded entries and an import of gains only: every entry shows
// its own guard, and one chosen by its command id while its guard is false
// does not run; the import refuses a text of another type and the variable
// keeps its value (the watch prints each change).
TEST(ApplicationMenus, EveryEntryShowsItsGuardAndADisabledOneNeverRuns) {
  std::string source = "variables n, a\ninit n = -1\ninit a = 7\nbeginmenu \"Many\"\n";
  for (int i = 0; i < 100; i++) {
    std::string k = std::to_string(i);
    source += "menu \"E" + k + "\" _enable(mod(" + k + ", 3) ~= 0) _checkmark(mod(" + k +
              ", 2) == 0) n = " + k + "\n";
  }
  source +=
      "endmenu\nimport \"Gains\" _enable(strcmp(_xdatatype, 'gain')) a = _xdata\n"
      "watch {n, a} fprintf('[%g %g]', n, a)\n";
  AppWindow w(source);
  CommandState state;
  for (int i = 0; i < 100; i++) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(documentCommandState(w.document.get(), CmdFirstApplicationMenu + i, &state));
    EXPECT_EQ(state.enabled, i % 3 != 0);
    EXPECT_EQ(state.check, i % 2 == 0 ? CommandCheck::On : CommandCheck::Off);
  }
  w.console.clear();
  for (int i : {0, 63, 64, 65, 66, 99, 98}) w.frame->runCommand(CmdFirstApplicationMenu + i);
  EXPECT_EQ(w.console, "[64 7][65 7][98 7]");
  EXPECT_TRUE(w.messages.empty());

  int32_t gains = AppWindow::idOf(AppWindow::item(w.menu("&Edit", "Paste As"), "Gains"));
  ASSERT_GT(gains, 0);
  setClipboardBytes("hello world");
  ASSERT_TRUE(documentCommandState(w.document.get(), gains, &state));
  EXPECT_FALSE(state.enabled);
  w.console.clear();
  w.frame->runCommand(gains);
  EXPECT_EQ(w.console, "");
  setClipboardBytes("%OV xdata \"gain\"\n5");
  ASSERT_TRUE(documentCommandState(w.document.get(), gains, &state));
  EXPECT_TRUE(state.enabled);
  w.frame->runCommand(gains);
  EXPECT_EQ(w.console, "[98 5]");
  EXPECT_TRUE(w.messages.empty());
}

// Seventy figures in a 2 x 2 grid with no subplot selected: every Plots
// entry is disabled and choosing one by its id changes nothing; in a 1 x 1
// grid the last entry is enabled and chosen.
TEST(ApplicationMenus, PlotsEntriesPastTheSixtyFourthFollowTheSelection) {
  std::string source = "title \"t\"\ninit subplots(sprintf('F0\\tF1\\nF2\\tF3'))\n";
  for (int i = 0; i < 70; i++)
    source += "figure \"F" + std::to_string(i) + "\"\ndraw plot(" + std::to_string(i) + ")\n";
  AppWindow w(source);
  const int32_t last = CmdFirstPlot + 70;
  CommandState state;
  ASSERT_TRUE(documentCommandState(w.document.get(), last, &state));
  EXPECT_FALSE(state.enabled);
  w.frame->runCommand(last);
  EXPECT_FALSE(w.document->isModified());
  w.frame->runCommand(CmdLayout1x1);
  ASSERT_TRUE(documentCommandState(w.document.get(), last, &state));
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.check, CommandCheck::Off);
  w.frame->runCommand(last);
  ASSERT_TRUE(documentCommandState(w.document.get(), last, &state));
  EXPECT_EQ(state.check, CommandCheck::On);
}

std::string sampleSource() {
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/samples/oscillator.ov", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ApplicationMenus, TheSampleOffersItsMenuInTwoLanguagesAndExchangesItsRatios) {
  AppWindow w(sampleSource());
  ASSERT_EQ(w.initStatus, 0);
  // Its figure stands before the language blocks, where the item search
  // finds it whatever the language (after them it would find nothing).
  EXPECT_TRUE(w.host.instanceHasFigures(0));
  EXPECT_EQ(w.titles(), "&File|&Edit|Oscillator|&Plots|F&igure|&Layout|&View|&Help");
  EXPECT_EQ(AppWindow::texts(w.menu("Oscillator")), "Faster|Slower|-|Natural Frequency 2");
  int32_t natural = AppWindow::idOf(AppWindow::item(w.menu("Oscillator"), "Natural Frequency 2"));
  CommandState state;
  ASSERT_TRUE(documentCommandState(w.document.get(), natural, &state));
  EXPECT_EQ(state.check, CommandCheck::On);
  AppWindow::item(w.menu("Oscillator"), "Faster")->trigger();
  ASSERT_TRUE(documentCommandState(w.document.get(), natural, &state));
  EXPECT_EQ(state.check, CommandCheck::Off);

  AppWindow::item(w.menu("&Edit", "Language"), "Deutsch")->trigger();
  EXPECT_EQ(AppWindow::texts(w.menu("Oszillator")), "Schneller|Langsamer|-|Eigenfrequenz 2");
  // The ratios go out typed and come back through the import.
  AppWindow::item(w.menu("&Edit", "Copy As"), "Damping Ratios")->trigger();
  std::string copied = clipboardBytes();
  EXPECT_EQ(copied.rfind("%OV xdata \"zeta\"\r\n", 0), 0u) << copied;
  setClipboardBytes("%OV xdata \"zeta\"\r\n[0.5, 4]\r\n");
  AppWindow::item(w.menu("&Edit", "Paste As"), "Damping Ratios")->trigger();
  AppWindow::item(w.menu("&Edit", "Copy As"), "Damping Ratios")->trigger();
  EXPECT_NE(clipboardBytes(), copied);
  EXPECT_NE(clipboardBytes().find("0.5"), std::string::npos) << clipboardBytes();
  EXPECT_TRUE(w.messages.empty());
}

// Only entries that declare a checkmark, the languages and the figures of
// the Plots menu have a check box: in the sample Faster and Slower (an
// _enable only), Plots > Remove and every Copy As and Paste As entry have
// none; nor have the entries of an application that declares no options.
TEST(ApplicationMenus, OnlyEntriesWithACheckmarkHaveACheckBox) {
  AppWindow w(sampleSource());
  ASSERT_EQ(w.initStatus, 0);
  struct Entry {
    std::vector<const char*> path;  // menus, then the entry
    bool checkable;
  } entries[] = {
      {{"Oscillator", "Faster"}, false},
      {{"Oscillator", "Slower"}, false},
      {{"Oscillator", "Natural Frequency 2"}, true},
      {{"&Plots", "&Remove"}, false},
      {{"&Edit", "Copy As", "Damping Ratios"}, false},
      {{"&Edit", "Paste As", "Damping Ratios"}, false},
      {{"&Edit", "Language", "English"}, true},
  };
  for (const Entry& e : entries) {
    QMenu* menu = e.path.size() == 2 ? w.menu(e.path[0]) : w.menu(e.path[0], e.path[1]);
    ASSERT_NE(menu, nullptr) << e.path[0];
    Q_EMIT menu->aboutToShow();
    QAction* item = AppWindow::item(menu, e.path.back());
    ASSERT_NE(item, nullptr) << e.path.back();
    EXPECT_EQ(item->isCheckable(), e.checkable) << e.path.back();
  }
  QMenu* plots = w.menu("&Plots");
  Q_EMIT plots->aboutToShow();
  int figures = 0;
  for (QAction* a : plots->actions())
    if (!a->isSeparator() && a->text() != "&Remove") figures += a->isCheckable() ? 1 : 0;
  EXPECT_GT(figures, 0);

  AppWindow plain(looseMenus);
  QMenu* settings = plain.menu("Settings");
  ASSERT_NE(settings, nullptr);
  Q_EMIT settings->aboutToShow();
  EXPECT_FALSE(AppWindow::item(settings, "First")->isCheckable());
}

// The submenus of Edit show their entries' states when they open, as the
// application's own menus do.
TEST(ApplicationMenus, ExchangeAndLanguageEntriesShowTheirStatesWhenOpened) {
  AppWindow w(sampleSource());
  ASSERT_EQ(w.initStatus, 0);
  setClipboardBytes("hello world");
  QMenu* paste = w.menu("&Edit", "Paste As");
  ASSERT_NE(paste, nullptr);
  Q_EMIT paste->aboutToShow();
  EXPECT_FALSE(AppWindow::item(paste, "Damping Ratios")->isEnabled());
  setClipboardBytes("%OV xdata \"zeta\"\r\n[0.5, 4]\r\n");
  Q_EMIT paste->aboutToShow();
  EXPECT_TRUE(AppWindow::item(paste, "Damping Ratios")->isEnabled());

  AppWindow::item(w.menu("&Edit", "Language"), "Deutsch")->trigger();
  QMenu* language = w.menu("&Edit", "Language");
  Q_EMIT language->aboutToShow();
  EXPECT_TRUE(AppWindow::item(language, "Deutsch")->isChecked());
  EXPECT_FALSE(AppWindow::item(language, "English")->isChecked());
}

// Opens a menu as a click does and waits until it shows.
void open(QMenu* menu) {
  menu->popup(QPoint(40, 40));
  for (int k = 0; k < 200 && !menu->isVisible(); k++) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  QCoreApplication::processEvents();
}

// The submenus opened for real on an X server: their states come with the
// platform's own aboutToShow and the clipboard is an X selection; German is
// chosen by the Return key in the open Language menu.
void checkSubmenusOpenedOnTheServer() {
  AppWindow w(sampleSource());
  ASSERT_EQ(w.initStatus, 0);
  w.frame->show();
  setClipboardBytes("hello world");
  QMenu* paste = w.menu("&Edit", "Paste As");
  ASSERT_NE(paste, nullptr);
  open(paste);
  ASSERT_TRUE(paste->isVisible());
  ASSERT_FALSE(paste->actions().isEmpty());
  for (QAction* entry : paste->actions())
    EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
  paste->hide();
  setClipboardBytes("%OV xdata \"zeta\"\r\n[0.5, 4]\r\n");
  open(paste);
  EXPECT_TRUE(AppWindow::item(paste, "Damping Ratios")->isEnabled());
  paste->hide();

  QMenu* language = w.menu("&Edit", "Language");
  ASSERT_NE(language, nullptr);
  open(language);
  language->setActiveAction(AppWindow::item(language, "Deutsch"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(language, &enter);
  QCoreApplication::processEvents();
  // The language change rebuilt the menus.
  language = w.menu("&Edit", "Language");
  ASSERT_NE(language, nullptr);
  open(language);
  ASSERT_TRUE(language->isVisible());
  EXPECT_TRUE(AppWindow::item(language, "Deutsch")->isChecked());
  EXPECT_FALSE(AppWindow::item(language, "English")->isChecked());
  language->hide();
}

// Off screen this test runs itself again on a virtual X server, where it
// makes the checks above.
TEST(ApplicationMenus, SubmenusOpenedUnderVirtualDisplayShowTheirStates) {
  if (std::getenv("NVX_MENUS_UNDER_X") != nullptr) {
    widgetstest::ensureWidgetsApplication();
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    checkSubmenusOpenedOnTheServer();
    return;
  }
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string out = testing::TempDir() + "menus_xvfb_" + std::to_string(getpid()) + ".txt";
  // A display number of this process's own, as test runs go side by side.
  std::string display = std::to_string(100 + (getpid() % 700) * 4);
  std::string line =
      "ASAN_OPTIONS=detect_leaks=0 NVX_MENUS_UNDER_X=1 QT_QPA_PLATFORM=xcb "
      "xvfb-run -a -n " +
      display + " '" + self +
      "' --gtest_filter=ApplicationMenus.SubmenusOpenedUnderVirtualDisplayShowTheirStates"
      " >'" +
      out + "' 2>&1";
  int status = std::system(line.c_str());
  std::ifstream in(out, std::ios::binary);
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos);
}

}  // namespace application_menus_test
