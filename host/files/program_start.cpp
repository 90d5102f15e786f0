#include "host/files/program_start.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

const char* programName = "program";

// Written with write(2): stdio may not be set up, nor have room to buffer.
void say(const char* what) {
  const char* parts[] = {programName, ": ", what, "\n"};
  for (const char* part : parts) {
    size_t left = std::strlen(part);
    while (left > 0) {
      ssize_t n = write(2, part, left);
      if (n <= 0) return;
      part += n;
      left -= size_t(n);
    }
  }
}

// A terminate without a current exception under a limit is an exception
// object that could not be allocated: memory, too.
[[noreturn]] void endOnUncaughtException() {
  const char* text = "ended by an unexpected error";
  std::exception_ptr current = std::current_exception();
  if (!current) {
    text = "not enough memory";
  } else {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      text = "not enough memory";
    } catch (...) {
    }
  }
  say(text);
  std::_Exit(1);
}

}  // namespace

bool haveAddressRoom(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, bytes);
  return true;
}

void guardProgramStart(const char* program, size_t roomBytes) {
  programName = program;
  std::set_terminate(&endOnUncaughtException);
  if (roomBytes > 0 && !haveAddressRoom(roomBytes)) endProgramForWantOfMemory();
}

void endProgramForWantOfMemory() {
  say("not enough memory");
  std::_Exit(1);
}
