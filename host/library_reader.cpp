/*
 * Sends URL candidates to the URL reader and copies local ones out of a mapping that lasts only
 * for the call. It also fills the search path from lines of text and reads or writes files beside
 * the running executable. Both of those look the folder up at each call, and an empty path makes
 * them return false before touching a file.
 */
#include "host/library_reader.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/core/status.h"
#include "engine/library/library_path.h"
#include "host/files/file_replacement.h"
#include "host/mapped_file.h"
#include "host/url_reader.h"

namespace {

int readLocalLibrary(const char* path, char* buffer, int32_t capacity, int32_t* length) {
  MappedFile file;
  int64_t size = 0;
  const void* view = openMappedFile(&file, path, true, &size);
  if (view == nullptr) return StatusHookNotMine;
  // A negative capacity counts as zero: with a buffer given, a mapped file then yields
  // ErrorDataOverflow and *length 0.
  int64_t room = capacity > 0 ? capacity : 0;
  int64_t copied = 0;
  if (buffer != nullptr) {
    copied = size < room ? size : room;
    std::memcpy(buffer, view, size_t(copied));
  }
  *length = int32_t(copied);
  closeMappedFile(&file);
  return buffer != nullptr && size > room ? ErrorDataOverflow : StatusOk;
}

// The path of name in the executable's folder; empty when the executable
// cannot be found.
std::string executableFolderPath(const char* name) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminator, so the length must come from n.
  std::string path(self, size_t(n));
  size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + name;
}

}  // namespace

int readLibraryHook(const char* candidate, bool url, char* buffer, int32_t capacity,
                    int32_t* length) {
  if (url) return readUrlInto(candidate, buffer, capacity, length);
  return readLocalLibrary(candidate, buffer, capacity, length);
}

void setLibrarySearchPathLines(const char* text, int64_t length) {
  setLibrarySearchPath("", 0);
  int64_t i = 0;
  while (i < length) {
    int64_t end = i;
    while (end < length && text[end] != '\r' && text[end] != '\n') end++;
    appendLibrarySearchPath(text + i, int(end - i));
    if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') end++;
    // For "a\r\nb" the entries start at 0 and 3. A final line break adds no empty entry; blank
    // lines elsewhere are appended with length 0.
    i = end + 1;
  }
}

bool writeExecutableFolderFile(const char* name, const char* bytes, int64_t length) {
  std::string path = executableFolderPath(name), why;
  return !path.empty() && length >= 0 &&
         replaceFileContents(path.c_str(), bytes, size_t(length), &why);
}

bool readExecutableFolderFile(const char* name, char* buffer, int64_t capacity, int64_t* length) {
  std::string path = executableFolderPath(name);
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  size_t n = std::fread(buffer, 1, size_t(capacity), f);
  // One more byte read means the file does not fit.
  char extra;
  bool fits = std::ferror(f) == 0 && std::fread(&extra, 1, 1, f) == 0;
  std::fclose(f);
  // *length is set only on success, though buffer may already have been written to.
  if (fits) *length = int64_t(n);
  return fits;
}
