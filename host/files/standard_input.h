// Standard input as descriptor 0 of a program's streams: read ahead in
// blocks, with line reads found in the buffer. The input cannot seek, so
// the bytes from the position told last are kept: a reader that asked for
// the position can go back to it (a line read again in a larger buffer).
// A read waits for input, as a program reading its standard input expects.
#pragma once

#include <cstdint>

#include "host/files/read_buffer.h"

struct StandardInput {
  int handle = -1;  // the system descriptor; -1: the input is at its end
  bool ended = false;
  ReadBuffer input;
  int64_t mark = -1;  // the position told last; -1: none
};

// The "+read" hook's work for descriptor 0: up to size bytes, or with the
// size negated one line (its CR or LF delivered as LF). 0, 305 at the end,
// 302 on an error.
int readStandardInput(StandardInput* in, char* buffer, int size, int* count);

// The "+iocontrol" hook's work for descriptor 0: end of file, tell, seeks
// back among the bytes kept, flush (nothing to do) and bytes available.
int controlStandardInput(StandardInput* in, int command, int32_t* value);
