// Loading libraries: the use statements of a text build its library's use
// list; its headers register functions; every library it uses (and they
// use) is read through the library readers and registered in turn.
#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/library/library.h"
#include "engine/vm/functable.h"

namespace {

// Turns library texts into function table entries and, through loadLibraryText, into compiled
// code. The given text is processed first, its use statements before its headers; then each
// library entry whose word 2 is -1 is read and processed the same way, which may mark further
// ones, until none is left. That word is the work list: every path that finishes with a library or
// gives up on it must clear the mark, or the loop would pick it again. loadLibraryText then walks
// the headers a second time to compile them.
bool startsWithCli(const char* name, int32_t length) {
  return length >= 4 && std::memcmp(name, "_cli", 4) == 0;
}

// Puts `used` in the library's use list: an entry already there moves to the
// slot after the last used one, a new one takes the first free slot.
int recordUse(EngineContext* ctx, int32_t library, int32_t used, const char* fileName) {
  int32_t count = 0;
  noteFunctionTableChanged(ctx);
  int16_t* slots = getLibraryUseSlots(ctx, library, &count);
  for (int32_t k = 0; k < count; k++) {
    if (slots[k] != used) continue;
    // Closes the gap and puts the entry last: with slots 5, 7, 9, -1 and used 7, the 9 moves down
    // one and the result is 5, 9, 7, -1.
    int32_t last = k;
    while (last + 1 < count && slots[last + 1] != -1) last++;
    std::memmove(slots + k, slots + k + 1, 2 * size_t(last - k));
    slots[last] = int16_t(used);
    return 0;
  }
  // A slot of -1 is free. When none is, the list is grown once and searched again;
  // growLibraryUseList updates both slots and count.
  for (int attempt = 0; attempt < 2; attempt++) {
    for (int32_t k = 0; k < count; k++) {
      if (slots[k] != -1) continue;
      slots[k] = int16_t(used);
      return 0;
    }
    if (attempt == 1) break;
    int st = growLibraryUseList(ctx, library, &slots, &count, fileName);
    if (st != 0) return st;
  }
  return ErrorIllegal;
}

// Drops the compiled code of the library's functions but keeps their entries. With reload the
// library is also marked -1, so the load loop reads its text again.
void discardLibraryCode(EngineContext* ctx, int32_t library, bool reload) {
  noteFunctionTableChanged(ctx);
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (isFunctionEntryWord(e[0]) && entryLibrary(e) == library && e[2] > 0)
      discardFunctionCode(ctx, i);
  }
  if (reload) functionEntry(ctx, library)[2] = -1;
}

struct UseScan {
  const char* text;
  int32_t length;
  int32_t p;
};

bool isName(char c) { return isNameChar(uint8_t(c)); }

void skipBlanks(UseScan* s) {
  while (s->p < s->length && isSourceBlank(uint8_t(s->text[s->p]))) s->p++;
}

// Unlike atStatementEnd in the header scan, a ',' does not end the statement here, because it
// separates library names.
bool statementEnd(const UseScan* s) {
  return s->p >= s->length || isSourceLineEnd(uint8_t(s->text[s->p])) || s->text[s->p] == ';';
}

// One use statement's names, from after its keyword.
int processUseNames(EngineContext* ctx, int32_t library, UseScan* s, bool ifExists,
                    const char* fileName, bool discardUsed, bool reloadUsed) {
  for (;;) {
    skipBlanks(s);
    // A name must follow the keyword and each comma, so "use a," at the end of a line is an error.
    if (statementEnd(s) || !isNameStart(uint8_t(s->text[s->p]))) return CompileErrorBadLibName;
    int32_t start = s->p;
    while (s->p < s->length && isName(s->text[s->p])) s->p++;
    const char* name = s->text + start;
    int32_t n = s->p - start;
    bool skip = false;
    // Only asks whether the library can be found: no buffer is passed. A missing one is skipped
    // and the list goes on, while any other failure ends the statement.
    if (ifExists) {
      int st = readSourceText(ctx, name, n, ctx->librarySuffixList, true,
                              getLibraryDirectory(ctx, library), -1, false, nullptr, 0, nullptr,
                              nullptr, nullptr);
      if (st == ErrorLibraryNotFound)
        skip = true;
      else if (st != 0)
        return st;
    }
    if (!skip) {
      int32_t used = 0;
      int st = findOrAddLibrary(ctx, name, n, false, &used);
      if (st == 0) st = recordUse(ctx, library, used, fileName);
      if (st != 0) return st;
      // Libraries whose names begin with "_cli" keep their code and are not marked for reading
      // again.
      if (discardUsed && !startsWithCli(name, n)) discardLibraryCode(ctx, used, reloadUsed);
    }
    skipBlanks(s);
    if (s->p < s->length && s->text[s->p] == ',') {
      s->p++;
      continue;
    }
    return 0;
  }
}

}  // namespace

int addLibraryUse(EngineContext* ctx, int32_t library, int32_t used) {
  if (!isLibraryIndex(ctx, library) || !isLibraryIndex(ctx, used)) return ErrorIllegal;
  return recordUse(ctx, library, used, nullptr);
}

// Handles the use statements alone and steps over all other text. On a failed statement errorLine
// holds its line.
int processUseStatements(EngineContext* ctx, int32_t library, const char* text, int32_t length,
                         const char* fileName, int32_t firstLine, bool discardUsed,
                         bool reloadUsed) {
  ctx->errorFunction = -1;
  ctx->errorLine = -1;
  if (!isLibraryIndex(ctx, library)) return ErrorIllegal;
  int32_t count = 0;
  // A text with a file name gets its use list even if it uses nothing. Without a name the list is
  // first made when recordUse needs a slot.
  if (getLibraryUseSlots(ctx, library, &count) == nullptr && fileName != nullptr) {
    int16_t* slots = nullptr;
    int st = growLibraryUseList(ctx, library, &slots, &count, fileName);
    if (st != 0) return st;
  }
  UseScan s{text, length, 0};
  int32_t line = firstLine;
  while (s.p < length) {
    skipBlanks(&s);
    int32_t q = s.p;
    bool ifExists = matchKeyword(text, length, &q, "useifexists");
    bool use = ifExists || matchKeyword(text, length, &q, "use");
    if (use) {
      s.p = q;
      int st = processUseNames(ctx, library, &s, ifExists, fileName, discardUsed, reloadUsed);
      if (st != 0) {
        ctx->errorLine = line;
        return st;
      }
    }
    while (!statementEnd(&s)) s.p++;
    if (s.p < length) {
      // A "\r\n" pair is counted once, at its '\n'; a lone '\r' counts by itself. A ';' ends the
      // statement but not the line.
      if (text[s.p] == '\n' || (text[s.p] == '\r' && !(s.p + 1 < length && text[s.p + 1] == '\n')))
        line++;
      s.p++;
    }
  }
  // Cleared after the statements have run, so a text that uses its own library does not leave
  // itself marked for loading.
  int32_t* e = functionEntry(ctx, library);
  if (e[2] == -1) e[2] = 0;
  return 0;
}

namespace {

struct LoadState {
  int32_t given;
  const char* fileName;
  bool discardUsed;
};

// Registers the headers of the text as functions of the library.
int registerHeaders(EngineContext* ctx, int32_t library, const char* text, int32_t length,
                    int32_t firstLine, bool sandboxed, int32_t takeOver, bool headersOnly) {
  // These live outside the loop because the header scan resumes from them.
  int32_t position = -1, line = firstLine;
  bool isPrivate = false;
  for (;;) {
    const char *name = nullptr, *klass = nullptr;
    int32_t nameLength = 0, classLength = 0;
    int st = findNextFunctionHeader(ctx, text, length, &position, &line, &name, &nameLength, &klass,
                                    &classLength, &isPrivate, headersOnly, false);
    if (st == ErrorEndOfFile) return 0;
    if (st != 0) return st;
    // Overlong names are passed over silently here; for the given text, loadLibraryText reports
    // them on its second walk.
    if (nameLength > FunctionNameMaxBytes || classLength > FunctionNameMaxBytes) continue;
    int32_t index = -1;
    st = addFunctionEntry(ctx, name, nameLength, klass, classLength, library, isPrivate, sandboxed,
                          takeOver, &index);
    if (st != 0) return st;
    int32_t* e = functionEntry(ctx, index);
    if (e[2] == -1) e[2] = 0;
  }
}

int processLibrary(EngineContext* ctx, const LoadState& state, int32_t library, const char* text,
                   int32_t length, int32_t firstLine, bool sandboxed, int32_t takeOver,
                   bool headersOnly) {
  // Only the given library forces the ones it uses to be read again. If nested libraries did so
  // too, two that use each other would keep marking each other and the load loop would not end.
  bool isGiven = library == state.given;
  int st = processUseStatements(ctx, library, text, length, state.fileName, firstLine,
                                state.discardUsed, isGiven);
  if (st != 0) {
    // The load loop goes on after most failures, so a mark left here would make it choose this
    // library again.
    if (functionEntry(ctx, library)[2] < 0) functionEntry(ctx, library)[2] = 0;
    return st;
  }
  return registerHeaders(ctx, library, text, length, firstLine, sandboxed, takeOver, headersOnly);
}

// Searches from the start each time, since processing one library can mark others at any index.
int32_t firstLibraryToLoad(EngineContext* ctx) {
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (e[0] == FunctionEntryLibrary && e[2] == -1) return i;
  }
  return -1;
}

}  // namespace

int loadLibraryWithUses(EngineContext* ctx, int32_t library, const char* text, int32_t length,
                        const char* fileName, int32_t firstLine, bool discardUsed,
                        bool headersOnly) {
  ctx->errorFunction = -1;
  ctx->errorLine = -1;
  if (!isLibraryIndex(ctx, library)) return ErrorIllegal;
  LoadState state{library, fileName, discardUsed};
  int st = processLibrary(ctx, state, library, text, length, firstLine, false, 0, headersOnly);
  if (st != 0) return st;
  // Used libraries are looked for in the directory of the given file.
  char directory[512] = {};
  const char* dir = nullptr;
  if (fileName != nullptr) {
    // Keeps everything up to and including the last '/': "lib/math/a.sci" gives cut 9 and
    // "lib/math/". The cut is at most 511, so the array's last byte stays NUL.
    int32_t cut = -1;
    for (int32_t i = 0; fileName[i] != 0 && i < int32_t(sizeof directory) - 1; i++)
      if (fileName[i] == '/') cut = i + 1;
    if (cut > 0) {
      std::memcpy(directory, fileName, size_t(cut));
      dir = directory;
    }
  }
  int remembered = 0;
  for (int32_t next; (next = firstLibraryToLoad(ctx)) >= 0;) {
    const char* name = nullptr;
    int32_t nameLength = 0;
    getFunctionEntryName(ctx, next, &name, &nameLength);
    char copy[FunctionNameMaxBytes + 1];
    if (nameLength > FunctionNameMaxBytes) nameLength = FunctionNameMaxBytes;
    std::memcpy(copy, name, size_t(nameLength));
    copy[nameLength] = 0;
    // The text is read into the free data stack and held there while its
    // library is processed.
    int64_t room = 8 * (int64_t(ctx->dataCapacity) - ctx->dataUsed);
    // The room is passed on as an int32_t, so it is capped below that type's limit.
    if (room > 0x7FFFFFF0) room = 0x7FFFFFF0;
    auto* buffer = reinterpret_cast<char*>(ctx->dataBase + ctx->dataUsed);
    int32_t textLength = 0, line = 1;
    uint8_t sandboxed = 0;
    st = readSourceText(ctx, copy, nameLength, ctx->librarySuffixList, true, dir,
                        LibraryIncludeDepth, true, buffer, int32_t(room), &textLength, &line,
                        &sandboxed);
    // The library keeps its -1 mark on this path, so a repeated call finds it again.
    if (isOverflowStatus(st)) return st;  // read again once the stack has grown
    // One unreadable library does not stop the others. The last such failure is returned once the
    // loop is done.
    if (st != 0) {
      functionEntry(ctx, next)[2] = 0;
      remembered = st;
      continue;
    }
    int32_t saved = ctx->dataUsed;
    // Rounds the bytes up to whole 8-byte words, so 17 bytes hold 3 words. The old count is put
    // back after processing, which frees the space for the next text.
    ctx->dataUsed += (textLength + 7) / 8;
    // A used library that itself uses the given one passes it on as takeOver; the others pass 0.
    int32_t takeOver = libraryUsesLibrary(ctx, next, library) ? library : 0;
    st = processLibrary(ctx, state, next, buffer, textLength, line, sandboxed != 0, takeOver, true);
    ctx->dataUsed = saved;
    if (isOverflowStatus(st)) return st;
    if (st != 0) remembered = st;
  }
  return remembered;
}

// Compiles only after the whole text and the libraries it uses have been registered, so their
// functions are already in the table when the first body is compiled. A failure in a used library
// therefore also stops the compiling.
int loadLibraryText(EngineContext* ctx, int32_t library, const char* text, int32_t length,
                    const char* fileName, int32_t firstLine, bool sandboxed, bool discardRedefined,
                    bool statementsAllowed) {
  int st = loadLibraryWithUses(ctx, library, text, length, fileName, firstLine, true,
                               !statementsAllowed);
  if (st != 0) return st;
  int32_t position = -1, line = firstLine;
  bool isPrivate = false, any = false;
  for (;;) {
    const char *name = nullptr, *klass = nullptr;
    int32_t nameLength = 0, classLength = 0;
    st = findNextFunctionHeader(ctx, text, length, &position, &line, &name, &nameLength, &klass,
                                &classLength, &isPrivate, !statementsAllowed, false);
    if (st == ErrorEndOfFile) break;
    if (st != 0) return st;
    any = true;
    // The message shows the name, or the class if the name itself fits, cut to
    // FunctionNameMaxBytes.
    if (nameLength > FunctionNameMaxBytes || classLength > FunctionNameMaxBytes) {
      char shown[FunctionNameMaxBytes + 1];
      const char* tooLong = nameLength > FunctionNameMaxBytes ? name : klass;
      std::memcpy(shown, tooLong, FunctionNameMaxBytes);
      shown[FunctionNameMaxBytes] = 0;
      ctx->errorLine = line;
      return reportEngineError(ctx, ErrorNameTooLong, -1, 0, -1, shown);
    }
    int32_t index = -1;
    st = addFunctionEntry(ctx, name, nameLength, klass, classLength, library, isPrivate, sandboxed,
                          0, &index);
    if (st != 0) return st;
    if (discardRedefined && functionEntry(ctx, index)[2] > 0) discardFunctionCode(ctx, index);
    // The compiler gets the text from the header to the end of the library, not just this
    // function.
    st = compileFunctionWithRoom(ctx, index, text + position, length - position, true, line);
    if (st != 0) return st;
  }
  return any ? compilePendingFunctions(ctx, false) : 0;
}

int compileFunctionWithRoom(EngineContext* ctx, int32_t entry, const char* text, int32_t length,
                            bool continuation, int32_t firstLine) {
  // Below this many free words a deeply nested function may not fit.
  constexpr int64_t NestingRoomWords = 4096;
  // Measured before compiling. A nesting error with 4095 words free is returned as a stack
  // overflow, so the caller can grow the stack and retry; with 4096 or more it stands as a real
  // error in the text.
  int64_t free = int64_t(ctx->descCapacity) - ctx->descTop;
  int st = compileFunctionEntry(ctx, entry, text, length, continuation, firstLine, false);
  // An expression's operator stack that finds no room below the nesting
  // limit says so with 1 itself.
  bool nesting = st == CompileErrorTooManyNestedBlocks && free < NestingRoomWords;
  if (nesting || st == ErrorStackOverflow) {
    // The function stays located, to be compiled again after the growth.
    if (functionEntry(ctx, entry)[2] < 0) functionEntry(ctx, entry)[2] = 0;
    return ErrorStackOverflow;
  }
  return st;
}
