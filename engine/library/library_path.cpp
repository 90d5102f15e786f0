// The library search path, the candidate paths built from its entries and
// the "+readlib" hook over it.
#include "engine/library/library_path.h"

#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"

namespace {

char pathSeparator = '/';
// The initial path is one empty entry: the bare file name.
char searchPath[LibrarySearchPathLimit + 1] = ";";
int searchPathLength = 1;

int textLength(const char* text, int length) {
  return length >= 0 ? length : int(std::strlen(text));
}

// A candidate path under construction; one that would pass the limit is
// marked and never opened (a cut path could name another file).
struct Candidate {
  char* text;
  int length = 0;
  bool overlong = false;
};

void add(Candidate* c, const char* bytes, int n) {
  if (c->length + n > LibraryCandidateLimit) {
    c->overlong = true;
    return;
  }
  std::memcpy(c->text + c->length, bytes, size_t(n));
  c->length += n;
}

void add(Candidate* c, const char* text) { add(c, text, int(std::strlen(text))); }

bool hasSuffix(const char* suffix) { return suffix != nullptr && suffix[0] != 0; }

void addSuffix(Candidate* c, const char* suffix) {
  if (!hasSuffix(suffix)) return;
  add(c, ".", 1);
  add(c, suffix);
}

// Copies the entry, expanding the escapes; true when it used %f, %b or %s.
bool expandEntry(Candidate* c, const char* entry, int n, const char* name, const char* suffix) {
  bool pattern = false;
  for (int i = 0; i < n; i++) {
    const char e = i + 1 < n && entry[i] == '%' ? entry[i + 1] : 0;
    if (e == 'f' || e == 'b') {
      add(c, name);
      if (e == 'f') addSuffix(c, suffix);
    } else if (e == 's') {
      addSuffix(c, suffix);
    } else if (e == '%') {
      add(c, "%", 1);
    } else {
      add(c, entry + i, 1);
      continue;
    }
    pattern = pattern || e != '%';
    i++;
  }
  return pattern;
}

// A directory entry: the separator unless the candidate is empty or ends
// with it, then the file name.
void finishDirectory(Candidate* c, const char* name, const char* suffix) {
  if (c->length > 0 && c->text[c->length - 1] != pathSeparator) add(c, &pathSeparator, 1);
  add(c, name);
  addSuffix(c, suffix);
}

// Two or more ASCII letters and ':' begin a scheme (a URL's); one letter is
// a drive.
bool startsWithScheme(const char* text, int n) {
  int i = 0;
  while (i < n && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) i++;
  return i >= 2 && i < n && text[i] == ':';
}

// Offers the candidate to the callback: 0 accepted, an overflow code to
// end the search with, else 300 to go on.
int offer(Candidate* c, LibraryOpenFn open, char* buffer, int32_t capacity, int32_t* length,
          uint8_t* sandboxedOut) {
  if (c->overlong) return StatusHookNotMine;
  c->text[c->length] = 0;
  const bool sandboxed = startsWithScheme(c->text, c->length);
  int st = open(c->text, sandboxed, buffer, capacity, length);
  if (st == StatusOk) {
    if (sandboxedOut != nullptr) *sandboxedOut = sandboxed ? 1 : 0;
    return StatusOk;
  }
  return isOverflowStatus(st) ? st : StatusHookNotMine;
}

bool isPlainName(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  for (const char* p = name; *p != 0; p++)
    if (!isNameChar(uint8_t(*p))) return false;
  return true;
}

}  // namespace

void setLibraryPathSeparator(char separator) { pathSeparator = separator; }

int setLibrarySearchPath(const char* text, int length) {
  int n = textLength(text, length);
  if (n > LibrarySearchPathLimit) n = LibrarySearchPathLimit;
  std::memmove(searchPath, text, size_t(n));
  searchPath[n] = 0;
  searchPathLength = n;
  return n;
}

void appendLibrarySearchPath(const char* text, int length) {
  int n = textLength(text, length);
  if (searchPathLength < LibrarySearchPathLimit) searchPath[searchPathLength++] = ';';
  if (n > LibrarySearchPathLimit - searchPathLength) n = LibrarySearchPathLimit - searchPathLength;
  std::memmove(searchPath + searchPathLength, text, size_t(n));
  searchPathLength += n;
  searchPath[searchPathLength] = 0;
}

int getLibrarySearchPath(char* buffer, int capacity) {
  int n = searchPathLength < capacity ? searchPathLength : (capacity > 0 ? capacity : 0);
  std::memcpy(buffer, searchPath, size_t(n));
  return n;
}

int searchLibraryPath(const char* name, const char* suffix, const char* relativeTo, char* buffer,
                      LibraryOpenFn open, char* callbackBuffer, int32_t callbackCapacity,
                      int32_t* callbackLength, uint8_t* sandboxedOut) {
  if (open == nullptr || name == nullptr) return StatusHookNotMine;
  char local[LibraryCandidateLimit + 2];
  char* text = buffer != nullptr ? buffer : local;
  if (relativeTo != nullptr) {
    const char* last = std::strrchr(relativeTo, pathSeparator);
    Candidate c{text};
    if (last != nullptr) add(&c, relativeTo, int(last - relativeTo));
    finishDirectory(&c, name, suffix);
    int st = offer(&c, open, callbackBuffer, callbackCapacity, callbackLength, sandboxedOut);
    if (st != StatusHookNotMine) return st;
  }
  int at = 0;
  while (at < searchPathLength) {
    int end = at;
    while (end < searchPathLength && searchPath[end] != ';') end++;
    Candidate c{text};
    if (!expandEntry(&c, searchPath + at, end - at, name, suffix))
      finishDirectory(&c, name, suffix);
    at = end + 1;
    int st = offer(&c, open, callbackBuffer, callbackCapacity, callbackLength, sandboxedOut);
    if (st != StatusHookNotMine) return st;
  }
  return StatusHookNotMine;
}

int readLibraryFromSearchPath(EngineContext*, const char* name, const char* suffix,
                              const char* directory, char* buffer, int32_t capacity,
                              int32_t* length, int32_t* line, uint8_t* sandboxed, void* data) {
  if (length != nullptr) *length = 0;
  if (line != nullptr) *line = 1;
  // A name with separators or dots could leave the path's directories.
  if (!isPlainName(name)) return StatusHookNotMine;
  int32_t ignored = 0;
  return searchLibraryPath(name, suffix, directory, nullptr, reinterpret_cast<LibraryOpenFn>(data),
                           buffer, capacity, length != nullptr ? length : &ignored, sandboxed);
}

const char* findLibraryFileOnPath(const char* name, const char* suffix, LibraryOpenFn open) {
  static char found[LibraryCandidateLimit + 2];
  int32_t length = 0;
  uint8_t sandboxed = 0;
  int st = searchLibraryPath(name, suffix, nullptr, found, open, nullptr, 0, &length, &sandboxed);
  return st == StatusOk ? found : nullptr;
}

void probeLibraryWithSuffixM(const char* name, LibraryOpenFn open, bool* found, bool* sandboxed) {
  int32_t length = 0;
  uint8_t flag = 0;
  int st = searchLibraryPath(name, "m", nullptr, nullptr, open, nullptr, 0, &length, &flag);
  *found = st == StatusOk;
  *sandboxed = *found && flag != 0;
}
