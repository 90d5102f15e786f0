/*
 * Serves the files that an application embeds as read-only streams. efopen finds the named item
 * among the calling instance's items, claims a slot in the kernel's table and returns the table's
 * descriptor base plus the slot index. The hooks turn a descriptor back into its slot and answer
 * StatusHookNotMyFile for one that has none. A slot holds no pointer to the bytes, only their
 * place relative to its owner's header item, so each read that is not already at the end locates
 * them again. Text is delivered with its line ends converted; base64 is decoded group by group
 * through a small pending buffer in the slot.
 */
#include "kernel/embedded_files.h"

#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/option_report.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/base64.h"
#include "engine/text/bytestrings.h"
#include "engine/text/streams.h"
#include "kernel/builtin_context.h"
#include "kernel/item_store.h"
#include "kernel/kernel_context.h"

namespace {

// Skipping reads decoded bytes in pieces of this size.
constexpr int SkipPieceBytes = 16;

KernelContext* kernelOf(void* data) {
  auto* call = static_cast<BuiltinCallContext*>(data);
  return call != nullptr ? call->kernel : nullptr;
}

// The open slot of a descriptor, or null when it is not the kernel's.
EmbeddedFileSlot* slotOf(KernelContext* k, int fd) {
  if (k == nullptr) return nullptr;
  EmbeddedFileTable& t = k->embeddedFiles;
  if (t.descriptorBase <= 0) return nullptr;
  // Subtracted in 64 bits so that no descriptor value can overflow. With a base of 1000,
  // descriptor 1003 gives slot 3, while 999 and 1032 fall outside the table.
  int64_t index = int64_t(fd) - t.descriptorBase;
  if (index < 0 || index >= EmbeddedFileSlotCount || !t.entries[index].inUse) return nullptr;
  return &t.entries[index];
}

// The stored bytes of the slot's file, read through the instance that
// opened it; null when that instance or its file is gone.
const uint8_t* slotBytes(KernelContext* k, const EmbeddedFileSlot* s) {
  int32_t header = 0;
  if (findInstanceHeaderItem(k, s->instance, &header) != 0) return nullptr;
  int64_t at = int64_t(header) + s->dataIndex;
  // The count word and all the bytes must lie inside the item store before words[0] is read.
  if (at < 0 || at + stringItemWords(s->end) > k->itemWordCount) return nullptr;
  const int32_t* words = getItemStore(k) + at;
  // The count must still be the one noted at efopen; another value means that a different string
  // now lies there.
  if (words[0] != s->end) return nullptr;
  return reinterpret_cast<const uint8_t*>(words + 1);
}

// These fields change together: a pending byte left over would be delivered ahead of the file's
// start, and base64End left set would stop decoding at once.
void rewind(EmbeddedFileSlot* s) {
  s->position = 0;
  s->pendingCount = 0;
  s->delivered = 0;
  s->base64End = 0;
}

// Within a call, CR LF and a lone CR both become one newline: the CR is delivered as '\n' and an
// LF right after it is dropped. The bytes "A\r\nB" arrive as "A\nB", three characters for four
// stored bytes.
int readText(EmbeddedFileSlot* s, const uint8_t* bytes, char* buffer, int size) {
  int n = 0;
  bool afterCr = false;
  while (s->position < s->end && n < size) {
    uint8_t b = bytes[s->position++];
    if (b == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = b == '\r';
    buffer[n++] = char(afterCr ? '\n' : b);
  }
  return n;
}

// A group decodes to as many as 3 bytes, but the buffer may have room for fewer, so the rest waits
// in the slot for the next call. Reading 4 bytes of "QUJDREVG" delivers "ABCD" and leaves "EF"
// pending, with position already at the end; hence the loop also runs on pendingCount alone.
int readBase64(EmbeddedFileSlot* s, const uint8_t* bytes, char* buffer, int size) {
  int n = 0;
  while ((s->pendingCount > 0 || s->position < s->end) && n < size) {
    if (s->pendingCount == 0) {
      if (s->base64End) break;
      int64_t position = s->position;
      int count = 0;
      decodeBase64Group(reinterpret_cast<const char*>(bytes), s->end, &position, s->pending,
                        &count);
      s->position = int32_t(position);
      // A group of fewer than 3 bytes is the last: its bytes are still delivered, but nothing
      // stored after it is decoded.
      if (count < 3) s->base64End = 1;
      if (count == 0) break;
      s->pendingCount = uint8_t(count);
    }
    buffer[n++] = char(s->pending[0]);
    // Moves the remaining bytes to the front, where the next one is taken from; pending has 4
    // bytes, so copying 3 from index 1 stays inside it.
    std::memmove(s->pending, s->pending + 1, 3);
    s->pendingCount--;
  }
  return n;
}

// On success *count is at least 1 and the slot has advanced; on any other status *count is left
// untouched. skipDecoded relies on this to make progress in every round.
int readSlot(KernelContext* k, EmbeddedFileSlot* s, char* buffer, int size, int* count) {
  bool base64 = s->mode == EmbeddedFileBase64;
  if (s->position >= s->end && (!base64 || s->pendingCount == 0)) return ErrorEndOfFile;
  const uint8_t* bytes = slotBytes(k, s);
  if (bytes == nullptr) return StatusHookNotMyFile;
  int n = base64 ? readBase64(s, bytes, buffer, size) : readText(s, bytes, buffer, size);
  // Reached in base64 when stored characters remain but yield no more bytes, as after a short
  // group.
  if (n == 0) return ErrorEndOfFile;
  *count = n;
  // Counted in both modes, but only controlBase64 reads it, since a text file's position is its
  // place in the stored bytes.
  s->delivered += n;
  return 0;
}

// Reads and discards `bytes` decoded bytes; the read status (305) when
// the file ends first.
int skipDecoded(KernelContext* k, EmbeddedFileSlot* s, int64_t bytes) {
  char piece[SkipPieceBytes];
  while (bytes > 0) {
    int count = 0;
    int st = readSlot(k, s, piece, bytes < SkipPieceBytes ? int(bytes) : SkipPieceBytes, &count);
    if (st != 0) return st;
    bytes -= count;
  }
  return 0;
}

// The decoded size of a base64 file (leaves it rewound).
int64_t decodedSize(KernelContext* k, EmbeddedFileSlot* s) {
  // The size is found by decoding the whole file, so every seek from the end of a base64 file
  // costs a full pass. Any status other than 0 ends the count.
  rewind(s);
  char piece[SkipPieceBytes];
  int64_t size = 0;
  int count = 0;
  while (readSlot(k, s, piece, SkipPieceBytes, &count) == 0) size += count;
  rewind(s);
  return size;
}

// Positions here count stored bytes, not delivered ones: after "A\r\nB" has been read to its end,
// three characters were delivered but the position is 4.
int controlText(EmbeddedFileSlot* s, int command, int32_t* value) {
  int64_t target = s->position;
  switch (command) {
    case StreamControlAtEnd:
      *value = s->position >= s->end ? 1 : 0;
      return 0;
    case StreamControlSeekStart:
      target = *value;
      break;
    case StreamControlSeekCurrent:
      target += *value;
      break;
    case StreamControlSeekEnd:
      target = int64_t(s->end) + *value;
      break;
    case StreamControlTell:
      *value = s->position;
      return 0;
    case StreamControlBytesAvailable:
      return ErrorNotSupported;
    default:
      // Other commands, flush among them, succeed and change nothing.
      return 0;
  }
  // The sum was made in 64 bits and is clamped to 0..INT32_MAX. A position beyond the end is kept,
  // and the next read then reports end of file.
  s->position = int32_t(target < 0 ? 0 : target > INT32_MAX ? INT32_MAX : target);
  return 0;
}

// Positions count decoded bytes: seeking rewinds and skips.
int controlBase64(KernelContext* k, EmbeddedFileSlot* s, int command, int32_t* value) {
  int64_t target = 0;
  switch (command) {
    case StreamControlAtEnd:
      *value = s->position >= s->end ? 1 : 0;
      return 0;
    case StreamControlSeekStart:
      target = *value;
      break;
    case StreamControlSeekCurrent:
      // Forward from here; backward by skipping again from the start.
      if (*value >= 0) return skipDecoded(k, s, *value);
      // With 10 bytes delivered and an offset of -4 the target is 6: the file is rewound and 6
      // bytes are skipped.
      target = int64_t(s->delivered) + *value;
      break;
    case StreamControlSeekEnd:
      target = decodedSize(k, s) + *value;
      break;
    case StreamControlTell:
      *value = s->delivered;
      return 0;
    case StreamControlFlush:
      return 0;
    case StreamControlBytesAvailable:
      return ErrorNotSupported;
    default:
      return ErrorIllegal;
  }
  rewind(s);
  // A target before the start becomes 0. One beyond the end returns the read's end-of-file status,
  // unlike a text file, where such a seek succeeds.
  return skipDecoded(k, s, target < 0 ? 0 : target);
}

// The mode argument: exactly "text" or "base64".
int readMode(EngineContext* engine, uint8_t* mode) {
  // Position 0 is the top of the stack, which holds the mode only when efopen got two arguments.
  char text[8];
  int length = 0;
  if (!isCharValue(engine, 0) || getByteString(engine, 0, text, 7, &length) != 0)
    return ErrorUnknownOption;
  if (length == 4 && std::memcmp(text, "text", 4) == 0) {
    *mode = EmbeddedFileText;
  } else if (length == 6 && std::memcmp(text, "base64", 6) == 0) {
    *mode = EmbeddedFileBase64;
  } else {
    return ErrorUnknownOption;
  }
  return 0;
}

// Whether the char value at `position` is the text of the UTF-8 bytes,
// decoded as titles and other item texts are (both as 16-bit units).
int sameText(EngineContext* engine, int position, const char* bytes, int32_t length, bool* same) {
  // The push moves the given value one place down, which is why it is read at position + 1 below.
  int st = pushUtf8String(engine, length, bytes);
  if (st != 0) return st;
  const uint8_t *stored = nullptr, *given = nullptr;
  int storedCount = 0, givenCount = 0;
  st = getCharArrayUnits(engine, 0, &stored, &storedCount);
  if (st == 0) st = getCharArrayUnits(engine, position + 1, &given, &givenCount);
  *same = st == 0 && storedCount == givenCount &&
          std::memcmp(stored, given, size_t(storedCount) * 2) == 0;
  // Popped only after the comparison, which still reads the pushed value's units, and popped on
  // failure too, so the stack keeps its depth.
  popValues(engine, 1);
  return st;
}

// The instance's embeddedfile item named by the char value at `position`:
// the position of its text string, in words from the header item.
int findEmbeddedFile(KernelContext* k, int32_t instance, int position, int32_t* dataIndex) {
  int32_t header = 0;
  if (findInstanceHeaderItem(k, instance, &header) != 0) return ErrorBadContext;
  // Starts the search before the first item; each round continues from the item found last, and
  // the first matching name wins.
  int32_t item = -1;
  while (findNextItemOfKind(k, instance, &item, ItemKindEmbeddedFile) == 0) {
    int32_t n = 0;
    const char* stored = readItemString(k, item + 2, &n);
    bool same = false;
    int st = sameText(getKernelEngine(k), position, stored, n, &same);
    if (st != 0) return st;
    if (same) {
      *dataIndex = item + 2 + stringItemWords(n) - header;
      return 0;
    }
  }
  return StatusHookNotMine;  // 300: file not found
}

// The text of the char value at `position` in UTF-8, its first 60
// characters.
std::string charValueText(EngineContext* engine, int position) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (getCharArrayUnits(engine, position, &units, &count) != 0) return {};
  char text[200];
  int n = 0;
  // 60 units of at most 3 UTF-8 bytes each make 180 bytes, which fit in text. Each unit is put
  // together from its low byte and then its high byte.
  for (int i = 0; i < count && i < 60; i++)
    appendUtf8Char(text, &n, uint16_t(units[2 * i] | units[2 * i + 1] << 8), int(sizeof text));
  return std::string(text, size_t(n));
}

// No embedded file has the name: said with the name, and what efopen opens.
int reportNoEmbeddedFile(EngineContext* engine, int position) {
  std::string text = "File not found '" + charValueText(engine, position) +
                     "': efopen opens the files that the application embeds, and none has "
                     "that name";
  return reportErrorWithText(engine, StatusHookNotMine, text.c_str());  // 300 "fileNotFound"
}

}  // namespace

// The arguments stay on the stack until the slot is filled, because the name is compared and
// quoted in place. A slot is marked in use only after every check has passed, so a failed call
// leaves none taken.
int efopenBuiltin(EngineContext* engine, int nargin, int, void* data) {
  KernelContext* k = kernelOf(data);
  if (k == nullptr) return ErrorBadContext;
  uint8_t mode = EmbeddedFileText;
  if (nargin == 2) {
    int st = readMode(engine, &mode);
    // A mode that is not text is not quoted.
    if (st == ErrorUnknownOption)
      return reportUnknownOptionArgument(engine, 0, "the modes of efopen are 'text' and 'base64'");
    if (st != 0) return st;
  }
  // The name was pushed first, so it lies below the mode: position 1 with two arguments, 0 with
  // one.
  int namePosition = nargin - 1;
  if (!isCharValue(engine, namePosition)) return ErrorWrongType;
  int32_t instance = static_cast<BuiltinCallContext*>(data)->instance;
  int32_t dataIndex = 0;
  int st = findEmbeddedFile(k, instance, namePosition, &dataIndex);
  if (st == StatusHookNotMine) return reportNoEmbeddedFile(engine, namePosition);
  if (st != 0) return st;
  EmbeddedFileTable& t = k->embeddedFiles;
  int index = 0;
  while (index < EmbeddedFileSlotCount && t.entries[index].inUse) index++;
  if (index == EmbeddedFileSlotCount) return ErrorTooManyOpenFiles;
  // The range is reserved once, at the first open that finds its file, and kept for later ones.
  if (t.descriptorBase <= 0) {
    int32_t base = reserveFileDescriptorRange(engine, EmbeddedFileDescriptorRange);
    if (base <= 0) return ErrorTooManyOpenFiles;
    t.descriptorBase = base;
  }
  int32_t header = 0;
  // The status can be ignored: findEmbeddedFile has just found this same header.
  findInstanceHeaderItem(k, instance, &header);
  EmbeddedFileSlot& s = t.entries[index];
  // Clears what an earlier file left in the slot, so that reading starts at 0 with nothing
  // pending.
  s = EmbeddedFileSlot{};
  s.mode = mode;
  s.instance = instance;
  s.dataIndex = dataIndex;
  // The string's first word is its byte count, the value slotBytes later compares.
  s.end = getItemStore(k)[header + dataIndex];
  s.inUse = 1;
  popValues(engine, nargin);
  return pushRealScalar(engine, double(t.descriptorBase) + index);
}

// The files are read-only: a write to an open slot fails with ErrorIo, and other descriptors are
// declined.
int embeddedFileWriteHook(EngineContext*, int fd, const char*, int, void* data) {
  return slotOf(kernelOf(data), fd) != nullptr ? ErrorIo : StatusHookNotMyFile;
}

int embeddedFileReadHook(EngineContext*, int fd, char* buffer, int size, int* count, void* data) {
  KernelContext* k = kernelOf(data);
  EmbeddedFileSlot* s = slotOf(k, fd);
  if (s == nullptr) return StatusHookNotMyFile;
  return readSlot(k, s, buffer, size, count);
}

int embeddedFileCloseHook(EngineContext*, int fd, void* data) {
  KernelContext* k = kernelOf(data);
  if (k == nullptr) return StatusHookNotMyFile;
  // Descriptor -1 stands for all files, so it is handled before the slot lookup, which would find
  // no slot for it.
  if (fd == -1) {
    clearEmbeddedFiles(k);
    return 0;
  }
  EmbeddedFileSlot* s = slotOf(k, fd);
  if (s == nullptr) return StatusHookNotMyFile;
  s->inUse = 0;
  return 0;
}

int embeddedFileControlHook(EngineContext*, int fd, int command, int32_t* value, void* data) {
  KernelContext* k = kernelOf(data);
  EmbeddedFileSlot* s = slotOf(k, fd);
  if (s == nullptr) return StatusHookNotMyFile;
  int32_t ignored = 0;
  // A caller may pass no value; the commands then read 0 from, or store their answer in, a local
  // variable.
  if (value == nullptr) value = &ignored;
  return s->mode == EmbeddedFileBase64 ? controlBase64(k, s, command, value)
                                       : controlText(s, command, value);
}

// Only the in-use marks are cleared. The descriptor base stays, so the next efopen uses the same
// reserved range.
void clearEmbeddedFiles(KernelContext* k) {
  for (EmbeddedFileSlot& s : k->embeddedFiles.entries) s.inUse = 0;
}

// Once an instance's slots are freed, its old descriptors no longer resolve until efopen reuses
// those slots. Slots already free may match as well, with no effect.
void closeInstanceEmbeddedFiles(KernelContext* k, int32_t instance) {
  for (EmbeddedFileSlot& s : k->embeddedFiles.entries) {
    if (s.instance == instance) s.inUse = 0;
  }
}
