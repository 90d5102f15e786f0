// Local source files.
#include "tools/nvx/source_files.h"

#include <cstring>

#include "engine/core/status.h"

bool readStream(FILE* in, std::string* text) {
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, n);
  return std::ferror(in) == 0;
}

int readSourceFile(const std::string& path, char* buffer, int32_t capacity, int32_t* length) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return StatusHookNotMine;
  int st = 0;
  if (buffer != nullptr) {
    std::string text;
    if (!readStream(f, &text)) {
      st = ErrorIo;
    } else if (text.size() > size_t(capacity)) {
      st = ErrorDataOverflow;
    } else {
      std::memcpy(buffer, text.data(), text.size());
      *length = int32_t(text.size());
    }
  }
  std::fclose(f);
  return st;
}
