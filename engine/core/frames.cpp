// Call frames: opening a frame binds the arguments into heap blocks, leaving
// one delivers the outputs, unwinding drops frames to a mark or to the
// nearest try handler.
#include "engine/core/frames.h"

#include <algorithm>
#include <cstring>

#include "engine/core/borrow_links.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/planned_frames.h"
#include "engine/core/sandbox_session.h"
#include "engine/core/value_stack.h"
#include "engine/vm/interp.h"

// ---- unit headers ----

static int32_t unitWord(const int16_t* unit, int i) {
  int16_t v;
  std::memcpy(&v, unit + i, 2);
  return v;
}

const char* getUnitNameTable(const int16_t* unitHeader) {
  if ((unitWord(unitHeader, UnitWordFlags) & UnitFlagNoNameTable) != 0) return nullptr;
  if (unitWord(unitHeader, UnitWordVariableCount) <= 0) return nullptr;
  return reinterpret_cast<const char*>(unitHeader + UnitHeaderWords +
                                       std::max(0, unitWord(unitHeader, UnitWordInputCount)));
}

// ---- frame access ----

// A frame without header and without slots (eval text, a command line, a
// code fragment: it holds its code as its own value) runs on the variables
// of the frame below it. Every other frame owns its variables, even when it
// has none: a function or inline function, a named-variables frame, the
// base frame, and the outermost frame of a sandbox, so that sandboxed code
// never reaches a variable of the code that opened the sandbox.
bool usesOuterVariables(EngineContext* ctx, int32_t fi) {
  const int32_t* f = frameAt(ctx, fi);
  if (f[FrameSlotCount] > 0 || f[FrameNamedSlots] > 0) return false;
  if (f[FrameCallerKind] == CodeLocationBaseFrame) return false;
  if (f[FrameOwnValue] == 0 || f[FrameFunction] != -1) return false;
  if (f[FrameSandboxed] == 0) return true;
  int32_t prev = previousFrameIndex(ctx, fi);
  return prev >= 0 && frameAt(ctx, prev)[FrameSandboxed] != 0;
}

int32_t findVariableFrame(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  while (fi >= 0 && usesOuterVariables(ctx, fi)) fi = previousFrameIndex(ctx, fi);
  return fi;
}

// The borrowed value a slot word's block names; 0 for any other word.
static int32_t borrowedTarget(EngineContext* ctx, int32_t block) {
  if (block <= 0 || block >= ctx->heapUnits) return 0;
  return borrowLinkTarget(variableBlockData(ctx, block), variableBlockUnits(ctx, block));
}

bool isLinkBlock(EngineContext* ctx, int32_t block) {
  if (block <= 0 || block >= ctx->heapUnits) return false;
  if ((loadInt32(variableBlockData(ctx, block)) & ValueFlagReference) == 0) return false;
  return borrowedTarget(ctx, block) == 0;
}

bool isBorrowLink(EngineContext* ctx, int32_t block) { return borrowedTarget(ctx, block) > 0; }

int32_t slotValueBlock(EngineContext* ctx, int32_t slotWord) {
  const int32_t target = borrowedTarget(ctx, slotWord);
  return target > 0 ? target : slotWord;
}

int ownSlotValue(EngineContext* ctx, int32_t frameIndex, int32_t n) {
  if (frameIndex < 0) return 0;
  int32_t* frame = frameAt(ctx, frameIndex);
  if (n < 0 || n >= frameSlotLimit(frame)) return 0;
  int32_t* slot = frame + FrameHeaderWords + n;
  const int32_t target = borrowedTarget(ctx, *slot);
  if (target <= 0) return 0;
  const int32_t cells =
      loadInt32(reinterpret_cast<const uint8_t*>(variableBlockData(ctx, target)) + 4);
  int32_t copy = 0;
  // The copy is taken before the link goes: a full heap leaves the slot as
  // it was.
  int status = allocVariableBlock(ctx, cells + 2, &copy);
  if (status != 0) return status;
  std::memcpy(variableBlockData(ctx, copy), variableBlockData(ctx, target), 8 * size_t(cells + 2));
  freeVariableBlock(ctx, *slot);
  *slot = copy;
  return 0;
}

int32_t getLinkedVariableEntry(EngineContext* ctx, int32_t linkBlock) {
  if (!isLinkBlock(ctx, linkBlock)) return -1;
  const uint64_t* data = variableBlockData(ctx, linkBlock);
  int32_t entry = loadInt32(reinterpret_cast<const uint8_t*>(data + 2) + 8);
  if (entry <= 0 || entry >= ctx->funcTableEntries) return -1;
  return functionEntry(ctx, entry)[0] == 1 ? entry : -1;
}

// Function-table word 2 of the global or persistent variable a link leads
// to, or null for a link that names no such entry.
static int32_t* linkedEntryWord(EngineContext* ctx, int32_t linkBlock) {
  int32_t entry = getLinkedVariableEntry(ctx, linkBlock);
  return entry < 0 ? nullptr : functionEntry(ctx, entry) + 2;
}

int32_t* resolveSlotWord(EngineContext* ctx, int32_t frameIndex, int32_t n) {
  if (frameIndex < 0) return nullptr;
  int32_t* frame = frameAt(ctx, frameIndex);
  if (n < 0 || n >= frameSlotLimit(frame)) return nullptr;
  int32_t* slot = frame + FrameHeaderWords + n;
  if (*slot <= 0 || *slot >= ctx->heapUnits ||
      (loadInt32(variableBlockData(ctx, *slot)) & ValueFlagReference) == 0)
    return slot;
  // A borrowed value reads where it lies.
  if (isBorrowLink(ctx, *slot))
    return reinterpret_cast<int32_t*>(variableBlockData(ctx, *slot)) + BorrowLinkTargetWord;
  return linkedEntryWord(ctx, *slot);
}

void freeFrameSlots(EngineContext* ctx, int32_t frameIndex, int32_t from) {
  int32_t* frame = frameAt(ctx, frameIndex);
  int32_t* slots = frame + FrameHeaderWords;
  const int32_t limit = frameSlotLimit(frame);
  from = std::max(0, from);
  if (from >= limit) return;
  freeVariableBlocks(ctx, slots + from, limit - from);
  for (int32_t s = from; s < limit; s++) slots[s] = -1;
}

// ---- call depth ----

// Frames from fi down to the bottom, fi included. The depth of the innermost
// frame is remembered as frames are entered and left, so that a call does
// not count the frames below it; anything else that changes the frame chain
// forgets it (depthCount 0) and the next call counts once.
static int32_t frameDepth(EngineContext* ctx, int32_t fi) {
  if (fi < 0) return 0;
  if (ctx->depthCount > 0 && ctx->depthFrame == fi) return ctx->depthCount;
  int32_t n = 0;
  for (int32_t g = fi; g >= 0; g = previousFrameIndex(ctx, g)) n++;
  ctx->depthFrame = fi;
  ctx->depthCount = n;
  return n;
}

void forgetCallDepth(EngineContext* ctx) { ctx->depthCount = 0; }

int32_t countCallDepth(EngineContext* ctx) { return frameDepth(ctx, ctx->frameIndex); }

int32_t getRecursionLimit(EngineContext* ctx) {
  return ctx->recursionLimit > 0 ? ctx->recursionLimit : DefaultRecursionLimit;
}

void setRecursionLimit(EngineContext* ctx, int32_t limit) {
  ctx->recursionLimit = limit > 0 ? limit : 0;
}

// A new frame would nest deeper than the limit allows: runaway recursion
// ends with its own error instead of growing memory until none is left.
static int checkCallDepth(EngineContext* ctx) {
  return frameDepth(ctx, ctx->frameIndex) >= getRecursionLimit(ctx) ? ErrorRecursionLimit : 0;
}

// First descriptor word above a frame's slots (and names).
static int32_t frameValuesStart(EngineContext* ctx, int32_t frameIndex) {
  return frameIndex + FrameHeaderWords + frameSlotAreaWords(frameAt(ctx, frameIndex));
}

// Drops every value above the innermost frame's slots, frees its slots and
// pops it.
static void popInnermostFrame(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  ctx->dataUsed -= int32_t(cellsOfDescriptors(ctx, frameValuesStart(ctx, fi), ctx->descTop));
  freeFrameSlots(ctx, fi, 0);
  ctx->descTop = fi;
  ctx->frameIndex = previousFrameIndex(ctx, fi);
  noteFrameLeft(ctx, fi);
  noteSandboxFrameLeft(ctx, fi, true);
}

// ---- entering a frame ----

namespace {

// Classes of argument values in the binding plan.
constexpr int32_t ArgMarker = -1;    // a named-argument marker
constexpr int32_t ArgGathered = -2;  // collected into varargin
constexpr int32_t ArgNamed = -3;     // value of a named argument
constexpr int32_t NoArg = -1;        // slot plan: nothing bound

struct FrameEntry {
  const int16_t* unit = nullptr;  // null: the frame has no header
  int32_t unitFlags = 0, variableCount = 0, inputCount = 0, outputCount = 0;
  bool inline_ = false;
  bool sandboxedValue = false;         // an inline value made by sandboxed code
  bool withHeader = false;             // a unit header was given (define units too)
  const uint64_t* captured = nullptr;  // PackedValue carried by an inline value
  int32_t borrowFrom = 0;              // heap index of that value when it is borrowed
  int32_t stackArgs = 0;               // argument values on the stack, markers included
  int32_t args = 0;                    // stackArgs plus the captured value
  int32_t firstArgDesc = 0;            // descriptor word of the deepest stack argument
  int32_t frameStart = 0;
  int32_t slots = 0;  // slots bound from the unit
  int32_t markers = 0;
  int32_t gathered = -1;  // values gathered into varargin; -1 no varargin
  int32_t listCells = 0;  // data cells of the varargin list
  int32_t requested = 0, outputs = 0;
  int32_t keptValues = 0;  // values that stay above the frame
  int32_t tempBase = 0;    // scratch words in the free descriptor stack
};

}  // namespace

// Descriptor and data of argument a (0 first; the captured value, when there
// is one, is argument 0). argCell holds the data cell of each stack argument.
static void argumentAt(EngineContext* ctx, const FrameEntry& e, int32_t a, int32_t* desc,
                       const uint64_t** data) {
  int32_t c = e.captured != nullptr ? 1 : 0;
  if (a < c) {
    std::memcpy(desc, e.captured, 12);
    *data = e.captured + 2;
    return;
  }
  const int32_t* d = ctx->descBase + e.firstArgDesc + 3 * (a - c);
  std::memcpy(desc, d, 12);
  *data = ctx->dataBase + ctx->descBase[e.tempBase + a];
}

static bool isMarkerFlags(int32_t flags) { return flags == ValueFlagNamedArgMarker; }

// Compares a NameKey's text with a 32-byte NUL-padded name.
static bool nameMatches(EngineContext* ctx, NameKey key, const char* name) {
  const char* text;
  int length;
  if (getNameByKey(ctx, key, &text, &length) != 0 || length > FrameNameBytes) return false;
  if (std::memcmp(name, text, size_t(length)) != 0) return false;
  return length == FrameNameBytes || name[length] == 0;
}

// Input whose name is the key's text; -1 when none.
static int32_t findNamedInput(EngineContext* ctx, const FrameEntry& e, NameKey key) {
  const char* names = getUnitNameTable(e.unit);
  if (names == nullptr) return -1;
  for (int32_t k = 0; k < e.inputCount; k++) {
    int32_t slot = unitWord(e.unit, UnitHeaderWords + k);
    if (slot < 0 || slot >= e.variableCount) continue;
    if (nameMatches(ctx, key, names + FrameNameBytes * slot)) return k;
  }
  return -1;
}

// Classifies every argument: the input it binds to, a marker, a named value
// or a gathered varargin value. Scratch: argCell[args], argClass[args].
static int classifyArguments(EngineContext* ctx, FrameEntry& e) {
  int32_t* argCell = ctx->descBase + e.tempBase;
  int32_t* argClass = argCell + e.args;
  int32_t c = e.captured != nullptr ? 1 : 0;
  int32_t cell = ctx->dataUsed - int32_t(cellsOfDescriptors(ctx, e.firstArgDesc, ctx->descTop));
  for (int32_t a = c; a < e.args; a++) {
    argCell[a] = cell;
    cell += ctx->descBase[e.firstArgDesc + 3 * (a - c) + 1];
  }
  e.markers = 0;
  for (int32_t a = c; a < e.args; a++) {
    if (!isMarkerFlags(ctx->descBase[e.firstArgDesc + 3 * (a - c)])) continue;
    if (a + 1 >= e.args) return 130;  // a marker without its value
    e.markers++;
    a++;
  }
  if ((e.unitFlags & UnitFlagVarargin) == 0 && e.args - e.markers > e.inputCount) return 124;
  int32_t positional = e.args - 2 * e.markers;
  bool varargin = (e.unitFlags & UnitFlagVarargin) != 0 && e.inputCount > 0;
  int32_t kept = std::max(0, e.inputCount - 1 - e.markers);
  e.gathered = varargin ? std::max(0, positional - kept) : -1;
  int32_t position = 0, seen = 0;
  e.listCells = 0;
  for (int32_t a = 0; a < e.args; a++) {
    int32_t desc[3];
    const uint64_t* data;
    argumentAt(ctx, e, a, desc, &data);
    if (a >= c && isMarkerFlags(desc[0])) {
      argClass[a] = ArgMarker;
      argClass[a + 1] = ArgNamed;
      position += 2;
      a++;
    } else if (varargin && seen++ >= kept) {
      argClass[a] = ArgGathered;
      e.listCells += ContainerHeaderCells + desc[1];
    } else {
      argClass[a] = position++;
    }
  }
  return 0;
}

// Binds the slot of input k to argument a (e.args stands for the varargin
// list); an input slot of -1 discards the value.
static int planSlot(const FrameEntry& e, int32_t* slotArg, int32_t k, int32_t a) {
  if (k < 0 || k >= e.inputCount) return 124;
  int32_t slot = unitWord(e.unit, UnitHeaderWords + k);
  if (slot < 0) return 0;
  if (slot >= e.slots) return ErrorIllegal;
  if (slotArg[slot] != NoArg) return 131;
  slotArg[slot] = a;
  return 0;
}

// Decides which argument each slot receives, from the last argument to the
// first. Scratch: slotArg[slots] after the argument tables.
static int planBinding(EngineContext* ctx, FrameEntry& e) {
  int32_t* argClass = ctx->descBase + e.tempBase + e.args;
  int32_t* slotArg = argClass + e.args;
  for (int32_t s = 0; s < e.slots; s++) slotArg[s] = NoArg;
  if (e.gathered >= 0) {
    int status = planSlot(e, slotArg, e.inputCount - 1, e.args);
    if (status != 0) return status;
  }
  for (int32_t a = e.args - 1; a >= 0; a--) {
    int32_t k = argClass[a];
    if (k == ArgMarker || k == ArgGathered) continue;
    if (k == ArgNamed) {
      int32_t marker = e.firstArgDesc + 3 * (a - 1 - (e.args - e.stackArgs));
      k = findNamedInput(ctx, e, ctx->descBase[marker + 2]);
      if (k < 0) return 130;
    }
    int status = planSlot(e, slotArg, k, a);
    if (status != 0) return status;
  }
  return 0;
}

// Writes a value into its variable block in PackedValue layout.
static void writeVariableBlock(EngineContext* ctx, int32_t block, const int32_t* desc,
                               const uint64_t* data) {
  uint64_t* b = variableBlockData(ctx, block);
  int32_t words[4] = {desc[0], desc[1], desc[2], 0};
  std::memcpy(b, words, 16);
  if (desc[1] > 0) std::memcpy(b + 2, data, 8 * size_t(desc[1]));
}

// The varargin list: the gathered values as unnamed records, in order.
static void writeVararginList(EngineContext* ctx, const FrameEntry& e, int32_t block) {
  const int32_t* argClass = ctx->descBase + e.tempBase + e.args;
  uint64_t* b = variableBlockData(ctx, block);
  int32_t head[4] = {ValueFlagContainer, e.listCells, ContainerKindList, 0};
  std::memcpy(b, head, 16);
  uint64_t* out = b + 2;
  for (int32_t a = 0; a < e.args; a++) {
    if (argClass[a] != ArgGathered) continue;
    int32_t desc[3];
    const uint64_t* data;
    argumentAt(ctx, e, a, desc, &data);
    int32_t rec[4] = {desc[0], desc[1], desc[2], 0};
    std::memcpy(out, rec, 16);
    if (desc[1] > 0) std::memcpy(out + 2, data, 8 * size_t(desc[1]));
    out += ContainerHeaderCells + desc[1];
  }
}

// Allocates and fills every planned block before anything on the stacks
// moves; on a heap overflow the blocks taken so far are freed again, so the
// arguments stay where they were and the call can run again after growth.
static int allocateBoundBlocks(EngineContext* ctx, const FrameEntry& e) {
  int32_t* slotArg = ctx->descBase + e.tempBase + 2 * e.args;
  for (int32_t s = 0; s < e.slots; s++) {
    int32_t a = slotArg[s];
    if (a == NoArg) continue;
    int32_t desc[3];
    const uint64_t* data = nullptr;
    if (a == e.args) {
      desc[1] = e.listCells;
    } else {
      argumentAt(ctx, e, a, desc, &data);
    }
    const bool borrowed = a == 0 && e.borrowFrom > 0;
    int32_t block;
    int status = allocVariableBlock(ctx, borrowed ? BorrowLinkUnits : desc[1] + 2, &block);
    if (status != 0) {
      for (int32_t t = 0; t < s; t++) freeVariableBlock(ctx, slotArg[t]);
      return status;
    }
    if (borrowed) {
      writeBorrowLink(variableBlockData(ctx, block), e.borrowFrom);
      forgetElementWalkIn(ctx, e.borrowFrom);
    } else if (a == e.args) {
      writeVararginList(ctx, e, block);
    } else {
      writeVariableBlock(ctx, block, desc, data);
    }
    slotArg[s] = block;
  }
  return 0;
}

static bool pointerWithin(const void* p, const void* base, int64_t bytes) {
  auto u = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(base);
  return u >= b && u < b + uint64_t(bytes);
}

// Frame word 21 for a unit's name table.
[[gnu::always_inline]] static inline int32_t nameTablePlace(EngineContext* ctx,
                                                            const int16_t* unit) {
  const char* names = unit != nullptr ? getUnitNameTable(unit) : nullptr;
  if (names == nullptr) return -1;
  if (pointerWithin(names, ctx->codeBase, 2 * int64_t(ctx->codeUnits)))
    return int32_t(reinterpret_cast<const uint16_t*>(names) - ctx->codeBase);
  if (pointerWithin(names, ctx->dataBase, 8 * int64_t(ctx->dataCapacity)))
    return -int32_t(names - reinterpret_cast<const char*>(ctx->dataBase));
  return -1;
}

// Function-table index of the function whose compiled unit this is; -1 when
// the unit is not a function's unit in the code area.
static int32_t functionOfUnit(EngineContext* ctx, const int16_t* unit) {
  if (unit == nullptr || !pointerWithin(unit, ctx->codeBase, 2 * int64_t(ctx->codeUnits)))
    return -1;
  auto offset = int32_t(reinterpret_cast<const uint16_t*>(unit) - ctx->codeBase);
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) {
    const int32_t* entry = functionEntry(ctx, i);
    if (entry[0] < 0 && entry[2] == offset) return i;
  }
  return -1;
}

// A breakpoint at the first line of the function entered stops there.
static bool hasEntryBreakpoint(EngineContext* ctx, const int16_t* unit) {
  if (ctx->breakpointCount <= 0 || ctx->breakpointList <= 0) return false;
  if (unitWord(unit, getUnitHeaderLength(unit)) != 343) return false;
  int32_t function = functionOfUnit(ctx, unit);
  if (function < 0) return false;
  const auto* entries =
      reinterpret_cast<const uint8_t*>(variableBlockData(ctx, ctx->breakpointList));
  for (int32_t i = 0; i < ctx->breakpointCount; i++)
    if (loadInt32(entries + 8 * i) == function && loadInt32(entries + 8 * i + 4) <= 0) return true;
  return false;
}

[[gnu::always_inline]] static inline void writeFrameHeader(EngineContext* ctx, const FrameEntry& e,
                                                           int32_t* w, const RunPosition* caller,
                                                           int32_t libraryScope,
                                                           int32_t methodClass, int32_t positional,
                                                           uint8_t resumeBuiltin, int32_t place) {
  const int32_t* prev = ctx->frameIndex >= 0 ? frameAt(ctx, ctx->frameIndex) : nullptr;
  int32_t step = 0;
  if (e.withHeader && prev != nullptr && prev[FrameStepState] == 3) step = 2;
  if (e.withHeader && e.unit != nullptr && ctx->breakpointCount > 0 &&
      hasEntryBreakpoint(ctx, e.unit))
    step = 2;
  // Each word is stored once, in order (no block clear before the stores).
  static_assert(FrameHeaderWords == 22 && FrameTryKind == 3 && FrameTryPc == 4 &&
                    FrameTryKeep == 5 && FrameDebugKind == 7 && FrameDebugPc == 8 &&
                    FrameNamedSlots == 15,
                "every header word is written below");
  w[FrameCallerKind] = caller != nullptr ? caller->kind : 0;
  w[FrameCallerPc] = caller != nullptr ? caller->pc : 0;
  w[FrameLink] = e.frameStart - ctx->frameIndex;
  w[FrameTryKind] = 0;
  w[FrameTryPc] = 0;
  w[FrameTryKeep] = 0;
  w[FrameOwnValue] = e.inline_ ? 1 : 0;
  w[FrameDebugKind] = 0;
  w[FrameDebugPc] = 0;
  w[FrameLibrary] = libraryScope;
  w[FrameMethodClass] = methodClass;
  w[FrameSlotCount] = e.slots;
  w[FrameRequested] = e.requested;
  w[FrameNargin] = positional;
  w[FrameOutputs] = e.outputs;
  w[FrameNamedSlots] = 0;
  w[FrameResumeBuiltin] = resumeBuiltin != 0 ? 1 : 0;
  w[FrameSandboxed] = caller != nullptr && prev != nullptr ? prev[FrameSandboxed] : 0;
  w[FrameLine] = -1;
  w[FrameFunction] = e.inline_ ? -2 : -1;
  w[FrameStepState] = step;
  w[FrameNameTable] = place;
}

// Moves the descriptors of the values that stay (the inline value, the
// arguments of a frame without header) above the new header and slots.
static void liftKeptDescriptors(EngineContext* ctx, const FrameEntry& e, int32_t slotArea) {
  if (e.keptValues > 0)
    std::memmove(ctx->descBase + e.frameStart + FrameHeaderWords + slotArea,
                 ctx->descBase + e.frameStart, 12 * size_t(e.keptValues));
}

static void finishEntry(EngineContext* ctx, const FrameEntry& e, int32_t slotArea) {
  const int32_t below = frameDepth(ctx, ctx->frameIndex);
  ctx->descTop = e.frameStart + FrameHeaderWords + slotArea + 3 * e.keptValues;
  ctx->frameIndex = e.frameStart;
  ctx->depthFrame = e.frameStart;
  ctx->depthCount = below + 1;
  if (ctx->profilingOn && ctx->profiledFunction >= 0 && e.unit != nullptr &&
      functionOfUnit(ctx, e.unit) == ctx->profiledFunction)
    ctx->profiledCurrentLine = -1;
}

// A frame whose slots and names come from the struct on top.
static int enterNamedVariablesFrame(EngineContext* ctx, FrameEntry& e, const RunPosition* caller,
                                    int32_t libraryScope, int32_t methodClass, int32_t nargout,
                                    uint8_t resume) {
  if (ctx->descTop < 3) return ErrorIllegal;
  if (valueFlags(ctx, 0) != ValueFlagContainer || valueInfo(ctx, 0) != ContainerKindStruct)
    return ErrorWrongTypeInternal;
  const uint64_t* data = dataAt(ctx, 0);
  int32_t cells = valueCells(ctx, 0), m = 0;
  for (int32_t at = 0; at + ContainerHeaderCells <= cells; m++)
    at += ContainerHeaderCells + loadInt32(reinterpret_cast<const uint8_t*>(data + at) + 4);
  e.frameStart = ctx->descTop - 3;
  int32_t slotArea = m * (1 + FrameNameWords);
  int32_t finalTop = e.frameStart + FrameHeaderWords + slotArea;
  e.tempBase = std::max(ctx->descTop, finalTop);
  if (finalTop > ctx->descCapacity || int64_t(e.tempBase) + m > ctx->descCapacity)
    return ErrorStackOverflow;
  int32_t* blocks = ctx->descBase + e.tempBase;
  const uint64_t* rec = data;
  for (int32_t s = 0; s < m; s++) {
    int32_t head[4];
    std::memcpy(head, rec, 16);
    int status = allocVariableBlock(ctx, head[1] + 2, &blocks[s]);
    if (status != 0) {
      for (int32_t t = 0; t < s; t++) freeVariableBlock(ctx, blocks[t]);
      return status;
    }
    writeVariableBlock(ctx, blocks[s], head, rec + ContainerHeaderCells);
    rec += ContainerHeaderCells + head[1];
  }
  // Names: read the keys before the name area overwrites the struct's
  // descriptor; the records themselves stay in the data stack until the end.
  int32_t* w = frameAt(ctx, e.frameStart);
  char* names = reinterpret_cast<char*>(w + FrameHeaderWords + m);
  rec = data;
  for (int32_t s = 0; s < m; s++) {
    int32_t head[4];
    std::memcpy(head, rec, 16);
    const char* text = nullptr;
    int length = 0;
    char* name = names + FrameNameBytes * s;
    std::memset(name, 0, FrameNameBytes);
    if (head[3] != 0 && getNameByKey(ctx, head[3], &text, &length) == 0)
      std::memcpy(name, text, size_t(std::min(length, FrameNameBytes)));
    rec += ContainerHeaderCells + head[1];
  }
  ctx->dataUsed -= cells;
  e.slots = m;
  e.requested = nargout >= 0 ? nargout : -2;
  e.outputs = e.requested < 0 ? 1 : e.requested;
  e.keptValues = 0;
  writeFrameHeader(ctx, e, w, caller, libraryScope, methodClass, 0, resume, 0);
  w[FrameNamedSlots] = m;
  std::memcpy(w + FrameHeaderWords, blocks, 4 * size_t(m));
  finishEntry(ctx, e, slotArea);
  return 0;
}

// Reads the unit header and checks the counts against it.
static int readUnitHeader(FrameEntry& e, int32_t nargout) {
  e.unitFlags = unitWord(e.unit, UnitWordFlags);
  e.variableCount = unitWord(e.unit, UnitWordVariableCount);
  e.inputCount = unitWord(e.unit, UnitWordInputCount);
  e.outputCount = unitWord(e.unit, UnitWordOutputCount);
  if (e.variableCount < 0 || e.inputCount < 0 || e.outputCount < 0) return ErrorIllegal;
  if ((e.unitFlags & UnitFlagDefine) != 0) {
    if (e.args > 0) return 124;
    if (nargout > 1) return 126;
    e.slots = 0;
    e.outputCount = 1;
    return 0;
  }
  if ((e.unitFlags & UnitFlagVarargout) == 0 && nargout > e.outputCount) return 126;
  e.slots = e.variableCount;
  return 0;
}

// The callee is the inline-function value right below the arguments; its
// captured value lies at heap index borrowFrom when that is above 0.
static int readInlineCallee(EngineContext* ctx, FrameEntry& e, int32_t nargout,
                            int32_t borrowFrom) {
  if (!areValuesAboveFrame(ctx, int64_t(e.stackArgs) + 1)) return ErrorIllegal;
  const uint16_t* unit;
  const char* text;
  int textLength;
  const void* captured;
  int status = getInlineFunctionParts(ctx, e.stackArgs, &unit, &text, &textLength, &captured);
  if (status != 0) return status;
  e.inline_ = true;
  e.firstArgDesc = ctx->descTop - 3 * e.stackArgs;
  e.frameStart = e.firstArgDesc - 3;
  const auto* header = reinterpret_cast<const int16_t*>(unit);
  e.sandboxedValue = (unitWord(header, UnitWordFlags) & UnitFlagSandboxed) != 0;
  if ((unitWord(header, UnitWordFlags) & UnitFlagDefine) != 0) {
    if (e.stackArgs > 0) return 124;
    if (nargout != -1 && nargout != 1) return 126;
    e.outputCount = 1;  // entered without header
    return 0;
  }
  e.unit = header;
  e.captured = static_cast<const uint64_t*>(captured);
  if (borrowFrom > 0) {
    if (captured != nullptr || borrowFrom >= ctx->heapUnits) return ErrorIllegal;
    e.captured = variableBlockData(ctx, borrowFrom);
    e.borrowFrom = borrowFrom;
  }
  return 0;
}

static void setOutputCounts(FrameEntry& e, int32_t nargout, bool isDefine) {
  if (nargout >= 0) {
    e.requested = nargout;
  } else {
    e.requested = isDefine ? 1 : (e.outputCount >= 1 ? -1 : -2);
  }
  if ((e.unitFlags & UnitFlagVarargout) != 0 && !isDefine) {
    e.outputs = e.outputCount - 1;
  } else {
    e.outputs = e.requested < 0 ? 1 : e.requested;
  }
}

// Too many inputs or outputs for an inline value: the message tells how many
// it takes (named functions are named by their callers, which know it).
static int reportInlineCounts(EngineContext* ctx, const FrameEntry& e, int status,
                              int32_t nargout) {
  if ((status != ErrorTooManyArgin && status != ErrorTooManyArgout) || !e.inline_ ||
      e.unit == nullptr)
    return status;
  int32_t captured = e.captured != nullptr ? 1 : 0;
  bool inputs = status == ErrorTooManyArgin;
  int32_t given = inputs ? e.stackArgs - e.markers : nargout;
  int32_t most = inputs ? e.inputCount - captured : e.outputCount;
  return reportArgumentCounts(ctx, status, "@<anonymous>", 12, given, 0, most);
}

static int32_t countStackMarkers(EngineContext* ctx, const FrameEntry& e) {
  int32_t markers = 0;
  for (int32_t a = 0; a + 1 < e.stackArgs; a++)
    if (isMarkerFlags(ctx->descBase[e.firstArgDesc + 3 * a])) markers++, a++;
  return markers;
}

// Whether the descriptor stack holds a frame entered at frameStart (its
// header, slot area and the kept values lifted above them) and the entry's
// work tables of tempWords, which start above both the frame and the top;
// *tempBase is where they start.
static bool frameWordsFit(EngineContext* ctx, int64_t top, int64_t frameStart, int32_t slotArea,
                          int32_t keptValues, int64_t tempWords, int32_t* tempBase) {
  const int64_t finalTop = frameStart + FrameHeaderWords + slotArea + 3 * int64_t(keptValues);
  const int64_t base = std::max(top, finalTop);
  if (finalTop > ctx->descCapacity || base + tempWords > ctx->descCapacity) return false;
  *tempBase = int32_t(base);
  return true;
}

static int enterFrame(EngineContext* ctx, const RunPosition* callerPosition,
                      const int16_t* unitHeader, int32_t libraryScope, int32_t methodClass,
                      int32_t nargout, int32_t nargin, uint8_t calleeIsInlineValue,
                      uint8_t variablesFromStruct, uint8_t resumeBuiltin, int32_t borrowFrom) {
  FrameEntry e;
  if (!areValuesAboveFrame(ctx, nargin)) return ErrorIllegal;
  if (int st = checkCallDepth(ctx); st != 0) return st;
  e.stackArgs = nargin;
  if (variablesFromStruct != 0) {
    if (calleeIsInlineValue != 0 || nargin != 0) return ErrorIllegal;
    return enterNamedVariablesFrame(ctx, e, callerPosition, libraryScope, methodClass, nargout,
                                    resumeBuiltin);
  }
  e.firstArgDesc = ctx->descTop - 3 * nargin;
  e.frameStart = e.firstArgDesc;
  int status = 0;
  bool isDefine = false;
  if (calleeIsInlineValue != 0) {
    status = readInlineCallee(ctx, e, nargout, borrowFrom);
    isDefine = e.unit == nullptr;
  } else {
    e.unit = unitHeader;
  }
  if (status != 0) return status;
  e.withHeader = e.unit != nullptr;
  e.args = e.stackArgs + (e.captured != nullptr ? 1 : 0);
  if (e.unit != nullptr) {
    status = readUnitHeader(e, nargout);
    if (status != 0) return reportInlineCounts(ctx, e, status, nargout);
    isDefine = isDefine || (e.unitFlags & UnitFlagDefine) != 0;
  }
  setOutputCounts(e, nargout, isDefine);

  bool binds = e.unit != nullptr && !isDefine;
  e.keptValues = binds ? (e.inline_ ? 1 : 0) : e.stackArgs + (e.inline_ ? 1 : 0);
  int32_t slotArea = e.slots;
  int64_t tempWords = binds ? 2 * int64_t(e.args) + e.slots : 0;
  if (!frameWordsFit(ctx, ctx->descTop, e.frameStart, slotArea, e.keptValues, tempWords,
                     &e.tempBase))
    return ErrorStackOverflow;

  int32_t positional;
  if (binds) {
    status = classifyArguments(ctx, e);
    if (status != 0) return reportInlineCounts(ctx, e, status, nargout);
    status = planBinding(ctx, e);
    if (status == 0) status = allocateBoundBlocks(ctx, e);
    if (status != 0) return status;
    positional = e.args - 2 * e.markers;
    // Every argument is bound (or discarded): its data leaves the stack.
    ctx->dataUsed -= int32_t(cellsOfDescriptors(ctx, e.firstArgDesc, ctx->descTop));
  } else {
    positional = e.stackArgs - 2 * countStackMarkers(ctx, e);
  }
  liftKeptDescriptors(ctx, e, slotArea);
  int32_t* w = frameAt(ctx, e.frameStart);
  if (binds)
    std::memcpy(w + FrameHeaderWords, ctx->descBase + e.tempBase + 2 * e.args, 4 * size_t(e.slots));
  writeFrameHeader(ctx, e, w, callerPosition, libraryScope, methodClass, positional, resumeBuiltin,
                   nameTablePlace(ctx, e.slots > 0 ? e.unit : nullptr));
  // A function value made by sandboxed code runs sandboxed wherever it is
  // called from.
  if (e.sandboxedValue) w[FrameSandboxed] = 1;
  finishEntry(ctx, e, slotArea);
  return 0;
}

int checkFrameRoom(EngineContext* ctx, const int16_t* unit, int32_t nargin, int32_t moreArgs,
                   int64_t moreHeapUnits) {
  if (nargin < 0 || moreArgs < 0 || (nargin > 0 && !isValidPosition(ctx, nargin - 1)))
    return ErrorIllegal;
  const int32_t slots = std::max<int32_t>(unitWord(unit, UnitWordVariableCount), 0);
  const int64_t args = int64_t(nargin) + moreArgs;
  int32_t tempBase = 0;
  if (!frameWordsFit(ctx, ctx->descTop + 3 * int64_t(moreArgs), ctx->descTop - 3 * int64_t(nargin),
                     slots, 0, 2 * args + slots, &tempBase))
    return ErrorStackOverflow;
  // Each value's block: its head and cells after a header unit. One free
  // run that takes them all side by side takes them one by one too, as
  // each goes to the first run that fits.
  int64_t units = moreHeapUnits;
  for (int32_t p = 0; p < nargin; p++) units += std::max(valueCells(ctx, p), 0) + 3;
  if (units <= 1) return 0;
  if (units - 1 > int64_t(HeapSizeMask)) return ErrorHeapOverflow;
  const uint8_t largeFreed = ctx->largeBlockFreed;
  int32_t block = 0;
  const int st = allocVariableBlock(ctx, int32_t(units - 1), &block);
  if (st != 0) return st;
  freeVariableBlock(ctx, block);
  ctx->largeBlockFreed = largeFreed;
  return 0;
}

int enterFunctionFrame(EngineContext* ctx, const RunPosition* callerPosition,
                       const int16_t* unitHeader, int32_t libraryScope, int32_t methodClass,
                       int32_t nargout, int32_t nargin, uint8_t calleeIsInlineValue,
                       uint8_t variablesFromStruct, uint8_t resumeBuiltin) {
  return enterFrame(ctx, callerPosition, unitHeader, libraryScope, methodClass, nargout, nargin,
                    calleeIsInlineValue, variablesFromStruct, resumeBuiltin, 0);
}

int enterInlineFrameBorrowing(EngineContext* ctx, const RunPosition* callerPosition,
                              int32_t libraryScope, int32_t nargout, int32_t nargin,
                              uint8_t resumeBuiltin, int32_t capturedBlock) {
  return enterFrame(ctx, callerPosition, nullptr, libraryScope, 0, nargout, nargin, 1, 0,
                    resumeBuiltin, capturedBlock);
}

// Orders inputs by slot (an input without slot first); false when two
// inputs share a slot, which the general entry reports.
static bool sortInputsBySlot(const int32_t* slotOf, int32_t* order, int32_t n) {
  for (int32_t a = 0; a < n; a++) {
    int32_t k = a;
    for (; k > 0 && slotOf[order[k - 1]] >= slotOf[a]; k--) {
      if (slotOf[order[k - 1]] == slotOf[a] && slotOf[a] >= 0) return false;
      order[k] = order[k - 1];
    }
    order[k] = a;
  }
  return true;
}

bool planCall(const int16_t* unit, int32_t offset, CallPlan* p) {
  p->offset = 0;
  std::memcpy(&p->head, unit, sizeof p->head);
  p->unitFlags = unitWord(unit, UnitWordFlags);
  p->slotCount = unitWord(unit, UnitWordVariableCount);
  p->inputCount = unitWord(unit, UnitWordInputCount);
  p->outputCount = unitWord(unit, UnitWordOutputCount);
  if ((p->unitFlags & (UnitFlagDefine | UnitFlagVarargin)) != 0) return false;
  if (p->slotCount < 0 || p->inputCount < 0 || p->outputCount < 0 || offset <= 0) return false;
  const int32_t first = p->inputCount > 0 ? unitWord(unit, UnitHeaderWords) : -1;
  bool consecutive = first >= 0;
  for (int32_t k = 1; consecutive && k < p->inputCount; k++)
    consecutive = unitWord(unit, UnitHeaderWords + k) == first + k;
  p->firstInput = consecutive && first + p->inputCount <= p->slotCount ? first : -1;
  // The name table follows the header and the input list.
  p->namePlace = (p->unitFlags & UnitFlagNoNameTable) == 0 && p->slotCount > 0
                     ? offset + UnitHeaderWords + p->inputCount
                     : -1;
  p->bodyPc = 2 * (offset + getUnitHeaderLength(unit));
  p->sandbox = (p->unitFlags & UnitFlagTrusted) != 0     ? 0
               : (p->unitFlags & UnitFlagSandboxed) != 0 ? 1
                                                         : -1;
  p->offset = offset;
  return true;
}

bool bindRemainingInputs(EngineContext* ctx, const int32_t* args, int32_t from, int32_t nargin,
                         int32_t cell, int32_t* inputs) {
  for (int32_t a = from; a < nargin; a++) {
    if (!bindArgument(ctx, args + 3 * a, cell, &inputs[a])) {
      freeVariableBlocks(ctx, inputs, a);
      return false;
    }
    cell += args[3 * a + 1];
  }
  return true;
}

// Binds the arguments to the unit's inputs in any slots, the blocks taken
// in slot order as the general entry takes them; the slot words are set
// once every argument has been read. False (nothing changed) when two
// inputs share a slot or a slot is out of range: the general entry reports it.
bool bindInputsBySlot(EngineContext* ctx, const CallPlan& p, const int16_t* unit,
                      const int32_t* args, int32_t nargin, int32_t argsCell, int32_t* slotWords) {
  int32_t slotOf[PlainMaxInputs], order[PlainMaxInputs], cellOf[PlainMaxInputs];
  int32_t blocks[PlainMaxInputs] = {}, taken[PlainMaxInputs];
  bool rising = true;
  for (int32_t a = 0, cell = argsCell, last = -1; a < nargin; a++) {
    slotOf[a] = unitWord(unit, UnitHeaderWords + a);
    if (slotOf[a] >= p.slotCount) return false;
    order[a] = a;
    cellOf[a] = cell;
    cell += args[3 * a + 1];
    if (slotOf[a] >= 0) {
      rising = rising && slotOf[a] > last;
      last = slotOf[a];
    }
  }
  if (!rising && !sortInputsBySlot(slotOf, order, nargin)) return false;
  int32_t count = 0;
  for (int32_t i = 0; i < nargin; i++) {
    const int32_t a = order[i];
    blocks[a] = -1;
    if (slotOf[a] < 0) continue;
    if (!bindArgument(ctx, args + 3 * a, cellOf[a], &blocks[a])) {
      freeVariableBlocks(ctx, taken, count);
      return false;
    }
    taken[count++] = blocks[a];
  }
  for (int32_t s = 0; s < p.slotCount; s++) slotWords[s] = -1;
  for (int32_t a = 0; a < nargin; a++)
    if (slotOf[a] >= 0) slotWords[slotOf[a]] = blocks[a];
  return true;
}

bool enterPlainFunctionFrame(EngineContext* ctx, const RunPosition* callerPosition,
                             const int16_t* unit, int32_t libraryScope, int32_t methodClass,
                             int32_t nargout, int32_t nargin) {
  // Planned for where the unit lies in the code area.
  const auto* code = reinterpret_cast<const int16_t*>(ctx->codeBase);
  if (callerPosition == nullptr || !pointerWithin(unit, code, 2 * int64_t(ctx->codeUnits)))
    return false;
  CallPlan p;
  if (!planCall(unit, int32_t(unit - code), &p)) return false;
  if (!fitsPlannedCall(p, nargout, nargin)) return false;
  PlannedHeader h;
  makePlannedHeader(p, libraryScope, methodClass, nargout, nargin, -1, &h);
  return enterPlannedFrame(ctx, p, unit, *callerPosition, h, nargin, plannedDepthLimit(ctx)) >= 0;
}

// ---- leaving a frame ----

// The built-in that opened the frame is called again by the opcode of its
// instruction [opcode, input count, output count], which ends at the restored
// program counter, with input count ~results.
// An overflow leaves the entry pending: the retry after growth makes the same
// entry (the built-in keeps its results and state as they were, or replaces
// them by what it asks to be entered with through pendingReentry).
int reenterCallingBuiltin(EngineContext* ctx, int32_t results) {
  const uint16_t* end = getProgramCounterPointer(ctx);
  ctx->pendingReentry = 0;
  if (end == nullptr || ctx->runPosition.pc < 6) return ErrorIllegal;
  uint16_t instruction[3];
  std::memcpy(instruction, end - 3, 6);
  ctx->pendingReentry = results + 1;
  int st = callBuiltinByOpcode(ctx, instruction[0], ~results, int16_t(instruction[2]));
  if (!isOverflowStatus(st)) ctx->pendingReentry = 0;
  return st;
}

// Records of a list, value sequence or cell array held in a heap block (the
// dimension element of a cell array skipped); false for other values.
static bool listRecords(EngineContext* ctx, int32_t block, const uint64_t** first, int32_t* count) {
  const uint64_t* data = variableBlockData(ctx, block);
  int32_t head[3];
  std::memcpy(head, data, 12);
  if (head[0] != ValueFlagContainer) return false;
  if (head[2] != ContainerKindList && head[2] != ContainerKindValueSequence &&
      head[2] != ContainerKindCell)
    return false;
  const uint64_t* rec = data + 2;
  const uint64_t* end = rec + head[1];
  int32_t n = 0;
  for (const uint64_t* r = rec; r + ContainerHeaderCells <= end; n++)
    r += ContainerHeaderCells + loadInt32(reinterpret_cast<const uint8_t*>(r) + 4);
  if (head[2] == ContainerKindCell && n > 0) {
    rec += ContainerHeaderCells + loadInt32(reinterpret_cast<const uint8_t*>(rec) + 4);
    n--;
  }
  *first = rec;
  *count = n;
  return true;
}

static const uint64_t* nthRecord(const uint64_t* rec, int32_t n) {
  while (n-- > 0)
    rec += ContainerHeaderCells + loadInt32(reinterpret_cast<const uint8_t*>(rec) + 4);
  return rec;
}

static bool slotDefined(EngineContext* ctx, int32_t fi, int32_t n) {
  const int32_t* word = resolveSlotWord(ctx, fi, n);
  return word != nullptr && *word > 0;
}

namespace {
// What a return delivers: `fixed` outputs from slots, the rest from the
// varargout records.
struct ReturnPlan {
  int32_t count = 0, fixed = 0;
  bool voidDue = false;
  const uint64_t* records = nullptr;
  int32_t recordCount = 0;
  int32_t varargoutSlot = 0;
};
}  // namespace

static int planReturn(EngineContext* ctx, int32_t fi, ReturnPlan& p) {
  const int32_t* f = frameAt(ctx, fi);
  int32_t requested = f[FrameRequested], fixed = f[FrameOutputs];
  if (fixed < requested || (requested == -1 && fixed < 1)) {
    p.varargoutSlot = fixed;
    const int32_t* word = resolveSlotWord(ctx, fi, fixed);
    if (word != nullptr && *word > 0 && !listRecords(ctx, *word, &p.records, &p.recordCount))
      return 36;
    if (requested == -1 && p.recordCount > 0) requested = 1;
  }
  if (requested == -2) {
    p.voidDue = true;
  } else if (requested == -1) {
    p.voidDue = !(fixed >= 1 && slotDefined(ctx, fi, 0));
    p.count = p.fixed = p.voidDue ? 0 : 1;
  } else {
    p.fixed = std::min(fixed, requested);
    for (int32_t j = 0; j < p.fixed; j++)
      if (!slotDefined(ctx, fi, j)) return reportEngineError(ctx, 120, j, 0, -1, nullptr);
    if (requested - p.fixed > p.recordCount) return 128;
    p.count = requested;
  }
  return 0;
}

// Descriptor words and data of output j.
static const uint64_t* outputSource(EngineContext* ctx, const ReturnPlan& p, const int32_t* blocks,
                                    int32_t j) {
  if (j < p.fixed) return variableBlockData(ctx, blocks[j]);
  return nthRecord(p.records, j - p.fixed);
}

int32_t deliverOutputs(EngineContext* ctx, const int32_t* blocks, int32_t n, int32_t cell,
                       int32_t descWord) {
  for (int32_t j = n - 1; j >= 0; j--)
    cell += deliverOutput(ctx, blocks[j], cell, descWord + 3 * (n - 1 - j));
  return cell;
}

bool returnPlainOutputsOutOfLine(EngineContext* ctx, int32_t fi, FrameLeft* left) {
  return returnPlainOutputs(ctx, fi, left);
}

int returnFromFunction(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  if (fi < 0) return ErrorIllegal;
  FrameLeft left;
  if (returnPlainOutputs(ctx, fi, &left)) return 0;
  ReturnPlan p;
  int status = planReturn(ctx, fi, p);
  if (status != 0) return status;
  const int32_t* f = frameAt(ctx, fi);
  int32_t callerKind = f[FrameCallerKind], callerPc = f[FrameCallerPc];
  bool resume = f[FrameResumeBuiltin] != 0;
  // Room first, so that a retry after growth finds the frame as it was.
  int64_t outTop = int64_t(fi) + 3 * (p.count + (p.voidDue ? 1 : 0));
  int32_t tempBase = int32_t(std::max<int64_t>(ctx->descTop, outTop));
  if (outTop >= ctx->descCapacity || int64_t(tempBase) + p.fixed > ctx->descCapacity)
    return ErrorStackOverflow;
  int32_t* blocks = ctx->descBase + tempBase;
  for (int32_t j = 0; j < p.fixed; j++) blocks[j] = *resolveSlotWord(ctx, fi, j);
  int64_t base = ctx->dataUsed - cellsOfDescriptors(ctx, frameValuesStart(ctx, fi), ctx->descTop);
  int64_t used = base;
  for (int32_t j = p.count - 1; j >= 0; j--) {
    used += loadInt32(reinterpret_cast<const uint8_t*>(outputSource(ctx, p, blocks, j)) + 4);
    if (used >= ctx->dataCapacity)
      return reportEngineError(ctx, ErrorDataOverflowVar, j < p.fixed ? j : p.varargoutSlot, 0, -1,
                               nullptr);
  }
  // Freeing only clears header bits, so the blocks stay readable below.
  freeFrameSlots(ctx, fi, 0);
  ctx->frameIndex = previousFrameIndex(ctx, fi);
  noteFrameLeft(ctx, fi);
  int32_t cell = int32_t(base);
  for (int32_t j = p.count - 1; j >= 0; j--) {
    const uint64_t* src = outputSource(ctx, p, blocks, j);
    int32_t desc[3];
    std::memcpy(desc, src, 12);
    if (desc[1] > 0) std::memcpy(ctx->dataBase + cell, src + 2, 8 * size_t(desc[1]));
    std::memcpy(ctx->descBase + fi + 3 * (p.count - 1 - j), desc, 12);
    cell += desc[1];
  }
  ctx->descTop = fi + 3 * p.count;
  ctx->dataUsed = cell;
  noteSandboxFrameLeft(ctx, fi, false);
  restoreCallerPosition(ctx, callerKind, callerPc);
  if (resume && callerKind != 0) return reenterCallingBuiltin(ctx, p.count);
  if (p.voidDue) return pushVoidValue(ctx);
  return 0;
}

int leaveUnitFrame(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  if (fi < 0) {
    restoreCallerPosition(ctx, CodeLocationNowhere, 0);
    return 0;
  }
  const int32_t* f = frameAt(ctx, fi);
  int32_t callerKind = f[FrameCallerKind], callerPc = f[FrameCallerPc];
  bool resume = f[FrameResumeBuiltin] != 0;
  int32_t start = frameValuesStart(ctx, fi);
  int32_t values = std::max(0, (ctx->descTop - start) / 3);
  int32_t keep = std::min(std::max(0, f[FrameRequested]), values);
  int32_t keptFrom = ctx->descTop - 3 * keep;
  int64_t keptCells = cellsOfDescriptors(ctx, keptFrom, ctx->descTop);
  int64_t base = ctx->dataUsed - cellsOfDescriptors(ctx, start, ctx->descTop);
  freeFrameSlots(ctx, fi, 0);
  ctx->frameIndex = previousFrameIndex(ctx, fi);
  noteFrameLeft(ctx, fi);
  // The kept values' data moves down with their descriptors, so that the
  // values below them are found where they are.
  std::memmove(ctx->dataBase + base, ctx->dataBase + ctx->dataUsed - keptCells,
               8 * size_t(keptCells));
  std::memmove(ctx->descBase + fi, ctx->descBase + keptFrom, 12 * size_t(keep));
  ctx->descTop = fi + 3 * keep;
  ctx->dataUsed = int32_t(base + keptCells);
  noteSandboxFrameLeft(ctx, fi, false);
  restoreCallerPosition(ctx, callerKind, callerPc);
  if (resume && callerKind != 0) return reenterCallingBuiltin(ctx, keep);
  return 0;
}

// ---- unwinding ----

int getStackMark(EngineContext* ctx, int32_t* mark) {
  *mark = ctx->descTop;
  return 0;
}

int unwindFramesToMark(EngineContext* ctx, int32_t mark) {
  if (mark == 0) {
    restoreCallerPosition(ctx, CodeLocationNowhere, 0);
    ctx->pendingReentry = 0;
  }
  while (ctx->frameIndex >= 0) {
    int32_t fi = ctx->frameIndex;
    const int32_t* f = frameAt(ctx, fi);
    if (f[FrameCallerKind] == CodeLocationBaseFrame) break;
    bool pop = mark == 0 || (mark == -1 && f[FrameDebugKind] == 0) || (mark > 0 && fi >= mark);
    if (!pop) break;
    popInnermostFrame(ctx);
  }
  return 0;
}

bool unwindToEnclosingTry(EngineContext* ctx, bool skipSandboxed, RunPosition* catchPosition) {
  int64_t droppedCells = 0;
  int32_t fi = ctx->frameIndex, top = ctx->descTop;
  while (fi >= 0) {
    const int32_t* f = frameAt(ctx, fi);
    bool handler = f[FrameTryKind] != 0 && !(skipSandboxed && f[FrameSandboxed] != 0);
    if (f[FrameCallerKind] == CodeLocationBaseFrame || f[FrameCallerKind] == 0 || handler) break;
    droppedCells += cellsOfDescriptors(ctx, frameValuesStart(ctx, fi), top);
    top = fi;
    fi = previousFrameIndex(ctx, fi);
  }
  if (fi < 0) return false;
  const int32_t* f = frameAt(ctx, fi);
  if (f[FrameTryKind] == 0 || (skipSandboxed && f[FrameSandboxed] != 0)) return false;
  if (catchPosition == nullptr) return true;
  // Free the slots of the frames passed over, innermost first.
  bool leavesSandbox = false;
  for (int32_t g = ctx->frameIndex; g != fi; g = previousFrameIndex(ctx, g)) {
    freeFrameSlots(ctx, g, 0);
    leavesSandbox = leavesSandbox || ctx->sandboxSessionFrame == g + 1;
  }
  int32_t start = frameValuesStart(ctx, fi);
  int32_t values = std::max(0, (top - start) / 3);
  int32_t keep = std::min(values, std::max(0, f[FrameTryKeep]) + std::max(0, f[FrameOwnValue]));
  droppedCells += cellsOfDescriptors(ctx, start + 3 * keep, top);
  ctx->dataUsed -= int32_t(droppedCells);
  ctx->descTop = start + 3 * keep;
  ctx->frameIndex = fi;
  forgetCallDepth(ctx);
  *catchPosition = RunPosition{f[FrameTryKind], 0, f[FrameTryPc]};
  if (leavesSandbox && ctx->sandboxSessionThread == ctx->currentThread)
    closeSandboxSession(ctx, true);
  return true;
}

// ---- positions, counts and flags ----

int getExecutionPosition(EngineContext* ctx, int32_t pair[2]) {
  pair[0] = ctx->runPosition.kind;
  pair[1] = ctx->runPosition.pc;
  return 0;
}

int32_t setExecutionPosition(EngineContext* ctx, const int32_t pair[2]) {
  restoreCallerPosition(ctx, pair[0], pair[1]);
  return pair[1];
}

bool isInsideFunctionCall(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  if (fi < 0) return false;
  // Frames of evaluated text and call fragments have no slots; a function
  // without variables is still a function.
  for (;;) {
    const int32_t* f = frameAt(ctx, fi);
    if (f[FrameSlotCount] > 0 || f[FrameFunction] >= 0 || f[FrameFunction] == -2) break;
    int32_t prev = previousFrameIndex(ctx, fi);
    if (prev < 0) break;
    fi = prev;
  }
  if (previousFrameIndex(ctx, fi) >= 0) return true;
  return frameAt(ctx, fi)[FrameCallerKind] != CodeLocationBaseFrame;
}

int pushCurrentArgCount(EngineContext* ctx, bool wantNargout) {
  int32_t count = 0;
  if (ctx->frameIndex >= 0)
    count = frameAt(ctx, ctx->frameIndex)[wantNargout ? FrameRequested : FrameNargin];
  return pushRealScalar(ctx, count < 0 ? 0.0 : double(count));
}

int countFrameStackValues(EngineContext* ctx) {
  if (ctx->frameIndex < 0) return 0;
  return (ctx->descTop - frameValuesStart(ctx, ctx->frameIndex)) / 3;
}

void setCurrentFrameSandboxed(EngineContext* ctx) {
  if (ctx->frameIndex >= 0) frameAt(ctx, ctx->frameIndex)[FrameSandboxed] = 1;
}
