// The tools' standard output: a write that fails (a full disk, /dev/full,
// a file size limit) must not let the program end as if all was written.
#pragma once

#include <cstddef>
#include <string>

// Writes to standard output, keeping the reason of the first failure.
void writeStandardOutput(const char* bytes, size_t length);

// Flushes standard output now, keeping the reason of a failure; false
// when it fails.
bool flushStandardOutput();

// Flushes standard output. After a failed write, now or earlier, prints
// "TOOL: cannot write the standard output: WHY" on standard error and
// returns 1 in place of a status 0; otherwise returns status.
int finishStandardOutput(const char* tool, int status);
