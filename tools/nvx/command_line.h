// nvx's command line: options, events and the source in any order, parsed
// by CLI11; --help lists every option.
#pragma once

#include <string>
#include <vector>

#include "tools/nvx/app_events.h"

struct NvxCommandLine {
  bool version = false;   // --version: the engine's version text
  bool list = false;      // --list: instance 0's display list after the run
  bool noLapack = false;  // --no-lapack: the engine's linear algebra only
  bool app = false;       // --app: the file is an application file
  bool check = false;     // --check: consistency warnings of the application
  bool restore = false;   // --restore: the file is a packed application
  bool pack = false;      // --pack OUT: the application packed into OUT
  std::string packPath;
  std::vector<std::string> libraryDirectories;  // -L DIR, in order
  bool hasText = false;                         // -e TEXT: the source itself
  std::string text;
  bool hasFile = false;  // the source, application or packed file
  std::string file;
  std::vector<AppEvent> events;       // --key, --menu, --export, --import, in order
  std::vector<std::string> warnings;  // said on standard error before the run
};

enum class NvxParse { Run, Help, Error };

// Help: *message is the help text (for standard output); Error: *message
// says what is wrong (for standard error, without "nvx: ").
NvxParse parseNvxCommandLine(int argc, const char* const* argv, NvxCommandLine* line,
                             std::string* message);
