// The runtime's messages and its open-file dialog. Without a screen (the
// off-screen platform) messages go to standard error and the dialog
// answers Cancel, so that nothing waits for a user who is not there.
#pragma once

#include <string>

class QWidget;

// True on a platform that shows nothing ("offscreen", "minimal").
bool runtimeWithoutScreen();
// A message box with an OK button, owned by parent (may be null).
void showRuntimeMessage(QWidget* parent, const std::string& text);
// A message of a preferences file that could not be read or saved: shown
// unless it is the one shown last (the window's close and the end of the
// program both save, and a full disk fails both alike).
void showPreferencesMessage(QWidget* parent, const std::string& text);
// The open-file dialog asking for another packed runtime: false on Cancel.
bool chooseRuntimeFile(std::string* path);
