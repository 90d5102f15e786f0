// Error tables, the location of the current error and the two error records
// (pending and last) kept in the variable heap.
#include "engine/core/errors.h"

#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/locals.h"
#include "engine/core/memory.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/tables.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"

// Rows used for every non-zero code when no "+errmsgtable" is registered.
static const ErrorTableRow fallbackRows[2] = {
    {ErrorUnknown, "error", "Error"},
    {ErrorUnknown, "error", "Error %e"},
};

// Function-table words of a function entry and of a library entry.
constexpr uint32_t EntryLibraryMask = 0x3FFFFFFFu;
constexpr uint32_t EntryPrivateBit = 0x80000000u;

static const BuiltinRecord* nextErrorTable(EngineContext* ctx, const BuiltinRecord* after) {
  return findBuiltinRecord(ctx, HookKindErrorTable, after, 0, nullptr);
}

static const ErrorTableRow* rowsOf(const BuiltinRecord* record) {
  return static_cast<const ErrorTableRow*>(record->function);
}

// ---- rows ----

const ErrorTableRow* findErrorTableRow(EngineContext* ctx, EngineErrorCode code, bool detailed) {
  const BuiltinRecord* record = nextErrorTable(ctx, nullptr);
  if (record == nullptr) return code != 0 ? &fallbackRows[detailed ? 1 : 0] : nullptr;
  for (; record != nullptr; record = nextErrorTable(ctx, record)) {
    const ErrorTableRow* rows = rowsOf(record);
    if (rows == nullptr) continue;
    for (const ErrorTableRow* row = rows; row->message != nullptr; row++) {
      if (row->code != code) continue;
      if (!detailed) return row;
      // The detailed row is a later row of the same code in the same table.
      for (const ErrorTableRow* later = row + 1; later->message != nullptr; later++)
        if (later->code == code) return later;
      return row;
    }
  }
  return nullptr;
}

const char* findErrorMessageInTable(EngineContext*, EngineErrorCode code,
                                    const ErrorTableRow* table) {
  if (table == nullptr) return nullptr;
  for (const ErrorTableRow* row = table; row->message != nullptr; row++)
    if (row->code == code) return row->message;
  return nullptr;
}

EngineErrorCode findErrorCodeByIdentifier(EngineContext* ctx, const char* text, int length) {
  if (text == nullptr) return 0;
  if (length < 0) length = byteStringLength(text);
  if (length <= ErrorIdentifierPrefixLength ||
      std::memcmp(text, ErrorIdentifierPrefix, ErrorIdentifierPrefixLength) != 0)
    return 0;
  const char* name = text + ErrorIdentifierPrefixLength;
  int nameLength = length - ErrorIdentifierPrefixLength;
  for (const BuiltinRecord* record = nextErrorTable(ctx, nullptr); record != nullptr;
       record = nextErrorTable(ctx, record)) {
    const ErrorTableRow* rows = rowsOf(record);
    if (rows == nullptr) continue;
    for (const ErrorTableRow* row = rows; row->message != nullptr; row++)
      if (row->identifier != nullptr && matchByteStrings(row->identifier, -1, name, nameLength, 0))
        return row->code;
  }
  return 0;
}

// ---- location ----

// An anonymous function's body is one line of its caller's source: an error
// there is placed where the caller is. (An inline function of several lines
// has places of its own.)
bool frameHasOwnPlace(const int32_t* frame) {
  return frame[FrameFunction] >= 0 || (frame[FrameFunction] == -2 && frame[FrameLine] > 1);
}

void setErrorLocation(EngineContext* ctx, EngineErrorCode code, int line) {
  // The innermost frame that runs a function or was entered from the host.
  int32_t f = ctx->frameIndex;
  while (f >= 0) {
    const int32_t* w = frameAt(ctx, f);
    if (frameHasOwnPlace(w) || w[FrameCallerKind] == 0) break;
    int32_t below = previousFrameIndex(ctx, f);
    if (below < 0) break;
    f = below;
  }
  ctx->errorCode = code;
  ctx->errorFunction = f >= 0 ? frameAt(ctx, f)[FrameFunction] : -1;
  ctx->errorLine = line > 0 ? line : (f >= 0 ? frameAt(ctx, f)[FrameLine] : -1);
}

void clearErrorState(EngineContext* ctx) {
  ctx->errorCode = 0;
  ctx->errorLine = 0;
  ctx->errorFunction = -1;
  std::memset(ctx->errorIdentifier, 0, sizeof ctx->errorIdentifier);
}

// Appends the name of a NameKey, cut so that `reserve` bytes stay free.
static void appendKeyName(EngineContext* ctx, char* out, int* position, NameKey key, int capacity,
                          int reserve) {
  const char* bytes = nullptr;
  int length = 0;
  if (key == 0 || getNameByKey(ctx, key, &bytes, &length) != 0) return;
  int room = capacity - reserve - *position;
  if (length > room) length = room;
  if (length > 0) appendBytes(out, position, bytes, length, capacity);
}

static bool isFunctionIndex(EngineContext* ctx, int32_t index) {
  return index >= 0 && index < ctx->funcTableEntries && functionEntry(ctx, index)[0] < 0;
}

// "lib/" or "lib/." for a function of a library other than the base, or
// "file>" for a local function of a function file, then "Class::" for a
// method, then the function's name.
static void writeFunctionLocation(EngineContext* ctx, int32_t index, char* out, int* position,
                                  int capacity) {
  const int32_t* entry = functionEntry(ctx, index);
  uint32_t word1 = uint32_t(entry[1]);
  int32_t library = int32_t(word1 & EntryLibraryMask);
  if (library != 0 && library < ctx->funcTableEntries && functionEntry(ctx, library)[0] == 0) {
    const int32_t* l = functionEntry(ctx, library);
    bool isPrivate = (word1 & EntryPrivateBit) != 0;
    if (l[3] != LibraryKindFunctionFile) {
      appendKeyName(ctx, out, position, l[1], capacity, 2);
      appendBytes(out, position, "/", 1, capacity);
      if (isPrivate) appendBytes(out, position, ".", 1, capacity);
    } else if (isPrivate) {
      appendKeyName(ctx, out, position, l[1], capacity, 2);
      appendBytes(out, position, ">", 1, capacity);
    }
  }
  if (entry[3] != 0) {
    appendKeyName(ctx, out, position, entry[3], capacity, 3);
    appendBytes(out, position, "::", 2, capacity);
  }
  appendKeyName(ctx, out, position, entry[0], capacity, 1);
}

int getErrorLocation(EngineContext* ctx, char* location, int locationCapacity, char* operation,
                     int operationCapacity) {
  if (location != nullptr && locationCapacity > 0) {
    int position = 0;
    if (ctx->errorFunction == -2)
      appendCString(location, &position, "(inline)", locationCapacity);
    else if (isFunctionIndex(ctx, ctx->errorFunction))
      writeFunctionLocation(ctx, ctx->errorFunction, location, &position, locationCapacity);
    location[position] = 0;
  }
  if (operation != nullptr && operationCapacity > 0) {
    int position = 0;
    if (uint8_t(ctx->errorIdentifier[0]) > ' ') {
      int length = int(strnlen(ctx->errorIdentifier, sizeof ctx->errorIdentifier));
      appendBytes(operation, &position, ctx->errorIdentifier, length, operationCapacity);
    }
    operation[position] = 0;
  }
  return ctx->errorLine;
}

// ---- records ----

static char* recordText(EngineContext* ctx, int32_t block) {
  return reinterpret_cast<char*>(variableBlockData(ctx, block) + 1);
}

// Bytes of text a record can hold, its NUL included.
static int recordTextRoom(EngineContext* ctx, int32_t block) {
  return (variableBlockUnits(ctx, block) - 1) * 8;
}

static bool isRecord(EngineContext* ctx, int32_t block) {
  return block > 0 && block < ctx->heapUnits && (*heapBlockHeader(ctx, block) & HeapInUse) != 0 &&
         variableBlockUnits(ctx, block) >= 2;
}

EngineErrorCode getErrorRecordCode(EngineContext* ctx, int32_t block) {
  if (!isRecord(ctx, block)) return 0;
  double code = loadDouble(variableBlockData(ctx, block));
  return code >= -2147483648.0 && code <= 2147483647.0 ? EngineErrorCode(code) : 0;
}

const char* getErrorRecordText(EngineContext* ctx, int32_t block) {
  return isRecord(ctx, block) ? recordText(ctx, block) : nullptr;
}

static void freeRecord(EngineContext* ctx, int32_t* block) {
  if (*block > 0) freeVariableBlock(ctx, *block);
  *block = -1;
}

// The decimal text of a value, appended to a bounded buffer.
static void appendDecimal(char* out, int* position, int32_t value, int capacity) {
  char digits[16];
  int n = 0;
  formatInt32Decimal(digits, &n, value, false, 0, false, false, false, 1, int(sizeof digits));
  appendBytes(out, position, digits, n, capacity);
}

// Bytes a location suffix needs besides the location text: " (", ";", the
// line's decimal digits with a sign, ")" and a NUL.
constexpr int LocationSuffixExtraBytes = 2 + 1 + 11 + 1 + 1;

// " (location;line)", or " (line)" without a location text, after a stored
// message; nothing on line 1 or before any line.
static void appendLocationSuffix(char* text, int* position, int capacity, const char* location,
                                 int locationLength, int line) {
  if (line <= 1) return;
  appendBytes(text, position, " (", 2, capacity);
  if (locationLength > 0) {
    appendBytes(text, position, location, locationLength, capacity);
    appendBytes(text, position, ";", 1, capacity);
  }
  appendDecimal(text, position, line, capacity);
  appendBytes(text, position, ")", 1, capacity);
}

int formatErrorLocation(EngineContext* ctx, char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  char location[ErrorLocationCapacity];
  int line = getErrorLocation(ctx, location, ErrorLocationCapacity, nullptr, 0);
  int position = 0;
  appendLocationSuffix(out, &position, capacity, location, byteStringLength(location), line);
  out[position] = 0;
  return position;
}

int storePendingError(EngineContext* ctx, EngineErrorCode code, const char* message, int length,
                      bool withLocation) {
  freeRecord(ctx, &ctx->pendingErrorRecord);
  ctx->unstoredErrorCode = 0;
  if (code == 0 && message == nullptr) return 0;
  if (message == nullptr) {
    const ErrorTableRow* row = findErrorTableRow(ctx, code, false);
    message = row != nullptr ? row->message : "Error";
    length = -1;
  }
  if (length < 0) length = byteStringLength(message);
  // An overflow's text is kept only for the report should growth fail: the
  // instruction runs again after growth, and the last status and its place
  // (what lasterr and a catch tell, a catch block's overflow included) stay
  // the earlier error's.
  const EngineErrorCode last = ctx->errorCode;
  const int32_t lastFunction = ctx->errorFunction, lastLine = ctx->errorLine;
  setErrorLocation(ctx, code, 0);
  char location[ErrorLocationCapacity];
  location[0] = 0;
  int line = withLocation ? getErrorLocation(ctx, location, ErrorLocationCapacity, nullptr, 0) : -1;
  if (isOverflowStatus(code)) {
    ctx->errorCode = last;
    ctx->errorFunction = lastFunction;
    ctx->errorLine = lastLine;
  }
  int locationLength = line > 1 ? byteStringLength(location) : 0;

  // Room for the text, " (", the location, ";", the line's digits (a sign
  // and ten at most), ")" and the NUL.
  const int capacity = length + locationLength + LocationSuffixExtraBytes;
  int32_t block = 0;
  int32_t units = (capacity + 7) / 8 + 1;
  // A heap too small for the text answers the overflow that grows it, so
  // that a long message is never lost.
  if (allocVariableBlock(ctx, units, &block) != 0) {
    if (!isOverflowStatus(code)) ctx->unstoredErrorCode = code;
    return ErrorHeapOverflow;
  }
  char* text = recordText(ctx, block);
  int position = length < capacity - 1 ? length : capacity - 1;
  std::memmove(text, message, size_t(position));
  appendLocationSuffix(text, &position, capacity, location, locationLength, line);
  text[position] = 0;
  storeDouble(variableBlockData(ctx, block), double(code));
  ctx->pendingErrorRecord = block;
  return 0;
}

int reportErrorWithText(EngineContext* ctx, EngineErrorCode code, const char* message) {
  int status = storePendingError(ctx, code, message, -1, true);
  return status != 0 ? status : code;
}

void latchLastError(EngineContext* ctx) {
  freeRecord(ctx, &ctx->lastErrorRecord);
  ctx->lastErrorRecord = ctx->pendingErrorRecord;
  ctx->pendingErrorRecord = -1;
  ctx->reportedErrorCode = 0;  // this error is not told yet
  ctx->unstoredLastErrorText[0] = 0;
}

void latchUnstoredLastError(EngineContext* ctx, const char* text, int length) {
  latchLastError(ctx);
  if (length > ErrorMessageCapacity - 1) length = ErrorMessageCapacity - 1;
  if (length < 0) length = 0;
  std::memcpy(ctx->unstoredLastErrorText, text, size_t(length));
  ctx->unstoredLastErrorText[length] = 0;
}

// ---- messages ----

static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool isIdentifierChar(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// A bounded message buffer; one byte always stays free for the NUL.
struct MessageBuffer {
  char* text;
  int position;
  int capacity;
};

static void put(MessageBuffer* b, const char* bytes, int count) {
  if (count > 0) appendBytes(b->text, &b->position, bytes, count, b->capacity);
}
static void putQuoted(MessageBuffer* b, const char* bytes, int count) {
  put(b, "'", 1);
  put(b, bytes, count);
  put(b, "'", 1);
}

// %c: a printable character quoted, anything else as "0x" and hex digits.
static void putCharacter(MessageBuffer* b, int32_t c) {
  if (c >= 32 && c <= 126) {
    char ch = char(c);
    putQuoted(b, &ch, 1);
    return;
  }
  char digits[16];
  int n = 0;
  formatInt32Hex(digits, &n, uint32_t(c), 0, false, false, false, 2, int(sizeof digits));
  put(b, "0x", 2);
  put(b, digits, n);
}

static const char* slotName(EngineContext* ctx, int slot, int* length) {
  if (slot < 0) return nullptr;
  const char* name = getLocalVariableName(ctx, slot);
  if (name == nullptr || name[0] == 0) return nullptr;
  *length = int(strnlen(name, FrameNameBytes));
  return name;
}

// Arguments of a message template; absent ones are -1, 0, -1 and null.
struct MessageArguments {
  EngineErrorCode code;
  int slot;
  NameKey key;
  int32_t integer;
  const char* text;
};

// Writes the value of placeholder `letter`; false when it has nothing to show.
static bool putPlaceholder(EngineContext* ctx, MessageBuffer* b, char letter,
                           const MessageArguments& a) {
  const char* bytes = nullptr;
  int length = 0;
  switch (letter) {
    case 'S':
      if (a.text == nullptr || a.integer <= 0) return false;
      putQuoted(b, a.text, a.integer);
      return true;
    case 'c':
      if (a.integer >= 0) putCharacter(b, a.integer);
      return true;
    case 'e':
      appendDecimal(b->text, &b->position, a.code, b->capacity);
      return true;
    case 'f':
      if (a.key == 0 || getNameByKey(ctx, a.key, &bytes, &length) != 0) return false;
      putQuoted(b, bytes, length);
      return true;
    case 'i':
      if (a.integer >= 0) appendDecimal(b->text, &b->position, a.integer, b->capacity);
      return true;
    case 'n':
      if (a.text == nullptr) return false;
      // A name, or a method's class::name.
      while (length < FrameNameBytes &&
             (isIdentifierChar(a.text[length]) ||
              (length > 0 && a.text[length] == ':' && a.text[length + 1] == ':' &&
               isIdentifierChar(a.text[length + 2]))))
        length += a.text[length] == ':' ? 2 : 1;
      // An operator's own text ("?" of the conditional operator).
      if (length == 0)
        while (a.text[length] != 0 && length < 3 &&
               std::strchr("?:&|~=<>+-*/\\^.'!", a.text[length]))
          length++;
      putQuoted(b, a.text, length);
      return true;
    case 's':
      if (a.text == nullptr) return false;
      putQuoted(b, a.text, byteStringLength(a.text));
      return true;
    case 'v':
      bytes = slotName(ctx, a.slot, &length);
      if (bytes == nullptr) return false;
      putQuoted(b, bytes, length);
      return true;
    default:
      return true;  // unknown letters are dropped with their '%'
  }
}

// Copies the template, replacing each '%' and letter. An absent %i takes the
// parentheses around it and one space after it along; an absent %S %f %n %s
// or %v takes one space after it.
static void expandTemplate(EngineContext* ctx, MessageBuffer* b, const char* t,
                           const MessageArguments& a) {
  int i = 0;
  while (t[i] != 0) {
    if (t[i] != '%' || !isAsciiLetter(t[i + 1])) {
      put(b, t + i, 1);
      i++;
      continue;
    }
    char letter = t[i + 1];
    i += 2;
    bool shown = putPlaceholder(ctx, b, letter, a);
    if (letter == 'i' && a.integer < 0) {
      if (b->position > 0 && b->text[b->position - 1] == '(' && t[i] == ')') {
        b->position--;
        i++;
      }
      shown = false;
    }
    if (!shown && t[i] == ' ') i++;
  }
}

// The scratch a message is built in: the longest template with a name, a
// field and a number fits it.
constexpr int MessageScratchBytes = 1024;

EngineErrorCode reportEngineError(EngineContext* ctx, EngineErrorCode code, int slot, NameKey key,
                                  int32_t integer, const char* text) {
  // Scratch: the upper half of the free data stack, so that a text the caller
  // left just above the stack top survives; a buffer of its own when the
  // stack is nearly full, so that the message keeps its words.
  char own[MessageScratchBytes];
  int64_t freeCells = int64_t(ctx->dataCapacity) - ctx->dataUsed;
  if (freeCells < 0) freeCells = 0;
  int64_t start = ctx->dataUsed + freeCells / 2;
  int64_t bytes = (freeCells - freeCells / 2) * 8;
  MessageBuffer b{reinterpret_cast<char*>(ctx->dataBase + start), 0,
                  int(bytes > 0x7FFFFFF0 ? 0x7FFFFFF0 : bytes)};
  if (b.capacity < MessageScratchBytes) b = MessageBuffer{own, 0, MessageScratchBytes};
  const ErrorTableRow* row = findErrorTableRow(ctx, code, true);
  if (row != nullptr) {
    expandTemplate(ctx, &b, row->message, MessageArguments{code, slot, key, integer, text});
  } else {
    put(&b, "Error ", 6);
    appendDecimal(b.text, &b.position, code, b.capacity);
  }
  b.text[b.position] = 0;
  storePendingError(ctx, code, b.text, b.position, true);
  return code;
}

// The counts a function takes, told after its name: "2", "1 to 3", "at least
// 1", "at most 2".
static void putExpectedCounts(MessageBuffer* b, int32_t minimum, int32_t maximum) {
  put(b, ": expects ", 10);
  if (maximum >= 0 && minimum == 0 && maximum > 0) {
    put(b, "at most ", 8);
  } else if (maximum < 0) {
    put(b, "at least ", 9);
  }
  if (minimum != 0 || maximum <= 0) appendDecimal(b->text, &b->position, minimum, b->capacity);
  if (maximum > minimum && minimum > 0) put(b, " to ", 4);
  if (maximum > minimum && maximum > 0) appendDecimal(b->text, &b->position, maximum, b->capacity);
}

int reportArgumentCounts(EngineContext* ctx, EngineErrorCode code, const char* name, int nameLength,
                         int32_t given, int32_t minimum, int32_t maximum) {
  char text[ErrorLocationCapacity + 160];
  MessageBuffer b{text, 0, int(sizeof text)};
  const ErrorTableRow* row = findErrorTableRow(ctx, code, false);
  if (row != nullptr) put(&b, row->message, byteStringLength(row->message));
  put(&b, " (", 2);
  appendDecimal(b.text, &b.position, given, b.capacity);
  put(&b, ")", 1);
  if (nameLength > 0) {
    put(&b, " for function ", 14);
    putQuoted(&b, name, nameLength < 80 ? nameLength : 80);
  }
  if (minimum >= 0) putExpectedCounts(&b, minimum, maximum);
  text[b.position] = 0;
  int status = storePendingError(ctx, code, text, b.position, true);
  return status != 0 ? status : code;
}

// Copies a record's text into a bounded buffer.
static void putRecordText(EngineContext* ctx, MessageBuffer* b, int32_t block) {
  const char* text = getErrorRecordText(ctx, block);
  if (text == nullptr) return;
  put(b, text, int(strnlen(text, size_t(recordTextRoom(ctx, block)))));
}

// " (location;line)" after a table message, and the failing operation's name.
static void putLocation(EngineContext* ctx, MessageBuffer* b) {
  char location[ErrorLocationCapacity];
  char operation[FrameNameBytes + 1];
  int line =
      getErrorLocation(ctx, location, ErrorLocationCapacity, operation, int(sizeof operation));
  int before = b->position;
  put(b, " (", 2);
  int open = b->position;
  bool wrote = false;
  if (location[0] != 0 && std::strcmp(location, "(base)") != 0) {
    put(b, location, byteStringLength(location));
    wrote = true;
  }
  bool semicolon = wrote && line > 0;
  if (semicolon) put(b, ";", 1);
  if (line > 1 || (semicolon && line > 0)) appendDecimal(b->text, &b->position, line, b->capacity);
  if (b->position == open) {
    b->position = before;  // no place: no " (" either
  } else {
    put(b, ")", 1);
  }
  if (operation[0] != 0) {
    put(b, " ", 1);
    putQuoted(b, operation, byteStringLength(operation));
  }
}

// The record whose text is the message of the error `code` (the pending one
// latched first when asked), or -1 when the message is the code's table row.
// A stored text is told only when it is this failure's: a later failure
// that stored none (memory that could not grow) gets its own row and place.
static int32_t messageRecord(EngineContext* ctx, EngineErrorCode code, bool latch) {
  bool current = ctx->lastErrorRecord > 0 &&
                 (latch || code == 0 || getErrorRecordCode(ctx, ctx->lastErrorRecord) == code);
  if (latch && code > 0 && ctx->pendingErrorRecord > 0) {
    latchLastError(ctx);
    return ctx->lastErrorRecord;
  }
  if ((latch && code != ErrorUser && code >= 0) || !current) return -1;
  return ctx->lastErrorRecord;
}

int formatErrorMessage(EngineContext* ctx, EngineErrorCode code, bool latch, char* text,
                       int capacity, int* length) {
  if (length != nullptr) *length = 0;
  if (text == nullptr || capacity <= 0) return 0;
  MessageBuffer b{text, 0, capacity};
  int32_t record = messageRecord(ctx, code, latch);
  if (record > 0) {
    putRecordText(ctx, &b, record);
  } else if (!latch && ctx->lastErrorRecord <= 0 && ctx->unstoredLastErrorText[0] != 0 &&
             (code == 0 || code == ctx->errorCode)) {
    // The last error's message, which found no room in the heap.
    put(&b, ctx->unstoredLastErrorText, byteStringLength(ctx->unstoredLastErrorText));
  } else {
    const ErrorTableRow* row = code != 0 ? findErrorTableRow(ctx, code, false) : nullptr;
    if (row != nullptr) {
      put(&b, row->message, byteStringLength(row->message));
      if (capacity - b.position >= 72) putLocation(ctx, &b);
    }
  }
  text[b.position] = 0;
  if (length != nullptr) *length = b.position;
  return b.position;
}

// Offers text to the "+write" hooks for the error stream (descriptor 2 after
// its redirection) and ends it with the answering hook's line end.
void writeErrorStreamLine(EngineContext* ctx, const char* text, int length) {
  if (writeStreamText(ctx, StreamFdError, text, length) == 0)
    writeStreamNewline(ctx, StreamFdError);
}

void writeErrorReport(EngineContext* ctx, EngineErrorCode code, const char* text, int length) {
  writeErrorStreamLine(ctx, text, length);
  ctx->reportedErrorCode = code;
}

// The shown text of an error raised by its identifier alone, which stores no
// message: the identifier and the place. A user break's identifier shows
// nothing, its report having been written where the run stopped.
static int formatIdentifierOnly(EngineContext* ctx, EngineErrorCode code, char* text,
                                int capacity) {
  const char* bytes = nullptr;
  int length = 0;
  if (code >= 0 || code < ctx->namePoolSize || getNameByKey(ctx, code, &bytes, &length) != 0)
    return 0;
  if (findErrorCodeByIdentifier(ctx, bytes, length) == StatusHalted) return 0;
  int position = 0;
  appendBytes(text, &position, bytes, length, capacity - 1);
  position += formatErrorLocation(ctx, text + position, capacity - position);
  text[position] = 0;
  return position;
}

void printEngineError(EngineContext* ctx, EngineErrorCode code, bool latch) {
  int32_t record = messageRecord(ctx, code, latch);
  if (record > 0) {
    // A stored message is written whole, whatever its length.
    const char* stored = getErrorRecordText(ctx, record);
    int length = int(strnlen(stored, size_t(recordTextRoom(ctx, record))));
    if (latch) storeDouble(variableBlockData(ctx, record), double(code));
    if (length > 0) {
      writeErrorReport(ctx, code, stored, length);
      return;
    }
  }
  char text[ErrorMessageCapacity];
  int length = 0;
  if (record <= 0)
    length = formatErrorMessage(ctx, code, false, text, ErrorMessageCapacity, nullptr);
  if (latch && record <= 0 && storePendingError(ctx, code, text, length, false) == 0)
    latchLastError(ctx);
  if (length == 0) length = formatIdentifierOnly(ctx, code, text, ErrorMessageCapacity);
  if (length > 0) writeErrorReport(ctx, code, text, length);
}

int pushErrorIdentifier(EngineContext* ctx, EngineErrorCode code) {
  if (code < 0) {
    const char* bytes = nullptr;
    int length = 0;
    if (code < ctx->namePoolSize || getNameByKey(ctx, code, &bytes, &length) != 0) length = 0;
    return pushByteString(ctx, length, length > 0 ? bytes : "");
  }
  const ErrorTableRow* row = code != 0 ? findErrorTableRow(ctx, code, false) : nullptr;
  if (row == nullptr || row->identifier == nullptr) return pushByteString(ctx, 0, "");
  char text[ErrorIdentifierMaxLength + 1];
  int position = 0;
  appendCString(text, &position, ErrorIdentifierPrefix, int(sizeof text));
  appendCString(text, &position, row->identifier, int(sizeof text));
  return pushByteString(ctx, position, text);
}

int resolveErrorIdentifier(EngineContext* ctx, const char* identifier, int length,
                           EngineErrorCode* code) {
  *code = findErrorCodeByIdentifier(ctx, identifier, length);
  // An overflow or execution status raised by a program would make the
  // host grow the block or stop the run: such an identifier is interned as
  // any other, so that it raises an ordinary error that try catches.
  if (*code != 0 && !isControlStatus(*code)) return 0;
  NameKey key = 0;
  int status = internName(ctx, identifier, length, ErrorIdentifierMaxLength, &key);
  if (status == 0) *code = key;
  return status;
}

EngineErrorCode reportErrorByIdentifier(EngineContext* ctx, const char* identifier,
                                        int identifierLength, const char* message,
                                        int messageLength) {
  EngineErrorCode code = ErrorUser;
  if (identifier != nullptr && identifierLength < 0)
    identifierLength = byteStringLength(identifier);
  if (identifier != nullptr && identifierLength > 0) {
    int status = resolveErrorIdentifier(ctx, identifier, identifierLength, &code);
    if (status != 0) return status;
  }
  if (message != nullptr && messageLength < 0) messageLength = byteStringLength(message);
  if (message != nullptr && messageLength > 0) {
    // A heap too full for the message answers the overflow that grows it.
    const int status = storePendingError(ctx, code, message, messageLength, true);
    if (status != 0) return status;
  }
  return code;
}
