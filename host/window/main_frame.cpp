/*
 * Assembles the application's main window around a FigureView and routes commands by numeric id.
 * Menus, toolbar, shortcuts and the view's context menu end in runCommand, which offers an id to
 * the view, then to the document commands, then handles the frame's own; updateCommand follows the
 * same order to set an action's enabled and checked state. KernelCall marks time spent in the
 * kernel, and state that needs the kernel is not asked for while one is alive. A timer resumes
 * engine tasks and refreshes the toolbar. Placement, bars and figure font are read from the
 * session's preferences at construction and written back on change or close.
 */
#include "host/window/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimerEvent>
#include <QToolBar>
#include <algorithm>
#include <iterator>
#include <vector>

#include "host/appended_application.h"
#include "host/drawing_driver.h"
#include "host/platform/break_key_watch.h"
#include "host/platform/file_types.h"
#include "host/platform/preference_commands.h"
#include "host/platform/preferences_file.h"
#include "host/platform/shell_services.h"
#include "host/window/application_menus.h"
#include "host/window/break_key.h"
#include "host/window/document_commands.h"
#include "host/window/kernel_call.h"
#include "host/window/runtime_commands.h"
#include "host/window/runtime_messages.h"

namespace {

constexpr int FrameTimerMs = 10;
constexpr int BusyPaneWidth = 64;

// The length is passed explicitly, so the text needs no terminator and a null character inside it
// does not cut it short.
QString qtext(const std::u16string& text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Only a checkable action shows a mark, so that comes first. setChecked does not emit triggered,
// the signal commandAction connects to, so refreshing a mark never runs the command.
void setChecked(QAction* action, bool on) {
  action->setCheckable(true);
  action->setChecked(on);
}

}  // namespace

// Pane 0 shows the application's messages, pane 1 the busy indicator.
class MainFrame::StatusPanes final : public HostStatusBar {
 public:
  // The labels are children of the bar, which deletes them. Pane 0 takes the spare width; Qt may
  // cover it for a while with a temporary message such as a menu's status tip, while the permanent
  // pane 1 stays in view.
  explicit StatusPanes(QStatusBar* bar) : bar_(bar) {
    panes_[0] = new QLabel(bar);
    panes_[1] = new QLabel(bar);
    panes_[1]->setFixedWidth(BusyPaneWidth);
    bar->addWidget(panes_[0], 1);
    bar->addPermanentWidget(panes_[1]);
  }
  // Any other pane number is ignored, so a caller cannot index past the two labels.
  void setPaneText(int pane, const std::u16string& text) override {
    if (pane == 0 || pane == 1) panes_[pane]->setText(qtext(text));
  }
  // Paints synchronously: a text set during a long kernel call would otherwise wait until the
  // event loop runs again.
  void updateNow() override { bar_->repaint(); }
  QString paneText(int pane) const {
    return pane == 0 || pane == 1 ? panes_[pane]->text() : QString();
  }

  // A failure in pane 0; an empty text takes the failure shown there away,
  // but not a message the application wrote since.
  void showFailure(const std::string& text) {
    QString shown = qtext(decodeUtf8Text(text.data(), int32_t(text.size())));
    // Example: a failure "x" is shown, then the application writes "Ready". An empty failure now
    // finds "Ready" different from failure_ and leaves it. Had "x" still been there, it would be
    // cleared.
    if (shown.isEmpty() && panes_[0]->text() != failure_) return;
    failure_ = shown;
    panes_[0]->setText(shown);
    updateNow();
  }

  // The host's plain callback: `data` is the StatusPanes registered in buildStatusBar. A null text
  // is decoded with length 0, whatever length came with it.
  static void showStatusText(KernelContext*, int32_t, const char* text, int32_t length,
                             void* data) {
    auto* panes = static_cast<StatusPanes*>(data);
    panes->setPaneText(0, decodeUtf8Text(text, text != nullptr ? length : 0));
    panes->updateNow();
  }

 private:
  // Not owned: the main window's status bar.
  QStatusBar* bar_;
  QLabel* panes_[2];
  QString failure_;  // the failure pane 0 shows, if it still does
};

// The order of steps matters. The toolbar looks up actions that the menu bar created, the hooks
// need the view, restorePlacement needs the named toolbar, and the final updateAllCommands reads
// texts_. The document must not be null; a null session only leaves out what depends on
// preferences.
MainFrame::MainFrame(RuntimeDocument* document, RuntimeSession* session)
    : document_(document), session_(session) {
  setMinimumSize(MinimumWidth, MinimumHeight);
  resize(DefaultWidth, DefaultHeight);
  timerId_ = startTimer(FrameTimerMs);
  buildMenuBar();
  // The help file's command has no menu entry: its action only carries
  // its state.
  commandAction(CmdOpenHelpFile, "Help File");
  buildToolBar();
  buildStatusBar();
  // No kernel is passed, so the view makes its own on the document's host.
  view_ = new FigureView(document, this);
  setCentralWidget(view_);
  // The context menu's entries are the frame's commands.
  FigureMenuHooks hooks;
  hooks.runCommand = [](int32_t id, void* data) { static_cast<MainFrame*>(data)->runCommand(id); };
  hooks.updateCommand = [](int32_t id, QAction* action, void* data) {
    static_cast<MainFrame*>(data)->updateCommand(id, action);
  };
  hooks.buildPlotsMenu = [](QMenu* menu, void* data) {
    auto* frame = static_cast<MainFrame*>(data);
    MenuHooks entries{[frame](int32_t id) { frame->runCommand(id); },
                      [frame](QMenu* m) { frame->updateMenu(m); }};
    // Declared outside the block so that the KernelCall ends before updateMenu. While the mark is
    // set, updateCommand does not ask the kernel, and the new entries would not get their current
    // state.
    bool filled;
    {
      KernelCall call;
      filled = buildPlotsMenu(frame->document_->host(), frame->document_->instanceId(), menu,
                              CmdRemovePlot, CmdRemovePlot + 1, entries);
    }
    // The marks of the Plots entries, as the menu bar's show them.
    if (filled) frame->updateMenu(menu);
    return filled;
  };
  hooks.data = this;
  view_->setMenuHooks(hooks);
  if (session_ != nullptr) {
    DeviceFont font;
    // At most 31 characters of the stored name are used; a shorter or empty one is taken whole.
    font.face = session_->prefs.figFontName.substr(0, 31);
    font.height = session_->prefs.figFontSize;
    // Replaces the view's built-in default. setFigureFont does not call the font-chosen hook, so
    // loading the stored font does not write it back.
    view_->setFigureFont(font);
    // A chosen font is the next start's too.
    view_->setFontChosenHook(
        [](const DeviceFont& chosen, void* data) {
          auto* frame = static_cast<MainFrame*>(data);
          RuntimePreferences& prefs = frame->session_->prefs;
          // The session's copy changes before the save, so it keeps the chosen font even when
          // writing fails and only a message is shown.
          prefs.figFontName = chosen.face;
          prefs.figFontSize = chosen.height;
          std::string message;
          if (!saveRuntimePreferences(frame->session_->executable.c_str(), prefs,
                                      PreferenceValuesFigureFont, &message))
            showPreferencesMessage(frame, message);
        },
        this);
  }
  texts_ = std::make_unique<ApplicationTexts>(document, view_);
  document->setTextsChangedHook(
      [](void* data) {
        // Passing false skips the removal of forbidden standard menus; the application's menus are
        // still rebuilt.
        auto* frame = static_cast<MainFrame*>(data);
        // The language or the menus changed: the menus in the new language.
        frame->rebuildApplicationMenus(false);
        frame->texts_->reload();
        frame->refreshWindowTitle();
      },
      this);
  // Ctrl+Break arrives as Ctrl+Pause or as Cancel, by keyboard layout.
  for (QKeyCombination keys :
       {Qt::CTRL | Qt::Key_Pause, Qt::CTRL | Qt::Key_Cancel, QKeyCombination(Qt::Key_Cancel)}) {
    auto* shortcut = new QShortcut(QKeySequence(keys), this);
    // A watch that reads the key while handlers run has counted it.
    QObject::connect(shortcut, &QShortcut::activated, [] {
      if (!isBreakKeyWatched()) pressBreakKey();
    });
  }
  refreshWindowTitle();
  restorePlacement();
  updateAllCommands();
}

// The document and its host hold raw pointers to this frame and to panes_. They are cleared here,
// before the members are destroyed, so no later callback reaches freed memory. The document must
// therefore still be alive at this point.
MainFrame::~MainFrame() {
  document_->setTextsChangedHook(nullptr, nullptr);
  document_->setFailureHook(nullptr, nullptr);
  RuntimeHost* host = document_->host();
  host->statusBar = nullptr;
  host->setStatusTextCallback(nullptr, nullptr);
}

// Null for an id without an action; the toolbar and accelerator builders skip such ids.
QAction* MainFrame::action(int32_t id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Creates the action and records it under its id. A second call for the same id would replace the
// map entry, and updateAllCommands would no longer reach the first action.
QAction* MainFrame::commandAction(int32_t id, const char* text) {
  auto* action = new QAction(QString::fromUtf8(text), this);
  if (const char* prompt = commandPrompt(id)) {
    QString both = QString::fromUtf8(prompt);
    // A prompt holds the status text, a newline and the short name: "Saves the data\nSave" gives
    // the status tip "Saves the data" and the tool tip "Save". Without a newline the index is -1,
    // and left(-1) returns the whole string.
    qsizetype newline = both.indexOf(QLatin1Char('\n'));
    action->setStatusTip(both.left(newline));
    if (newline >= 0) {
      // The tip names the toolbar's button as well.
      action->setToolTip(both.mid(newline + 1));
      action->setIconText(both.mid(newline + 1));
    }
  }
  // updateMenu and updateToolbarCommands read the id back from here; an action without data is
  // passed over.
  action->setData(int(id));
  QObject::connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
  actions_[id] = action;
  return action;
}

// Turns a flat list of rows into nested menus. `submenus` is the stack of open submenus, and a row
// goes into the innermost one, or into the top-level menu when the stack is empty. The first row
// must be a Menu, since `current` is null before it.
void MainFrame::buildMenuBar() {
  QMenu* menu = nullptr;
  std::vector<QMenu*> submenus;
  auto current = [&] { return submenus.empty() ? menu : submenus.back(); };
  for (const MenuResourceRow& row : fixedMenuBar()) {
    switch (row.kind) {
      case MenuRow::Menu:
        // A new top-level menu closes any submenu still open, so its rows cannot land in the
        // previous menu.
        submenus.clear();
        menu = menuBar()->addMenu(QString::fromUtf8(row.text));
        // States are refreshed just before the menu opens, so the timer need not keep the menus
        // current.
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
        break;
      case MenuRow::Submenu: {
        QMenu* sub = current()->addMenu(QString::fromUtf8(row.text));
        QObject::connect(sub, &QMenu::aboutToShow, this, [this, sub] { updateMenu(sub); });
        submenus.push_back(sub);
        break;
      }
      case MenuRow::EndSubmenu:
        if (!submenus.empty()) submenus.pop_back();
        break;
      case MenuRow::Command:
        current()->addAction(commandAction(row.id, row.text));
        break;
      case MenuRow::Separator:
        current()->addSeparator();
        break;
    }
  }
  for (const AcceleratorRow& row : fixedAccelerators()) {
    QAction* a = action(row.id);
    if (a == nullptr) continue;
    // Appending keeps the keys set by earlier rows, so one command can have several accelerators.
    QList<QKeySequence> keys = a->shortcuts();
    keys.append(QKeySequence(QString::fromLatin1(row.keys)));
    a->setShortcuts(keys);
  }
}

void MainFrame::buildToolBar() {
  toolBar_ = addToolBar(QStringLiteral("Toolbar"));
  // saveState and restoreState identify a toolbar by its object name; changing it would lose the
  // stored position.
  toolBar_->setObjectName(QStringLiteral("Toolbar"));
  for (int32_t id : fixedToolbar()) {
    // Id 0 stands for a separator.
    if (id == 0) {
      toolBar_->addSeparator();
    } else if (QAction* a = action(id)) {
      toolBar_->addAction(a);
    }
  }
}

// Gives the panes to three sources: the host's status text callback, the host's status bar
// interface and the document's failure hook. None of them owns the panes, and the destructor takes
// them back.
void MainFrame::buildStatusBar() {
  panes_ = std::make_unique<StatusPanes>(statusBar());
  RuntimeHost* host = document_->host();
  host->setStatusTextCallback(&StatusPanes::showStatusText, panes_.get());
  host->statusBar = panes_.get();
  // A handler's failure shows where the application's messages do.
  document_->setFailureHook([](const std::string& text,
                               void* data) { static_cast<StatusPanes*>(data)->showFailure(text); },
                            panes_.get());
}

QString MainFrame::statusText() const {
  return panes_ != nullptr ? panes_->paneText(0) : QString();
}

namespace {

// Show commands of a stored placement.
constexpr int32_t ShowNormal = 1;
constexpr int32_t ShowMinimized = 2;
constexpr int32_t ShowMaximized = 3;

}  // namespace

// Applies what savePlacement wrote. Without a session, or when no usable placement is stored, the
// size set in the constructor remains.
void MainFrame::restorePlacement() {
  if (session_ == nullptr) return;
  const RuntimePreferences& prefs = session_->prefs;
  // The bar state: the status bar's visibility ("S0" or "S1"), then the
  // toolbar's state as the main window saves it.
  const std::string& bars = prefs.barSettings;
  // "S1" followed by toolbar bytes shows the status bar and restores the toolbar from the rest. A
  // shorter or differently marked string leaves both as they are.
  if (bars.size() >= 2 && bars[0] == 'S') {
    statusBar()->setVisible(bars[1] != '0');
    restoreState(QByteArray::fromStdString(bars.substr(2)));
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  // The fallback size is used only when there is no primary screen.
  QSize size = screen != nullptr ? screen->size() : QSize(1024, 768);
  int icon = style()->pixelMetric(QStyle::PM_LargeIconSize);
  StoredWindowRect r{};
  if (!storedWindowPlacement(prefs, size.width(), size.height(), icon, icon, &r)) return;
  // Right and bottom are exclusive: left 100 and right 900 give a width of 800.
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Only the maximized state is applied. A window closed while minimized comes back at its normal
  // rectangle.
  if (prefs.windowShowCmd == ShowMaximized) setWindowState(Qt::WindowMaximized);
}

void MainFrame::savePlacement() {
  if (session_ == nullptr) return;
  RuntimePreferences& prefs = session_->prefs;
  // isHidden tells whether the bar itself was hidden; isVisible would also be false whenever the
  // window is not on screen.
  prefs.barSettings =
      std::string(statusBar()->isHidden() ? "S0" : "S1") + saveState().toStdString();
  // For a maximized or minimized window this is the rectangle it returns to, so the next start can
  // restore that size as well. The current geometry serves when Qt has none.
  QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  prefs.windowFlags = 0;
  prefs.windowShowCmd =
      isMaximized() ? ShowMaximized : (isMinimized() ? ShowMinimized : ShowNormal);
  prefs.windowLeft = normal.left();
  prefs.windowTop = normal.top();
  // QRect::right() is left + width - 1. With left 100 and width 800 it would store 899, and the
  // window would lose a pixel at each restart; this sum stores 900.
  prefs.windowRight = normal.left() + normal.width();
  prefs.windowBottom = normal.top() + normal.height();
  std::string message;
  // The flags name the placement and bar values as the ones to save.
  if (!saveRuntimePreferences(session_->executable.c_str(), prefs,
                              PreferenceValuesPlacement | PreferenceValuesBarSettings, &message))
    showPreferencesMessage(this, message);
}

// Finishes a preference command. The redraw is requested after a failed save too, with the message
// shown first.
void MainFrame::preferenceDone(bool ok, const std::string& message) {
  if (!ok) showPreferencesMessage(this, message);
  // The whole window shows the new setting.
  view_->invalidateFigure();
  update();
}

void MainFrame::refreshWindowTitle() {
  setWindowTitle(QString::fromStdString(runtimeWindowTitle(document_->title())));
}

void MainFrame::rebuildApplicationMenus(bool removeForbidden) {
  MenuHooks hooks{[this](int32_t id) { runCommand(id); },
                  [this](QMenu* menu) { updateMenu(menu); }};
  {
    // The mark covers only the building. It must be gone before updateAllCommands, which does not
    // ask the kernel for states while it is set.
    KernelCall call;
    RuntimeHost* host = document_->host();
    int32_t instance = document_->instanceId();
    buildApplicationMenus(host, instance, menuBar(), ApplicationMenuIds{}, hooks);
    if (removeForbidden) removeForbiddenStandardMenus(host, instance, menuBar());
  }
  menuBar()->update();
  updateAllCommands();
}

// The session's own opener is preferred; without a session, or with no openUrl set in it, the
// desktop's is used.
void MainFrame::openWithShell(const std::string& url) {
  HostShellServices shell = session_ != nullptr && session_->shell.openUrl != nullptr
                                ? session_->shell
                                : desktopShellServices();
  if (!shell.openUrl(url.c_str(), shell.data)) showRuntimeMessage(this, "Cannot open " + url);
}

// An id stops at the first owner that accepts it: view, document commands, then the frame. Each
// path ends by refreshing the actions, which also corrects a check mark that Qt flipped on the
// click.
void MainFrame::runCommand(int32_t id) {
  if (view_->runCommand(id)) {
    updateAllCommands();
    return;
  }
  if (isDocumentCommand(id)) {
    runDocumentCommand(document_, id);
    updateAllCommands();
    return;
  }
  switch (id) {
    case CmdResetData:
      // Checked again because an entry's enabled state is only as recent as its last refresh.
      if (document_->canResetData()) document_->resetData();
      break;
    case CmdExit:
      close();
      break;
    case CmdToolbar:
      toolBar_->setVisible(!toolBar_->isVisible());
      break;
    case CmdStatusBar:
      statusBar()->setVisible(!statusBar()->isVisible());
      break;
    case CmdAbout:
      runAboutCommand(document_, this);
      break;
    case CmdShowAbout:
      if (texts_->canShowAbout()) texts_->showAbout();
      break;
    case CmdShowHelp:
      if (texts_->canShowHelp()) texts_->showHelp();
      break;
    case CmdVisitWebSite:
      openWithShell(MakerWebSite);
      break;
    case CmdOpenHelpFile:
      if (session_ != nullptr && !session_->helpFilePath.empty())
        openWithShell("file://" + session_->helpFilePath);
      break;
    case CmdRegisterFileTypes:
      if (session_ != nullptr) {
        std::string message;
        if (!registerRuntimeFileTypes(session_->executable, &message))
          showRuntimeMessage(this, message);
      }
      break;
    default:
      break;
  }
  // The preference commands pass through the switch's default and are handled here, because they
  // need the session's executable path and preferences.
  if (session_ != nullptr) {
    std::string message;
    const char* exe = session_->executable.c_str();
    RuntimePreferences* prefs = &session_->prefs;
    if (id == CmdInteractiveHighlight) {
      preferenceDone(toggleInteractiveHighlight(exe, document_->host(), prefs, &message), message);
    } else if (id == CmdThickLines) {
      preferenceDone(toggleThickLines(exe, prefs, &message), message);
    } else if (id == CmdBackgroundColour) {
      // Red is in the low byte, then green, then blue: red 255, green 128, blue 0 is 255 + 128 *
      // 256 = 33023. The chosen colour is packed the same way below.
      uint32_t now = getBackgroundColour();
      QColor initial(int(now & 0xFF), int(now >> 8 & 0xFF), int(now >> 16 & 0xFF));
      QColor chosen = QColorDialog::getColor(initial, this);
      // A cancelled dialog returns an invalid colour, and nothing is changed.
      if (chosen.isValid()) {
        uint32_t colour =
            uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
        preferenceDone(chooseBackgroundColour(exe, colour, prefs, &message), message);
      }
    }
  }
  updateAllCommands();
}

// Tells why a command cannot run now; an empty string means it can. The tests go from unknown id,
// through a missing entry in a dynamic menu, to a disabled entry, so the most specific reason is
// returned.
std::string MainFrame::commandRefusal(int32_t id) {
  // An id handled by the frame must be listed here as well as in runCommand, or it is reported as
  // unknown.
  static const int32_t frameCommands[] = {CmdResetData,
                                          CmdExit,
                                          CmdToolbar,
                                          CmdStatusBar,
                                          CmdInteractiveHighlight,
                                          CmdThickLines,
                                          CmdBackgroundColour,
                                          CmdAbout,
                                          CmdVisitWebSite,
                                          CmdShowAbout,
                                          CmdShowHelp,
                                          CmdOpenHelpFile,
                                          CmdRegisterFileTypes};
  // A throwaway action receives the state, so the real menu entries are untouched. It starts
  // disabled because updateCommand may leave an action alone while a kernel call runs, and that
  // then counts as disabled.
  QAction probe;
  probe.setEnabled(false);
  const bool viewCommand = view_->updateCommand(id, &probe);
  const bool known =
      viewCommand || isDocumentCommand(id) ||
      std::find(std::begin(frameCommands), std::end(frameCommands), id) != std::end(frameCommands);
  if (!known) return "no menu entry has this id";
  // Ids of the application's menus and of the Plots menu that no entry has.
  CommandState entry;
  RuntimeHost* host = document_->host();
  const int32_t instance = document_->instanceId();
  if (id >= CmdFirstApplicationMenu && id <= CmdLastApplicationMenu && !KernelCall::running() &&
      !updateApplicationMenuEntry(host, instance, id, &entry))
    return "the application's menus have no entry with this id";
  if (id >= CmdRemovePlot + 1 && id <= CmdLastPlot && !KernelCall::running() &&
      !updatePlotsMenuEntry(host, instance, id, &entry))
    return "the Plots menu has no entry with this id";
  // For a view command the probe was already filled by the view above.
  if (!viewCommand) updateCommand(id, &probe);
  if (probe.isEnabled()) return std::string();
  // These two id ranges act on a selected subplot, so a negative selection gives a more helpful
  // reason than the general one.
  const bool onSubplots =
      (id >= CmdLockedScale && id <= CmdZGrid) || (id >= CmdRemovePlot && id <= CmdLastPlot);
  if (onSubplots && host->getSingleSelectedSubplot(instance) < 0)
    return "its entry is disabled: no single subplot is selected (command 10024, Select, then "
           "a press on one selects it)";
  return "its entry is disabled now";
}

// Sets an action's state without running anything. Where the kernel cannot be asked, a document
// command keeps the state from its last refresh.
void MainFrame::updateCommand(int32_t id, QAction* action) {
  if (view_ != nullptr && view_->updateCommand(id, action)) return;
  if (isDocumentCommand(id)) {
    // The kernel's state is not asked while a kernel call runs.
    CommandState state;
    if (!KernelCall::running() && documentCommandState(document_, id, &state))
      applyCommandState(action, state);
    return;
  }
  switch (id) {
    case CmdResetData:
      action->setEnabled(!KernelCall::running() && document_->canResetData());
      break;
    case CmdExit:
      action->setEnabled(true);
      break;
    case CmdToolbar:
      action->setEnabled(true);
      setChecked(action, toolBar_->isVisible());
      break;
    case CmdStatusBar:
      action->setEnabled(true);
      setChecked(action, statusBar()->isVisible());
      break;
    case CmdInteractiveHighlight:
      action->setEnabled(session_ != nullptr);
      // Without a session the entry is both disabled and unmarked.
      setChecked(action, session_ != nullptr && session_->prefs.interactiveHighlight != 0);
      break;
    case CmdThickLines:
      action->setEnabled(session_ != nullptr);
      setChecked(action, session_ != nullptr && session_->prefs.thickLines != 0);
      break;
    case CmdBackgroundColour:
      action->setEnabled(session_ != nullptr && !runtimeWithoutScreen());
      break;
    case CmdAbout:
    case CmdVisitWebSite:
      action->setEnabled(true);
      break;
    case CmdShowAbout:
    case CmdShowHelp:
      // The texts are the kernel's: not asked while a kernel call runs.
      if (KernelCall::running()) break;
      if (id == CmdShowAbout) {
        action->setText(texts_->aboutCommandText());
        action->setEnabled(texts_->canShowAbout());
      } else {
        // Qt shows the text after the tab in the shortcut column; it binds no key by itself.
        action->setText(texts_->helpCommandText() + QStringLiteral("\tF1"));
        action->setEnabled(texts_->canShowHelp());
      }
      break;
    case CmdOpenHelpFile:
      action->setEnabled(session_ != nullptr && !session_->helpFilePath.empty());
      break;
    case CmdRegisterFileTypes: {
      // Once the types are registered the entry is marked and disabled, so it also serves as an
      // indicator.
      bool registered = session_ != nullptr && runtimeFileTypesRegistered(session_->executable);
      action->setEnabled(session_ != nullptr && !registered);
      setChecked(action, registered);
      break;
    }
    default:
      // Commands of printing and the clipboard have no handler in this
      // window yet.
      action->setEnabled(false);
      break;
  }
}

// Separators and submenu titles carry no id and are skipped; a submenu's entries are refreshed
// when it opens itself.
void MainFrame::updateMenu(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    if (a->data().isValid()) updateCommand(a->data().toInt(), a);
  }
}

// Covers the actions made by commandAction. Entries built for the application's menus or the Plots
// menu are not in this map and are refreshed through updateMenu.
void MainFrame::updateAllCommands() {
  for (const auto& [id, a] : actions_) updateCommand(id, a);
}

// Toolbar buttons are always in view and have no opening moment to refresh at, so the timer does
// it.
void MainFrame::updateToolbarCommands() {
  for (QAction* a : toolBar_->actions())
    if (a->data().isValid()) updateCommand(a->data().toInt(), a);
}

void MainFrame::onTimer() {
  // A dialog opened inside a kernel call runs its own event loop, which can deliver this tick; it
  // is dropped and the next one tries again.
  if (KernelCall::running()) return;
  {
    // The mark ends with this block, so the redraw check and the toolbar refresh run outside it
    // and can ask the kernel for state.
    KernelCall call;
    document_->host()->resumeEngineTasks();
  }
  document_->redrawIfNeeded();
  updateToolbarCommands();
}

void MainFrame::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timerId_) {
    onTimer();
    return;
  }
  QMainWindow::timerEvent(event);
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // Saved first, while the window still has its geometry and bars, and before the closing hook
  // runs.
  savePlacement();
  // The hook must not delete the frame on the spot: Qt is still delivering this event to it, and
  // after CmdExit runCommand goes on to refresh the actions.
  if (closing_ != nullptr) closing_(this, closingData_);
  event->accept();
}
