// nvxfig's --events: a list of mouse and key events "E; E; ..." fed to the
// kernel's entry points between the first redraw and the final paint. Each
// event is a name and its arguments separated by blanks; each prints one
// line, its name and what came of it in words: "done", "nothing done",
// "redrawn", "too soon" or the error's message (for `mode`, the mode then
// stored; for `cursor`, the cursor's kind). The runtime's OV_EVENTS words
// press, move, release and double are aliases of down, drag or over, up
// and dclick. `menu LABEL` runs the application's menu entry of that label
// as a click on it does (the label's words joined by one blank).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/kernel_context.h"

// What an event may be, for the message about one that is none.
inline constexpr const char* FigureEventForms =
    "an event is one of: mode N (1 manipulate .. 5 select), down X Y [shift] (or press), "
    "drag X Y [shift], move X Y [shift] (a drag while pressed, else over), up [X Y] [shift] "
    "(or release), over X Y [shift], cursor X Y [shift], wheel X Y H V [shift], dclick X Y "
    "[shift] (or double), context X Y, key CHAR|up|down|left|right|enter|backspace|space|tab|"
    "CODE, menu LABEL";

struct FigureEvent {
  int syntax;         // row of the event table
  double numbers[4];  // the event's numeric arguments in order
  bool shift;         // a trailing "shift"
  std::string label;  // of a menu entry
};

// Parses the whole list; false with the offending event in *bad.
bool parseFigureEvents(const char* text, std::vector<FigureEvent>* events, std::string* bad);
// Runs one event on the instance; the line to print (without its end).
// *repaint: whether the window would paint the figure now (the paint lays
// out the text lines and keeps their scroll state, as the window's does).
std::string runFigureEvent(KernelHandle* handle, int32_t instance, const FigureEvent& event,
                           bool* repaint = nullptr);
