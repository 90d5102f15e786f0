#include "host/files/whole_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool readWholeFile(const char* path, std::string* bytes, std::string* why) {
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
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  bool ok = std::ferror(f) == 0;
  if (!ok) *why = std::strerror(errno != 0 ? errno : EIO);
  std::fclose(f);
  return ok;
}

std::string cannotReadMessage(const char* path, const std::string& why) {
  return std::string("cannot read ") + path + ": " + why;
}
