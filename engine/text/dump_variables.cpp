// dumpvar, the variable listing (source text that rebuilds the variables of
// the current frame, with declaration lines) and `variables`, which shares
// the listing's walk but collects the variables into a struct.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/dump.h"
#include "engine/text/streams.h"
#include "engine/vm/entry_internal.h"
#include "engine/vm/functable.h"

namespace {

constexpr int DumpPrecision = 15;
// Longest variable name dumpvar takes.
constexpr int DumpNameCapacity = 256;

enum Declaration { DeclarationNone, DeclarationGlobal, DeclarationPersistent };

// One variable: in stream mode its declaration line (when marked) and its
// assignment; with a negative fd its value becomes a field of the struct on
// top. block is the heap block of the value, or -1 for none.
int dumpOrCollectVariable(EngineContext* ctx, int fd, int32_t block, const char* name,
                          int nameLength, Declaration declaration) {
  if (fd >= 0 && declaration != DeclarationNone) {
    int st =
        writeStreamText(ctx, fd, declaration == DeclarationGlobal ? "global " : "persistent ", -1);
    if (st == 0) st = writeStreamText(ctx, fd, name, nameLength);
    if (st == 0) st = writeStreamNewline(ctx, fd);
    if (st != 0) return st;
  }
  if (block <= 0) return StatusOk;
  // Fields need interned names: interning before the value is copied keeps
  // a failure from leaving half a struct.
  NameKey key = 0;
  if (fd < 0) {
    int st = internName(ctx, name, nameLength, FrameNameBytes, &key);
    if (st != 0) return st;
  }
  if (ctx->descTop + 4 > ctx->descCapacity) return ErrorStackOverflow;
  int st = pushValueFromBuffer(ctx, variableBlockData(ctx, block));
  if (st != 0) return st;
  if (fd < 0) {
    st = appendElementWithKey(ctx, key);
  } else {
    st = dumpValueAsSource(ctx, streamDumpTarget(fd), name, nameLength, false, DumpPrecision);
  }
  if (st != 0) popValues(ctx, 1);
  return st;
}

int walkGlobals(EngineContext* ctx, int fd) {
  for (int32_t e = 0; e < ctx->funcTableEntries; e++) {
    const int32_t* entry = functionEntry(ctx, e);
    if (entry[0] != FunctionEntryVariable || entry[3] != -1) continue;
    const char* name = nullptr;
    int32_t length = 0;
    getNameByKey(ctx, entry[1], &name, &length);
    if (name == nullptr) continue;
    int st = dumpOrCollectVariable(ctx, fd, entry[2], name, length, DeclarationGlobal);
    if (st != 0) return st;
  }
  return StatusOk;
}

int walkFrame(EngineContext* ctx, int fd, bool withDeclarations) {
  int32_t fi = findVariableFrame(ctx);
  if (fi < 0) return StatusOk;
  int32_t count = frameAt(ctx, fi)[FrameSlotCount];
  for (int32_t i = 0; i < count; i++) {
    const char* names = frameNameTable(ctx, fi);
    if (names == nullptr) return StatusOk;
    const char* name = names + FrameNameBytes * i;
    int length = int(strnlen(name, FrameNameBytes));
    int32_t slot = frameAt(ctx, fi)[FrameHeaderWords + i];
    if (slot <= 0) continue;
    Declaration declaration = DeclarationNone;
    int32_t block = slotValueBlock(ctx, slot);
    int32_t entry = getLinkedVariableEntry(ctx, slot);
    if (isLinkBlock(ctx, slot)) {
      if (entry < 0) continue;
      block = functionEntry(ctx, entry)[2];
      if (withDeclarations)
        declaration =
            functionEntry(ctx, entry)[3] == -1 ? DeclarationGlobal : DeclarationPersistent;
    }
    int st = dumpOrCollectVariable(ctx, fd, block, name, length, declaration);
    if (st != 0) return st;
  }
  return StatusOk;
}

// Reads dumpvar's name argument (at position) into buffer.
int readDumpName(EngineContext* ctx, int position, char* buffer, int* length) {
  int st = getByteString(ctx, position, buffer, DumpNameCapacity, length);
  if (st == ErrorWrongTypeInternal) return ErrorWrongType;
  return st;
}

// Text units a dump takes per data cell of the value, about: a double
// written in full with its comma.
constexpr int64_t DumpUnitsPerCell = 26;

// Moves the text of n units from the tail of the data stack into a new char
// row on top; the row may overlap the text, which moves first.
int pushTextFromTail(EngineContext* ctx, const uint16_t* text, int n) {
  if (n <= 0) return pushCharRow(ctx, 0, nullptr);
  auto* target = reinterpret_cast<uint16_t*>(ctx->dataBase + ctx->dataUsed + arrayHeaderCells(2));
  std::memmove(target, text, 2 * size_t(n));
  // The push clears the row's last cell: its units are put back after.
  uint16_t last[4];
  int from = (n - 1) & ~3, kept = n - from;
  std::memcpy(last, target + from, 2 * size_t(kept));
  uint16_t* row = nullptr;
  int st = pushCharRow(ctx, n, &row);
  if (st != 0) return st;
  std::memcpy(row + from, last, 2 * size_t(kept));
  return StatusOk;
}

// dumpvar with one output: the text is built in the tail of the free data
// stack, fenced off from the values the walk pushes (a container's walk
// keeps copies of its parts there, an inline function's its captured value,
// and an extension type's hook writes its text there; a plain array needs
// nothing), then becomes a char row in
// place of the arguments.
int dumpvarToValue(EngineContext* ctx, int nargin, const char* name, int nameLength) {
  int freeBytes = 0;
  getDataStackFreeSpace(ctx, &freeBytes, nullptr);
  const int32_t flags = valueFlags(ctx, 0);
  const int32_t kind = flags == ValueFlagTypedBlock ? valueInfo(ctx, 0) : 0;
  // An inline function's walk pushes its captured value, of any size.
  bool walks = (flags & ValueFlagContainer) != 0 || kind >= BlockKindFirstExtension ||
               kind == BlockKindInlineFunction;
  int32_t walkCells = walks ? freeBytes / 16 : 128;
  int32_t fenceCells = freeBytes / 8 - walkCells;
  int64_t capacity = int64_t(fenceCells) * 4;
  // Growing once by about what the text takes beats refilling smaller areas.
  int64_t estimate = DumpUnitsPerCell * valueCells(ctx, 0) + 256;
  if (fenceCells <= 0 || capacity < estimate || capacity > INT32_MAX) {
    if (capacity > INT32_MAX) return ErrorObjTooLarge;
    noteShortfall(ctx, ErrorDataOverflow, 2 * (estimate - capacity) + 8 * int64_t(walkCells));
    return ErrorDataOverflow;
  }
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  uint16_t* text = reinterpret_cast<uint16_t*>(ctx->dataBase + ctx->dataCapacity - fenceCells);
  ctx->dataCapacity -= fenceCells;
  int length = 0;
  int st = dumpValueAsSource(ctx, bufferDumpTarget(text, int(capacity), &length), name, nameLength,
                             false, DumpPrecision);
  ctx->dataCapacity += fenceCells;
  if (st != 0) {
    // A full text area asks for twice the room.
    if (st == ErrorDataOverflow) noteShortfall(ctx, ErrorDataOverflow, 2 * int64_t(freeBytes));
    return st;
  }
  // The value went with the dump.
  popValues(ctx, nargin - 1);
  return pushTextFromTail(ctx, text, length);
}

}  // namespace

int replaceTopValueBySource(EngineContext* ctx) { return dumpvarToValue(ctx, 1, nullptr, 0); }

int dumpvar(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin < 1 || nargin > 3 || !isValidPosition(ctx, nargin - 1)) return ErrorBadArgument;
  if (nargout >= 1 && nargin == 3) return ErrorTooManyArgout;
  char name[DumpNameCapacity];
  int nameLength = 0;
  bool named = nargin >= 2;
  if (named) {
    int st = readDumpName(ctx, 1, name, &nameLength);
    if (st != 0) return st;
  }
  if (nargout >= 1) {
    return dumpvarToValue(ctx, nargin, named ? name : nullptr, nameLength);
  }
  int fd = StreamFdOutput;
  if (nargin == 3) {
    int32_t n = 0;
    int st = getIntegerScalar(ctx, 2, false, &n);
    if (st != 0) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
    if (n < 0) return StatusHookNotMyFile;
    fd = n;
    st = checkDescriptorAccess(ctx, fd);
    if (st != 0) return st;
  }
  if (nargout < 0 && !hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  int st = dumpValueAsSource(ctx, streamDumpTarget(fd), named ? name : nullptr, nameLength, false,
                             DumpPrecision);
  if (st != 0) return st;
  popValues(ctx, nargin - 1);
  return nargout < 0 ? pushVoidValue(ctx) : StatusOk;
}

int dumpOrCollectVariables(EngineContext* ctx, int fd, bool withDeclarations, bool globalsOnly) {
  int32_t entry = ctx->descTop;
  if (fd < 0) {
    int st = buildListOrStruct(ctx, 0, false, "", 0);
    if (st != 0) return st;
  }
  int st = globalsOnly ? walkGlobals(ctx, fd) : walkFrame(ctx, fd, withDeclarations);
  if (st != 0 && ctx->descTop > entry) popValues(ctx, (ctx->descTop - entry) / 3);
  return st;
}

int dumpVariablesToStream(EngineContext* ctx, int fd, bool withDeclarations, bool globalsOnly) {
  if (fd < 0) return StatusHookNotMyFile;
  setStreamBuffering(ctx, fd, 1);  // a hint: no provider need take it
  int st = dumpOrCollectVariables(ctx, fd, withDeclarations, globalsOnly);
  setStreamBuffering(ctx, fd, 0);
  return st;
}
