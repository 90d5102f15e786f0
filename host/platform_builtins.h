// The built-ins that reach the desktop: opening a URL with the system's
// handler and the file-open and file-save dialogs. The work with the
// arguments is here; the desktop itself is behind HostShellServices, which
// the window's host fills in (a host without one refuses every URL and
// answers every dialog as cancelled).
#pragma once

#include <string>

#include "engine/core/context.h"

struct HostShellServices {
  // Opens url (UTF-8) as one URL, never through a command line; true when
  // the system accepted it.
  bool (*openUrl)(const char* url, void* data) = nullptr;
  // The file-open dialog (save false: the file must exist) or the
  // file-save dialog (asks before replacing a file). title and
  // defaultName are UTF-8 (empty: the dialog's own); filter has the form
  // "description|patterns|...||" with patterns separated by ';' (empty: no
  // filter). The chosen path (UTF-8) in *path; false when cancelled.
  bool (*chooseFile)(bool save, const std::string& title, const std::string& filter,
                     const std::string& defaultName, std::string* path, void* data) = nullptr;
  void* data = nullptr;
};

// The filter of getfile for a list of MIME types, one a line: the
// extensions of the types known (the first row of each), then "All files";
// empty when no type is known.
std::string buildMimeFileFilter(const char* types, int length);

// launchurl(url), getfile([title [, types]]), putfile([title [, name]]):
// data is the HostShellServices.
int launchurlBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int getfileBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int putfileBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
