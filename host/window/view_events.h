// The OV_EVENTS test hook: a file of user actions on the figure, played
// through the view's own event handlers after the first paint. One action
// a line, points in view pixels:
//   command ID | press X Y [shift] | middle X Y | move X Y | release X Y |
//   double X Y | wheel X Y DELTA | key up|down|left|right|CHAR | context X Y |
//   answer TEXT
// nvxfig's words down, drag, over, up and dclick are aliases. A command
// that would do nothing (an unknown id, an entry disabled now) is not run
// and says why on standard error.
// A move carries the button of the last press until its release. Each
// answer (the rest of its line) is typed into the next input dialog, which
// is then closed with OK; an input dialog without an answer left is
// cancelled. Each such dialog's prompt is written on standard error. A point
// outside the view is still played (the view's handlers decide) and is
// reported on standard error with the view's size and its offset in the
// window, whose picture OV_SNAPSHOT saves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MainFrame;

struct ViewEvent {
  enum Kind { Command, Press, Middle, Move, Release, Double, Wheel, Key, Type, Context, Answer };
  Kind kind;
  double x = 0, y = 0;
  int32_t value = 0;  // command id, wheel delta, or key: 0xF700 + arrow or a character
  bool shift = false;
  bool arrow = false;
  int line = 0;      // in the file, for messages
  std::string text;  // of an answer, or typed
};

// False with a message naming the line for a line that is none of these;
// empty lines and lines starting with '#' are skipped.
bool parseViewEvents(const std::string& text, std::vector<ViewEvent>* events, std::string* message);
// Plays the events on the frame's view (commands through the frame).
// Points outside the view are named on standard error.
void playViewEvents(MainFrame* frame, const std::vector<ViewEvent>& events);
