// What the window shares with start-up: the executable (which names the
// preferences file) and the preferences read at start, kept current by the
// commands that change them.
#pragma once

#include <string>

#include "host/platform_builtins.h"
#include "host/runtime_preferences.h"

struct RuntimeSession {
  std::string executable;
  RuntimePreferences prefs;
  // Doc/index.htm beside the executable when it exists, else empty.
  std::string helpFilePath;
  // Opens the web site and the help file (no openUrl: the desktop's).
  HostShellServices shell;
};
