// What the window shares with start-up: the executable (which names the
// preferences file) and the preferences read at start, kept current by the
// commands that change them.
#pragma once

#include <string>

#include "host/runtime_preferences.h"

struct RuntimeSession {
  std::string executable;
  RuntimePreferences prefs;
};
