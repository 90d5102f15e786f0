// compileAndRunText: command-line and eval text compiled into a temporary
// unit on the data stack. At base level and in a frame of its own the text
// may create variables: the frame's named slots are kept with room for a
// reserve of new ones, 16 at first and doubled for as long as the compiler
// runs out of slots (so that a text of n new names compiles O(log n) times).
#include <algorithm>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/split.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/entry_internal.h"
#include "engine/vm/functable.h"

namespace {

// Descriptor words that must stay free after the slots a reserve adds.
constexpr int32_t SlotReserveMargin = 1024;
constexpr int32_t SlotReserveStep = 16;
constexpr int32_t SlotWords = 1 + FrameNameWords;

bool isBaseFrameIndex(EngineContext* ctx, int32_t fi) {
  return fi >= 0 && frameAt(ctx, fi)[FrameCallerKind] == CodeLocationBaseFrame;
}

char* namedFrameNames(EngineContext* ctx, int32_t fi) {
  int32_t* f = frameAt(ctx, fi);
  return reinterpret_cast<char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
}

bool isAnsName(const char* name) { return std::memcmp(name, "ans", 4) == 0; }

// A link block records the slot it sits in; keep it right when the slot moves.
void moveSlot(EngineContext* ctx, int32_t fi, int32_t from, int32_t to) {
  int32_t* slots = frameAt(ctx, fi) + FrameHeaderWords;
  char* names = namedFrameNames(ctx, fi);
  slots[to] = slots[from];
  std::memmove(names + FrameNameBytes * to, names + FrameNameBytes * from, FrameNameBytes);
  if (isLinkBlock(ctx, slots[to]))
    storeInt32(reinterpret_cast<uint8_t*>(variableBlockData(ctx, slots[to])) + 40, to);
}

// The base frame forgets its variables that hold no value (a cleared
// variable is gone after the next command line), keeping "ans" in slot 0.
void removeEmptyBaseVariables(EngineContext* ctx, int32_t fi) {
  int32_t* f = frameAt(ctx, fi);
  int32_t count = f[FrameSlotCount];
  int32_t kept = 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t slot = frameAt(ctx, fi)[FrameHeaderWords + i];
    bool keep = slot > 0 || (i == 0 && isAnsName(namedFrameNames(ctx, fi)));
    if (!keep) continue;
    if (kept != i) moveSlot(ctx, fi, i, kept);
    kept++;
  }
  char* names = namedFrameNames(ctx, fi);
  for (int32_t i = kept; i < count; i++) {
    f[FrameHeaderWords + i] = -1;
    std::memset(names + FrameNameBytes * i, 0, FrameNameBytes);
  }
  f[FrameSlotCount] = kept;
}

// Gives the frame (named, or without slots) `reserve` free named slots: the
// names and the values above them move up. False when that would leave
// fewer than SlotReserveMargin descriptor words free.
bool reserveFreeSlots(EngineContext* ctx, int32_t fi, int32_t reserve) {
  int32_t* f = frameAt(ctx, fi);
  int32_t m = f[FrameNamedSlots], count = f[FrameSlotCount];
  int32_t shortfall = reserve - (m - count);
  if (shortfall <= 0) return true;
  int64_t added = int64_t(SlotWords) * shortfall;
  if (int64_t(ctx->descCapacity) - ctx->descTop - added < SlotReserveMargin) return false;
  int32_t namesStart = fi + FrameHeaderWords + m;
  int32_t namesEnd = namesStart + FrameNameWords * m;
  int32_t* d = ctx->descBase;
  std::memmove(d + namesEnd + added, d + namesEnd, 4 * size_t(ctx->descTop - namesEnd));
  std::memmove(d + namesStart + shortfall, d + namesStart, 4 * size_t(namesEnd - namesStart));
  for (int32_t i = 0; i < shortfall; i++) d[namesStart + i] = -1;
  std::memset(d + namesEnd + shortfall, 0, 4 * size_t(FrameNameWords) * size_t(shortfall));
  f[FrameNamedSlots] = m + shortfall;
  f[FrameNameTable] = 0;
  ctx->descTop += int32_t(added);
  return true;
}

// A frame of its own that lacks "ans" gets it in slot 0 when a slot is free.
void insertAnsSlot(EngineContext* ctx, int32_t fi) {
  int32_t* f = frameAt(ctx, fi);
  int32_t count = f[FrameSlotCount];
  if (count >= f[FrameNamedSlots]) return;
  char* names = namedFrameNames(ctx, fi);
  for (int32_t i = 0; i < count; i++)
    if (isAnsName(names + FrameNameBytes * i)) return;
  for (int32_t i = count; i > 0; i--) moveSlot(ctx, fi, i - 1, i);
  f[FrameHeaderWords] = -1;
  std::memset(names, 0, FrameNameBytes);
  std::memcpy(names, "ans", 3);
  f[FrameSlotCount] = count + 1;
}

struct TextRequest {
  const char* text;
  int32_t length;
  int32_t nargout;
  bool variablesFromStruct;
  bool collectVariables;
  int32_t library;
  bool newFrame;
  bool compilePending;
  bool readers;
  bool assignAns;
  bool skipFunctionBodies;
  bool saveRunPosition;
  RunPosition caller;  // the run position on entry
};

int openTextFrame(EngineContext* ctx, const TextRequest& r) {
  RunPosition caller = r.caller;
  return enterFunctionFrame(ctx, r.saveRunPosition ? &caller : nullptr, nullptr, r.library, 0,
                            r.collectVariables ? 1 : r.nargout, 0, 0, r.variablesFromStruct ? 1 : 0,
                            0);
}

// The variable table the text compiles against.
struct VariableTable {
  char* names = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;  // 0: no new variables
  int32_t owner = -1;    // frame whose count grows with the new names
};

VariableTable chooseVariableTable(EngineContext* ctx, bool ownsVariables, bool assignAns,
                                  bool newFrame) {
  VariableTable t;
  int32_t fi = ctx->frameIndex;
  if (ownsVariables) {
    if (newFrame && assignAns) insertAnsSlot(ctx, fi);
    const int32_t* f = frameAt(ctx, fi);
    t.names = namedFrameNames(ctx, fi);
    t.count = f[FrameSlotCount];
    t.capacity = f[FrameNamedSlots];
    t.owner = fi;
    return t;
  }
  fi = findVariableFrame(ctx);
  if (fi < 0) return t;
  t.names = const_cast<char*>(frameNameTable(ctx, fi));
  t.count = t.names != nullptr ? frameAt(ctx, fi)[FrameSlotCount] : 0;
  // Text run from a text frame above the base frame (eval in a script) may
  // take the base frame's spare named slots: they exist already, so nothing
  // above them moves.
  if (t.names != nullptr && isBaseFrameIndex(ctx, fi)) {
    t.capacity = frameAt(ctx, fi)[FrameNamedSlots];
    t.owner = fi;
  }
  return t;
}

// Replaces the final end opcode by `variables` and a new end: the unit then
// leaves a struct of its variables. One spare unit was kept for this.
int appendVariablesOpcode(uint16_t* code, int32_t* units) {
  if (*units < 1 || code[*units - 1] != OpcodeEnd) return ErrorIllegal;
  code[*units - 1] = OpcodeVariables;
  code[*units] = OpcodeEnd;
  *units += 1;
  return 0;
}

enum SlotReserve { ReserveNone, ReserveGiven, ReserveRefused };

int32_t growSlotReserve(int32_t reserve) {
  return reserve < INT32_MAX / 2 ? 2 * reserve : INT32_MAX;
}

// One compilation with a slot reserve; *given tells whether the frame's slots
// could be made to hold it.
int compileAttempt(EngineContext* ctx, const TextRequest& r, int32_t reserve, SlotReserve* given) {
  bool baseLevel = isBaseFrameIndex(ctx, ctx->frameIndex);
  bool ownsVariables = baseLevel || r.newFrame;
  if (baseLevel) removeEmptyBaseVariables(ctx, ctx->frameIndex);
  *given = ReserveNone;
  if (ownsVariables) {
    // No more than a unit can use.
    int32_t usable = MaxUnitVariables - frameAt(ctx, ctx->frameIndex)[FrameSlotCount];
    reserve = std::min(reserve, std::max(usable, SlotReserveStep));
    *given = reserveFreeSlots(ctx, ctx->frameIndex, reserve) ? ReserveGiven : ReserveRefused;
  }
  VariableTable table = chooseVariableTable(ctx, ownsVariables, r.assignAns, r.newFrame);
  if (int64_t(ctx->descCapacity) - ctx->descTop <= int64_t(r.length) + FrameHeaderWords)
    return ErrorStackOverflow;
  int32_t start = ctx->dataUsed;
  int32_t reserved = (ctx->dataCapacity - start) / 2;
  if (reserved < 1) return ErrorDataOverflow;
  if (!r.newFrame) {
    int st = openTextFrame(ctx, r);
    if (st) return st;
  }
  ctx->dataUsed = start + reserved;
  ctx->runPosition = RunPosition{CodeLocationDataStack, 0, 8 * start};
  ctx->errorFunction = -1;
  auto* code = reinterpret_cast<uint16_t*>(ctx->dataBase + start);
  int32_t units = 0;
  int32_t count = table.count;
  int st = compileUnit(ctx, r.text, r.length, {code, 4 * reserved - 1, &units},
                       {.library = r.library,
                        .names = table.names,
                        .variableCount = &count,
                        .maxVariables = table.capacity,
                        .unitKind = UnitKindEvalText,
                        .nargout = r.collectVariables ? 0 : r.nargout,
                        .assignAns = r.assignAns,
                        .declareUnknownFunctions = r.readers,
                        .skipFunctionBodies = r.skipFunctionBodies});
  ctx->dataUsed = start;
  // A table as long as a unit's may be: more room does not help.
  if (st == CompileErrorVarTableOverflow && table.capacity >= MaxUnitVariables)
    *given = ReserveNone;
  if (st) return bufferOverflowStatus(ctx, st);
  if (table.owner >= 0) frameAt(ctx, table.owner)[FrameSlotCount] = count;
  if (r.collectVariables) {
    st = appendVariablesOpcode(code, &units);
    if (st) return st;
  }
  return pushCodeValue(ctx, start, units);
}

int compilePendingForText(EngineContext* ctx) {
  int st = compilePendingFunctions(ctx, false);
  if (st == ErrorFunctionNotFound) return 0;
  if (st) popValues(ctx, 1);  // the code value
  return st;
}

// Undoes a failed attempt: at base level every frame goes and the run
// position is nowhere; elsewhere the frames from `mark` up go and the run
// position is the caller's again.
void dropFailedText(EngineContext* ctx, const TextRequest& r, bool baseLevel, int32_t mark) {
  if (baseLevel) {
    unwindFramesToMark(ctx, 0);
    return;
  }
  if (mark > 0 && ctx->frameIndex >= mark) unwindFramesToMark(ctx, mark);
  ctx->runPosition = r.caller;
}

}  // namespace

int growOuterVariableTable(EngineContext* ctx, int32_t extra) {
  VariableTable t = chooseVariableTable(ctx, false, false, false);
  const int32_t fi = t.owner;
  if (fi < 0 || fi >= ctx->frameIndex || extra <= 0) return CompileErrorVarTableOverflow;
  // The frame just above the owner, and nothing in between that may hold a
  // descriptor position.
  int32_t above = ctx->frameIndex;
  for (int32_t g = ctx->frameIndex; g != fi; g = previousFrameIndex(ctx, g)) {
    const int32_t* f = frameAt(ctx, g);
    if (g < 0 || f[FrameFunction] != -1 || f[FrameResumeBuiltin] != 0)
      return CompileErrorVarTableOverflow;
    above = g;
  }
  int32_t* f = frameAt(ctx, fi);
  const int32_t m = f[FrameNamedSlots];
  if (m >= MaxUnitVariables) return CompileErrorVarTableOverflow;
  extra = std::min(std::max(extra, m), MaxUnitVariables - m);
  const int64_t added = int64_t(SlotWords) * extra;
  if (int64_t(ctx->descCapacity) - ctx->descTop - added < SlotReserveMargin) {
    noteShortfall(ctx, ErrorStackOverflow, 4 * (added + SlotReserveMargin));
    return ErrorStackOverflow;
  }
  const int32_t namesStart = fi + FrameHeaderWords + m;
  const int32_t namesEnd = namesStart + FrameNameWords * m;
  int32_t* d = ctx->descBase;
  std::memmove(d + namesEnd + added, d + namesEnd, 4 * size_t(ctx->descTop - namesEnd));
  std::memmove(d + namesStart + extra, d + namesStart, 4 * size_t(namesEnd - namesStart));
  for (int32_t i = 0; i < extra; i++) d[namesStart + i] = -1;
  std::memset(d + namesEnd + extra, 0, 4 * size_t(FrameNameWords) * size_t(extra));
  f[FrameNamedSlots] = m + extra;
  f[FrameNameTable] = 0;
  // Links are distances back: only the frame right above moves away from it.
  frameAt(ctx, above + int32_t(added))[FrameLink] += int32_t(added);
  ctx->frameIndex += int32_t(added);
  ctx->descTop += int32_t(added);
  forgetCallDepth(ctx);
  return 0;
}

int pushCodeValue(EngineContext* ctx, int32_t start, int32_t units) {
  int32_t cells = (2 * units + 7) / 8;
  auto* bytes = reinterpret_cast<uint8_t*>(ctx->dataBase + start);
  std::memset(bytes + 2 * size_t(units), 0, 8 * size_t(cells) - 2 * size_t(units));
  if (ctx->descTop + 3 > ctx->descCapacity) return ErrorStackOverflow;
  if (start != ctx->dataUsed || int64_t(start) + cells > ctx->dataCapacity) return ErrorIllegal;
  commitPush(ctx, 0, cells, cells);
  frameAt(ctx, ctx->frameIndex)[FrameOwnValue] = 1;
  return 0;
}

int bufferOverflowStatus(EngineContext* ctx, int status) {
  constexpr int32_t NameRoomUnits = 130;  // a name of 255 bytes and its length
  if (status == ErrorCodeOverflow && getCodeAreaFreeUnits(ctx) >= NameRoomUnits)
    return ErrorDataOverflow;
  // The statement records take the data stack that the code leaves free.
  if (status == CompileErrorExprTooLarge) return ErrorDataOverflow;
  // The block stack of pass 2 takes the free descriptor stack: running out
  // of it while that stack is small is cured by growing it. (An
  // expression's operator stack, which takes it too, has a fixed nesting
  // limit and reports a stack too small for it as 1 itself.)
  constexpr int64_t NestingRoomWords = 4096;
  bool nesting = status == CompileErrorTooManyNestedBlocks;
  if (nesting && int64_t(ctx->descCapacity) - ctx->descTop < NestingRoomWords)
    return ErrorStackOverflow;
  return status;
}

const char* frameNameTable(EngineContext* ctx, int32_t fi) {
  const int32_t* f = frameAt(ctx, fi);
  int64_t bytes = int64_t(FrameNameBytes) * std::max(0, f[FrameSlotCount]);
  int32_t place = f[FrameNamedSlots] > 0 ? 0 : f[FrameNameTable];
  if (place > 0) {
    if (2 * int64_t(place) + bytes > 2 * int64_t(ctx->codeUnits)) return nullptr;
    return reinterpret_cast<const char*>(ctx->codeBase + place);
  }
  if (place < -1) {
    if (-int64_t(place) + bytes > 8 * int64_t(ctx->dataCapacity)) return nullptr;
    return reinterpret_cast<const char*>(ctx->dataBase) - int64_t(place);
  }
  if (place == 0 && f[FrameNamedSlots] > 0)
    return reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
  return nullptr;
}

int compileAndRunText(EngineContext* ctx, const char* text, int32_t length, int32_t nargout,
                      bool variablesFromStruct, bool collectVariables, int32_t libraryScope,
                      bool newFrame, bool compilePending, bool readers, bool assignAns,
                      bool skipFunctionBodies, bool saveRunPosition) {
  if (text == nullptr || length < 0) length = 0;
  bool hasReader = findBuiltinRecord(ctx, HookKindReadFunction, nullptr, 0, nullptr) != nullptr;
  TextRequest r{text,
                length,
                nargout,
                variablesFromStruct,
                collectVariables,
                libraryScope,
                newFrame,
                compilePending,
                readers || !compilePending || hasReader,
                assignAns,
                skipFunctionBodies,
                saveRunPosition,
                ctx->runPosition};
  int32_t mark = 0;
  if (newFrame) {
    int st = openTextFrame(ctx, r);
    if (st) {
      ctx->runPosition = r.caller;
      return st;
    }
    mark = ctx->frameIndex;
  }
  bool baseLevel = isBaseFrameIndex(ctx, ctx->frameIndex);
  int st = 0;
  for (int32_t reserve = SlotReserveStep;; reserve = growSlotReserve(reserve)) {
    int32_t attemptMark = newFrame ? mark : ctx->descTop;
    SlotReserve given = ReserveNone;
    st = compileAttempt(ctx, r, reserve, &given);
    if (st == 0) break;
    // A refused reserve is cured by growing the descriptor stack: without
    // it a frame of its own has no room for a single variable.
    bool noRoom = st == CompileErrorVarTableOverflow || st == CompileErrorVarNotFound;
    if (noRoom && given == ReserveRefused) st = ErrorStackOverflow;
    if (st != CompileErrorVarTableOverflow || given != ReserveGiven) {
      dropFailedText(ctx, r, baseLevel, attemptMark);
      return st;
    }
    if (!newFrame) dropFailedText(ctx, r, baseLevel, attemptMark);
  }
  if (compilePending) st = compilePendingForText(ctx);
  if (st) dropFailedText(ctx, r, baseLevel, newFrame ? mark : ctx->frameIndex);
  return st;
}
