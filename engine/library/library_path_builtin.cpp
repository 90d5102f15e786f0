// The built-in over the library search path (registered by no table of
// this system; a host may offer it).
#include <cstring>

#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/library/library_path.h"
#include "engine/text/streams.h"

namespace {

// Room for one argument's text.
constexpr int ArgumentRoom = 1022;

int listEntries(EngineContext* ctx) {
  char path[LibrarySearchPathLimit + 1];
  const int n = getLibrarySearchPath(path, LibrarySearchPathLimit);
  // As the search reads it: a final ';' closes the last entry.
  for (int at = 0; at < n;) {
    int end = at;
    while (end < n && path[end] != ';') end++;
    int st = writeStreamText(ctx, 1, path + at, end - at);
    if (st == StatusOk) st = writeStreamNewline(ctx, 1);
    if (st) return st;
    at = end + 1;
  }
  return StatusOk;
}

// Appends text and a ';' when it does not end with one.
void appendEntry(char* path, int* length, const char* text, int n) {
  std::memcpy(path + *length, text, size_t(n));
  *length += n;
  if (n == 0 || text[n - 1] != ';') path[(*length)++] = ';';
}

}  // namespace

int librarySearchPathBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin < 0 || nargin > 2) return ErrorTooManyArgin;
  if (nargin == 0 && nargout <= 0) {
    int st = listEntries(ctx);
    if (st) return st;
    return nargout < 0 ? pushVoidValue(ctx) : StatusOk;
  }
  if (nargin > 0) {
    char texts[2][ArgumentRoom];
    int lengths[2] = {0, 0};
    for (int i = 0; i < nargin; i++) {
      int st = getByteString(ctx, nargin - 1 - i, texts[i], ArgumentRoom, &lengths[i]);
      if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
    }
    char path[2 * ArgumentRoom + 2];
    int length = 0;
    for (int i = 0; i < nargin; i++) appendEntry(path, &length, texts[i], lengths[i]);
    setLibrarySearchPath(path, length);
  }
  if (nargout == 0) {
    popValues(ctx, nargin);
    return StatusOk;
  }
  if (nargout < 0) {
    if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
    popValues(ctx, nargin);
    return pushVoidValue(ctx);
  }
  char path[LibrarySearchPathLimit + 1];
  const int n = getLibrarySearchPath(path, LibrarySearchPathLimit);
  int st = pushByteString(ctx, n, path);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
