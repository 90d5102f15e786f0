// Runtime files over POSIX descriptors. Paths are the text as given, in
// UTF-8; offsets are 64-bit. Text mode turns every line end into one LF,
// on the way out (CR, LF, CR LF and LF CR) and on the way in (CR LF, CR).
// Reads go through a read-ahead buffer, and line reads find their end in
// it; the position the engine sees is that of the next byte it has not
// had, so tell, seek and writes mixed with reads act where it expects.
#include "host/files/runtime_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/streams.h"
#include "host/files/read_buffer.h"

namespace {

constexpr int DescriptorBlock = 1024;
constexpr int MaxPathBytes = 4096;

struct RuntimeFile {
  int handle = -1;  // POSIX descriptor, -1 when the slot is free
  bool textMode = false;
  bool pendingCR = false;  // the last byte delivered was a CR
  char lastWriteEnd = 0;   // CR or LF ending the last text write, else 0
  ReadBuffer input;        // its endPosition is the handle's position
  std::string path;        // as opened, for the messages of failed writes
};

struct RuntimeFileTable {
  RuntimeFile slots[RuntimeFileSlots];
  int32_t base = -1;
};

RuntimeFileTable table;

RuntimeFile* findFile(int fd) {
  if (table.base < 0 || fd < table.base || fd - table.base >= RuntimeFileSlots) return nullptr;
  RuntimeFile* f = &table.slots[fd - table.base];
  return f->handle >= 0 ? f : nullptr;
}

// Writes all length bytes, retrying interrupted and partial writes.
bool writeAll(RuntimeFile* f, const char* bytes, int64_t length) {
  while (length > 0) {
    ssize_t n = ::write(f->handle, bytes, size_t(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    f->input.endPosition += n;
    bytes += n;
    length -= n;
  }
  return true;
}

// The handle goes back to the first byte not yet read, so that a write
// lands where the reads stopped.
bool endReadAhead(RuntimeFile* f) {
  if (bufferedCount(f->input) == 0) return true;
  int64_t at = bufferedPosition(f->input);
  if (::lseek(f->handle, off_t(at), SEEK_SET) < 0) return false;
  dropReadBuffer(&f->input, at);
  return true;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// A failed write's error names the file and the system's reason (a full
// disk, a file size limit), not only the operation.
int reportWriteError(EngineContext* ctx, const RuntimeFile& f, int error) {
  const std::string text =
      "Read/write error: cannot write " + f.path + ": " + std::strerror(error != 0 ? error : EIO);
  storePendingError(ctx, ErrorIo, text.data(), int(text.size()), true);
  return ErrorIo;
}

// A line end split between two writes (CR at the end of one, LF at the
// start of the next) is still one line end: *lastEnd carries the CR or LF
// that ended the previous write.
bool writeText(RuntimeFile* f, const char* text, int length, char* lastEnd) {
  int i = 0;
  if (length > 0 && *lastEnd && isLineEnd(text[0]) && text[0] != *lastEnd) i = 1;
  *lastEnd = 0;
  while (i < length) {
    int run = i;
    while (run < length && !isLineEnd(text[run])) run++;
    if (!writeAll(f, text + i, run - i)) return false;
    if (run == length) break;
    // One line end: a single CR or LF, or a pair of two different ones.
    int next = run + 1;
    if (next < length && isLineEnd(text[next]) && text[next] != text[run]) next++;
    if (!writeAll(f, "\n", 1)) return false;
    if (next == run + 1 && next == length) *lastEnd = text[run];
    i = next;
  }
  return true;
}

// Text mode: CR becomes LF, an LF right after a CR is dropped. In line
// mode the copy stops after the first line end.
int takeText(RuntimeFile* f, char* out, int room, bool line, bool* ended) {
  ReadBuffer& b = f->input;
  const char* from = b.bytes.data();
  int n = 0;
  *ended = false;
  while (n < room && b.start < b.end) {
    char c = from[b.start++];
    if (c == '\n' && f->pendingCR) {
      f->pendingCR = false;
      continue;
    }
    f->pendingCR = c == '\r';
    out[n++] = f->pendingCR ? '\n' : c;
    if (line && isLineEnd(c)) {
      *ended = true;
      break;
    }
  }
  return n;
}

// After a CR the LF that completes its line end is passed over at once, so
// that the position, the end of file and a seek after the line all see
// the line end whole.
void passFoldedLineFeed(RuntimeFile* f) {
  if (!f->pendingCR) return;
  ReadBuffer& b = f->input;
  if (bufferedCount(b) == 0) {
    int n = fillReadBuffer(&b, f->handle, bufferedPosition(b));
    if (n < 0) return;  // the next read drops it
    if (n == 0) {
      f->pendingCR = false;
      return;
    }
  }
  if (b.bytes[size_t(b.start)] == '\n') b.start++;
  f->pendingCR = false;
}

// Up to size bytes, or one line, from the buffer, refilled as needed. A
// large binary read goes straight into the caller's buffer.
int readFile(RuntimeFile* f, char* out, int size, bool line, int* count) {
  ReadBuffer& b = f->input;
  int n = 0;
  bool ended = false;
  while (n < size && !ended) {
    if (bufferedCount(b) == 0) {
      bool direct = !line && !f->textMode && size - n >= ReadBufferBlock;
      int got = direct ? readFromHandle(f->handle, out + n, size - n)
                       : fillReadBuffer(&b, f->handle, bufferedPosition(b));
      if (got < 0) return ErrorIo;
      if (got == 0) break;
      if (direct) {
        b.endPosition += got;
        n += got;
        continue;
      }
    }
    n += f->textMode ? takeText(f, out + n, size - n, line, &ended)
                     : takeBufferedBytes(&b, out + n, size - n, line, &ended);
  }
  // A line read in binary mode also ends at CR LF as one line end (not a
  // line and an empty one); a lone CR still ends its line.
  if (!f->textMode && line && ended && b.start > 0 && b.bytes[size_t(b.start - 1)] == '\r')
    f->pendingCR = true;
  passFoldedLineFeed(f);
  if (n == 0) return ErrorEndOfFile;
  *count = n;
  return StatusOk;
}

// Moves to a stream position: among the bytes read ahead without a system
// call, elsewhere through the handle.
bool seekFile(RuntimeFile* f, int64_t position) {
  if (position < 0) return false;
  if (!seekReadBuffer(&f->input, position)) {
    if (::lseek(f->handle, off_t(position), SEEK_SET) < 0) return false;
    dropReadBuffer(&f->input, position);
  }
  f->pendingCR = false;
  f->lastWriteEnd = 0;
  return true;
}

// The path argument as UTF-8 with a NUL; false when it cannot name a file
// (too long, or a NUL inside that would name another one).
bool pathFromArgument(EngineContext* ctx, int position, char* path, int* status) {
  *status = StatusOk;
  int count = 0, size = 0;
  bool isUnsigned = false;
  void* data = nullptr;
  if (!isCharValue(ctx, position) ||
      getIntegerArray(ctx, position, nullptr, nullptr, &count, &size, &isUnsigned, &data) != 0) {
    *status = ErrorWrongType;
    return false;
  }
  const auto* units = static_cast<const uint16_t*>(data);
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (units[i] == 0 || n > MaxPathBytes - 4) return false;
    appendUtf8Char(path, &n, units[i], MaxPathBytes);
  }
  path[n] = 0;
  return n > 0;
}

// 108 quoting the mode word on top of the stack.
int reportUnknownMode(EngineContext* ctx) {
  return reportUnknownOptionArgument(ctx, 0, "the modes of fopen are 'r', 'w', 'a', 'wt' and 'at'");
}

// The open flags of a mode word; false for an unknown first letter.
bool modeFlags(EngineContext* ctx, int nargin, int* flags, bool* append, bool* text, int* status) {
  *flags = O_RDONLY;
  *append = false;
  *text = false;
  *status = StatusOk;
  if (nargin < 2) return true;
  char mode[8];
  int length = 0;
  int st = getByteString(ctx, 0, mode, int(sizeof mode), &length);
  if (st == ErrorWrongTypeInternal) st = ErrorWrongType;
  if (st == ErrorObjTooLarge) st = reportUnknownMode(ctx);
  if (st) {
    *status = st;
    return false;
  }
  if (length == 0) return true;
  switch (mode[0]) {
    case 'r':
      break;
    case 'w':
      *flags = O_RDWR | O_CREAT | O_TRUNC;
      break;
    case 'a':
      *flags = O_RDWR;
      *append = true;
      break;
    default:
      *status = reportUnknownMode(ctx);
      return false;
  }
  *text = length >= 2 && mode[1] == 't';
  return true;
}

// Opens a regular file (folders and other kinds are refused); -1 on failure.
int openRegularFile(const char* path, int flags, bool append) {
  int handle = ::open(path, flags | O_CLOEXEC, 0666);
  if (handle < 0) return -1;
  struct stat info;
  if (::fstat(handle, &info) != 0 || S_ISDIR(info.st_mode) ||
      (append && ::lseek(handle, 0, SEEK_END) < 0)) {
    ::close(handle);
    return -1;
  }
  return handle;
}

}  // namespace

void clearRuntimeFileTable() {
  for (RuntimeFile& f : table.slots) f = RuntimeFile{};
  table.base = -1;
}

void closeRuntimeFileTable() {
  for (RuntimeFile& f : table.slots) {
    if (f.handle >= 0) ::close(f.handle);
    f = RuntimeFile{};
  }
}

int fopenBuiltin(EngineContext* ctx, int nargin, int, void*) {
  if (nargin < 1) return ErrorTooFewArgin;
  if (nargin > 2) return ErrorTooManyArgin;
  // The room of the result first: an opened file is not opened again.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, 2)) return ErrorDataOverflow;
  if (table.base < 0) {
    table.base = reserveFileDescriptorRange(ctx, DescriptorBlock);
    if (table.base < 0) return ErrorIo;
  }
  char path[MaxPathBytes];
  int st = StatusOk;
  bool named = pathFromArgument(ctx, nargin - 1, path, &st);
  if (st) return st;
  int slot = 0;
  while (slot < RuntimeFileSlots && table.slots[slot].handle >= 0) slot++;
  if (slot == RuntimeFileSlots) return ErrorTooManyOpenFiles;
  int flags = 0;
  bool append = false, text = false;
  if (!modeFlags(ctx, nargin, &flags, &append, &text, &st)) return st;
  int handle = named ? openRegularFile(path, flags, append) : -1;
  double result = -1;
  if (handle >= 0) {
    RuntimeFile& f = table.slots[slot];
    f = RuntimeFile{};
    f.handle = handle;
    f.textMode = text;
    f.path = path;
    dropReadBuffer(&f.input, int64_t(::lseek(handle, 0, SEEK_CUR)));
    result = table.base + slot;
  }
  popValues(ctx, nargin);
  return pushRealScalar(ctx, result);
}

int runtimeFileWriteHook(EngineContext* ctx, int fd, const char* text, int length, void*) {
  RuntimeFile* f = findFile(fd);
  if (f == nullptr) return StatusHookNotMyFile;
  if (length < 0) length = byteStringLength(text);
  bool ok = length <= 0 || endReadAhead(f);
  if (ok)
    ok = f->textMode ? writeText(f, text, length, &f->lastWriteEnd) : writeAll(f, text, length);
  return ok ? StatusOk : reportWriteError(ctx, *f, errno);
}

int runtimeFileReadHook(EngineContext*, int fd, char* buffer, int size, int* count, void*) {
  RuntimeFile* f = findFile(fd);
  if (f == nullptr) return StatusHookNotMyFile;
  // A negated size asks for one line.
  bool line = size < 0;
  if (line) size = size == INT32_MIN ? INT32_MAX : -size;
  *count = 0;
  if (size == 0) return StatusOk;
  return readFile(f, buffer, size, line, count);
}

int runtimeFileCloseHook(EngineContext*, int fd, void*) {
  if (fd == -1) {
    closeRuntimeFileTable();
    return StatusOk;
  }
  RuntimeFile* f = findFile(fd);
  if (f == nullptr) return StatusHookNotMyFile;
  ::close(f->handle);
  *f = RuntimeFile{};
  return StatusOk;
}

int runtimeFileControlHook(EngineContext*, int fd, int command, int32_t* value, void*) {
  RuntimeFile* f = findFile(fd);
  if (f == nullptr) return StatusHookNotMyFile;
  int64_t at = bufferedPosition(f->input);
  switch (command) {
    case StreamControlAtEnd: {
      // Bytes read ahead are data still to come.
      struct stat info;
      if (bufferedCount(f->input) > 0) {
        *value = 0;
        return StatusOk;
      }
      if (::fstat(f->handle, &info) != 0) return ErrorIo;
      // A system file (/proc, /sys) says it is empty and has content: a
      // file of size 0 is at its end only when a read gives nothing.
      if (S_ISREG(info.st_mode) && info.st_size == 0) {
        int n = fillReadBuffer(&f->input, f->handle, at);
        if (n < 0) return ErrorIo;
        *value = n == 0 ? 1 : 0;
        return StatusOk;
      }
      *value = at >= info.st_size ? 1 : 0;
      return StatusOk;
    }
    case StreamControlSeekStart:
      return seekFile(f, *value) ? StatusOk : ErrorIo;
    case StreamControlSeekCurrent:
      return seekFile(f, at + *value) ? StatusOk : ErrorIo;
    case StreamControlSeekEnd: {
      struct stat info;
      if (::fstat(f->handle, &info) != 0) return ErrorIo;
      return seekFile(f, int64_t(info.st_size) + *value) ? StatusOk : ErrorIo;
    }
    case StreamControlTell:
      if (at > INT32_MAX) return ErrorIo;
      *value = int32_t(at);
      return StatusOk;
    case StreamControlFlush:
      return StatusOk;  // writes go straight to the system
    case StreamControlBytesAvailable:
      return ErrorNotSupported;  // fionread computes it from the positions
    default:
      return ErrorIllegal;
  }
}

const BuiltinRecord runtimeFileTable[] = {
    {reinterpret_cast<void*>(&runtimeFileWriteHook), 0, 0, "+write", 1, 0, 0, 0},
    {reinterpret_cast<void*>(&runtimeFileReadHook), 0, 0, "+read", StreamReadLinesOnRequest, 0, 0,
     0},
    {reinterpret_cast<void*>(&runtimeFileCloseHook), 0, 0, "+fclose", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&runtimeFileControlHook), 0, 0, "+iocontrol", 0, 0, 0, 0},
    {nullptr, 0, 0, "@Nuvex", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&fopenBuiltin), 0, 0, "fopen", 1, 2, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};
