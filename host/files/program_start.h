// The tools' start under a limit of their address space (ulimit -v): the
// shared libraries' own start-up (the Fortran runtime's, GnuTLS's, the
// command-line library's static objects) meets a refused allocation with a
// crash or an abort, before main. Each program calls guardProgramStart from
// its .preinit_array (NVX_GUARD_PROGRAM_START in the file of its main),
// which runs before any library's start-up, so that at every limit it
// either runs or ends with status 1 and one message.
#pragma once

#include <cstddef>

// Address space a program's libraries take to start and the program to
// begin its work, beyond what is mapped when they are loaded.
inline constexpr size_t ProgramStartRoomBytes = size_t(1) << 20;

// Whether `bytes` more of address space can be mapped now (nothing stays
// mapped).
bool haveAddressRoom(size_t bytes);

// From here on an exception nothing catches ends the program with
// "PROGRAM: not enough memory" (for std::bad_alloc, or when the exception
// itself could not be allocated) or "PROGRAM: ended by an unexpected error",
// and status 1, rather than an abort; then ends the program the same way
// unless `roomBytes` of address space are free (0: not asked). `program` must outlive the
// program (a literal).
void guardProgramStart(const char* program, size_t roomBytes);

// Says "PROGRAM: not enough memory" on standard error, PROGRAM as the
// guard was given, and ends with status 1.
[[noreturn]] void endProgramForWantOfMemory();

// Placed in the file of a program's main: guards its start, as above.
#define NVX_GUARD_PROGRAM_START(program)                                            \
  [[gnu::used, gnu::section(".preinit_array")]] void (*const nvxProgramStartGuard)( \
      int, char**, char**) = [](int, char**, char**) {                              \
    guardProgramStart(program, ProgramStartRoomBytes);                              \
  }
