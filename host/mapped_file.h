// A file mapped into memory, read-only or for reading and writing.
#pragma once

#include <cstdint>

struct MappedFile {
  int handle = -1;       // file descriptor, -1 when closed
  void* view = nullptr;  // the mapped bytes, null when not mapped
  int64_t size = 0;      // bytes mapped
};

// Maps the whole file at path (UTF-8). Read-only: the file must exist.
// Otherwise it is opened for reading and writing, created when missing and
// extended to *size when that is larger than the file. The view, with the
// file's size in *size when size is given; null when the file cannot be
// opened or mapped (an empty file cannot be), with nothing left open.
void* openMappedFile(MappedFile* file, const char* path, bool readOnly, int64_t* size);
// Unmaps the view and closes the file.
void closeMappedFile(MappedFile* file);
