// The event table of nvxfig's --events and its parser.
#include "tools/nvxfig/figure_events.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "kernel/base/kernel_status.h"
#include "kernel/declarations.h"
#include "kernel/menu_commands.h"
#include "render/cursor_shape.h"
#include "render/key_events.h"
#include "render/mouse_entry.h"

namespace {

struct EventSyntax {
  const char* name;
  int numbers;      // numeric arguments
  bool takesShift;  // may end in "shift"
  int64_t (*run)(KernelHandle* handle, int32_t instance, const FigureEvent& event);
};

int64_t runMode(KernelHandle* h, int32_t, const FigureEvent& e) {
  setMouseMode(h, int32_t(e.numbers[0]));
  return getMouseMode(h->kernel);
}

// A press the kernel took and whose release has not come: a "move" then
// drags, as the window's moves carry the button of the last press.
bool pressHeld = false;

int64_t runDown(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  int64_t status = handleMouseDown(h, instance, e.numbers[0], e.numbers[1], e.shift);
  pressHeld = status == 0 || status == KernelStatusRedraw;
  return status;
}

int64_t runDrag(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  return handleMouseDrag(h, instance, e.numbers[0], e.numbers[1], e.shift);
}

int64_t runUp(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  pressHeld = false;
  return handleMouseUp(h, instance, e.shift);
}

int64_t runOver(KernelHandle* h, int32_t instance, const FigureEvent& e);

int64_t runMove(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  return pressHeld ? runDrag(h, instance, e) : runOver(h, instance, e);
}

int64_t runCursor(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  return getCursorShape(h->kernel, instance, e.numbers[0], e.numbers[1], e.shift);
}

int64_t runOver(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  return handleMouseOver(h, instance, e.numbers[0], e.numbers[1], e.shift);
}

int64_t runWheel(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  return handleMouseScroll(h, instance, e.numbers[0], e.numbers[1], e.numbers[2], e.numbers[3],
                           e.shift);
}

int64_t runDoubleClick(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  return handleMouseDoubleClick(h, instance, e.numbers[0], e.numbers[1], e.shift);
}

int64_t runContext(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  return handleContextClick(h, instance, e.numbers[0], e.numbers[1]);
}

int64_t runKey(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  return handleKeyDown(h, instance, uint16_t(e.numbers[0]));
}

// A menu entry the application does not declare.
constexpr int64_t NoSuchEntry = -1;

// The entry of the label among the application's menu entries, run as a
// click on it (nothing done when it is disabled now).
int64_t runMenu(KernelHandle* h, int32_t instance, const FigureEvent& e) {
  int32_t position = -1, length = 0;
  const char* text = nullptr;
  while (findNthDeclaration(h->kernel, instance, 'm', &position, &text, &length, nullptr,
                            nullptr) == 0) {
    if (text != nullptr && size_t(length) == e.label.size() &&
        std::memcmp(text, e.label.data(), e.label.size()) == 0)
      return runMenuHandler(h, instance, position);
  }
  return NoSuchEntry;
}

// The words of the runtime's OV_EVENTS are aliases: press, release,
// double, and move (a drag while a press is held, else a hover).
const EventSyntax eventTable[] = {
    {"mode", 1, false, runMode},         {"down", 2, true, runDown},
    {"drag", 2, true, runDrag},          {"up", 0, true, runUp},
    {"cursor", 2, true, runCursor},      {"over", 2, true, runOver},
    {"wheel", 4, true, runWheel},        {"dclick", 2, true, runDoubleClick},
    {"context", 2, false, runContext},   {"key", 1, false, runKey},
    {"press", 2, true, runDown},         {"release", 0, true, runUp},
    {"double", 2, true, runDoubleClick}, {"move", 2, true, runMove},
    {"menu", 0, false, runMenu},
};

// A key is one character, an arrow's name (up, down, left, right), enter,
// backspace, space, tab, or a
// number (decimal or 0x hexadecimal) of a 16-bit key code such as 0xF703.
bool parseKey(const std::string& word, double* value) {
  if (word.size() == 1) {
    *value = double(uint8_t(word[0]));
    return true;
  }
  static const char* const arrows[] = {"up", "down", "left", "right"};
  for (int i = 0; i < 4; i++) {
    if (word == arrows[i]) {
      *value = double(KeyArrowUp + i);
      return true;
    }
  }
  // The runtime's OV_EVENTS names these keys too.
  static const char* const named[] = {"enter", "backspace", "space", "tab"};
  static const int codes[] = {13, 8, 32, 9};
  for (int i = 0; i < 4; i++) {
    if (word == named[i]) {
      *value = double(codes[i]);
      return true;
    }
  }
  char* end = nullptr;
  unsigned long code = std::strtoul(word.c_str(), &end, 0);
  if (end == word.c_str() || *end != 0 || word[0] == '-' || code > 0xFFFF) return false;
  *value = double(code);
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The blank-separated words of one event.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) i++;
    size_t start = i;
    while (i < text.size() && !isBlank(text[i])) i++;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool parseNumber(const std::string& word, double* value) {
  char* end = nullptr;
  *value = std::strtod(word.c_str(), &end);
  return end != word.c_str() && *end == 0 && std::isfinite(*value);
}

bool parseEvent(const std::vector<std::string>& w, FigureEvent* event) {
  for (int i = 0; i < int(std::size(eventTable)); i++) {
    const EventSyntax& syntax = eventTable[i];
    if (w[0] != syntax.name) continue;
    int n = syntax.numbers;
    size_t count = w.size() - 1;
    event->syntax = i;
    if (syntax.run == runMenu) {
      for (size_t k = 1; k < w.size(); k++) event->label += (k > 1 ? " " : "") + w[k];
      return count > 0;
    }
    event->shift = syntax.takesShift && count >= size_t(n) + 1 && w.back() == "shift";
    // A release may carry its point, as in the runtime's OV_EVENTS; the
    // point is checked and not used (the release happens where the last
    // move left the pointer).
    if (syntax.run == runUp && count == 2 + (event->shift ? 1 : 0)) {
      double x = 0, y = 0;
      return parseNumber(w[1], &x) && parseNumber(w[2], &y);
    }
    if (count != size_t(n) + (event->shift ? 1 : 0)) return false;
    if (syntax.run == runKey) return parseKey(w[1], &event->numbers[0]);
    for (int k = 0; k < n; k++)
      if (!parseNumber(w[size_t(k) + 1], &event->numbers[k])) return false;
    // A mode is a whole number within the integer range.
    if (syntax.run == runMode)
      return event->numbers[0] == std::trunc(event->numbers[0]) &&
             std::fabs(event->numbers[0]) < 2147483648.0;
    return true;
  }
  return false;
}

}  // namespace

bool parseFigureEvents(const char* text, std::vector<FigureEvent>* events, std::string* bad) {
  pressHeld = false;
  const char* p = text;
  for (;;) {
    const char* end = std::strchr(p, ';');
    std::string item = end != nullptr ? std::string(p, size_t(end - p)) : std::string(p);
    std::vector<std::string> w = words(item);
    // Empty items (a trailing ';') are allowed.
    if (!w.empty()) {
      FigureEvent event{};
      if (!parseEvent(w, &event)) {
        *bad = item;
        return false;
      }
      events->push_back(event);
    }
    if (end == nullptr) return true;
    p = end + 1;
  }
}

namespace {

// What an entry point's status means to the figure.
std::string statusText(KernelHandle* handle, int64_t status) {
  switch (status) {
    case 0:
      return "done";
    case KernelStatusNothingDone:
      return "nothing done";
    case KernelStatusRedraw:
      return "redrawn";
    case KernelStatusMenusChanged:
      return "menus changed";
    case KernelStatusTooSoon:
      return "too soon";
    default:
      return std::string("error: ") + getKernelErrorMessage(handle->kernel, int(status));
  }
}

std::string modeText(int64_t mode) {
  static const char* const modes[] = {"manipulate", "zoom", "zoom x", "drag", "select"};
  if (mode >= 1 && mode <= int64_t(std::size(modes))) return modes[mode - 1];
  return "mode " + std::to_string(mode);
}

std::string cursorText(KernelHandle* handle, int64_t shape) {
  static const char* const shapes[] = {
      "arrow",        "manipulate",     "zoom in",       "zoom out",
      "zoom x in",    "zoom x out",     "drag",          "drag x",
      "select",       "orbit",          "orbit shifted", "roll",
      "pan and tilt", "dolly sideways", "dolly forward", "not ready (nothing drawn yet)"};
  if (shape >= 0 && shape < int64_t(std::size(shapes))) return shapes[shape];
  return statusText(handle, shape);
}

// The window paints after a press, drag, release or double click that did
// anything (a drag that came too soon did nothing), and after any other
// event that asks for a redraw.
bool windowRepaints(const EventSyntax& syntax, int64_t result, bool held) {
  if (syntax.run == runMode || syntax.run == runCursor) return false;
  bool gesture = syntax.run == runDown || syntax.run == runDrag || syntax.run == runUp ||
                 syntax.run == runDoubleClick || (syntax.run == runMove && held);
  if (gesture) return result != 0 && result != KernelStatusTooSoon;
  return result == KernelStatusRedraw;
}

}  // namespace

std::string runFigureEvent(KernelHandle* handle, int32_t instance, const FigureEvent& event,
                           bool* repaint) {
  const EventSyntax& syntax = eventTable[event.syntax];
  bool held = pressHeld;
  int64_t result = syntax.run(handle, instance, event);
  // A move is judged by the press held when it came.
  if (repaint != nullptr) *repaint = windowRepaints(syntax, result, held);
  // A key nobody takes is no failure, as in the window.
  if (syntax.run == runKey && result == KernelErrorUndefinedElement)
    return std::string(syntax.name) + ": nothing done (no keydown handler or shortcut takes it)";
  if (syntax.run == runMenu && result == NoSuchEntry)
    return std::string(syntax.name) + ": nothing done (no entry \"" + event.label + "\")";
  std::string text = syntax.run == runMode     ? modeText(result)
                     : syntax.run == runCursor ? cursorText(handle, result)
                                               : statusText(handle, result);
  return std::string(syntax.name) + ": " + text;
}
