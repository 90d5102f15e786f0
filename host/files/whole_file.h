// Reading a whole file named on a command line, with the reason it failed
// in words a user can act on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The most a file read whole may hold: source text (scripts, applications,
// saved data), event files and the runtime given to the packer. A larger
// file, or a device that never ends (/dev/zero), is refused once that much
// is read. Packed programs are read chunk by chunk instead (chunk_codec.h).
constexpr int64_t WholeFileLimit = int64_t(256) << 20;
// The reason given for a file beyond the limit.
std::string tooLargeReason(int64_t limit);

// The file's bytes; false with `why` ("Is a directory", "No such file or
// directory", "File too large (the limit is 256 MiB)" ...) when the path
// names no readable file of at most `limit` bytes or its bytes cannot be
// held in memory. "-" is not special here: callers that take standard
// input test for it first.
bool readWholeFile(const char* path, std::string* bytes, std::string* why,
                   int64_t limit = WholeFileLimit);
// The rest of an open stream, at most `limit` bytes, appended to bytes;
// false with `why` as above.
bool readWholeStream(FILE* in, std::string* bytes, std::string* why,
                     int64_t limit = WholeFileLimit);

// "cannot read PATH: WHY", the message the tools print for a failed read.
std::string cannotReadMessage(const char* path, const std::string& why);
