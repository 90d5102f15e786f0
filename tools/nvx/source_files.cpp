// Local source files.
#include "tools/nvx/source_files.h"

#include <sys/stat.h>

#include "engine/core/status.h"
#include "host/files/whole_file.h"

int readSourceFile(const std::string& path, char* buffer, int32_t capacity, int32_t* length) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return StatusHookNotMine;
  int st = 0;
  struct stat info;
  if (fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > WholeFileLimit) {
    st = ErrorObjTooLarge;
  } else if (buffer != nullptr) {
    // At most the buffer and one byte more are read: a file that does not
    // fit asks for a larger buffer, up to the limit of source files.
    size_t n = std::fread(buffer, 1, size_t(capacity > 0 ? capacity : 0), f);
    char more;
    if (std::ferror(f) != 0) {
      st = ErrorIo;
    } else if (n < size_t(capacity) || std::fread(&more, 1, 1, f) != 1) {
      *length = int32_t(n);
    } else {
      st = capacity >= WholeFileLimit ? ErrorObjTooLarge : ErrorDataOverflow;
    }
  }
  std::fclose(f);
  return st;
}
