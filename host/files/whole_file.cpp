#include "host/files/whole_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

std::string tooLargeReason(int64_t limit) {
  const bool mebibytes = limit % (int64_t(1) << 20) == 0;
  return std::string(std::strerror(EFBIG)) + " (the limit is " +
         std::to_string(mebibytes ? limit >> 20 : limit) + (mebibytes ? " MiB)" : " bytes)");
}

bool readWholeStream(FILE* in, std::string* bytes, std::string* why, int64_t limit) {
  const size_t start = bytes->size();
  char buffer[65536];
  try {
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
      if (int64_t(bytes->size() - start + n) > limit) {
        *why = tooLargeReason(limit);
        return false;
      }
      bytes->append(buffer, n);
    }
  } catch (const std::bad_alloc&) {
    bytes->resize(start);
    *why = std::strerror(ENOMEM);
    return false;
  }
  if (std::ferror(in) != 0) {
    *why = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool readWholeFile(const char* path, std::string* bytes, std::string* why, int64_t limit) {
  // A directory opens for reading on Linux and fails only at the first
  // read, so it is told apart first.
  struct stat info;
  if (stat(path, &info) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    *why = std::strerror(EISDIR);
    return false;
  }
  // A regular file says its size; a device or a pipe is read up to the
  // limit.
  if (S_ISREG(info.st_mode) && info.st_size > limit) {
    *why = tooLargeReason(limit);
    return false;
  }
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  bool ok = readWholeStream(f, bytes, why, limit);
  std::fclose(f);
  return ok;
}

std::string cannotReadMessage(const char* path, const std::string& why) {
  return std::string("cannot read ") + path + ": " + why;
}
