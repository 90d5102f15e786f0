// The main window: the fixed menu bar, accelerators and toolbar (every
// command id is one action routed to its handler, its update rule run
// before its menu shows and at every timer step), a two-pane status bar,
// the figure view as client, and the 10 ms timer that resumes the engine's
// suspended work and redraws a pending figure. The window cannot be made
// smaller than 320 x 240.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>

#include "host/window/application_texts.h"
#include "host/window/figure_view.h"
#include "host/window/runtime_document.h"
#include "host/window/runtime_session.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;

// Called with the frame as it closes, after its placement was saved.
using FrameClosingFn = void (*)(class MainFrame* frame, void* data);

class MainFrame : public QMainWindow {
 public:
  static constexpr int MinimumWidth = 320;
  static constexpr int MinimumHeight = 240;
  static constexpr int DefaultWidth = 800;
  static constexpr int DefaultHeight = 600;

  // Without a session the preference commands are disabled and the
  // placement is not stored.
  explicit MainFrame(RuntimeDocument* document, RuntimeSession* session = nullptr);
  ~MainFrame() override;

  FigureView* view() const { return view_; }
  // The application's About and Help text windows.
  ApplicationTexts* texts() const { return texts_.get(); }
  QToolBar* toolBar() const { return toolBar_; }
  // The text of the status bar's message pane.
  QString statusText() const;
  // The action of a command id, or null.
  QAction* action(int32_t id) const;
  void setClosingHook(FrameClosingFn fn, void* data) { closing_ = fn, closingData_ = data; }

  // The stored placement and bar state, read at start; written when the
  // window closes (close box, Exit, `quit`).
  void restorePlacement();
  void savePlacement();

  // The document's title, a dash and "Orvane Runtime".
  void refreshWindowTitle();
  // The application's menus, Plots, Language, Paste As and Copy As built
  // again; at start also the standard menus the application forbids go.
  void rebuildApplicationMenus(bool removeForbidden);
  void runCommand(int32_t id);
  // Enables, checks and names the action by the command's update rule.
  void updateCommand(int32_t id, QAction* action);
  // Why the command would do nothing now (an id no menu has, an entry
  // disabled, no subplot selected for a subplot's command); empty when it
  // would run.
  std::string commandRefusal(int32_t id);
  void updateAllCommands();
  void updateToolbarCommands();
  // The 10 ms timer's step; returns at once while a kernel call runs.
  void onTimer();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  class StatusPanes;
  QAction* commandAction(int32_t id, const char* text);
  void buildMenuBar();
  void buildToolBar();
  void buildStatusBar();
  void updateMenu(QMenu* menu);

  void preferenceDone(bool ok, const std::string& message);
  // The web site or the help file through the session's shell.
  void openWithShell(const std::string& url);

  RuntimeDocument* document_;
  RuntimeSession* session_;
  FigureView* view_ = nullptr;
  std::unique_ptr<ApplicationTexts> texts_;
  QToolBar* toolBar_ = nullptr;
  std::unique_ptr<StatusPanes> panes_;
  std::map<int32_t, QAction*> actions_;
  int timerId_ = 0;
  FrameClosingFn closing_ = nullptr;
  void* closingData_ = nullptr;
};
