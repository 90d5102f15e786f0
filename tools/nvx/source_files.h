// Reading local source files for the runner's readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Reads path into buffer: 0, 300 when there is no such file, 3 when the
// buffer is too small, 109 for a file larger than a source may be
// (WholeFileLimit), 302 on a read error. A null buffer only asks whether
// the file exists.
int readSourceFile(const std::string& path, char* buffer, int32_t capacity, int32_t* length);
