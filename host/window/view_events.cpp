/*
 * Reads a script of user actions, one to a line, and replays it on the main window as Qt events.
 * parseViewEvents() finds each line's verb in a table and stops at the first bad line;
 * playViewEvents() sends the events in order, straight to the view, so each is handled before the
 * next is built. Answers wait in a queue shared by the player and the function that stands in for
 * running a dialog. Messages about the replay go to standard error.
 */
#include "host/window/view_events.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>

#include "host/platform/input_dialog.h"
#include "host/platform/modal_dialogs.h"
#include "host/platform/shell_services.h"
#include "host/text_conversions.h"
#include "host/window/main_frame.h"

namespace {

// Names are matched whole and in lower case as listed; several may map to one kind.
struct Verb {
  const char* name;
  ViewEvent::Kind kind;
  int numbers;  // after the verb
};

// nvxfig's words are aliases: down, drag and over (a move), up and dclick.
// Its "up" takes no point; here the release's point may be left out.
constexpr Verb verbs[] = {
    {"command", ViewEvent::Command, 1}, {"press", ViewEvent::Press, 2},
    {"middle", ViewEvent::Middle, 2},   {"move", ViewEvent::Move, 2},
    {"release", ViewEvent::Release, 2}, {"double", ViewEvent::Double, 2},
    {"wheel", ViewEvent::Wheel, 3},     {"key", ViewEvent::Key, 0},
    {"type", ViewEvent::Type, 0},       {"context", ViewEvent::Context, 2},
    {"answer", ViewEvent::Answer, 0},   {"down", ViewEvent::Press, 2},
    {"drag", ViewEvent::Move, 2},       {"over", ViewEvent::Move, 2},
    {"up", ViewEvent::Release, 0},      {"dclick", ViewEvent::Double, 2},
};

// Ends each parse error, so it has to be kept in step with the verbs table and the key names in
// readKey().
const char* const ViewEventForms =
    "a line holds one of: command ID, press X Y [shift] (or down), middle X Y, move X Y (or "
    "drag, over), release X Y (or up), double X Y (or dclick), wheel X Y DELTA, key "
    "up|down|left|right|enter|backspace|space|tab|CHAR, type TEXT, context X Y, answer TEXT; X "
    "and Y in view pixels";

bool readNumber(std::istringstream& in, double* value) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  *value = std::strtod(word.c_str(), &end);
  // The whole word must be a number: "12" and "1.5" pass, "12px" does not.
  return end != word.c_str() && *end == 0;
}

// The key's code: an arrow name or the first UTF-16 unit of its text.
bool readKey(std::istringstream& in, ViewEvent* event) {
  std::string word;
  if (!(in >> word)) return false;
  const char* arrows[] = {"up", "down", "left", "right"};
  for (int i = 0; i < 4; i++) {
    if (word == arrows[i]) {
      // key() subtracts the same base to index its own arrow list, so both lists need the same
      // order: "left" gives 0xF702 and then entry 2.
      event->value = 0xF700 + i;
      event->arrow = true;
      return true;
    }
  }
  // Keys without a printable character (Enter ends a number field's edit).
  static const struct {
    const char* name;
    int32_t code;
  } named[] = {{"enter", 13}, {"backspace", 8}, {"space", 32}, {"tab", 9}};
  for (const auto& key : named) {
    if (word == key.name) {
      event->value = key.code;
      return true;
    }
  }
  // Names were tried first, so "up" is the arrow and not the letter u. Of any other word only the
  // first unit counts.
  std::u16string units = decodeUtf8Text(word.data(), int32_t(word.size()));
  if (units.empty()) return false;
  event->value = units[0];
  return true;
}

// True only when the line holds one complete event and nothing after it.
bool parseLine(const std::string& line, ViewEvent* event) {
  std::istringstream in(line);
  std::string name;
  in >> name;
  for (const Verb& verb : verbs) {
    if (name != verb.name) continue;
    event->kind = verb.kind;
    // The verb is searched for because blanks may precede it. Just one character after it is
    // dropped, so "type" followed by two blanks and "a" types a blank and "a"; "type" alone gives
    // empty text.
    if (verb.kind == ViewEvent::Answer || verb.kind == ViewEvent::Type) {
      // The text after one blank, as it is.
      size_t at = line.find(verb.name) + std::strlen(verb.name);
      event->text = at < line.size() ? line.substr(at + 1) : std::string();
      return true;
    }
    if (verb.kind == ViewEvent::Key) {
      if (!readKey(in, event)) return false;
    } else {
      // Numbers a verb does not take stay 0, so the checks below hold for them as well.
      double numbers[3] = {0, 0, 0};
      int count = verb.numbers;
      // "up" may carry the point of "release" all the same.
      if (verb.kind == ViewEvent::Release && count == 0) {
        std::string rest;
        std::getline(in, rest);
        if (rest.find_first_not_of(" \t") != std::string::npos) {
          // Reading the rest reached the end of the stream, and the end flag must be cleared
          // before the text can be read again. "up 10 20" thus reads two numbers, while "up" alone
          // keeps the point (0, 0).
          in.clear();
          in.str(rest);
          count = 2;
        }
      }
      for (int i = 0; i < count; i++)
        if (!readNumber(in, &numbers[i])) return false;
      if (verb.kind == ViewEvent::Command) {
        event->value = int32_t(numbers[0]);
        // Refuses fractions: 12.5 is cut to 12, which differs from what was read.
        if (event->value != numbers[0]) return false;
      } else {
        event->x = numbers[0], event->y = numbers[1];
        event->value = int32_t(numbers[2]);
        if (event->value != numbers[2]) return false;
      }
    }
    std::string rest;
    if (in >> rest) {
      // The one extra word allowed is "shift" after a press; the last test refuses anything beyond
      // it.
      if (verb.kind != ViewEvent::Press || rest != "shift" || in >> rest) return false;
      event->shift = true;
    }
    return true;
  }
  return false;
}

}  // namespace

// Events are appended, and those read before a bad line stay in the list. The message is set only
// on failure.
bool parseViewEvents(const std::string& text, std::vector<ViewEvent>* events,
                     std::string* message) {
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines count too, so the numbers match the file.
  for (int number = 1; std::getline(in, line); number++) {
    // Without this, files with Windows line ends would leave a carriage return in the text of
    // "type" and "answer".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    // '#' starts a comment only as the first character after blanks, so "key #" still presses that
    // key.
    if (start == std::string::npos || line[start] == '#') continue;
    ViewEvent event{};
    event.line = number;
    if (!parseLine(line, &event)) {
      *message = "OV_EVENTS line " + std::to_string(number) + ": " + line + ": " + ViewEventForms;
      return false;
    }
    events->push_back(event);
  }
  return true;
}

namespace {

// The answers still to give; an input dialog takes the first, or is
// cancelled when none is left. Other dialogs run as they would.
struct ScriptedAnswer {
  // Kept for the message about an answer that was never used.
  int line;
  std::string text;
};
// At file scope because the responder is a plain function and is installed without a context
// pointer.
std::deque<ScriptedAnswer> scriptedAnswers;

// Stands in for running a modal dialog and returns its result. An input dialog is filled in and
// accepted without being shown.
int answerFromScript(QDialog* dialog, void*) {
  auto* input = dynamic_cast<InputDialog*>(dialog);
  // Without a screen nobody could close another kind of dialog, so it is cancelled instead of
  // waiting forever.
  if (input == nullptr) return platformWithoutScreen() ? QDialog::Rejected : dialog->exec();
  // The prompt is printed even when no answer is left, which shows which dialog was cancelled.
  std::fprintf(stderr, "ovruntime: OV_EVENTS dialog: %s\n",
               input->promptLabel()->text().toUtf8().constData());
  std::fflush(stderr);
  if (scriptedAnswers.empty()) return QDialog::Rejected;
  input->answerField()->setPlainText(QString::fromUtf8(scriptedAnswers.front().text));
  scriptedAnswers.pop_front();
  return QDialog::Accepted;
}

// Remembers the held mouse button from one event to the next, so one player has to serve the whole
// script.
class Player {
 public:
  explicit Player(MainFrame* frame) : frame_(frame), view_(frame->view()) {}

  void play(const ViewEvent& e) {
    QPointF at(e.x, e.y);
    // These kinds carry no point to check.
    if (e.kind != ViewEvent::Command && e.kind != ViewEvent::Key && e.kind != ViewEvent::Type &&
        e.kind != ViewEvent::Answer)
      reportOutside(e);
    Qt::KeyboardModifiers shift = e.shift ? Qt::ShiftModifier : Qt::NoModifier;
    switch (e.kind) {
      case ViewEvent::Command: {
        // A command that would do nothing says why, as bad lines do.
        std::string why = frame_->commandRefusal(e.value);
        if (!why.empty()) {
          std::fprintf(stderr, "ovruntime: OV_EVENTS line %d: command %d does nothing: %s\n",
                       e.line, e.value, why.c_str());
          std::fflush(stderr);
          break;
        }
        frame_->runCommand(e.value);
        break;
      }
      case ViewEvent::Press:
      case ViewEvent::Middle:
        // Later moves report this button as held, and the release names it.
        held_ = e.kind == ViewEvent::Press ? Qt::LeftButton : Qt::MiddleButton;
        mouse(QEvent::MouseButtonPress, at, held_, held_, shift);
        break;
      case ViewEvent::Move:
        // Qt gives a move no button of its own; a drag is recognised by the buttons held.
        mouse(QEvent::MouseMove, at, Qt::NoButton, held_, Qt::NoModifier);
        break;
      case ViewEvent::Release: {
        // A release with no press before it counts as the left button, as after a double click,
        // which does not set held_.
        Qt::MouseButton button = held_ == Qt::NoButton ? Qt::LeftButton : held_;
        held_ = Qt::NoButton;
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::NoModifier);
        break;
      }
      case ViewEvent::Double:
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        break;
      case ViewEvent::Wheel: {
        // The number becomes the vertical angle, in Qt's eighths of a degree: 120 is one notch of
        // a common wheel.
        QWheelEvent event(at, view_->mapToGlobal(at), QPoint(), QPoint(0, e.value), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_, &event);
        break;
      }
      case ViewEvent::Key:
        key(e);
        break;
      case ViewEvent::Type:
        // One key per character of the text.
        for (QChar c : QString::fromUtf8(e.text)) {
          ViewEvent one = e;
          one.value = c.unicode();
          key(one);
        }
        break;
      case ViewEvent::Answer:
        scriptedAnswers.push_back({e.line, e.text});
        // Installed with the first answer; until then the script leaves dialogs to run as usual.
        setModalResponder(&answerFromScript, nullptr);
        break;
      case ViewEvent::Context: {
        // The menu is not shown: its entries are commands of their own.
        view_->setPopupRunner([](QMenu*, QPoint, void*) {}, nullptr);
        QPoint p = at.toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, view_->mapToGlobal(p));
        QApplication::sendEvent(view_, &event);
        view_->setPopupRunner(nullptr, nullptr);
        break;
      }
    }
    // Delivers what the event's handlers posted before the next line plays.
    QApplication::sendPostedEvents();
  }

 private:
  // A point the user could not reach in the view: the file was probably
  // written in picture pixels, which include the bars above the view.
  void reportOutside(const ViewEvent& e) {
    QSize size = view_->size();
    // The right and bottom edges are exclusive: in a view 800 wide, 799 is inside and 800 is not.
    // A point outside is only reported; its event is still sent.
    if (e.x >= 0 && e.y >= 0 && e.x < size.width() && e.y < size.height()) return;
    QPoint offset = view_->mapTo(frame_, QPoint(0, 0));
    std::fprintf(stderr,
                 "ovruntime: OV_EVENTS line %d: (%g, %g) lies outside the view, whose pixels "
                 "run from (0, 0) to (%d, %d); the view starts at (%d, %d) in the window's "
                 "picture\n",
                 e.line, e.x, e.y, size.width() - 1, size.height() - 1, offset.x(), offset.y());
    std::fflush(stderr);
  }

  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, at, view_->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(view_, &event);
  }

  void key(const ViewEvent& e) {
    static const int arrows[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
    // Only arrows get a key code. Other keys, Enter included, are sent with code 0 and their
    // character as text, so the receiver has to go by the text.
    int code = e.arrow ? arrows[e.value - 0xF700] : 0;
    QString text = e.arrow ? QString() : QString(QChar(char16_t(e.value)));
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(view_, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(view_, &release);
  }

  MainFrame* frame_;
  FigureView* view_;
  Qt::MouseButton held_ = Qt::NoButton;
};

}  // namespace

// Plays the whole script before returning, then reports unused answers.
void playViewEvents(MainFrame* frame, const std::vector<ViewEvent>& events) {
  Player player(frame);
  for (const ViewEvent& e : events) player.play(e);
  // Updates asked for by the last events are painted before the snapshot.
  QApplication::processEvents();
  // An answer that no dialog took was probably written after the command
  // that opens its dialog.
  for (const ScriptedAnswer& a : scriptedAnswers)
    std::fprintf(stderr,
                 "ovruntime: OV_EVENTS line %d: answer \"%s\" was never used (an answer must come "
                 "before the line that opens its dialog)\n",
                 a.line, a.text.c_str());
  std::fflush(stderr);
  // Leftovers must not answer a dialog opened after the script.
  scriptedAnswers.clear();
}
