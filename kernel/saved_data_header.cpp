// The first line of saved data.
#include <cstring>

#include "kernel/base/kernel_status.h"
#include "kernel/saved_data.h"

int parseSavedDataHeader(const char* text, int32_t length, char* name, int32_t capacity,
                         int32_t* nameLength) {
  if (text == nullptr || length < 5 || std::memcmp(text, "%OV ", 4) != 0) {
    return KernelErrorNotDataFile;
  }
  int32_t n = 0;
  while (4 + n < length && uint8_t(text[4 + n]) > 0x20) n++;
  // "%OV " alone is a comment, not data of an application without name.
  if (n == 0) return KernelErrorNotDataFile;
  if (n + 1 > capacity) return KernelErrorExhaustedResources;
  std::memcpy(name, text + 4, size_t(n));
  name[n] = 0;
  *nameLength = n;
  return 0;
}
