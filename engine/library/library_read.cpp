// Fetching source text through the reader hooks: suffixes, the final
// newline, the byte-order mark, charset conversion and the expansion of
// "include" lines; and the source of one function, cut from its library.
#include <algorithm>
#include <cstring>

#include "engine/core/charset.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/library/library.h"
#include "engine/vm/functable.h"

const char FunctionSuffixList[] = ".m\0";

namespace {

struct ReadRequest {
  const char* name;  // NUL-terminated, at most 32 bytes
  const char* suffixes;
  bool library;
  const char* directory;
  bool convert;
};

int notFoundCode(bool library) { return library ? ErrorLibraryNotFound : ErrorSourceNotFound; }

// Reports code with the name read as its %S.
int reportWithName(EngineContext* ctx, int code, const char* name) {
  return reportEngineError(ctx, code, -1, 0, int32_t(std::strlen(name)), name);
}

// Asks every reader of the kind, each once per suffix, until one answers
// something other than 300.
int askReaders(EngineContext* ctx, const ReadRequest& r, char* buffer, int32_t capacity,
               int32_t* length, int32_t* line, uint8_t* sandboxed) {
  const char* kind = r.library ? HookKindReadLibrary : HookKindReadFunction;
  const BuiltinRecord* record = nullptr;
  while ((record = findBuiltinRecord(ctx, kind, record, 0, nullptr)) != nullptr) {
    auto fn = reinterpret_cast<ReadSourceHookFn>(record->function);
    if (fn == nullptr) continue;
    void* data = getBuiltinRecordData(ctx, record);
    if (r.suffixes == nullptr) {
      int st =
          fn(ctx, r.name, nullptr, r.directory, buffer, capacity, length, line, sandboxed, data);
      if (st != StatusHookNotMine) return st;
      continue;
    }
    for (const char* s = r.suffixes; *s != 0; s += std::strlen(s) + 1) {
      int st = fn(ctx, r.name, s, r.directory, buffer, capacity, length, line, sandboxed, data);
      if (st != StatusHookNotMine) return st;
    }
  }
  return reportWithName(ctx, notFoundCode(r.library), r.name);
}

bool keywordAt(const char* text, int32_t length, int32_t p, const char* keyword) {
  int32_t n = int32_t(std::strlen(keyword));
  if (p + n > length || std::memcmp(text + p, keyword, size_t(n)) != 0) return false;
  if (p + n == length) return true;
  char c = text[p + n];
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
}

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int readText(EngineContext* ctx, const ReadRequest& r, int32_t depth, char* buffer,
             int32_t capacity, int32_t* length, int32_t* line, uint8_t* sandboxed);

// Replaces the include statement [start, end) of buffer[0 .. *length) by the
// named text; the line end after the statement stays.
int expandInclude(EngineContext* ctx, const ReadRequest& r, int32_t depth, bool ifExists,
                  const char* includeName, char* buffer, int32_t capacity, int32_t* length,
                  int32_t start, int32_t end, uint8_t* sandboxed) {
  ReadRequest sub = r;
  sub.name = includeName;
  int32_t included = 0, line = 1;
  uint8_t subSandboxed = 0;
  int st = readText(ctx, sub, depth - 1, buffer + *length, capacity - *length, &included, &line,
                    sandboxed != nullptr && *sandboxed == 0 ? &subSandboxed : nullptr);
  if (ifExists &&
      (st == StatusHookNotMine || st == ErrorSourceNotFound || st == ErrorLibraryNotFound)) {
    included = 0;
    st = 0;
  }
  if (st != 0) return st;
  if (subSandboxed != 0 && sandboxed != nullptr) *sandboxed = 1;
  // [start, end) statement, [end, length) rest, then the included text:
  // rotate the included text in front and drop the statement.
  std::rotate(buffer + start, buffer + *length, buffer + *length + included);
  int32_t statement = end - start;
  std::memmove(buffer + start + included, buffer + start + included + statement,
               size_t(*length - end));
  *length = *length - statement + included;
  return 0;
}

int expandIncludes(EngineContext* ctx, const ReadRequest& r, int32_t depth, char* buffer,
                   int32_t capacity, int32_t* length, uint8_t* sandboxed) {
  int32_t p = 0;
  while (p < *length) {
    int32_t s = p;
    while (s < *length && (buffer[s] == ' ' || buffer[s] == '\t')) s++;
    bool ifExists = keywordAt(buffer, *length, s, "includeifexists");
    bool include = ifExists || keywordAt(buffer, *length, s, "include");
    if (!include) {
      while (p < *length && buffer[p] != '\n' && buffer[p] != '\r' && buffer[p] != ';') p++;
      p++;
      continue;
    }
    int32_t q = s + (ifExists ? 15 : 7);
    while (q < *length && (buffer[q] == ' ' || buffer[q] == '\t')) q++;
    int32_t nameStart = q;
    while (q < *length && isNameByte(buffer[q])) q++;
    int32_t nameEnd = q;
    while (q < *length && (buffer[q] == ' ' || buffer[q] == '\t')) q++;
    bool atLineEnd = q >= *length || buffer[q] == '\n' || buffer[q] == '\r';
    if (nameEnd == nameStart || nameEnd - nameStart > FunctionNameMaxBytes || !atLineEnd)
      return reportWithName(ctx, ErrorIncludeSyntax, r.name);
    if (depth == 0) return reportWithName(ctx, ErrorIncludeDepth, r.name);
    char name[FunctionNameMaxBytes + 1];
    std::memcpy(name, buffer + nameStart, size_t(nameEnd - nameStart));
    name[nameEnd - nameStart] = 0;
    int st =
        expandInclude(ctx, r, depth, ifExists, name, buffer, capacity, length, s, q, sandboxed);
    if (st != 0) return st;
    p = s;  // the walk goes on at the included text
  }
  return 0;
}

int readText(EngineContext* ctx, const ReadRequest& r, int32_t depth, char* buffer,
             int32_t capacity, int32_t* length, int32_t* line, uint8_t* sandboxed) {
  *length = 0;
  int st = askReaders(ctx, r, buffer, capacity, length, line, sandboxed);
  if (st != 0 || buffer == nullptr) return st;
  if (*length < 0 || *length > capacity) return ErrorIllegal;
  if (*length == 0) {
    return reportWithName(ctx, notFoundCode(r.library), r.name);
  }
  if (depth >= 0 && buffer[*length - 1] != '\n' && buffer[*length - 1] != '\r') {
    if (*length >= capacity) return ErrorDataOverflow;
    buffer[(*length)++] = '\n';
  }
  int bom = getByteOrderMarkLength(ctx, reinterpret_cast<const uint8_t*>(buffer), *length);
  if (bom > 0 && bom <= *length) {
    std::memmove(buffer, buffer + bom, size_t(*length - bom));
    *length -= bom;
  }
  if (r.convert) {
    const BuiltinRecord* c = findBuiltinRecord(ctx, HookKindConvertCharset, nullptr, 0, nullptr);
    if (c != nullptr && c->function != nullptr) {
      st = reinterpret_cast<ConvertCharsetHookFn>(c->function)(ctx, buffer, capacity, length,
                                                               getBuiltinRecordData(ctx, c));
      if (st != 0) return st;
      if (*length < 0 || *length > capacity) return ErrorIllegal;
    }
  }
  if (depth < 0) return 0;
  return expandIncludes(ctx, r, depth, buffer, capacity, length, sandboxed);
}

}  // namespace

int readSourceText(EngineContext* ctx, const char* name, int32_t nameLength, const char* suffixes,
                   bool library, const char* directory, int32_t includeDepth, bool convert,
                   char* buffer, int32_t capacity, int32_t* length, int32_t* line,
                   uint8_t* sandboxed) {
  char copy[FunctionNameMaxBytes + 1];
  if (nameLength < 0) nameLength = int32_t(std::strlen(name));
  if (nameLength > FunctionNameMaxBytes) nameLength = FunctionNameMaxBytes;
  std::memcpy(copy, name, size_t(nameLength));
  copy[nameLength] = 0;
  ReadRequest r{copy, suffixes, library, directory, convert};
  int32_t ignoredLength = 0, ignoredLine = 1;
  return readText(ctx, r, includeDepth, buffer, buffer != nullptr ? capacity : 0,
                  length != nullptr ? length : &ignoredLength,
                  line != nullptr ? line : &ignoredLine, sandboxed);
}

namespace {

bool sameName(const char* a, int32_t aLength, NameKey key, EngineContext* ctx) {
  if (key == 0) return aLength == 0;
  const char* bytes = nullptr;
  int length = 0;
  if (getNameByKey(ctx, key, &bytes, &length) != 0) return false;
  return length == aLength && std::memcmp(bytes, a, size_t(length)) == 0;
}

}  // namespace

namespace {

// Cuts buffer to the definition of the function named by key and classKey,
// from its header on; *line is that header's line in the file whose text
// starts at line start. headersOnly: the text holds nothing but functions.
int cutToFunctionHeader(EngineContext* ctx, char* buffer, int32_t* length, NameKey key,
                        NameKey classKey, int32_t start, bool headersOnly, int32_t* line) {
  int32_t position = -1, headerLine = 1;
  bool isPrivate = false;
  for (;;) {
    const char *found = nullptr, *klass = nullptr;
    int32_t foundLength = 0, klassLength = 0;
    int st =
        findNextFunctionHeader(ctx, buffer, *length, &position, &headerLine, &found, &foundLength,
                               &klass, &klassLength, &isPrivate, headersOnly, true);
    if (st != 0) return ErrorSourceNotFound;
    if (sameName(found, foundLength, key, ctx) && sameName(klass, klassLength, classKey, ctx)) {
      std::memmove(buffer, buffer + position, size_t(*length - position));
      *length -= position;
      *line = headerLine + start - 1;
      return 0;
    }
  }
}

// The name (at most 32 bytes) of a library entry, NUL-terminated.
int copyLibraryName(EngineContext* ctx, int32_t library, char out[FunctionNameMaxBytes + 1],
                    int32_t* length) {
  const char* bytes = nullptr;
  int st = getFunctionEntryName(ctx, library, &bytes, length);
  if (st != 0) return st;
  if (*length > FunctionNameMaxBytes) *length = FunctionNameMaxBytes;
  std::memcpy(out, bytes, size_t(*length));
  out[*length] = 0;
  return 0;
}

}  // namespace

int readFunctionSource(EngineContext* ctx, int32_t entry, char* buffer, int32_t capacity,
                       int32_t* length, int32_t* line) {
  if (!isFunctionIndex(ctx, entry)) return ErrorUndefinedFunOrVar;
  *line = 1;
  const int32_t* e = functionEntry(ctx, entry);
  NameKey key = e[0], classKey = e[3];
  bool isPrivate = (uint32_t(e[1]) & EntryPrivate) != 0;
  int32_t library = entryLibrary(e);
  const char* bytes = nullptr;
  int nameLength = 0;
  getNameByKey(ctx, key, &bytes, &nameLength);
  char name[FunctionNameMaxBytes + 1];
  if (nameLength > FunctionNameMaxBytes) nameLength = FunctionNameMaxBytes;
  std::memcpy(name, bytes, size_t(nameLength));
  name[nameLength] = 0;
  if (library == 0)
    return readSourceText(ctx, name, nameLength, FunctionSuffixList, false, nullptr, -1, false,
                          buffer, capacity, length, line, nullptr);

  char libraryCopy[FunctionNameMaxBytes + 1];
  int32_t libraryLength = 0;
  int st = copyLibraryName(ctx, library, libraryCopy, &libraryLength);
  if (st != 0) return st;
  int32_t start = 1;
  if (isFunctionFileLibrary(ctx, library)) {
    // The file's first function is the file's whole text, as a base
    // function's; a local function is cut from it.
    st = readSourceText(ctx, libraryCopy, libraryLength, FunctionSuffixList, false, nullptr, -1,
                        false, buffer, capacity, length, &start, nullptr);
    if (st != 0 || !isPrivate) {
      *line = start;
      return st;
    }
    st = cutToFunctionHeader(ctx, buffer, length, key, classKey, start, false, line);
  } else {
    // The directory lies in the code area, which reading does not move.
    st = readSourceText(ctx, libraryCopy, libraryLength, ctx->librarySuffixList, true,
                        getLibraryDirectory(ctx, library), LibraryIncludeDepth, true, buffer,
                        capacity, length, &start, nullptr);
    if (st != 0) return st;
    st = cutToFunctionHeader(ctx, buffer, length, key, classKey, start, true, line);
  }
  return st == ErrorSourceNotFound ? reportWithName(ctx, ErrorSourceNotFound, name) : st;
}

namespace {

// The local functions of a function file: the functions after its first,
// declared (private) in the file's own library, into which the
// first function moves. A function of the base library read whole from its
// own file has them; one served cut from a script's text has none.
int declareLocalFunctions(EngineContext* ctx, int32_t entry, const char* text, int32_t length) {
  int32_t* e = functionEntry(ctx, entry);
  const NameKey key = e[0];
  const bool sandboxed = (uint32_t(e[1]) & EntrySandboxed) != 0;
  int32_t position = -1, line = 1, file = entryLibrary(e);
  bool first = true;
  for (;;) {
    const char *found = nullptr, *klass = nullptr;
    int32_t foundLength = 0, klassLength = 0;
    bool isPrivate = false;
    if (findNextFunctionHeader(ctx, text, length, &position, &line, &found, &foundLength, &klass,
                               &klassLength, &isPrivate, false, true) != 0)
      return 0;  // the end, or a header the compiler reports in its turn
    if (first || klass != nullptr || sameName(found, foundLength, key, ctx)) {
      first = false;
      continue;
    }
    int st = 0;
    if (file == 0) {
      st = findOrAddFunctionFileLibrary(ctx, key, &file);
      if (st != 0) return st;
      e = functionEntry(ctx, entry);
      e[1] = int32_t((uint32_t(e[1]) & ~EntryLibraryMask) | uint32_t(file));
      noteFunctionTableChanged(ctx);
    }
    // Not located yet: they compile with the file, before its first call,
    // as the functions a script calls do.
    int32_t local = -1;
    st = addFunctionEntry(ctx, found, foundLength, nullptr, 0, file, true, sandboxed, 0, &local);
    if (st != 0) return st;
  }
}

// The compiler's reader: a function file's first function declares the
// file's other functions before it compiles, so that it finds them.
int readFunctionSourceToCompile(EngineContext* ctx, int32_t entry, char* buffer, int32_t capacity,
                                int32_t* length, int32_t* line) {
  int st = readFunctionSource(ctx, entry, buffer, capacity, length, line);
  if (st != 0 || buffer == nullptr) return st;
  // A base function, or the first function of a file that has local ones.
  const int32_t* e = functionEntry(ctx, entry);
  if (entryLookupLibrary(ctx, e) != 0 || e[3] != 0) return 0;
  return declareLocalFunctions(ctx, entry, buffer, *length);
}

}  // namespace

void installLibraryReader() {
  FunctionCompilerHooks hooks = getFunctionCompilerHooks();
  hooks.readFunctionSource = readFunctionSourceToCompile;
  setFunctionCompilerHooks(hooks);
}
