// Pieces shared by the tests of objects: library texts served from memory
// through a "+readlib" hook, and command lines run to their end.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace objects_test {

// Library name -> source text; a test sets it before its first use.
inline std::map<std::string, std::string> librarySources;

inline int readLibrary(EngineContext*, const char* name, const char* suffix, const char*,
                       char* buffer, int32_t capacity, int32_t* length, int32_t* line, uint8_t*,
                       void*) {
  if (suffix == nullptr || std::strcmp(suffix, "nvx") != 0) return StatusHookNotMine;
  auto it = librarySources.find(name);
  if (it == librarySources.end()) return StatusHookNotMine;
  if (buffer == nullptr) return 0;
  if (int32_t(it->second.size()) > capacity) return ErrorDataOverflow;
  std::memcpy(buffer, it->second.data(), it->second.size());
  *length = int32_t(it->second.size());
  *line = 1;
  return 0;
}

// Runs a command line to its end under the grow-and-retry driver; the text
// displayed is in host.out. An error ends the run where it happened, so the
// next line starts again at base level.
inline int runLine(TestHost& host, const std::string& text) {
  host.out.clear();
  host.err.clear();
  int st = host.run([&text](EngineContext* c) {
    return runCommandLine(c, text.data(), int32_t(text.size()), true);
  });
  if (st == StatusSuspended) st = host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  if (st != 0) resetToBaseFrame(host.ctx());
  return st;
}

}  // namespace objects_test
