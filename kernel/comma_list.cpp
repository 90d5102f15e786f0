/*
 * Skips n items, then copies the next, an optional separator and the suffix into one static
 * buffer, cutting what does not fit.
 */
#include "kernel/comma_list.h"

namespace {

constexpr int32_t BufferBytes = 512;
// Keeps two bytes back for the separator and the NUL.
constexpr int32_t ItemBytes = BufferBytes - 2;

char buffer[BufferBytes];

bool endsItem(char c) { return c == ',' || c == '\n' || c == '\r'; }

}  // namespace

const char* findCommaListItem(const char* suffix, const char* list, int32_t n, int32_t* length,
                              char separator) {
  if (list == nullptr) return nullptr;
  const char* p = list;
  for (int32_t skipped = 0; skipped < n; skipped++) {
    while (*p != '\0' && !endsItem(*p)) p++;
    // A trailing comma still yields an empty last item.
    if (*p == '\0') return nullptr;
    // CR LF ends one item, not two.
    if (p[0] == '\r' && p[1] == '\n') p++;
    p++;
  }
  int32_t size = 0;
  while (size < ItemBytes && p[size] != '\0' && !endsItem(p[size])) {
    buffer[size] = p[size];
    size++;
  }
  const char* tail = suffix != nullptr ? suffix : "";
  // Item b, separator / and suffix x give b/x; an empty suffix still gives b/.
  if (separator != '\0' && size > 0 && buffer[size - 1] != separator && tail[0] != separator)
    buffer[size++] = separator;
  while (size < BufferBytes - 1 && *tail != '\0') buffer[size++] = *tail++;
  buffer[size] = '\0';
  if (length) *length = size;
  return buffer;
}
