// nvx's libraries: the option -L DIR and the library search path it feeds.
// The path is the empty entry (the bare name, so the current directory),
// the script's folder, then each -L folder in the order given; candidates
// are read as local files only.
#pragma once

#include <string>
#include <vector>

#include "tools/nvx/runner.h"

// A folder of -L: false with *error when it is empty, holds ';' (the
// path's entry separator) or is too long for any library path in it.
bool checkLibraryDirectory(const std::string& directory, std::string* error);

// False when the folders do not fit in the path's 1023 characters.
bool libraryPathFits(const RunnerOptions& options);
// Sets the process's library search path for a runner with these options.
void configureLibrarySearchPath(const RunnerOptions& options);

// The open callback of the search: reads a local file; a candidate with a
// scheme (a URL) is refused, so nothing is fetched.
int openLocalLibraryFile(const char* path, bool sandboxed, char* buffer, int32_t capacity,
                         int32_t* length);
