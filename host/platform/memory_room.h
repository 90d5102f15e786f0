// The runtime under a limit of its memory (ulimit -v): the platform's
// libraries do not all survive an allocation they are refused (the font
// configuration's parser, the menus), so the room they take is asked for
// before they are called, and what the C++ allocator is refused ends the
// program with its message.
#pragma once

#include <cstddef>

#include "host/files/program_start.h"

// From here on an allocation of operator new that fails first gets back a
// reserve kept for the purpose, so that the code that meets the failure can
// say so (a std::bad_alloc caught where a file is read, the message at the
// end); a second failure throws std::bad_alloc as usual.
void installOutOfMemoryReserve();

// Under a limit on memory every thread allocates from the main arena: an
// arena of its own reserves 64 MiB of address space (twice that while it
// aligns it), room the program could not start or grow in. Called before
// any thread starts.
void shareOneMallocArena();

// Says "ovruntime: not enough memory" on standard error and ends with status 1.
[[noreturn]] inline void endForWantOfMemory() { endProgramForWantOfMemory(); }
