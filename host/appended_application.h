// The application appended to a runtime executable: the dump that ovpack
// wrote after the program's own bytes, restored into the host's kernel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host_builtin_tables.h"
#include "host/runtime_extensions.h"
#include "host/runtime_host.h"
#include "host/runtime_preferences.h"

// Restores the application appended to the file at path into host's
// kernel; the dump's memory size becomes the host's maximum and its extra
// text (the credits) goes to credits. 0, -1 when the file holds no packed
// application, or the kernel's status (then the kernel is partly
// overwritten and must be recreated). The extensions that could not be
// loaded go to missing, those that lack functions the application was
// packed with to refused (both optional); their functions fail when called.
int restoreAppendedApplication(RuntimeHost* host, const char* path, std::string* credits,
                               std::vector<std::string>* missing = nullptr,
                               std::vector<RefusedExtension>* refused = nullptr);

// Asks for another packed runtime (the open dialog): false on Cancel.
using ChoosePackedFileFn = bool (*)(std::string* path, void* data);
// Shows a message about a file that could not be loaded.
using ReportLoadFailureFn = void (*)(const std::string& message, void* data);
// Settles a new host (callbacks, options) before anything is restored into it.
using PrepareHostFn = void (*)(RuntimeHost* host, void* data);

struct AppendedLoader {
  int64_t initialSize;  // the block each new host starts with
  int64_t maximumSize;
  HostBuiltinTables* tables;   // installed into every new host
  std::string executableName;  // named in the failure message
  ChoosePackedFileFn choose;
  ReportLoadFailureFn report;
  void* data;
  // Applied to every new host after its tables (null: the host's defaults).
  const RuntimePreferences* preferences = nullptr;
  PrepareHostFn prepare = nullptr;  // after the preferences, with data
  // Told, with data, of extension libraries that could not be loaded or
  // that lack functions once the application is restored (they are named
  // on standard error too).
  ReportLoadFailureFn notice = nullptr;
};

// Loads the application appended to path; after a failure reports it and
// asks for another file, with a fresh host (its tables installed) for every
// try. True when one
// loaded; false after Cancel (the host then holds an empty kernel).
bool loadAppendedApplication(const AppendedLoader& loader, const std::string& path,
                             std::unique_ptr<RuntimeHost>* host, std::string* credits);

// The main window's title for an application titled title.
std::string runtimeWindowTitle(const std::string& title);
// The About box's credit text: title, credits and version text, the ones
// present joined by CR LF.
std::string runtimeCreditText(const std::string& title, const std::string& credits,
                              const std::string& version);
