// The host's library reader: the open callback of the library search path.
// A candidate is a local file, read through a read-only mapping, or a URL.
#pragma once

#include <cstdint>
#include <string>

// Reads the candidate (UTF-8; url set when it begins with a scheme) into
// buffer. 0 read (with a null buffer: the source exists, *length 0); 300
// not found or not readable, so the next candidate is tried (an empty file
// cannot be mapped: 300); 3 when the source is larger than capacity, with
// the bytes that fit copied and counted in *length.
int readLibraryHook(const char* candidate, bool url, char* buffer, int32_t capacity,
                    int32_t* length);

// Utilities of the reader's own, which the runtime does not call.
// Empties the library search path and appends each line of text (lines end
// at LF, CR or CR LF) as one entry.
void setLibrarySearchPathLines(const char* text, int64_t length);
// Writes bytes to the file of that name in the executable's folder
// (replaced whole once written); true on success.
bool writeExecutableFolderFile(const char* name, const char* bytes, int64_t length);
// Reads the file of that name in the executable's folder whole into buffer;
// false when it cannot be read or does not fit.
bool readExecutableFolderFile(const char* name, char* buffer, int64_t capacity, int64_t* length);
