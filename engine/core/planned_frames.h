// Entering the frame of a compiled function by its CallPlan, and the plain
// return from it: the common case of every call of a user function
// (positional arguments, nothing to gather, no debugging), inline for the
// interpreter's short ways. Anything else declines, nothing changed, and
// the general entry or return serves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/value_stack.h"

// Calls with more arguments than this take the general entry.
constexpr int32_t PlainMaxInputs = 8;
// Frames of at most this many slots have them all set at once.
constexpr int32_t SlotFillWords = 8;

// Frames from the innermost frame down to the bottom, counted once and then
// kept as frames are entered and left.
int32_t countCallDepth(EngineContext* ctx);
[[gnu::always_inline]] inline int32_t innermostCallDepth(EngineContext* ctx) {
  if (ctx->frameIndex < 0) return 0;
  if (ctx->depthCount > 0 && ctx->depthFrame == ctx->frameIndex) [[likely]]
    return ctx->depthCount;
  return countCallDepth(ctx);
}

// The binding ways that are not the common one (out of line): arguments
// from `from` on into consecutive inputs when a block is not at the heap's
// hint, and inputs in any slots. False, with nothing left taken, when the
// heap is full or the unit's input list needs the general entry.
bool bindRemainingInputs(EngineContext* ctx, const int32_t* args, int32_t from, int32_t nargin,
                         int32_t cell, int32_t* inputs);
bool bindInputsBySlot(EngineContext* ctx, const CallPlan& p, const int16_t* unit,
                      const int32_t* args, int32_t nargin, int32_t argsCell, int32_t* slotWords);

// Named-argument markers and objects (whose class may have a method of the
// called name) are for the general entry.
inline bool isPlainArgument(const int32_t* d) {
  if (d[0] == ValueFlagNamedArgMarker) return false;
  return d[0] != ValueFlagContainer || (d[2] >= 0 && d[2] <= ContainerKindValueSequence);
}

// Writes the value of an argument (descriptor d, data from data cell
// `cell`) into a block of its size.
[[gnu::always_inline]] inline void copyArgumentInto(EngineContext* ctx, const int32_t* d,
                                                    int32_t cell, int32_t block) {
  uint64_t* b = variableBlockData(ctx, block);
  const int32_t words[4] = {d[0], d[1], d[2], 0};
  std::memcpy(b, words, 16);
  if (d[1] == 1) [[likely]] {
    b[2] = ctx->dataBase[cell];
  } else if (d[1] > 0) {
    std::memcpy(b + 2, ctx->dataBase + cell, 8 * size_t(d[1]));
  }
}

// A block taken for the argument (descriptor d, data from cell `cell`)
// and its value written there; false, nothing taken, when the heap is full.
[[gnu::always_inline]] inline bool bindArgument(EngineContext* ctx, const int32_t* d, int32_t cell,
                                                int32_t* block) {
  if (d[1] == 1) [[likely]] {
    // A scalar (most arguments): the block's size known here.
    const int32_t words[4] = {d[0], 1, d[2], 0};
    const uint64_t value = ctx->dataBase[cell];
    if (!takeVariableBlock(ctx, 3, block)) return false;
    uint64_t* b = variableBlockData(ctx, *block);
    std::memcpy(b, words, 16);
    b[2] = value;
    return true;
  }
  if (!takeVariableBlock(ctx, d[1] + 2, block)) return false;
  copyArgumentInto(ctx, d, cell, *block);
  return true;
}

// Binds the arguments (data from argsCell on) to inputs in consecutive
// slots, the compiler's own numbering: blocks are taken in position order,
// which is slot order, and each slot word is set as its block is taken.
// The slot words lie above the arguments' descriptors (3 * nargin words
// fit in the header), so nothing is overwritten that is still to be read.
[[gnu::always_inline]] inline bool bindConsecutiveInputs(EngineContext* ctx, const CallPlan& p,
                                                         const int32_t* args, int32_t nargin,
                                                         int32_t argsCell, int32_t* slotWords) {
  static_assert(3 * (PlainMaxInputs - 1) < FrameHeaderWords, "see above");
  int32_t* inputs = slotWords + p.firstInput;
  for (int32_t a = 0, cell = argsCell; a < nargin; a++) {
    const int32_t* d = args + 3 * a;
    if (!takeBlockAtHint(ctx, d[1] + 2, &inputs[a])) {
      if (!bindRemainingInputs(ctx, args, a, nargin, cell, inputs)) return false;
      break;
    }
    copyArgumentInto(ctx, d, cell, inputs[a]);
    cell += d[1];
  }
  for (int32_t s = 0; s < p.firstInput; s++) slotWords[s] = -1;
  for (int32_t s = p.firstInput + nargin; s < p.slotCount; s++) slotWords[s] = -1;
  return true;
}

// The frames a chain of calls may nest when the planned entry serves; 0
// while breakpoints or the profiler need the general entry.
inline int32_t plannedDepthLimit(const EngineContext* ctx) {
  if (ctx->breakpointCount > 0 || ctx->profilingOn) return 0;
  return ctx->recursionLimit > 0 ? ctx->recursionLimit : DefaultRecursionLimit;
}

// True when a call with nargin positional arguments asking for nargout
// outputs fits the plan's unit (what enterPlannedFrame checks first).
inline bool fitsPlannedCall(const CallPlan& p, int32_t nargout, int32_t nargin) {
  if (uint32_t(nargin) > uint32_t(p.inputCount) || nargin > PlainMaxInputs) return false;
  return (p.unitFlags & UnitFlagVarargout) != 0 || nargout <= p.outputCount;
}

// The header words of a planned frame that the caller does not change, as
// the general entry writes them for such a frame: output counts as
// setOutputCounts gives them, no try, no breakpoint set, no built-in
// waiting. The caller's position, the link and the step state are set at
// each entry; the sandbox word too when it is -1 here (the caller's).
struct PlannedHeader {
  int32_t w[FrameHeaderWords];
};
inline void makePlannedHeader(const CallPlan& p, int32_t libraryScope, int32_t methodClass,
                              int32_t nargout, int32_t nargin, int32_t sandbox, PlannedHeader* h) {
  const int32_t outputs = p.outputCount;
  const int32_t requested = nargout >= 0 ? nargout : (outputs >= 1 ? -1 : -2);
  int32_t* w = h->w;
  for (int32_t k = 0; k < FrameHeaderWords; k++) w[k] = 0;
  w[FrameLibrary] = libraryScope;
  w[FrameMethodClass] = methodClass;
  w[FrameSlotCount] = p.slotCount;
  w[FrameRequested] = requested;
  w[FrameNargin] = nargin;
  w[FrameOutputs] = (p.unitFlags & UnitFlagVarargout) != 0 ? outputs - 1
                    : requested < 0                        ? 1
                                                           : requested;
  w[FrameSandboxed] = sandbox;
  w[FrameLine] = -1;
  w[FrameFunction] = -1;
  w[FrameNameTable] = p.namePlace;
}

// Writes the header h into frame words w, 16 bytes at a time: as one block
// copy the compiler may make it a string move, several times slower at
// this size. (The empty asm keeps each chunk a register.)
[[gnu::always_inline]] inline void copyFrameHeader(int32_t* w, const PlannedHeader& h) {
  using Chunk = int32_t __attribute__((vector_size(16)));
  static_assert(FrameHeaderWords == 5 * 4 + 2);
#pragma GCC unroll 5
  for (int k = 0; k < 5; k++) {
    Chunk c;
    std::memcpy(&c, h.w + 4 * k, 16);
    asm("" : "+x"(c));
    std::memcpy(w + 4 * k, &c, 16);
  }
  int64_t last;
  std::memcpy(&last, h.w + 20, 8);
  std::memcpy(w + 20, &last, 8);
}

// Enters the frame of the planned unit (at `unit`) for a call with nargin
// positional arguments on top, as enterFunctionFrame would, the caller's
// position given, with the header h makes for the call; depthLimit is
// plannedDepthLimit's, and the call is known to fit the plan. Gives the new
// frame's index; -1, with nothing changed, when the general entry is
// needed: no calling frame, arguments it must look at, debugging or
// profiling, a stack too small, the recursion limit reached. The caller's
// words are read before anything is written: a store into the stacks or
// the heap may alias them.
[[gnu::always_inline]] inline int32_t enterPlannedFrame(EngineContext* ctx, const CallPlan& p,
                                                        const int16_t* unit,
                                                        const RunPosition& caller,
                                                        const PlannedHeader& h, int32_t nargin,
                                                        int32_t depthLimit) {
  const int32_t fi = ctx->frameIndex;
  if (fi < 0) return -1;
  int32_t* const desc = ctx->descBase;
  const int32_t* prev = desc + fi;
  const int32_t top = ctx->descTop, firstArg = top - 3 * nargin;
  // The arguments lie above the calling frame's slots (damaged code may
  // ask for more values than the frame holds).
  if (nargin < 0 || firstArg < fi + FrameHeaderWords + frameSlotAreaWords(prev)) return -1;
  int32_t below = ctx->depthCount;
  if (below <= 0 || ctx->depthFrame != fi) [[unlikely]]
    below = countCallDepth(ctx);
  if (below >= depthLimit) return -1;
  // One bound covers the frame, the binding's scratch words above the top
  // and the slot fill (a call that comes close to it takes the general
  // entry, which needs less).
  const int32_t slots = p.slotCount;
  if (int64_t(top) + FrameHeaderWords + 2 * (int64_t(slots) + nargin) + SlotFillWords >
      ctx->descCapacity)
    return -1;
  const int32_t sandbox = h.w[FrameSandboxed] < 0 ? prev[FrameSandboxed] : h.w[FrameSandboxed];
  const bool stepInto = prev[FrameStepState] == 3;
  // The arguments' data lies in order below the data top.
  const int32_t* args = desc + firstArg;
  int32_t argsCell = ctx->dataUsed;
  int32_t* w = desc + firstArg;
  int32_t* slotWords = w + FrameHeaderWords;
  if (nargin == 1 && p.firstInput >= 0) [[likely]] {
    // One argument (the most common call): its block taken, then every
    // slot but the input undefined. The fill may write words above the
    // frame's slots: free stack.
    if (!isPlainArgument(args)) return -1;
    argsCell -= args[1];
    int32_t block;
    if (!bindArgument(ctx, args, argsCell, &block)) return -1;
    if (slots <= SlotFillWords) [[likely]] {
      static constexpr int32_t undefined[SlotFillWords] = {-1, -1, -1, -1, -1, -1, -1, -1};
      std::memcpy(slotWords, undefined, sizeof undefined);
    } else {
      std::fill_n(slotWords, slots, -1);
    }
    slotWords[p.firstInput] = block;
  } else {
    for (int32_t a = 0; a < nargin; a++) {
      if (!isPlainArgument(args + 3 * a)) return -1;
      argsCell -= args[3 * a + 1];
    }
    const bool bound = p.firstInput >= 0 && nargin < PlainMaxInputs
                           ? bindConsecutiveInputs(ctx, p, args, nargin, argsCell, slotWords)
                           : bindInputsBySlot(ctx, p, unit, args, nargin, argsCell, slotWords);
    if (!bound) return -1;
  }
  ctx->dataUsed = argsCell;
  // The header: the call's own words, then the caller's position and link,
  // the caller's sandbox when the unit sets none, its step into calls
  // carried over.
  copyFrameHeader(w, h);
  w[FrameCallerKind] = caller.kind;
  w[FrameCallerPc] = caller.pc;
  w[FrameLink] = firstArg - fi;
  w[FrameSandboxed] = sandbox;
  if (stepInto) [[unlikely]]
    w[FrameStepState] = 2;
  ctx->descTop = firstArg + FrameHeaderWords + slots;
  ctx->frameIndex = firstArg;
  ctx->depthFrame = firstArg;
  ctx->depthCount = below + 1;
  return firstArg;
}

// ---- the plain return ----

// Cells of the values whose descriptors lie between two descriptor words.
inline int64_t cellsOfDescriptors(EngineContext* ctx, int32_t from, int32_t to) {
  int64_t cells = 0;
  for (int32_t w = from; w + 3 <= to; w += 3) cells += ctx->descBase[w + 1];
  return cells;
}

// The innermost frame fi was left for the frame now innermost.
inline void noteFrameLeft(EngineContext* ctx, int32_t fi) {
  if (ctx->depthCount > 1 && ctx->depthFrame == fi) {
    ctx->depthFrame = ctx->frameIndex;
    ctx->depthCount--;
  } else {
    ctx->depthCount = 0;
  }
}

inline void restoreCallerPosition(EngineContext* ctx, int32_t kind, int32_t pc) {
  ctx->runPosition.kind = kind;
  ctx->runPosition.pc = pc;
  ctx->runPosition.nestedRun = 0;
}

// Pushes the value of a freed block (still readable) as an output: its
// cells from data cell `cell` on, its descriptor at word descWord. Gives
// the cells.
[[gnu::always_inline]] inline int32_t deliverOutput(EngineContext* ctx, int32_t block, int32_t cell,
                                                    int32_t descWord) {
  const uint64_t* src = variableBlockData(ctx, block);
  int32_t cells;
  std::memcpy(&cells, reinterpret_cast<const char*>(src) + 4, 4);
  if (cells == 1) [[likely]] {
    ctx->dataBase[cell] = src[2];
  } else if (cells > 0) {
    std::memcpy(ctx->dataBase + cell, src + 2, 8 * size_t(cells));
  }
  std::memcpy(ctx->descBase + descWord, src, 12);
  return cells;
}
// deliverOutput of n outputs, the last block deepest (out of line: most
// calls give one). Gives the data top after them.
int32_t deliverOutputs(EngineContext* ctx, const int32_t* blocks, int32_t n, int32_t cell,
                       int32_t descWord);

// Where a plain return went: the caller's run position and the frame now
// innermost (what the context holds after it, without reading it back).
struct FrameLeft {
  int32_t callerKind, callerPc, frame;
};

// One slot's block freed for freeFrameBlocks: its in-use bit cleared, its
// header word gathered into sizes, its header unit into lowest. Block
// indices 1 .. limit name a block; -1 (undefined) and damaged words fall
// outside as unsigned.
[[gnu::always_inline]] inline void freeSlotBlock(uint64_t* heap, uint32_t limit, int32_t block,
                                                 int32_t& lowest, uint32_t& sizes) {
  const uint32_t u = uint32_t(block) - 1;
  if (u >= limit) return;
  auto* const header = reinterpret_cast<uint32_t*>(heap + u);
  const uint32_t h = *header;
  sizes |= h;
  *header = h & ~HeapInUse;
  lowest = std::min(lowest, int32_t(u));
}

// The slots' blocks of a frame being left, freed as freeVariableBlocks
// frees them: the heap's fields are read once into locals (a store into the
// heap may alias them), the size test of a large block and the fit hint's
// test made once over all. A block below the fit hint (rare: the hint
// stands at or below the frame's blocks while a call runs) lowers it as
// freeVariableBlocks would, block by block in the same order.
[[gnu::always_inline]] inline void freeFrameBlocks(EngineContext* ctx, const int32_t* slots,
                                                   int32_t n) {
  const ElementWalkCursor* w = ctx->elementWalks.slot;
  static_assert(ElementWalkSlots == 4, "every walk position is looked at below");
  if ((w[0].block | w[1].block | w[2].block | w[3].block) != 0) [[unlikely]] {
    freeVariableBlocks(ctx, slots, n);
    return;
  }
  uint64_t* const heap = ctx->heapBase;
  const uint32_t limit = uint32_t(ctx->heapUnits) - 1;
  int32_t lowest = INT32_MAX;
  uint32_t sizes = 0;
  // A frame of few slots (most frames) has its steps unrolled: clearing a
  // bit does not depend on the order.
  static_assert(SlotFillWords == 8, "one case for each count below");
  if (uint32_t(n - 1) < uint32_t(SlotFillWords)) [[likely]] {
    freeSlotBlock(heap, limit, slots[0], lowest, sizes);
#pragma GCC unroll 8
    for (int32_t i = 1; i < SlotFillWords; i++) {
      if (i >= n) break;
      freeSlotBlock(heap, limit, slots[i], lowest, sizes);
    }
  } else {
    for (int32_t i = 0; i < n; i++) freeSlotBlock(heap, limit, slots[i], lowest, sizes);
  }
  if (lowest < ctx->heapFit.unit) [[unlikely]] {
    auto* const words = reinterpret_cast<const uint32_t*>(heap);
    for (int32_t i = 0; i < n; i++) {
      const int32_t block = slots[i];
      if (uint32_t(block) - 1 >= limit || block - 1 >= ctx->heapFit.unit) continue;
      lowerHeapFitHint(ctx, block - 1, block + int32_t(words[2 * (block - 1)] & HeapSizeMask));
    }
  }
  // A size of LargeFreedBlockBytes or more sets a bit at or above its own.
  static_assert((LargeFreedBlockBytes / 8 & (LargeFreedBlockBytes / 8 - 1)) == 0);
  if ((sizes & HeapSizeMask) >= LargeFreedBlockBytes / 8) [[unlikely]]
    ctx->largeBlockFreed = 1;
  if (lowest < ctx->heapFreeHint) ctx->heapFreeHint = lowest;
}

// The common return: a frame of a function (not a varargout one) asked for
// R >= 0 outputs that its first R slots hold as values of their own, with
// room for them, and no built-in to re-enter. Delivers exactly what the
// general return delivers; false (nothing changed) otherwise. The context's
// fields are read into locals first: every store into the stacks or the
// heap may alias them.
[[gnu::always_inline]] inline bool returnPlainOutputs(EngineContext* ctx, int32_t fi,
                                                      FrameLeft* left) {
  constexpr int32_t MaxOutputs = 4;
  int32_t* const desc = ctx->descBase;
  const uint64_t* const heap = ctx->heapBase;
  const int32_t descTop = ctx->descTop;
  const int32_t* f = desc + fi;
  const int32_t requested = f[FrameRequested], count = f[FrameSlotCount];
  // (count >= requested >= 0; a named-variables frame or one that re-enters
  // a built-in takes the general return.)
  if (uint32_t(requested) > uint32_t(MaxOutputs) || f[FrameOutputs] < requested ||
      count < requested || (f[FrameResumeBuiltin] | f[FrameNamedSlots]) != 0)
    return false;
  // Room for the outputs' descriptors (they go where the frame starts, below
  // the top) and for the blocks the general return lists above the top.
  if (std::max(descTop, fi + 3 * MaxOutputs) + MaxOutputs >= ctx->descCapacity) return false;
  const int32_t* slots = f + FrameHeaderWords;
  const uint32_t limit = uint32_t(ctx->heapUnits) - 1;
  int32_t blocks[MaxOutputs];
  int64_t cells = 0;
  for (int32_t j = 0; j < requested; j++) {
    const int32_t block = slots[j];
    if (uint32_t(block - 1) >= limit) return false;
    int32_t head[2];
    std::memcpy(head, heap + block, 8);
    if ((head[0] & ValueFlagReference) != 0) return false;
    blocks[j] = block;
    cells += head[1];
  }
  // The frame's values above its slots leave with it.
  const int32_t valuesStart = fi + FrameHeaderWords + count;
  int64_t base = ctx->dataUsed;
  if (descTop > valuesStart) [[unlikely]]
    base -= cellsOfDescriptors(ctx, valuesStart, descTop);
  if (requested > 0 && base + cells >= ctx->dataCapacity) return false;
  const int32_t callerKind = f[FrameCallerKind], callerPc = f[FrameCallerPc];
  const int32_t link = f[FrameLink];
  const int32_t previous = link > 0 && link <= fi ? fi - link : -1;
  // Freeing only clears header bits, so the blocks stay readable below. The
  // slot words are left as they are: the frame's words lie above the new top.
  freeFrameBlocks(ctx, slots, count);
  ctx->frameIndex = previous;
  noteFrameLeft(ctx, fi);
  const int32_t cell = int32_t(base);
  ctx->dataUsed = requested == 1   ? cell + deliverOutput(ctx, blocks[0], cell, fi)
                  : requested == 0 ? cell
                                   : deliverOutputs(ctx, blocks, requested, cell, fi);
  ctx->descTop = fi + 3 * requested;
  restoreCallerPosition(ctx, callerKind, callerPc);
  *left = FrameLeft{callerKind, callerPc, previous};
  return true;
}

// returnPlainOutputs out of line, for the return that returnScalarOutput
// does not serve.
bool returnPlainOutputsOutOfLine(EngineContext* ctx, int32_t fi, FrameLeft* left);

// The return of most calls, all in one piece: one output asked for (a
// scalar of its own in slot 0), a frame of few slots, nothing above them,
// its depth known. Delivers what returnPlainOutputs delivers for it;
// false, nothing changed, otherwise. The frame's words are read before
// anything is written.
[[gnu::always_inline]] inline bool returnScalarOutput(EngineContext* ctx, int32_t fi,
                                                      FrameLeft* left) {
  int32_t* const desc = ctx->descBase;
  const int32_t* f = desc + fi;
  const int32_t count = f[FrameSlotCount];
  if (f[FrameRequested] != 1 || f[FrameOutputs] < 1 || uint32_t(count - 1) >= SlotFillWords ||
      (f[FrameResumeBuiltin] | f[FrameNamedSlots]) != 0)
    return false;
  const int32_t top = ctx->descTop, link = f[FrameLink];
  // Nothing above the slots, room for the blocks the general return lists
  // above the top, a calling frame, the depth known.
  if (top != fi + FrameHeaderWords + count || top + 4 >= ctx->descCapacity || link <= 0 ||
      link > fi || ctx->depthFrame != fi || ctx->depthCount <= 1)
    return false;
  const int32_t* slots = f + FrameHeaderWords;
  const int32_t block = slots[0];
  if (uint32_t(block) - 1 >= uint32_t(ctx->heapUnits) - 1) return false;
  const uint64_t* src = ctx->heapBase + block;
  int32_t head[3];
  std::memcpy(head, src, 12);
  const int32_t cell = ctx->dataUsed;
  if (head[1] != 1 || (head[0] & ValueFlagReference) != 0 || cell + 1 >= ctx->dataCapacity)
    return false;
  const uint64_t value = src[2];
  const int32_t callerKind = f[FrameCallerKind], callerPc = f[FrameCallerPc];
  const int32_t previous = fi - link;
  // The output goes where the frame starts (the slot words stay as they
  // are), and then the blocks are freed: that only clears header bits.
  ctx->dataBase[cell] = value;
  std::memcpy(desc + fi, head, 12);
  ctx->dataUsed = cell + 1;
  ctx->descTop = fi + 3;
  ctx->frameIndex = previous;
  ctx->depthFrame = previous;
  ctx->depthCount--;
  restoreCallerPosition(ctx, callerKind, callerPc);
  *left = FrameLeft{callerKind, callerPc, previous};
  freeFrameBlocks(ctx, slots, count);
  return true;
}

// returnFromFunction's common return, when it serves: true when the frame
// was left, false (nothing changed) when returnFromFunction must run.
inline bool returnPlainly(EngineContext* ctx, FrameLeft* left) {
  const int32_t fi = ctx->frameIndex;
  return fi >= 0 &&
         (returnScalarOutput(ctx, fi, left) || returnPlainOutputsOutOfLine(ctx, fi, left));
}
