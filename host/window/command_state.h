// What an update rule decides about a command: enabled or not, its mark
// (none, off, on, or partly checked when the selected subplots differ),
// whether the mark is a radio mark, and a new menu text. Applied to the
// command's action before a menu shows, after every command and from the
// frame timer for the toolbar.
#pragma once

#include <QString>
#include <cstdint>

class QAction;

enum class CommandCheck : int8_t { None = -1, Off = 0, On = 1, Mixed = 2 };

struct CommandState {
  bool enabled = false;
  CommandCheck check = CommandCheck::None;
  bool radio = false;
  bool hasText = false;
  QString text;
};

// Off, On, or Mixed when the selection differs.
CommandCheck checkOf(bool on, bool mixed);
void applyCommandState(QAction* action, const CommandState& state);
// The mark last applied to the action (None before any).
CommandCheck appliedCheck(const QAction* action);
