// How the chunks of a packed application lie in a file: a chunk of 8 bytes
// or less as it is, a longer one as a 32-bit little-endian byte count and a
// zlib stream that inflates to exactly the chunk's length. The reader's
// request alone tells which form comes next. The last 4 bytes of the file
// give the offset where the dump starts.
#pragma once

#include <cstdint>
#include <cstdio>

// A file being written or read; end is the file's size for reading (the
// codec refuses a stored count that reaches beyond it, or that passes
// zlib's bound for the chunk's length, so that a packed file of any size is
// read with memory for one chunk at a time).
struct PackedFile {
  FILE* file;
  int64_t end;
  bool outOfMemory = false;  // set by a write that failed for want of memory
};

// Callbacks for dumpKernel and restoreKernelDump; data is a PackedFile.
bool writePackedChunk(const void* bytes, int64_t length, void* data);
bool tellPackedFile(int32_t selector, int32_t* position, void* data);
bool readPackedChunk(void* bytes, int64_t length, void* data);
bool seekPackedFile(int32_t mode, int64_t* position, void* data);

// Opens a packed file for reading: measures it, reads the start offset from
// its last 4 bytes and goes there. False when the file is too short or the
// offset lies outside it.
bool openPackedDump(PackedFile* packed, FILE* file);
