// The desktop behind launchurl, getfile and putfile: the system's URL
// handler and Qt's file dialogs.
#pragma once

#include <string>

#include "host/platform_builtins.h"

// The services for a host's tables (data unused).
HostShellServices desktopShellServices();

// True when the application draws off screen (no display to ask the user
// on): the dialogs then answer Cancel without showing.
bool platformWithoutScreen();

// A filter "description|patterns|...||" (patterns separated by ';', "*.*"
// for every file) in Qt's form "description (patterns);;..."; empty stays
// empty.
std::string toQtFileFilter(const std::string& filter);

// The help file at relative beside the executable: its full path when a
// file is there, else empty.
std::string findHelpFile(const std::string& executable, const char* relative);
