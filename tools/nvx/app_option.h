// nvx --app FILE: the application file loaded into the default instance of
// a new kernel, initialised and drawn, without a window. --check writes the
// consistency warnings first; --list prints the display list afterwards.
#pragma once

#include <string>
#include <vector>

#include "tools/nvx/app_events.h"
#include "tools/nvx/runner.h"

// Parses the application into instance 0, checks it when asked, initialises
// and draws it: 0 or the failing status.
int loadApplicationAndDraw(ScriptRunner* runner, const char* path, const std::string& text,
                           bool check);
// Exit status 0, or 1 after a failure (the kernel's text on descriptor 2).
// The events are applied after the first drawing, before --list.
int runApplicationFile(const RunnerOptions& options, const char* path, const std::string& text,
                       bool list, bool check, const std::vector<AppEvent>& events = {});
