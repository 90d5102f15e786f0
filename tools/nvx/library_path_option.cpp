// -L DIR and nvx's library search path.
#include "tools/nvx/library_path_option.h"

#include <cstring>

#include "engine/core/status.h"
#include "engine/library/library_path.h"
#include "tools/nvx/source_files.h"

bool checkLibraryDirectory(const std::string& directory, std::string* error) {
  if (directory.empty()) {
    *error = "-L needs a directory";
    return false;
  }
  if (directory.find(';') != std::string::npos) {
    *error = "-L: a directory name may not hold ';'";
    return false;
  }
  // The folder, '/' and a name of one character must fit a library's path.
  if (directory.size() + 2 > size_t(LibraryCandidateLimit)) {
    *error = "-L " + directory + ": " + std::to_string(directory.size()) +
             " characters; a library's path (folder, '/' and file name) has at most " +
             std::to_string(LibraryCandidateLimit);
    return false;
  }
  return true;
}

namespace {

// Calls add for each folder of the path after its empty entry.
template <typename Add>
void forEachFolder(const RunnerOptions& options, Add add) {
  if (options.sourceDirectory != nullptr && options.sourceDirectory[0] != 0)
    add(options.sourceDirectory);
  for (const char* directory : options.libraryDirectories) add(directory);
}

}  // namespace

bool libraryPathFits(const RunnerOptions& options) {
  size_t length = 0;
  forEachFolder(options, [&length](const char* folder) { length += 1 + std::strlen(folder); });
  return length <= size_t(LibrarySearchPathLimit);
}

void configureLibrarySearchPath(const RunnerOptions& options) {
  setLibraryPathSeparator('/');
  setLibrarySearchPath("", 0);
  int length = 0;
  // Only whole entries: a cut folder name could name another folder.
  forEachFolder(options, [&length](const char* folder) {
    const int n = int(std::strlen(folder));
    if (length + 1 + n > LibrarySearchPathLimit) return;
    appendLibrarySearchPath(folder, n);
    length += 1 + n;
  });
  // Nothing appended: the path is the empty entry alone.
  if (length == 0) setLibrarySearchPath(";", 1);
}

int openLocalLibraryFile(const char* path, bool sandboxed, char* buffer, int32_t capacity,
                         int32_t* length) {
  if (sandboxed) return StatusHookNotMine;
  return readSourceFile(path, buffer, capacity, length);
}
