// The function table: adding, growing, compiling and discarding entries.
// Code offsets held by entries move with the code whenever the table grows
// or a unit is removed; heap indices of variable entries never move.
#include "engine/vm/functable.h"

#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/running_frame_words.h"

namespace {

// Keeps the table of functions, variables and libraries at the start of the code area, with
// compiled units and library use lists packed behind it and the name pool at the far end. Adding a
// function only writes an entry marked -1; compiling later fills free units through compilerHooks
// and stores their start in word 2 of the entry. Because table and code share one array, growing
// the table or discarding code slides units and corrects the stored offsets, which is refused
// while a program counter may point there.
FunctionCompilerHooks compilerHooks{nullptr, nullptr};

int32_t roundUp4(int32_t units) { return (units + 3) & ~3; }

// Units free for the table or code: up to the name pool, less one unit.
int32_t freeLimit(EngineContext* ctx) { return ctx->codeUnits + ctx->namePoolSize / 2 - 1; }

// True while a program counter or a unit being written may point into the
// code area behind the table.
bool codeAreaPinned(EngineContext* ctx) {
  // Any nonzero kind counts here, wherever the code is, while codeAreaRunning below asks for the
  // code area itself and also looks through the frames.
  return ctx->runPosition.kind != 0 || ctx->threadList != 0 || ctx->compilingFunction != 0;
}

// True while a program counter into the code area is saved anywhere: the run
// position, a frame's caller, try handler or debugging stop, or another
// engine thread.
bool codeAreaRunning(EngineContext* ctx) {
  if (ctx->runPosition.kind == CodeLocationCodeArea || ctx->threadList != 0) return true;
  for (int32_t fi = ctx->frameIndex; fi >= 0; fi = previousFrameIndex(ctx, fi)) {
    const int32_t* f = frameAt(ctx, fi);
    if (f[FrameCallerKind] == CodeLocationCodeArea || f[FrameTryKind] == CodeLocationCodeArea ||
        f[FrameDebugKind] == CodeLocationCodeArea)
      return true;
  }
  return false;
}

// Word 0 tells the sort of entry: a negative name key means a function, other values a library or
// variable, whose key is in word 1. A function keeps its library and flags in word 1 and its class
// key in word 3; a variable has its owner there and a library its kind.
void writeEntry(EngineContext* ctx, int32_t index, int32_t w0, int32_t w1, int32_t w2, int32_t w3) {
  int32_t words[4] = {w0, w1, w2, w3};
  std::memcpy(functionEntry(ctx, index), words, sizeof words);
}

// A function of library `library` named by key and class key; -1 when none.
// The first function of a function file counts as a base function too.
int32_t findInLibrary(EngineContext* ctx, NameKey key, NameKey classKey, int32_t library) {
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (e[0] != key || e[3] != classKey) continue;
    if (entryLibrary(e) == library || entryLookupLibrary(ctx, e) == library) return i;
  }
  return -1;
}

// The name (at most 32 bytes) of a function entry, NUL-terminated.
void copyEntryName(EngineContext* ctx, int32_t entry, char out[FunctionNameMaxBytes + 1]) {
  const char* bytes = nullptr;
  int32_t length = 0;
  if (getFunctionEntryName(ctx, entry, &bytes, &length) != 0) length = 0;
  if (length > FunctionNameMaxBytes) length = FunctionNameMaxBytes;
  if (length > 0) std::memcpy(out, bytes, size_t(length));
  out[length] = 0;
}

bool isIdentifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A NameKey that lies inside the pool.
bool isPoolKey(EngineContext* ctx, NameKey key) { return key < 0 && key >= ctx->namePoolSize; }

}  // namespace

bool isFunctionIndex(EngineContext* ctx, int32_t index) {
  return index > 0 && index < ctx->funcTableEntries && functionEntry(ctx, index)[0] < 0;
}

bool isLibraryIndex(EngineContext* ctx, int32_t index) {
  return index >= 0 && index < ctx->funcTableEntries &&
         functionEntry(ctx, index)[0] == FunctionEntryLibrary;
}

bool isFunctionFileLibrary(EngineContext* ctx, int32_t library) {
  return library > 0 && isLibraryIndex(ctx, library) &&
         functionEntry(ctx, library)[3] == LibraryKindFunctionFile;
}

// Public functions of a function file are looked up as if they were in library 0, private ones
// only in their file. With file library 7, a public entry gives 0 and a private one 7; functions
// of ordinary libraries give their own library.
int32_t entryLookupLibrary(EngineContext* ctx, const int32_t* entry) {
  int32_t library = entryLibrary(entry);
  bool isPrivate = (uint32_t(entry[1]) & EntryPrivate) != 0;
  return !isPrivate && isFunctionFileLibrary(ctx, library) ? 0 : library;
}

// For a valid function index *file is set even when the result is false, so use it only after
// true.
bool isLocalFunctionEntry(EngineContext* ctx, int32_t entry, int32_t* file) {
  if (!isFunctionIndex(ctx, entry)) return false;
  const int32_t* e = functionEntry(ctx, entry);
  *file = entryLibrary(e);
  return (uint32_t(e[1]) & EntryPrivate) != 0 && isFunctionFileLibrary(ctx, *file);
}

// namePoolSize is a negative byte count, so the pool takes the top of the area. With 1000 units, a
// pool of -200 and 600 used, the limit is 899 and 299 units are free.
int32_t getCodeAreaFreeUnits(EngineContext* ctx) { return freeLimit(ctx) - ctx->codeUnitsUsed; }

void setFunctionCompilerHooks(const FunctionCompilerHooks& hooks) { compilerHooks = hooks; }
FunctionCompilerHooks getFunctionCompilerHooks() { return compilerHooks; }

// ---- growth ----

void growFunctionTable(EngineContext* ctx) {
  // Growth may be silently skipped, here or for lack of room, so a caller must test the capacity
  // again, as makeEntryRoom does.
  if (codeAreaPinned(ctx)) return;
  int32_t freeUnits = getCodeAreaFreeUnits(ctx);
  // Grows by one entry for every 256 free units, but by at least 2 if there is room for them: 5120
  // free units give 20 entries, 300 give 2.
  int32_t g = freeUnits / 256;
  if (g < 2 && g * FunctionEntryUnits < freeUnits) g = 2;
  if (g == 0 || freeUnits < g * FunctionEntryUnits) return;
  int32_t shift = g * FunctionEntryUnits;
  int32_t tableEnd = ctx->funcTableCapacity * FunctionEntryUnits;
  std::memmove(ctx->codeBase + tableEnd + shift, ctx->codeBase + tableEnd,
               2 * size_t(ctx->codeUnitsUsed - tableEnd));
  // The code is already moved up, so stored offsets must follow by the same shift; entries for
  // which word 2 is not an offset are left alone.
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    int32_t* e = functionEntry(ctx, i);
    if (entryHoldsCodeOffset(e)) e[2] += shift;
  }
  ctx->codeUnitsUsed += shift;
  ctx->funcTableCapacity += g;
}

// Room for one more entry, growing the table when it is full.
static int makeEntryRoom(EngineContext* ctx) {
  if (ctx->funcTableEntries >= ctx->funcTableCapacity) growFunctionTable(ctx);
  return ctx->funcTableEntries < ctx->funcTableCapacity ? 0 : ErrorTooManyUserFunctions;
}

// ---- adding ----

int addFunctionEntry(EngineContext* ctx, const char* name, int32_t nameLength,
                     const char* className, int32_t classLength, int32_t library, bool isPrivate,
                     bool sandboxed, int32_t takeOverLibrary, int32_t* index) {
  if (!isLibraryIndex(ctx, library)) return ErrorIllegal;
  noteFunctionTableChanged(ctx);
  if (className == nullptr) classLength = 0;
  NameKey key = nameLength > 0 ? lookupNameKey(ctx, name, nameLength) : 0;
  NameKey classKey = classLength > 0 ? lookupNameKey(ctx, className, classLength) : 0;
  // A key of 0 for a given name means it is not in the pool, so no entry can have it and the
  // search is skipped.
  bool known = key != 0 && (classLength <= 0 || classKey != 0);
  int32_t found = known ? findInLibrary(ctx, key, classKey, library) : -1;
  // A public function may be taken over from another library: its entry keeps its index and word
  // 2, and just the library and flags in word 1 are replaced.
  if (found < 0 && known && !isPrivate && takeOverLibrary > 0) {
    found = findInLibrary(ctx, key, classKey, takeOverLibrary);
    if (found >= 0) {
      // The function moves to the library that now defines it.
      functionEntry(ctx, found)[1] = int32_t(uint32_t(library) | (sandboxed ? EntrySandboxed : 0));
      *index = found;
      return 0;
    }
  }
  // A function already present keeps its index and word 2, so compiled code survives; the private
  // flag follows the new declaration.
  if (found >= 0) {
    int32_t* e = functionEntry(ctx, found);
    uint32_t w1 = uint32_t(e[1]) & ~EntryPrivate;
    e[1] = int32_t(isPrivate ? w1 | EntryPrivate : w1);
    *index = found;
    return 0;
  }
  // Room comes first: with a full table no name is added to the pool. The entry is written and
  // counted only when its names are interned, and -1 in word 2 marks it as pending for
  // compilePendingFunctions.
  int status = makeEntryRoom(ctx);
  if (status == 0) status = internName(ctx, name, nameLength, FunctionNameMaxBytes, &key);
  if (status == 0 && classLength > 0)
    status = internName(ctx, className, classLength, FunctionNameMaxBytes, &classKey);
  if (status != 0) return status;
  uint32_t w1 =
      uint32_t(library) | (sandboxed ? EntrySandboxed : 0) | (isPrivate ? EntryPrivate : 0);
  int32_t i = ctx->funcTableEntries;
  writeEntry(ctx, i, key, int32_t(w1), -1, classKey);
  ctx->funcTableEntries++;
  *index = i;
  return 0;
}

int32_t findVariableEntry(EngineContext* ctx, NameKey key, int32_t owner) {
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (e[0] == FunctionEntryVariable && e[1] == key && e[3] == owner) return i;
  }
  return -1;
}

int findOrAddVariableEntry(EngineContext* ctx, const char* name, int32_t length, int32_t owner,
                           int32_t* index) {
  NameKey key = length > 0 ? lookupNameKey(ctx, name, length) : 0;
  int32_t found = key != 0 ? findVariableEntry(ctx, key, owner) : -1;
  if (found >= 0) {
    *index = found;
    return 0;
  }
  int status = makeEntryRoom(ctx);
  if (status == 0) status = internName(ctx, name, length, FunctionNameMaxBytes, &key);
  if (status != 0) return status;
  int32_t i = ctx->funcTableEntries;
  writeEntry(ctx, i, FunctionEntryVariable, key, -1, owner);
  ctx->funcTableEntries++;
  *index = i;
  return 0;
}

// ---- compiling ----

// Reads the source of a function into the free room of the descriptor stack
// (desc) or of the data stack; 3 from the reader means the buffer is short.
static int readSourceInto(EngineContext* ctx, int32_t entry, bool desc, char** text,
                          int32_t* length, int32_t* line) {
  if (compilerHooks.readFunctionSource == nullptr) return ErrorNotSupported;
  // Descriptor words have 4 bytes and data cells 8. The size is clamped since the reader takes it
  // as int32_t.
  int64_t bytes = desc ? 4 * (int64_t(ctx->descCapacity) - ctx->descTop)
                       : 8 * (int64_t(ctx->dataCapacity) - ctx->dataUsed);
  if (bytes < 0) bytes = 0;
  if (bytes > 0x7FFFFFF0) bytes = 0x7FFFFFF0;
  *text = desc ? reinterpret_cast<char*>(ctx->descBase + ctx->descTop)
               : reinterpret_cast<char*>(ctx->dataBase + ctx->dataUsed);
  *length = 0;
  *line = 1;
  int status = compilerHooks.readFunctionSource(ctx, entry, *text, int32_t(bytes), length, line);
  if (status == 0 && (*length < 0 || *length > bytes)) status = ErrorIllegal;
  return status;
}

static int compileIntoCodeArea(EngineContext* ctx, int32_t entry, const char* text, int32_t length,
                               bool continuation, int32_t firstLine, bool dropNames) {
  if (compilerHooks.compileUnit == nullptr) return ErrorNotSupported;
  ctx->errorFunction = entry;
  int32_t start = roundUp4(ctx->codeUnitsUsed);
  if (start > freeLimit(ctx)) return ErrorCodeOverflow;
  ctx->codeUnitsUsed = start;
  int32_t capacity = getCodeAreaFreeUnits(ctx);
  int32_t unitLength = 0;
  int32_t library = entryLibrary(functionEntry(ctx, entry));
  // While this flag is set, growFunctionTable and discardFunctionCode leave the area as it is, so
  // start stays valid even if compiling adds entries.
  ctx->compilingFunction = 1;
  const RunningFrameWords running = saveRunningFrameWords(ctx);
  int status =
      compilerHooks.compileUnit(ctx, text, length, {ctx->codeBase + start, capacity, &unitLength},
                                {.library = library,
                                 .stopAtNextHeader = continuation,
                                 .unitKind = entry,
                                 .line = firstLine,
                                 .declareUnknownFunctions = true,
                                 .dropNames = dropNames});
  ctx->compilingFunction = 0;
  restoreRunningFrameWords(ctx, running);
  // The statement records take the free data stack: a statement too long
  // for them (a long saved literal) is cured by a larger stack, as when
  // compiling into a buffer.
  if (status == CompileErrorExprTooLarge) return ErrorDataOverflow;
  if (status != 0) return status;
  if (unitLength <= 0 || unitLength > capacity) return ErrorIllegal;
  int32_t* e = functionEntry(ctx, entry);
  if ((uint32_t(e[1]) & EntrySandboxed) != 0) {
    uint16_t flags = ctx->codeBase[start];
    ctx->codeBase[start] = uint16_t(flags | uint16_t(UnitFlagSandboxed));
  }
  e[2] = start;
  // The end is rounded up when that fits under the limit: start 100 and length 13 give 116, or 113
  // when the pool is too near.
  int32_t used = start + roundUp4(unitLength);
  ctx->codeUnitsUsed = used <= freeLimit(ctx) ? used : start + unitLength;
  return 0;
}

int compileFunctionEntry(EngineContext* ctx, int32_t entry, const char* text, int32_t length,
                         bool continuation, int32_t firstLine, bool dropNames) {
  if (!isFunctionIndex(ctx, entry)) return ErrorIllegal;
  int32_t* e = functionEntry(ctx, entry);
  // A positive word 2 is the offset of compiled code; discardFunctionCode must reset it before the
  // function can be compiled again.
  if (e[2] > 0) {
    ctx->errorFunction = -1;
    ctx->errorLine = 0;
    return reportEngineError(ctx, ErrorFunctionAlreadyDefined, -1, e[0], -1, nullptr);
  }
  // 0 marks an entry that was tried, so compilePendingFunctions passes it by unless forced.
  e[2] = 0;
  if (text != nullptr)
    return compileIntoCodeArea(ctx, entry, text, length, continuation, firstLine, dropNames);

  char* source = nullptr;
  int32_t line = 1;
  int status = readSourceInto(ctx, entry, true, &source, &length, &line);
  if (status == ErrorSourceNotFound) {
    char name[FunctionNameMaxBytes + 1];
    copyEntryName(ctx, entry, name);
    return reportEngineError(ctx, ErrorUndefinedFunOrVar, -1, 0, -1, name);
  }
  // The reader reports a short buffer as a data overflow, but this buffer was descriptor stack
  // room, so that is the stack named to the caller.
  if (status == ErrorDataOverflow) return ErrorStackOverflow;
  if (status != 0) return status;
  // The text stays held on the descriptor stack while it compiles.
  int32_t top = ctx->descTop;
  // Claims the text in whole words, so 10 bytes take 3, and keeps the compiler from writing over
  // it; the top is put back whatever the result.
  ctx->descTop += (length + 3) / 4;
  status = compileIntoCodeArea(ctx, entry, source, length, true, line, dropNames);
  ctx->descTop = top;
  return status;
}

int defineFunctionFromText(EngineContext* ctx, const char* name, const char* className,
                           int32_t library, const char* text, int32_t length, int32_t firstLine,
                           bool sandboxed, int32_t* index) {
  int32_t i = -1;
  int32_t classLength = className != nullptr ? int32_t(std::strlen(className)) : 0;
  int status = addFunctionEntry(ctx, name, int32_t(std::strlen(name)), className, classLength,
                                library, false, sandboxed, 0, &i);
  if (status != 0) return status;
  // The index is handed out before compiling, so it is set even when the text has an error and the
  // entry stays in the table.
  if (index != nullptr) *index = i;
  return compileFunctionEntry(ctx, i, text, length, false, firstLine, false);
}

// Compiles one pending function from a source read into the larger free
// stack room. Returns 0, the compile status, or ErrorFunctionNotFound when
// its source could not be read (reported, the walk goes on).
static int compilePendingEntry(EngineContext* ctx, int32_t entry) {
  int32_t* e = functionEntry(ctx, entry);
  int32_t old = e[2];
  ctx->errorFunction = -1;
  e[2] = 0;
  // The stack with more free bytes is used, and a tie goes to the descriptor stack: 1000 data
  // cells (8000 bytes) win over 1500 descriptor words (6000 bytes).
  bool desc = !(8 * (int64_t(ctx->dataCapacity) - ctx->dataUsed) >
                4 * (int64_t(ctx->descCapacity) - ctx->descTop));
  char* source = nullptr;
  int32_t length = 0, line = 1;
  int status = readSourceInto(ctx, entry, desc, &source, &length, &line);
  if (status == ErrorDataOverflow) {
    // A short buffer is cured by growing the stack, not a missing source:
    // the entry stays pending for the retry.
    functionEntry(ctx, entry)[2] = old;
    return desc ? ErrorStackOverflow : ErrorDataOverflow;
  }
  // The entry keeps the 0 set above, so a later unforced walk does not ask for this source again.
  if (status != 0) {
    reportEngineError(ctx, ErrorFunctionNotFound, -1, functionEntry(ctx, entry)[0], -1, nullptr);
    return ErrorFunctionNotFound;
  }
  int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  if (desc)
    ctx->descTop += (length + 3) / 4;
  else
    ctx->dataUsed += (length + 7) / 8;
  status = compileFunctionEntry(ctx, entry, source, length, true, line, false);
  ctx->descTop = descTop;
  ctx->dataUsed = dataUsed;
  return status;
}

// Walks the functions with word 2 at -1, and those at 0 when forced. A missing source is
// remembered while the others go on; another failure ends the walk at once. Each success leaves an
// offset above 0, so the restarts at entry 1 come to an end.
int compilePendingFunctions(EngineContext* ctx, bool force) {
  bool missing = false;
  int32_t i = 1;
  while (i < ctx->funcTableEntries) {
    int32_t w2 = functionEntry(ctx, i)[2];
    if (!isFunctionIndex(ctx, i) || !(w2 == -1 || (force && w2 == 0))) {
      i++;
      continue;
    }
    int status = compilePendingEntry(ctx, i);
    if (status == ErrorFunctionNotFound) {
      missing = true;
      i++;
      continue;
    }
    if (status != 0) return status;
    i = 1;  // compiling may have added entries
  }
  return missing ? ErrorFunctionNotFound : 0;
}

// ---- removing ----

void discardFunctionCode(EngineContext* ctx, int32_t entry) {
  if (!isFunctionIndex(ctx, entry)) return;
  int32_t s = functionEntry(ctx, entry)[2];
  if (s <= 0 || s >= ctx->codeUnitsUsed) return;
  // Moving code under a saved program counter would leave it pointing
  // into other code.
  if (codeAreaRunning(ctx) || ctx->compilingFunction != 0) return;
  // The unit ends where the next stored offset begins, or at the used length. With s at 100, other
  // units at 140 and 200, and 260 used, end is 140 and the gap 40; then 140 becomes 100, 200
  // becomes 160 and 260 becomes 220.
  int32_t end = ctx->codeUnitsUsed;
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (entryHoldsCodeOffset(e) && e[2] > s && e[2] < end) end = e[2];
  }
  int32_t gap = end - s;
  std::memmove(ctx->codeBase + s, ctx->codeBase + end, 2 * size_t(ctx->codeUnitsUsed - end));
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    int32_t* e = functionEntry(ctx, i);
    if (entryHoldsCodeOffset(e) && e[2] >= end) e[2] -= gap;
  }
  ctx->codeUnitsUsed -= gap;
  functionEntry(ctx, entry)[2] = 0;
}

void dropLastFunctionEntry(EngineContext* ctx) {
  // An entry other than a function, entry 0 among them, is left in place.
  int32_t last = ctx->funcTableEntries - 1;
  if (!isFunctionIndex(ctx, last)) return;
  noteFunctionTableChanged(ctx);
  int32_t s = functionEntry(ctx, last)[2];
  ctx->funcTableEntries--;
  // The entry is gone by now in either case; this only decides whether its code units can be
  // reused.
  if (s <= 0 || s >= ctx->codeUnitsUsed || codeAreaRunning(ctx)) return;
  // The used length goes back only when nothing else lies behind the code.
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (entryHoldsCodeOffset(e) && e[2] >= s) return;
  }
  ctx->codeUnitsUsed = s;
}

void resetFunctionTable(EngineContext* ctx) {
  // Entry 0 is set up again as the base library, and code starts right behind the table, whose
  // enlarged capacity is kept.
  writeEntry(ctx, 0, 0, 0, 0, 0);
  ctx->funcTableEntries = 1;
  noteFunctionTableChanged(ctx);
  ctx->codeUnitsUsed = ctx->funcTableCapacity * FunctionEntryUnits;
}

// ---- libraries ----

// The first library entry of that name and kind; -1 when none.
static int32_t findLibraryOfKind(EngineContext* ctx, NameKey key, int32_t kind) {
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (e[0] == FunctionEntryLibrary && e[1] == key && e[3] == kind) return i;
  }
  return -1;
}

int32_t findLibraryEntry(EngineContext* ctx, NameKey key) { return findLibraryOfKind(ctx, key, 0); }

int findOrAddFunctionFileLibrary(EngineContext* ctx, NameKey key, int32_t* index) {
  *index = findLibraryOfKind(ctx, key, LibraryKindFunctionFile);
  if (*index >= 0) return 0;
  int status = makeEntryRoom(ctx);
  if (status != 0) return status;
  *index = ctx->funcTableEntries;
  writeEntry(ctx, *index, FunctionEntryLibrary, key, 0, LibraryKindFunctionFile);
  ctx->funcTableEntries++;
  noteFunctionTableChanged(ctx);
  return 0;
}

int findOrAddLibrary(EngineContext* ctx, const char* name, int32_t length, bool loaded,
                     int32_t* index) {
  // Only the leading identifier part names the library, so geo.lib and geo give the same entry. A
  // negative length relies on the NUL to stop.
  int32_t n = 0;
  while ((length < 0 || n < length) && isIdentifierByte(name[n])) n++;
  NameKey key = 0;
  int status = internName(ctx, name, n, FunctionNameMaxBytes, &key);
  if (status != 0) return status;
  int32_t found = findLibraryEntry(ctx, key);
  if (found < 0) {
    // The table is not grown here, unlike in makeEntryRoom: a full one is reported.
    if (ctx->funcTableEntries >= ctx->funcTableCapacity) return ErrorTooManyUserFunctions;
    found = ctx->funcTableEntries;
    // Word 2 tells loaded (0) from not loaded (-1); neither counts as a use list, whose offset
    // growLibraryUseList stores there later.
    writeEntry(ctx, found, FunctionEntryLibrary, key, loaded ? 0 : -1, 0);
    ctx->funcTableEntries++;
    noteFunctionTableChanged(ctx);
  }
  *index = found;
  return 0;
}

// The use list of a library: its offset, or 0 when it has none.
static int32_t useListOffset(EngineContext* ctx, int32_t library) {
  if (!isLibraryIndex(ctx, library)) return 0;
  // A list is a unit with the header length h, one with the slot count n, the directory from unit
  // 2 on, and n slots from unit h. An offset or length that would reach past the used units counts
  // as no list.
  int32_t offset = functionEntry(ctx, library)[2];
  if (offset <= 0 || offset + 2 > ctx->codeUnitsUsed) return 0;
  int32_t h = int16_t(ctx->codeBase[offset]), n = int16_t(ctx->codeBase[offset + 1]);
  if (h < 3 || n < 0 || offset + h + n > ctx->codeUnitsUsed) return 0;
  return offset;
}

// The pointer goes straight into the code area, so it is stale once the table grows, code is
// discarded or this list is moved.
int16_t* getLibraryUseSlots(EngineContext* ctx, int32_t library, int32_t* slotCount) {
  int32_t offset = useListOffset(ctx, library);
  *slotCount = 0;
  if (offset == 0) return nullptr;
  *slotCount = int16_t(ctx->codeBase[offset + 1]);
  return reinterpret_cast<int16_t*>(ctx->codeBase + offset + int16_t(ctx->codeBase[offset]));
}

const char* getLibraryDirectory(EngineContext* ctx, int32_t library) {
  int32_t offset = useListOffset(ctx, library);
  if (offset == 0) return nullptr;
  const auto* dir = reinterpret_cast<const char*>(ctx->codeBase + offset + 2);
  return dir[0] != 0 ? dir : nullptr;
}

// Bytes of the directory part: up to and including the last '/' or '\\';
// a name without either is taken whole with its NUL.
static int32_t directoryBytes(const char* fileName) {
  if (fileName == nullptr) return 0;
  int32_t n = int32_t(std::strlen(fileName)), d = -1;
  for (int32_t i = 0; i < n; i++)
    if (fileName[i] == '/' || fileName[i] == '\\') d = i + 1;
  return d >= 0 ? d : n + 1;
}

int growLibraryUseList(EngineContext* ctx, int32_t library, int16_t** slots, int32_t* slotCount,
                       const char* fileName) {
  if (!isLibraryIndex(ctx, library)) return ErrorIllegal;
  noteFunctionTableChanged(ctx);
  int32_t offset = useListOffset(ctx, library);
  int32_t h = 3, n = 0;
  int32_t d = 0;
  if (offset != 0) {
    h = int16_t(ctx->codeBase[offset]);
    n = int16_t(ctx->codeBase[offset + 1]);
    d = 2 * (h - 3);
  } else {
    d = directoryBytes(fileName);
    if (d > 2 * 16000) d = 2 * 16000;
    // Leaves at least one zero byte after the directory: 4 bytes give h = 5, so units 2 to 4 hold
    // 6 bytes.
    h = 3 + d / 2;
  }
  // Slots go 16, 32, 64 and so on up to 16384; the next doubling exceeds the int16 count.
  int32_t newN = n < 16 ? n + 16 : 2 * n;
  if (newN > 32767) return ErrorIllegal;  // the count is one int16 unit
  int32_t limit = freeLimit(ctx);
  int32_t used = ctx->codeUnitsUsed;
  // A list at the very end can be extended where it is. Otherwise it is written anew behind the
  // used units and the old copy is left unused.
  bool inPlace = offset != 0 && offset + h + n == used;
  int64_t needed = inPlace ? newN - n : int64_t(h) + newN;
  if (int64_t(used) + 2 * n + d / 2 + 17 >= limit || used + needed > limit)
    return ErrorCodeOverflow;
  uint16_t* code = ctx->codeBase;
  if (!inPlace) {
    uint16_t* list = code + used;
    list[0] = uint16_t(h);
    std::memset(list + 2, 0, 2 * size_t(h - 2));
    if (offset != 0)
      std::memcpy(list + 2, code + offset + 2, 2 * size_t(h - 2));
    else if (fileName != nullptr)
      std::memcpy(list + 2, fileName, size_t(d > 0 && fileName[d - 1] == 0 ? d - 1 : d));
    if (n > 0) std::memcpy(list + h, code + offset + h, 2 * size_t(n));
    functionEntry(ctx, library)[2] = used;
    offset = used;
  }
  code[offset + 1] = uint16_t(newN);
  // 0xFFFF reads as -1 through the int16 slots, so a fresh slot matches no library index.
  for (int32_t k = n; k < newN; k++) code[offset + h + k] = 0xFFFF;
  ctx->codeUnitsUsed = offset + h + newN;
  *slots = reinterpret_cast<int16_t*>(code + offset + h);
  *slotCount = newN;
  return 0;
}

// Looks at direct use only; a library without a list uses nothing.
bool libraryUsesLibrary(EngineContext* ctx, int32_t used, int32_t library) {
  int32_t n = 0;
  const int16_t* slots = getLibraryUseSlots(ctx, library, &n);
  for (int32_t k = 0; k < n; k++)
    if (slots[k] == used) return true;
  return false;
}

int32_t getCurrentLibraryIndex(EngineContext* ctx) {
  if (ctx->frameIndex < 0) return 0;
  int32_t library = frameAt(ctx, ctx->frameIndex)[FrameLibrary];
  // The base frame holds -1: its code resolves names in the base library.
  return library > 0 && library < ctx->funcTableEntries ? library : 0;
}

// ---- names ----

int getFunctionEntryName(EngineContext* ctx, int32_t entry, const char** bytes, int32_t* length) {
  static const char none[] = "(none)";
  static const char base[] = "(base)";
  if (entry < 0) {
    *bytes = none;
    *length = 6;
    return 0;
  }
  if (entry >= ctx->funcTableEntries) return ErrorUndefinedFunction;
  const int32_t* e = functionEntry(ctx, entry);
  // Functions have their name key in word 0, libraries and variables in word 1. A key outside the
  // pool gives (base), as does the 0 of entry 0.
  NameKey key = e[0] < 0 ? e[0] : e[1];
  if (key == 0 || !isPoolKey(ctx, key)) {
    *bytes = base;
    *length = 6;
    return 0;
  }
  int n = 0;
  getNameByKey(ctx, key, bytes, &n);
  *length = n;
  return 0;
}

int getFunctionLibraryName(EngineContext* ctx, int32_t entry, const char** bytes, int32_t* length) {
  if (!isFunctionIndex(ctx, entry)) return ErrorUndefinedFunction;
  int32_t library = entryLibrary(functionEntry(ctx, entry));
  if (library == 0 || !isLibraryIndex(ctx, library) || isFunctionFileLibrary(ctx, library))
    return ErrorSourceNotFound;
  return getFunctionEntryName(ctx, library, bytes, length);
}

// Copies bytes while position + reserve < capacity.
static void appendLimited(char* buffer, int32_t capacity, int32_t* position, const char* bytes,
                          int32_t length, int32_t reserve) {
  // Cuts silently. With capacity 10 and reserve 2 it stops at position 8, leaving one byte for a
  // separator and one for the NUL.
  for (int32_t i = 0; i < length && *position + reserve < capacity; i++)
    buffer[(*position)++] = bytes[i];
}

void formatFunctionPrefix(EngineContext* ctx, int32_t entry, char* buffer, int32_t capacity,
                          int32_t* position) {
  const char* bytes = nullptr;
  int32_t length = 0;
  int32_t file = 0;
  // Gives file> for a private function of a function file, library/ for a function of another
  // named library, and library/. when that one is private; the rest get no prefix.
  if (isLocalFunctionEntry(ctx, entry, &file) &&
      getFunctionEntryName(ctx, file, &bytes, &length) == 0) {
    appendLimited(buffer, capacity, position, bytes, length, 2);
    appendLimited(buffer, capacity, position, ">", 1, 1);
  } else if (getFunctionLibraryName(ctx, entry, &bytes, &length) == 0) {
    appendLimited(buffer, capacity, position, bytes, length, 2);
    appendLimited(buffer, capacity, position, "/", 1, 1);
    if ((uint32_t(functionEntry(ctx, entry)[1]) & EntryPrivate) != 0)
      appendLimited(buffer, capacity, position, ".", 1, 1);
  }
}

void formatQualifiedFunctionName(EngineContext* ctx, int32_t entry, char* buffer, int32_t capacity,
                                 int32_t* position) {
  int32_t pos = position != nullptr ? *position : 0;
  if (buffer == nullptr || capacity <= 0 || pos < 0 || pos >= capacity) return;
  const char* bytes = nullptr;
  int32_t length = 0;
  formatFunctionPrefix(ctx, entry, buffer, capacity, &pos);
  if (isFunctionIndex(ctx, entry)) {
    const int32_t* e = functionEntry(ctx, entry);
    int n = 0;
    // Reserve 3 keeps room for :: and the NUL. A full name can read geo/Shape::area.
    if (e[3] != 0 && isPoolKey(ctx, e[3]) && getNameByKey(ctx, e[3], &bytes, &n) == 0) {
      appendLimited(buffer, capacity, &pos, bytes, n, 3);
      appendLimited(buffer, capacity, &pos, "::", 2, 1);
    }
  }
  if (getFunctionEntryName(ctx, entry, &bytes, &length) == 0)
    appendLimited(buffer, capacity, &pos, bytes, length, 1);
  // The appends above kept at least one byte free, so the NUL fits inside capacity.
  buffer[pos] = 0;
  if (position != nullptr) *position = pos;
}

void getFirstUnlocatedFunctionName(EngineContext* ctx, char buffer[32]) {
  buffer[0] = 0;
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    // Takes the first function still pending; without one the buffer stays an empty string.
    if (e[0] >= 0 || e[2] != -1) continue;
    const char* bytes = nullptr;
    int32_t length = 0;
    getFunctionEntryName(ctx, i, &bytes, &length);
    if (length > 31) length = 31;
    std::memcpy(buffer, bytes, size_t(length));
    buffer[length] = 0;
    return;
  }
}
