// The figure view's handling of mouse, wheel, keys, cursor, context menu,
// copy and printing, against a kernel that records every call and answers
// scripted statuses.
#include "host/window/figure_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QSvgRenderer>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/drawing_driver.h"
#include "host/platform/figure_cursors.h"
#include "kernel/base/kernel_status.h"
#include "tests/host/window/widgets_application.h"

namespace figure_view_test {

// %g keeps at most six significant digits and drops trailing zeros, so 142.5 gives "142.5" and
// 200.0 gives "200". The expected strings in the tests depend on this form; a whole number of
// seven digits would turn into exponent notation.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Records "name args" per call; `answers` gives the status of a call by
// name (0 when none is set).
class RecordingKernel final : public ViewKernel {
 public:
  // Calls of all recorded kinds share this one list, so it also shows their order across kinds.
  // Tests clear it before a step to see just what that step causes.
  std::vector<std::string> calls;
  // An answer stays in force for later calls of that name until the test replaces it.
  std::map<std::string, int> answers;
  // Left, right, top, bottom, in the order getCopyBounds hands them out.
  double copyBounds[4] = {0, 100, 0, 100};
  std::vector<DrawingInterface> copyParameters;

  // The call is noted before the status is looked up, so a call that is scripted to fail is
  // recorded too. Without arguments the bare name is stored, with no trailing space: "up", but "up
  // shift".
  int answer(const std::string& name, const std::string& args = "") {
    calls.push_back(args.empty() ? name : name + " " + args);
    auto it = answers.find(name);
    return it == answers.end() ? 0 : it->second;
  }
  // The word "shift" appears just when the flag is set, so an expected "drag 55 65" also asserts
  // that shift was off.
  static std::string point(double x, double y, bool shift) {
    return number(x) + " " + number(y) + (shift ? " shift" : "");
  }
  // The calls of one kind, in order.
  std::vector<std::string> only(const std::string& name) const {
    std::vector<std::string> out;
    // The name must stand at the start and be followed by a space or the end. "redraw" is
    // therefore not counted as "draw", and a longer name that begins with the one asked for is not
    // counted either.
    for (const std::string& c : calls)
      if (c.compare(0, name.size(), name) == 0 &&
          (c.size() == name.size() || c[name.size()] == ' '))
        out.push_back(c);
    return out;
  }
  size_t count(const std::string& name) const { return only(name).size(); }

  // The driver and context setters leave no trace, so the exact call lists in the copy and
  // printing tests do not mention them.
  void setDrawingDriver(const DrawingInterface*) override {}
  void setDrawingContext(void*) override {}
  void setFigureArea(double l, double r, double t, double b) override {
    answer("area", number(l) + " " + number(r) + " " + number(t) + " " + number(b));
  }
  int redrawInstance() override { return answer("redraw"); }
  // Drawing returns no status, so an answer scripted for "draw" has no effect; tests use the
  // number of these entries as the number of repaints.
  void drawInstanceFigure() override { answer("draw"); }
  void invalidateSubplotLayouts() override { answer("invalidate"); }
  // Idle polling is not recorded, so it cannot slip into an expected call list whenever events are
  // processed. The count test keeps the lookup from adding an entry to the map.
  int pollIdle() override { return answers.count("idle") ? answers["idle"] : 0; }
  int handleMouseDown(double x, double y, bool shift) override {
    return answer("down", point(x, y, shift));
  }
  int handleMouseDrag(double x, double y, bool shift) override {
    return answer("drag", point(x, y, shift));
  }
  int handleMouseUp(bool shift) override { return answer("up", shift ? "shift" : ""); }
  int handleMouseOver(double x, double y, bool shift) override {
    return answer("over", point(x, y, shift));
  }
  int handleMouseDoubleClick(double x, double y, bool shift) override {
    return answer("double", point(x, y, shift));
  }
  int handleMouseScroll(double x, double y, double h, double v, bool shift) override {
    // With shift held the word lands between the position and the amounts, horizontal before
    // vertical: "scroll 10 20 shift 0 -1".
    return answer("scroll", point(x, y, shift) + " " + number(h) + " " + number(v));
  }
  int handleContextClick(double x, double y) override {
    return answer("context", point(x, y, false));
  }
  int handleKeyDown(uint16_t key) override { return answer("key", number(key)); }
  // The status is kept in the text, so a test can tell from a reported message which status caused
  // it.
  std::string errorText(int status) override { return "Error " + std::to_string(status); }
  // The scripted status doubles as the cursor kind here; with nothing scripted the kind is 0.
  int32_t getCursorShape(double x, double y, bool shift) override {
    return answer("cursor", point(x, y, shift));
  }
  void getCopyBounds(double* l, double* r, double* t, double* b) override {
    *l = copyBounds[0], *r = copyBounds[1], *t = copyBounds[2], *b = copyBounds[3];
  }
  int drawForCopy(double l, double r, double t, double b) override {
    // Takes a copy of the global drawing parameters as they stand during the copy. The view sets
    // them back to the screen's afterwards, so a test that read the global later would see other
    // margins.
    copyParameters.push_back(screenDrawingInterface);
    return answer("copy", number(l) + " " + number(r) + " " + number(t) + " " + number(b));
  }
  int selectAllSubplots(bool on) override { return answer("selectall", on ? "on" : "off"); }
  int undoInstance() override { return answer("undo"); }
  int redoInstance() override { return answer("redo"); }
  // Fixed and unlike each other, so that the enabled state of the undo and redo entries shows
  // which of the two was asked.
  bool canUndoInstance() override { return true; }
  bool canRedoInstance() override { return false; }
  bool instanceHasFigures() override { return true; }
  // An option is off unless the test scripts a nonzero answer for "option"; the same answer serves
  // all option numbers.
  bool testUserInterfaceOption(int32_t query) override {
    return answer("option", number(query)) != 0;
  }
};

// A shown view of 200 by 150 with its document and recording kernel. Members are destroyed in
// reverse order, so the view goes before the document it points to, and the document before the
// host.
struct View {
  RuntimeHost host{4096, 4096};  // no kernel: the recording one answers
  RuntimeDocument document{&host};
  // Borrowed: the view owns the kernel, so this pointer is good only as long as the view lives.
  RecordingKernel* kernel;
  std::unique_ptr<FigureView> view;

  View() {
    // Qt needs a QApplication before the first widget is built, so this must come before the view
    // is made.
    widgetstest::ensureWidgetsApplication();
    auto k = std::make_unique<RecordingKernel>();
    kernel = k.get();
    view = std::make_unique<FigureView>(&document, nullptr, std::move(k));
    // Expected areas such as "area 0 200 0 150" and the edge positions in the cursor test come
    // from this size.
    view->resize(200, 150);
    view->show();
    // Delivering the posted events and grabbing once gets the first paint over with. Its calls are
    // then cleared, so each test starts with an empty list and a view that has already painted.
    QApplication::sendPostedEvents();
    view->grab();
    kernel->calls.clear();
  }

  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // sendEvent runs the handler before it returns, so the kernel's calls can be checked at once.
    // `button` is the one that changed and `held` the ones down after the event: a move passes no
    // changed button, a release passes none held.
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(view.get(), &event);
  }
  void press(QPointF at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    mouse(QEvent::MouseButtonPress, at, button, button, modifiers);
  }
  void move(QPointF at, Qt::MouseButtons held) { mouse(QEvent::MouseMove, at, Qt::NoButton, held); }
  void release(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  void wheel(QPointF at, int delta) {
    // Only the angle delta is filled in; the pixel delta stays empty, as with an ordinary mouse
    // wheel. Qt counts 120 for one notch.
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &event);
  }
  // True when the view took the key (no default processing).
  bool key(int code, const QString& text = QString()) {
    // A key event starts out accepted, and QWidget's default handler ignores it. It thus comes
    // back accepted unless the view passes it on.
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(view.get(), &event);
    return event.isAccepted();
  }
  // The grabber is one per application, so comparing it with this view tells whether the view
  // itself has the capture.
  bool captured() const { return QWidget::mouseGrabber() == view.get(); }
};

TEST(FigureView, WheelAmountsAndMiddleButtonAsShift) {
  View v;
  // The amount is the delta divided by 120 with its sign turned: 120 becomes -1 and -240 becomes
  // 2. The horizontal amount stays 0.
  v.wheel(QPointF(10, 20), 120);
  v.wheel(QPointF(11, 21), -240);
  EXPECT_EQ(v.kernel->only("scroll"),
            (std::vector<std::string>{"scroll 10 20 0 -1", "scroll 11 21 0 2"}));

  // No modifier key is sent, so the shift in all three calls comes from the middle button alone.
  // The release has to carry it too, although no button is held by then.
  v.press(QPointF(30, 40), Qt::MiddleButton);
  v.move(QPointF(35, 45), Qt::MiddleButton);
  v.release(QPointF(35, 45), Qt::MiddleButton);
  EXPECT_EQ(v.kernel->only("down"), std::vector<std::string>{"down 30 40 shift"});
  EXPECT_EQ(v.kernel->only("drag"), std::vector<std::string>{"drag 35 45 shift"});
  EXPECT_EQ(v.kernel->only("up"), std::vector<std::string>{"up shift"});
  EXPECT_FALSE(v.view->dragging());
}

TEST(FigureView, ReleaseAndDoubleClickMarkTheDocumentModified) {
  View v;
  // The press leaves the document unmodified; it is the release that marks it, even though the
  // kernel answers 0 to both.
  v.press(QPointF(30, 40));
  EXPECT_FALSE(v.document.isModified());
  v.release(QPointF(30, 40));
  EXPECT_TRUE(v.document.isModified());
  // Reset first, so the mark checked below can come only from the double click, which is sent
  // without a press before it.
  v.document.setModified(false);
  v.mouse(QEvent::MouseButtonDblClick, QPointF(30, 40), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(v.kernel->count("double"), 1u);
  EXPECT_TRUE(v.document.isModified());
}

TEST(FigureView, PressStatusesDecideGestureCaptureAndRepaint) {
  struct Case {
    int status;
    // Whether the press starts a drag; dragging and mouse capture must agree in every case.
    bool gesture;
    // Repaints counted right after the press, with no event loop run in between, so they must
    // happen inside the press handler.
    size_t draws;
  };
  // Success and a redraw request both start a gesture, and the redraw request also paints once.
  // KernelStatusNothingDone and the two errors start none but still paint once.
  for (Case c :
       {Case{0, true, 0}, Case{KernelStatusRedraw, true, 1},
        Case{KernelStatusNothingDone, false, 1}, Case{402, false, 1}, Case{10042, false, 1}}) {
    SCOPED_TRACE(c.status);
    // A new view for each status, so no capture or recorded call carries over from the case
    // before.
    View v;
    v.kernel->answers["down"] = c.status;
    v.press(QPointF(50, 60));
    EXPECT_EQ(v.view->dragging(), c.gesture);
    EXPECT_EQ(v.captured(), c.gesture);
    EXPECT_EQ(v.kernel->count("draw"), c.draws);
    // Without a gesture, a move with the button held is only a hover.
    v.move(QPointF(52, 62), Qt::LeftButton);
    EXPECT_EQ(v.kernel->count("drag"), c.gesture ? 1u : 0u);
    v.release(QPointF(52, 62));
    EXPECT_EQ(v.kernel->count("up"), c.gesture ? 1u : 0u);
    EXPECT_FALSE(v.captured());
  }
}

TEST(FigureView, DragTooSoonChangesNothingAndLostReleaseEndsTheGesture) {
  View v;
  v.press(QPointF(50, 60));
  ASSERT_TRUE(v.captured());
  // KernelStatusTooSoon means the drag was passed on but not acted on: there is no repaint, and
  // the gesture and capture go on, unlike the error further down.
  v.kernel->answers["drag"] = KernelStatusTooSoon;
  v.kernel->calls.clear();
  v.move(QPointF(55, 65), Qt::LeftButton);
  EXPECT_EQ(v.kernel->only("drag"), std::vector<std::string>{"drag 55 65"});
  EXPECT_EQ(v.kernel->count("draw"), 0u);
  EXPECT_TRUE(v.view->dragging());
  EXPECT_TRUE(v.captured());

  // The button went up elsewhere: the next move has none.
  v.kernel->calls.clear();
  // A move without a held button during a gesture shows that the release was lost. The view drops
  // the gesture and the capture and treats the move as a hover; a release that still arrives later
  // is not passed to the kernel.
  v.move(QPointF(70, 80), Qt::NoButton);
  EXPECT_EQ(v.kernel->only("over"), std::vector<std::string>{"over 70 80"});
  EXPECT_FALSE(v.view->dragging());
  EXPECT_FALSE(v.captured());
  v.release(QPointF(70, 80));
  EXPECT_EQ(v.kernel->count("up"), 0u);

  // A drag answered with an error ends the gesture and repaints.
  v.kernel->answers["drag"] = 402;
  v.press(QPointF(50, 60));
  // Clears the press away, so the single draw counted below belongs to the failed drag.
  v.kernel->calls.clear();
  v.move(QPointF(51, 61), Qt::LeftButton);
  EXPECT_FALSE(v.view->dragging());
  EXPECT_FALSE(v.captured());
  EXPECT_EQ(v.kernel->count("draw"), 1u);
}

TEST(FigureView, ArrowsAndCharactersReachTheKernel) {
  View v;
  // Arrows carry no text, so the view sends codes of its own: 63232 to 63235 for up, down, left
  // and right, in that order.
  EXPECT_TRUE(v.key(Qt::Key_Up));
  EXPECT_TRUE(v.key(Qt::Key_Down));
  EXPECT_TRUE(v.key(Qt::Key_Left));
  v.kernel->answers["key"] = 10041;  // even unanswered, arrows stay the view's
  EXPECT_TRUE(v.key(Qt::Key_Right));
  EXPECT_EQ(v.kernel->only("key"),
            (std::vector<std::string>{"key 63232", "key 63233", "key 63234", "key 63235"}));
  v.kernel->calls.clear();
  // A key nobody takes goes on to the default processing.
  EXPECT_FALSE(v.key(Qt::Key_A, QStringLiteral("a")));
  v.kernel->answers["key"] = 0;
  EXPECT_TRUE(v.key(Qt::Key_B, QStringLiteral("b")));
  v.kernel->answers["key"] = KernelStatusRedraw;
  // The character of the event's text is sent, not Qt's key code: 0x20AC arrives as 8364 although
  // the key is Key_3.
  EXPECT_TRUE(v.key(Qt::Key_3, QString(QChar(0x20AC))));
  // F5 has no text and is not an arrow, so the kernel is not called at all and the list below ends
  // at 8364.
  EXPECT_FALSE(v.key(Qt::Key_F5));
  EXPECT_EQ(v.kernel->only("key"), (std::vector<std::string>{"key 97", "key 98", "key 8364"}));
}

// An arrow nobody takes (10041: no keydown handler, no shortcut) is no
// failure: nothing reaches the status bar or standard error. A handler's
// failure still does.
TEST(FigureView, UnansweredArrowsReportNothing) {
  View v;
  std::vector<std::string> shown;
  // The hook takes a plain function and a data pointer, so the lambda captures nothing and reaches
  // the list through `data`.
  v.document.setFailureHook(
      [](const std::string& text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
      },
      &shown);
  v.kernel->answers["key"] = KernelErrorUndefinedElement;
  for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) EXPECT_TRUE(v.key(key));
  EXPECT_EQ(shown, std::vector<std::string>{});
  // The same arrow with another error is still taken by the view, but now its text is reported,
  // and just once.
  v.kernel->answers["key"] = 10042;
  EXPECT_TRUE(v.key(Qt::Key_Up));
  EXPECT_EQ(shown, std::vector<std::string>{"Error 10042"});
}

// A key's change is rendered at the next paint even when a cursor query
// (which shows the image at its end, as after every key) comes between:
// that synchronous showing once used up the pending update, and the old
// figure stayed until the next click.
TEST(FigureView, KeyChangeSurvivesTheCursorQueryThatFollows) {
  // Arrows and characters are both tried, so the update has to survive on either route.
  for (bool arrow : {false, true}) {
    SCOPED_TRACE(arrow);
    View v;
    v.kernel->answers["key"] = KernelStatusRedraw;
    if (arrow) {
      EXPECT_TRUE(v.key(Qt::Key_Up));
    } else {
      EXPECT_TRUE(v.key(Qt::Key_Plus, QStringLiteral("+")));
    }
    // Called directly in place of a mouse move, between the key and the paint it asked for.
    v.view->setFigureCursor(QPointF(10, 10));
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    // Exactly one draw: none would mean the pending update was lost, two that the change was
    // painted twice.
    EXPECT_EQ(v.kernel->count("draw"), 1u);
    // Undo's change as well.
    v.kernel->calls.clear();
    v.kernel->answers["undo"] = KernelStatusRedraw;
    v.view->onUndo();
    v.view->setFigureCursor(QPointF(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(v.kernel->count("draw"), 1u);
  }
}

TEST(FigureView, CursorFollowsTheKindInsideTheClientArea) {
  View v;
  v.kernel->answers["cursor"] = 6;
  v.view->setFigureCursor(QPointF(10, 10));
  ASSERT_NE(figureCursor(6), nullptr);
  // Equal cache keys mean the view uses the very same pixmap data as the cursor table, not a
  // picture that merely looks alike.
  EXPECT_EQ(v.view->cursor().pixmap().cacheKey(), figureCursor(6)->pixmap().cacheKey());
  EXPECT_FALSE(v.view->cursor().pixmap().isNull());
  // Outside the client area nothing is asked; kind 15 changes nothing.
  v.kernel->calls.clear();
  v.kernel->answers["cursor"] = 0;
  // With a width of 200 the last column inside is 199, so x = 200 is already outside. The point
  // (199, 149) below is the far corner that still counts as inside.
  v.view->setFigureCursor(QPointF(200, 10));
  v.view->setFigureCursor(QPointF(-1, 10));
  EXPECT_EQ(v.kernel->count("cursor"), 0u);
  // The kernel is asked, but there is no cursor for kind 15, so the one set for kind 6 stays.
  v.kernel->answers["cursor"] = 15;
  v.view->setFigureCursor(QPointF(199, 149));
  EXPECT_EQ(v.kernel->count("cursor"), 1u);
  EXPECT_EQ(v.view->cursor().pixmap().cacheKey(), figureCursor(6)->pixmap().cacheKey());
  // Kind 8 is the system arrow and has no pixmap, so the shape is compared here instead.
  v.kernel->answers["cursor"] = 8;
  v.view->setFigureCursor(QPointF(5, 5));
  EXPECT_EQ(v.view->cursor().shape(), Qt::ArrowCursor);
  // Every kind 1 to 14 but 8 has a picture of its own.
  for (int32_t kind = 1; kind <= 14; kind++) {
    SCOPED_TRACE(kind);
    ASSERT_NE(figureCursor(kind), nullptr);
    EXPECT_EQ(figureCursor(kind)->shape(), kind == 8 ? Qt::ArrowCursor : Qt::BitmapCursor);
  }
  EXPECT_EQ(figureCursor(15), nullptr);
  EXPECT_EQ(figureCursor(-1), nullptr);
}

// The menu a context click shows: its entries' texts, a pop-up's text
// followed by its own entries in brackets.
std::string menuText(const QMenu* menu) {
  std::string out;
  // Entries are joined by "|", separators show as "-", and the ampersands that mark shortcut
  // letters are kept. A pop-up calls this function again, as in "&Grid[&None|&Basic]".
  for (QAction* a : menu->actions()) {
    if (!out.empty()) out += "|";
    if (a->isSeparator()) {
      out += "-";
    } else if (a->menu() != nullptr) {
      out += a->text().toStdString() + "[" + menuText(a->menu()) + "]";
    } else {
      out += a->text().toStdString();
    }
  }
  return out;
}

TEST(FigureView, ContextMenuSelectsAndShowsFigureEntriesUnderPlots) {
  struct Shown {
    std::string text;
    QPoint at;
    // Stands in for showing the menu. It copies the text and position during the call, so nothing
    // depends on the menu living on afterwards.
    static void run(QMenu* menu, QPoint global, void* data) {
      auto* s = static_cast<Shown*>(data);
      s->text = menuText(menu);
      s->at = global;
    }
  };
  // The part common to all three cases. Neighbouring literals join, so "&View " and "Point" make
  // one entry.
  const std::string entries =
      "&Locked Scale|-|Log &X|Log &Y|d&B Y|-|&Perspective|Automatic &View[&Target|&View "
      "Point|&Up Vector]|-|&Options[&Frame|&Margin|&Label|L&egend]|&Grid[&None|&Basic|&Full|-|&X "
      "Grid|&Y Grid|&Z Grid]";
  struct Case {
    int allowed;       // the plot-choice option
    bool withFigures;  // the Plots pop-up has entries
    std::string expected;
  };
  // The Plots pop-up needs both the option and a hook that reports entries. If either is absent,
  // the pop-up and the separator after it are left out, and the menu starts at Locked Scale.
  for (const Case& c : {Case{1, true, "&Plots[&Remove]|-|" + entries}, Case{0, true, entries},
                        Case{1, false, entries}}) {
    SCOPED_TRACE(c.expected);
    View v;
    Shown shown;
    v.view->setPopupRunner(&Shown::run, &shown);
    FigureMenuHooks hooks;
    // Static, because the hook is a lambda without captures and can still read a static local. It
    // is set anew in each round before the menu is built.
    static bool figures;
    figures = c.withFigures;
    hooks.buildPlotsMenu = [](QMenu* menu, void*) {
      if (!figures) return false;
      menu->addAction(QStringLiteral("&Remove"));
      return true;
    };
    v.view->setMenuHooks(hooks);
    v.kernel->answers["option"] = c.allowed;
    // The position in the view goes to the kernel and the global one to the menu. They differ by
    // 100 both ways, so a mix-up would show.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 30), QPoint(140, 130));
    QApplication::sendEvent(v.view.get(), &event);
    EXPECT_EQ(v.kernel->only("context"), std::vector<std::string>{"context 40 30"});
    // The option is asked exactly once in each case, also when it turns out that the Plots pop-up
    // has no entries.
    EXPECT_EQ(v.kernel->only("option"), std::vector<std::string>{"option 4"});
    EXPECT_EQ(shown.text, c.expected);
    EXPECT_EQ(shown.at, QPoint(140, 130));
  }
}

TEST(FigureView, ContextMenuEntriesRunTheFrameCommands) {
  View v;
  struct Log {
    std::vector<int32_t> run, updated;
  } log;
  FigureMenuHooks hooks;
  hooks.runCommand = [](int32_t id, void* data) { static_cast<Log*>(data)->run.push_back(id); };
  hooks.updateCommand = [](int32_t id, QAction* action, void* data) {
    static_cast<Log*>(data)->updated.push_back(id);
    // Disables 10031 alone. Triggering a disabled action does nothing, which is why only 10032
    // gets as far as runCommand.
    action->setEnabled(id != 10031);
  };
  hooks.data = &log;
  v.view->setMenuHooks(hooks);
  v.view->setPopupRunner(
      [](QMenu* menu, QPoint, void*) {
        // The command number is kept in the action's data. Both entries are triggered, and the
        // enabled state decides which one runs.
        for (QAction* a : menu->actions())
          if (a->data().toInt() == 10032 || a->data().toInt() == 10031) a->trigger();
      },
      nullptr);
  v.view->onFigureContextMenu(QPointF(1, 2), QPoint(3, 4));
  EXPECT_EQ(log.run, std::vector<int32_t>{10032});
  // Separators and pop-up titles are not updated, only the commands: 5 at the top level, 3 under
  // Automatic View, 4 under Options and 6 under Grid make 18. No Plots hook is set, so nothing is
  // added to them.
  EXPECT_EQ(log.updated.size(), 18u);
}

TEST(FigureView, CopyPutsSvgAndPngOfTheCopyRectangle) {
  View v;
  // The rectangle is 300.9 - 10.7 = 290.2 wide and 220.5 - 20 = 200.5 high. The picture is drawn
  // from 0, so these sizes become the right and bottom edges of the "copy" call.
  v.kernel->copyBounds[0] = 10.7, v.kernel->copyBounds[1] = 300.9;
  v.kernel->copyBounds[2] = 20, v.kernel->copyBounds[3] = 220.5;
  v.view->onCopy();
  // The figure is first laid out at 95 percent of the view, 190 by 142.5, and drawn for the copy.
  // Then the full area is set and laid out again, so the screen does not keep the copy's layout.
  EXPECT_EQ(v.kernel->calls,
            (std::vector<std::string>{"area 0 190 0 142.5", "redraw", "copy 0 290.2 0 200.5",
                                      "area 0 200 0 150", "redraw"}));
  ASSERT_EQ(v.kernel->copyParameters.size(), 1u);
  // The parameters in force while the copy was drawn. Its top margin factor of 1.5 differs from
  // the screen's 2.0, which must be back once the copy is done.
  const DrawingInterface& d = v.kernel->copyParameters[0];
  EXPECT_EQ(d.leftMarginFactor, 5.0);
  EXPECT_EQ(d.rightMarginFactor, 0.5);
  EXPECT_EQ(d.topMarginFactor, 1.5);
  EXPECT_EQ(d.bottomMarginFactor, 1.3);
  EXPECT_EQ(d.deviceScaleX, 1.0);
  EXPECT_GT(d.layoutUnitX, 0.0);
  EXPECT_EQ(d.layoutUnitX, d.layoutUnitY);
  // The layout unit must be a whole number, as well as equal on both axes.
  EXPECT_EQ(d.layoutUnitX, std::trunc(d.layoutUnitX));

  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  QByteArray svg = data->data(QStringLiteral("image/svg+xml"));
  // Both formats drop the fractions: 290.2 by 200.5 becomes 290 by 200.
  EXPECT_EQ(QSvgRenderer(svg).viewBox(), QRect(0, 0, 290, 200));
  EXPECT_TRUE(svg.contains("<title>Orvane</title>")) << svg.left(400).toStdString();
  EXPECT_TRUE(svg.contains("<desc>Figures</desc>"));
  QImage png = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
  EXPECT_EQ(png.size(), QSize(290, 200));

  // The next paint is the screen's again: its margins and the same area.
  v.kernel->calls.clear();
  v.view->grab();
  EXPECT_EQ(v.kernel->calls, std::vector<std::string>{"draw"});
  EXPECT_EQ(screenDrawingInterface.topMarginFactor, 2.0);

  // An empty copy rectangle leaves the clipboard alone.
  v.kernel->copyBounds[1] = 10.9;
  v.kernel->calls.clear();
  v.view->onCopy();
  EXPECT_EQ(v.kernel->count("copy"), 0u);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml")), svg);
}

TEST(FigureView, PrintingGivesOnePageAndTheNextPaintLaysOutAgain) {
  View v;
  std::string path = testing::TempDir() + "figure_view_print.pdf";
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  v.view->printFigure(&printer);
  // An assertion that stops the test, since the lines below index the list up to 5.
  ASSERT_EQ(v.kernel->calls.size(), 6u);
  EXPECT_EQ(v.kernel->calls[0], "invalidate");
  // The page's size depends on the printer, so only the start of the call is compared.
  EXPECT_EQ(v.kernel->calls[1].compare(0, 7, "area 0 "), 0) << v.kernel->calls[1];
  EXPECT_EQ(v.kernel->calls[2], "redraw");
  EXPECT_EQ(v.kernel->calls[3], "invalidate");
  EXPECT_EQ(v.kernel->calls[4], "draw");
  // The layouts made for the page are dropped at the end, so the next screen paint cannot reuse
  // them.
  EXPECT_EQ(v.kernel->calls[5], "invalidate");
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray pdf = file.readAll();
  // The character after "Page" is part of each pattern, so the page tree's "/Type /Pages" is not
  // counted.
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1)
      << pdf.size();

  v.kernel->calls.clear();
  v.view->grab();
  // Printing leaves the screen's layout to the next paint, so area and redraw come before the draw
  // here. After a copy, which restores the layout itself, the paint needs the draw alone.
  EXPECT_EQ(v.kernel->calls, (std::vector<std::string>{"area 0 200 0 150", "redraw", "draw"}));
}

TEST(FigureView, SelectAllUndoAndRedo) {
  View v;
  v.view->runCommand(57642);
  EXPECT_EQ(v.kernel->calls, std::vector<std::string>{"selectall on"});
  v.kernel->calls.clear();
  v.kernel->answers["undo"] = KernelStatusRedraw;
  EXPECT_TRUE(v.view->runCommand(57643));
  EXPECT_TRUE(v.view->runCommand(57644));
  // No draw yet: the undo's redraw status only schedules a repaint, which needs the event loop
  // below.
  EXPECT_EQ(v.kernel->calls, (std::vector<std::string>{"undo", "redo"}));
  // Undo asked for a repaint: it comes with the next paint event.
  QApplication::processEvents();
  EXPECT_EQ(v.kernel->count("draw"), 1u);
  // A number the view does not handle gives false, from runCommand here and from updateCommand
  // below, so a caller can tell that it was not taken.
  EXPECT_FALSE(v.view->runCommand(10020));
  QAction undo, redo, other;
  EXPECT_TRUE(v.view->updateCommand(57643, &undo));
  EXPECT_TRUE(v.view->updateCommand(57644, &redo));
  EXPECT_FALSE(v.view->updateCommand(10002, &other));
  EXPECT_TRUE(undo.isEnabled());
  EXPECT_FALSE(redo.isEnabled());
}

}  // namespace figure_view_test
