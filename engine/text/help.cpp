// help and lookfor: the comment block after a function's header is its
// help, and the block's first line its one-line description. User functions
// are found in their library's source; built-ins in the help library named
// after their section (a source of function headers and comments read with
// the help suffixes), then in "Nuvex" and "other".
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/args.h"
#include "engine/core/interrupts.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/library/library.h"
#include "engine/text/bytestrings.h"
#include "engine/text/introspect.h"
#include "engine/text/streams.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/lookup.h"

namespace {

constexpr int HelpNameCapacity = LookupNameMaxBytes + 1;

struct Span {
  const char* text;
  int length;
};

// The line at *position (without its line end); *position moves past it.
Span nextLine(const char* text, int length, int* position) {
  int start = *position;
  int end = start;
  while (end < length && text[end] != '\n') end++;
  *position = end < length ? end + 1 : end;
  int stop = end;
  if (stop > start && text[stop - 1] == '\r') stop--;
  return Span{text + start, stop - start};
}

Span trimmed(Span s) {
  while (s.length > 0 && (s.text[0] == ' ' || s.text[0] == '\t')) {
    s.text++;
    s.length--;
  }
  while (s.length > 0 && (s.text[s.length - 1] == ' ' || s.text[s.length - 1] == '\t')) s.length--;
  return s;
}

bool startsWith(Span s, const char* prefix) {
  int n = byteStringLength(prefix);
  return s.length >= n && std::memcmp(s.text, prefix, size_t(n)) == 0;
}

// The comment block after the header that starts the text: each line with
// its comment marker removed, passed to put(line); false when there is none.
template <typename Put>
bool forEachHelpLine(const char* text, int length, Put put) {
  int position = 0;
  // The header, with its continuation lines.
  Span line = trimmed(nextLine(text, length, &position));
  while (line.length >= 3 && std::memcmp(line.text + line.length - 3, "...", 3) == 0 &&
         position < length)
    line = trimmed(nextLine(text, length, &position));
  int start = position;
  line = trimmed(nextLine(text, length, &start));
  if (startsWith(line, "/*")) {
    line.text += 2;
    line.length -= 2;
    for (;;) {
      const char* close = nullptr;
      for (int i = 0; i + 1 < line.length && close == nullptr; i++)
        if (line.text[i] == '*' && line.text[i + 1] == '/') close = line.text + i;
      if (close != nullptr) {
        put(Span{line.text, int(close - line.text)});
        return true;
      }
      put(line);
      if (start >= length) return true;
      line = nextLine(text, length, &start);
    }
  }
  bool any = false;
  while (startsWith(line, "%") || startsWith(line, "//")) {
    int marker = line.text[0] == '%' ? 1 : 2;
    put(Span{line.text + marker, line.length - marker});
    any = true;
    if (start >= length) break;
    line = trimmed(nextLine(text, length, &start));
  }
  return any;
}

// The help text of the function whose header starts the text, to fd (or,
// with fd < 0, to 4 when the text begins with "=", else 1). *found tells
// whether there was any.
int writeHelpBlock(EngineContext* ctx, int fd, const char* text, int length, bool write,
                   bool* found) {
  int st = StatusOk;
  bool first = true;
  *found = forEachHelpLine(text, length, [&](Span line) {
    if (first && fd < 0) {
      Span t = trimmed(line);
      fd = t.length > 0 && t.text[0] == '=' ? StreamFdMarkupHelp : StreamFdOutput;
    }
    first = false;
    if (!write || st != StatusOk) return;
    st = writeStreamText(ctx, fd, line.text, line.length);
    if (st == StatusOk) st = writeStreamNewline(ctx, fd);
  });
  return st;
}

// The free data-stack space as a text buffer.
int scratchBuffer(EngineContext* ctx, char** buffer, int32_t* capacity) {
  int bytes = 0;
  void* p = nullptr;
  getDataStackFreeSpace(ctx, &bytes, &p);
  if (bytes < 1024) return ErrorDataOverflow;
  *buffer = static_cast<char*>(p);
  *capacity = bytes;
  return StatusOk;
}

// Reads the help library of a section; 0 with *length 0 when there is none.
int readHelpLibrary(EngineContext* ctx, const char* section, char* buffer, int32_t capacity,
                    int32_t* length) {
  *length = 0;
  // Help libraries exist only where the host names their suffixes.
  const char* suffixes = getSourceSuffixList(ctx, 'h');
  if (suffixes == nullptr) return StatusOk;
  int32_t line = 0;
  int st = readSourceText(ctx, section, byteStringLength(section), suffixes, true, nullptr, -1,
                          true, buffer, capacity, length, &line, nullptr);
  if (st == ErrorLibraryNotFound || st == StatusHookNotMine || st == ErrorSourceNotFound) {
    *length = 0;
    return StatusOk;
  }
  return st;
}

// Calls visit(name, nameLength, className, classLength, text from the header)
// for each function header of a source text; visit returns false to stop.
template <typename Visit>
int forEachHeader(EngineContext* ctx, const char* text, int32_t length, Visit visit) {
  int32_t position = -1, line = 0;
  for (;;) {
    const char *name = nullptr, *cls = nullptr;
    int32_t nameLength = 0, classLength = 0;
    bool isPrivate = false;
    int st = findNextFunctionHeader(ctx, text, length, &position, &line, &name, &nameLength, &cls,
                                    &classLength, &isPrivate, true, true);
    if (st == ErrorEndOfFile) return StatusOk;
    if (st != 0) return st;
    if (!visit(name, nameLength, cls, classLength, text + position, length - position))
      return StatusOk;
  }
}

// The section the built-in of that name belongs to, or null when no
// built-in has that name.
const char* builtinSection(EngineContext* ctx, const char* name, int length) {
  const BuiltinRecord* r = findBuiltinRecord(ctx, name, nullptr, 0, nullptr);
  if (r != nullptr) {
    const char* section = getSectionNameOfRecord(ctx, r);
    return section != nullptr ? section : "Nuvex";
  }
  return findCoreFunction(name, length) >= 0 ? "Nuvex" : nullptr;
}

// Reads fd= in place; *positional receives the other arguments.
int readFdArgument(EngineContext* ctx, int nargin, int32_t* fd, int* positional) {
  moveNamedArgsToTop(ctx, nargin);
  *positional = nargin;
  int p = findNamedArg(ctx, nargin, ctx->keyFd);
  if (p < 0) return StatusOk;
  int st = getIntegerScalar(ctx, p, false, fd);
  if (st != 0) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  st = checkDescriptorAccess(ctx, *fd);
  if (st != 0) return st;
  *positional = nargin - 2;
  return p == 0 ? StatusOk : ErrorBadArgument;
}

int finishCall(EngineContext* ctx, int nargin, int nargout, bool found) {
  if (nargout >= 1) {
    int st = pushLogicalScalar(ctx, found ? 1 : 0);
    if (st != 0) return st;
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  if (nargout < 0 && !hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  popValues(ctx, nargin);
  return nargout < 0 ? pushVoidValue(ctx) : StatusOk;
}

// Help of a built-in from the help libraries of its section, "Nuvex" and
// "other".
int builtinHelp(EngineContext* ctx, const char* name, int length, const char* section, int fd,
                bool write, bool* found) {
  const char* sections[] = {section, "Nuvex", "other"};
  for (const char* s : sections) {
    if (*found) break;
    char* buffer = nullptr;
    int32_t capacity = 0, textLength = 0;
    int st = scratchBuffer(ctx, &buffer, &capacity);
    if (st == 0) st = readHelpLibrary(ctx, s, buffer, capacity, &textLength);
    if (st != 0) return st;
    int written = StatusOk;
    st = forEachHeader(
        ctx, buffer, textLength,
        [&](const char* n, int32_t nl, const char*, int32_t, const char* at, int32_t rest) {
          if (!matchByteStrings(n, nl, name, length, 0)) return true;
          written = writeHelpBlock(ctx, fd, at, rest, write, found);
          return false;
        });
    if (st == 0) st = written;
    if (st != 0) return st;
  }
  return StatusOk;
}

}  // namespace

int help(EngineContext* ctx, int nargin, int nargout, void*) {
  int32_t fd = -1;
  int positional = 0;
  int st = readFdArgument(ctx, nargin, &fd, &positional);
  if (st != 0) return st;
  if (positional > 1) return ErrorBadArgument;
  int out = fd < 0 ? StreamFdOutput : fd;
  if (positional == 0) {
    const char* lines[] = {
        "Type \"help fn\" to get help on function fn or \"help 'op'\" to get help on operator op.",
        "Type \"lookfor str\" to get a list of functions whose short description contains "
        "\"str\"."};
    for (const char* line : lines) {
      st = writeStreamText(ctx, out, line, -1);
      if (st == 0) st = writeStreamNewline(ctx, out);
      if (st != 0) return st;
    }
    return finishCall(ctx, nargin, nargout, true);
  }
  char name[HelpNameCapacity];
  int length = 0;
  int namePosition = nargin - positional;
  st = getByteString(ctx, namePosition, name, HelpNameCapacity - 1, &length);
  if (st == ErrorWrongTypeInternal) return ErrorWrongType;
  if (st != 0) return st;
  name[length] = 0;
  bool write = nargout < 1;
  bool found = false;
  int32_t entry = -1;
  if (findFunctionByScopedName(ctx, name, length, currentLibraryScope(ctx), &entry) == 0 &&
      entry >= 0) {
    char* buffer = nullptr;
    int32_t capacity = 0, textLength = 0, line = 0;
    st = scratchBuffer(ctx, &buffer, &capacity);
    if (st == 0) st = readFunctionSource(ctx, entry, buffer, capacity, &textLength, &line);
    if (st == 0)
      st = writeHelpBlock(ctx, fd, buffer, textLength, write, &found);
    else if (st != ErrorDataOverflow)
      st = StatusOk;  // no source: no help
  } else if (const char* section = builtinSection(ctx, name, length)) {
    st = builtinHelp(ctx, name, length, section, fd, write, &found);
  }
  if (st != 0) return st;
  if (!found && write) {
    st = writeStreamText(ctx, out, "Sorry, no help about ", -1);
    if (st == 0) st = writeStreamText(ctx, out, name, length);
    if (st == 0) st = writeStreamNewline(ctx, out);
    if (st != 0) return st;
  }
  return finishCall(ctx, nargin, nargout, found);
}

namespace {

bool containsFolded(Span text, const char* pattern, int length) {
  for (int i = 0; i + length <= text.length; i++)
    if (matchByteStrings(text.text + i, length, pattern, length, 1)) return true;
  return length == 0;
}

struct LookforState {
  EngineContext* ctx;
  int fd;
  const char* pattern;
  int length;
  int status;
};

// One function whose description matches: its link line.
void writeLookforLine(LookforState* s, const char* cls, int clsLength, const char* name,
                      int nameLength, Span description) {
  char line[512];
  int n = 0;
  int capacity = int(sizeof line);
  appendCString(line, &n, "##[[help:", capacity);
  if (clsLength > 0) {
    appendBytes(line, &n, cls, clsLength, capacity);
    appendCString(line, &n, "::", capacity);
  }
  if (matchByteStrings(name, nameLength, "||", 2, 0))
    appendCString(line, &n, "oror", capacity);
  else
    appendBytes(line, &n, name, nameLength, capacity);
  appendCString(line, &n, "|", capacity);
  if (clsLength > 0) {
    appendBytes(line, &n, cls, clsLength, capacity);
    appendCString(line, &n, "::", capacity);
  }
  appendBytes(line, &n, name, nameLength, capacity);
  appendCString(line, &n, "]]## ", capacity);
  appendBytes(line, &n, description.text, description.length, capacity);
  if (s->status == StatusOk) s->status = writeStreamText(s->ctx, s->fd, line, n);
  if (s->status == StatusOk) s->status = writeStreamNewline(s->ctx, s->fd);
}

// The description of the function whose header starts the text.
bool firstHelpLine(const char* text, int length, Span* description) {
  bool any = false;
  forEachHelpLine(text, length, [&](Span line) {
    if (!any) *description = trimmed(line);
    any = true;
  });
  return any;
}

void lookInText(LookforState* s, const char* text, int32_t length) {
  int st = forEachHeader(
      s->ctx, text, length,
      [&](const char* n, int32_t nl, const char* c, int32_t cl, const char* at, int32_t rest) {
        Span d{};
        if (firstHelpLine(at, rest, &d) && containsFolded(d, s->pattern, s->length))
          writeLookforLine(s, c, cl, n, nl, d);
        return s->status == StatusOk;
      });
  if (s->status == StatusOk) s->status = st;
}

// A section's help library, unless an earlier section of the same name was
// searched already.
void lookInSection(LookforState* s, const char* section, int tables, int record) {
  EngineContext* ctx = s->ctx;
  for (int t = 0; t <= tables && t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    int end = t == tables ? record : e.count;
    for (int i = 0; i < end; i++) {
      const char* name = e.records[i].name;
      if ((name[0] == SectionMarkerRestricted || name[0] == SectionMarkerSafe) &&
          matchByteStrings(name + 1, -1, section, -1, 0))
        return;
    }
  }
  char* buffer = nullptr;
  int32_t capacity = 0, length = 0;
  int st = scratchBuffer(ctx, &buffer, &capacity);
  if (st == 0) st = readHelpLibrary(ctx, section, buffer, capacity, &length);
  if (st == 0) lookInText(s, buffer, length);
  if (s->status == StatusOk) s->status = st;
  if (s->status == StatusOk && pollUserInterrupt(ctx)) s->status = StatusHalted;
}

}  // namespace

int lookfor(EngineContext* ctx, int nargin, int nargout, void*) {
  int32_t fd = StreamFdOutput;
  int positional = 0;
  int st = readFdArgument(ctx, nargin, &fd, &positional);
  if (st != 0) return st;
  if (positional != 1) return ErrorBadArgument;
  char pattern[HelpNameCapacity];
  int length = 0;
  st = getByteString(ctx, nargin - 1, pattern, HelpNameCapacity, &length);
  if (st == ErrorWrongTypeInternal) return ErrorWrongType;
  if (st != 0) return st;
  LookforState s{ctx, fd, pattern, length, StatusOk};
  // The functions of every library, each from its own source.
  for (int32_t e = 0; e < ctx->funcTableEntries && s.status == StatusOk; e++) {
    if (!isFunctionIndex(ctx, e)) continue;
    char* buffer = nullptr;
    int32_t capacity = 0, textLength = 0, line = 0;
    st = scratchBuffer(ctx, &buffer, &capacity);
    if (st == 0) st = readFunctionSource(ctx, e, buffer, capacity, &textLength, &line);
    if (st == ErrorDataOverflow) return st;
    if (st != 0) continue;  // no source: no description
    Span d{};
    if (!firstHelpLine(buffer, textLength, &d) || !containsFolded(d, pattern, length)) continue;
    const int32_t* entry = functionEntry(ctx, e);
    const char *name = nullptr, *cls = nullptr;
    int32_t nameLength = 0;
    int clsLength = 0;
    getFunctionEntryName(ctx, e, &name, &nameLength);
    if (entry[3] != 0) getNameByKey(ctx, entry[3], &cls, &clsLength);
    writeLookforLine(&s, cls, clsLength, name, nameLength, d);
  }
  if (s.status == StatusOk && pollUserInterrupt(ctx)) s.status = StatusHalted;
  // The help libraries of the built-in sections, then "Nuvex" and "other".
  for (int t = 0; t < ctx->tableCount && s.status == StatusOk; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    for (int i = 0; i < e.count && s.status == StatusOk; i++) {
      const char* name = e.records[i].name;
      if (name[0] == SectionMarkerRestricted || name[0] == SectionMarkerSafe)
        lookInSection(&s, name + 1, t, i);
    }
  }
  const char* last[] = {"Nuvex", "other"};
  for (const char* section : last)
    if (s.status == StatusOk) lookInSection(&s, section, ctx->tableCount, 0);
  if (s.status != StatusOk) return s.status;
  return finishCall(ctx, nargin, nargout, true);
}
