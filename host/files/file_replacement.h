// Writing a file so that nobody ever finds it half-written: the new bytes go
// to a new file beside it, which is flushed to disk and renamed over the old
// one only once complete. A full disk, a file size limit or a killed
// process leaves the previous file as it was. The writer holds a lock on
// its new file; the next replacement of the same file removes the new
// files that no live writer holds (those of a killed process). A path that names a device or
// a pipe (/dev/null, /dev/full, a FIFO) is written in place, since renaming
// over it would replace the device itself.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// One file being written. It must stay where it is from begin to commit or
// abandon: its stream writes through it.
struct FileReplacement {
  std::string path;       // the file replaced (a link's target)
  std::string temporary;  // the new file beside it; empty when written in place
  int fd = -1;
  int lockFd = -1;         // holds the new file's lock until it is renamed or removed
  FILE* stream = nullptr;  // reads, writes and seeks of the new file
  int error = 0;           // errno of the first failed write
};

// Creates the new file and its stream (mode "w+": it can be read back and
// sought). An existing file's permissions carry over, a new file gets
// 0666 less the umask. False with the system's reason in *why; a directory
// is refused.
bool beginFileReplacement(FileReplacement* r, const char* path, std::string* why);
// The new file's permission bits (for example an executable's).
bool setReplacementMode(FileReplacement* r, mode_t mode, std::string* why);
// Flushes, syncs and closes the new file, then renames it over the old one.
// False with the reason of the first failure (a write that failed before
// included) in *why; the new file is then removed and the old one is as it
// was.
bool commitFileReplacement(FileReplacement* r, std::string* why);
// Closes and removes the new file; the old one stays.
void abandonFileReplacement(FileReplacement* r);

// The whole of a file's new contents written as above.
bool replaceFileContents(const char* path, const void* bytes, size_t length, std::string* why);

// True when both paths exist and name one file (the same device and inode,
// through links and other spellings of the path).
bool isSameFile(const char* a, const char* b);

// "cannot write PATH: WHY", the message the tools print for a failed write.
std::string cannotWriteMessage(const char* path, const std::string& why);
