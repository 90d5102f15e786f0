// Fast paths of the interpreter loop for the instructions of scalar code:
// slot loads and stores of the current variable frame, the step of a range
// loop, quiet line markers and comparisons of two real scalars. Each one
// either does exactly what the general service would do, or declines
// (returns false) before changing anything, and the loop then runs the
// general service. Positions are word and cell indices, never pointers kept
// across instructions, so a moved block is harmless.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/element_walk.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/references.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith_kernels.h"
#include "engine/natives/scalar_functions.h"
#include "engine/vm/borrowed_operands.h"
#include "engine/vm/interp_internal.h"

// The slots of the variable frame and how many there are, as the short
// ways last found them: a pointer into the descriptor stack, valid only
// while nothing can grow the block (runShortWays calls nothing that can,
// and makes it again from offsets whenever it starts). Only calls out of
// the loop open, close or switch frames, so the loop forgets this whenever
// it has called out.
struct SlotCache {
  int32_t* base = nullptr;  // slot 0; null while unknown
  int32_t limit = 0;
};

// The cache made from the variable frame: base null when no frame has
// slots. (Given back by value, so that the cache can stay in registers.)
[[gnu::noinline]] inline SlotCache findSlotCache(EngineContext* ctx) {
  // A frame with slots names its own variables (most often the case).
  int32_t fi = ctx->frameIndex;
  const int32_t* f = fi >= 0 ? frameAt(ctx, fi) : nullptr;
  if (f == nullptr || (f[FrameSlotCount] <= 0 && f[FrameNamedSlots] <= 0))
    fi = findVariableFrame(ctx);
  if (fi < 0) return SlotCache{};
  return SlotCache{ctx->descBase + fi + FrameHeaderWords, frameSlotLimit(frameAt(ctx, fi))};
}

// The word of slot n of the variable frame (not following links), or null
// when n is not one of its slots or no frame has slots.
[[gnu::always_inline]] inline int32_t* cachedSlotWord(EngineContext* ctx, SlotCache& c, int32_t n) {
  if (c.base == nullptr) [[unlikely]] {
    c = findSlotCache(ctx);
    if (c.base == nullptr) return nullptr;
  }
  if (uint32_t(n) >= uint32_t(c.limit)) return nullptr;
  return c.base + n;
}

// The slots of frame fi, the innermost, when it is a function's frame with
// slots of its own (what cachedSlotWord would find); forgotten otherwise.
inline void cacheOwnSlots(EngineContext* ctx, SlotCache& c, int32_t fi) {
  c.base = nullptr;
  if (fi < 0) return;
  int32_t* f = frameAt(ctx, fi);
  if (f[FrameNamedSlots] <= 0 && f[FrameSlotCount] > 0) {
    c.base = f + FrameHeaderWords;
    c.limit = f[FrameSlotCount];
  }
}

// The value block of slot n when the slot holds its own value (defined,
// not a link to a global or persistent variable); 0 otherwise.
[[gnu::always_inline]] inline int32_t ownValueBlock(EngineContext* ctx, SlotCache& c, int32_t n) {
  const int32_t* slot = cachedSlotWord(ctx, c, n);
  if (slot == nullptr) return 0;
  int32_t block = *slot;
  if (block <= 0 || block >= ctx->heapUnits) return 0;
  if ((loadInt32(variableBlockData(ctx, block)) & ValueFlagReference) != 0) return 0;
  return block;
}

// Pushes a copy of the value of slot n. Large values take the general
// load, which may pass them where they lie instead.
[[gnu::always_inline]] inline bool loadSlotFast(EngineContext* ctx, SlotCache& c, int32_t n) {
  int32_t block = ownValueBlock(ctx, c, n);
  if (block == 0) return false;
  const uint64_t* data = variableBlockData(ctx, block);
  int32_t head[3];
  std::memcpy(head, data, 12);
  // (The room tests come first: a shortfall they record sizes the growth.)
  if (!hasDescriptorRoom(ctx) || !hasDataRoom(ctx, head[1]) || head[1] >= LargeOperandCells)
    return false;
  uint64_t* to = ctx->dataBase + ctx->dataUsed;
  if (head[1] == 1) {
    *to = data[2];
  } else if (head[1] > 0) {
    std::memcpy(to, data + 2, 8 * size_t(head[1]));
  }
  commitPush(ctx, head[0], head[1], head[2]);
  return true;
}

// Moves the top value (descriptor d, its cells on the data stack) into a
// variable block's data: the header words, then the cells; pops it.
[[gnu::always_inline]] inline void moveTopValueInto(EngineContext* ctx, uint64_t* to,
                                                    const int32_t* d) {
  const int32_t cells = d[1];
  const int32_t head[4] = {d[0], cells, d[2], 0};
  std::memcpy(to, head, 16);
  const uint64_t* from = ctx->dataBase + ctx->dataUsed - cells;
  if (cells == 1) {
    to[2] = *from;
  } else if (cells > 0) {
    std::memcpy(to + 2, from, 8 * size_t(cells));
  }
  ctx->descTop -= 3;
  ctx->dataUsed -= cells;
}

// Moves the top value into slot n when the slot's own block has exactly its
// size: the block is rewritten in place, nothing is allocated or freed.
[[gnu::always_inline]] inline bool storeSlotFast(EngineContext* ctx, SlotCache& c, int32_t n) {
  if (ctx->descTop < 3) return false;
  const int32_t* d = ctx->descBase + ctx->descTop - 3;
  int32_t flags = d[0], cells = d[1];
  // Void values, value sequences and references have rules of their own.
  if ((flags & (ValueFlagVoid | ValueFlagReference | ValueFlagContainer)) != 0) return false;
  int32_t block = ownValueBlock(ctx, c, n);
  if (block == 0 || variableBlockUnits(ctx, block) != cells + 2) return false;
  moveTopValueInto(ctx, variableBlockData(ctx, block), d);
  return true;
}

// A function's outputs and locals start undefined: the first store of a
// plain value into such a slot n (found through the cache when it is
// filled) takes the block of cellCount + 2 units that the general store
// would take, and moves the top value there. False (nothing changed) when
// the slot is not undefined, the value has rules of its own or the heap has
// no room (the general store then reports it).
[[gnu::noinline]] inline bool storeIntoUndefinedSlot(EngineContext* ctx, SlotCache c, int32_t n) {
  if (c.base == nullptr || uint32_t(n) >= uint32_t(c.limit) || ctx->descTop < 3) return false;
  int32_t* slot = c.base + n;
  if (*slot != -1) return false;
  const int32_t* d = ctx->descBase + ctx->descTop - 3;
  const int32_t flags = d[0], cells = d[1];
  if ((flags & (ValueFlagVoid | ValueFlagReference | ValueFlagContainer)) != 0 || cells < 0)
    return false;
  int32_t block = 0;
  if (!takeVariableBlock(ctx, cells + 2, &block)) return false;
  *slot = block;
  forgetElementWalkIn(ctx, block);  // as the general store does
  moveTopValueInto(ctx, variableBlockData(ctx, block), d);
  return true;
}

// [load a] [store b]: slot a's own value copied into slot b without the
// push and the pop, into b's own block when it has the value's size or a
// new block when b is undefined, as the two instructions would. False
// (nothing changed) otherwise, and for values the store has rules of its
// own for; the heap full leaves it to the general store to report.
[[gnu::always_inline]] inline bool copySlotFast(EngineContext* ctx, SlotCache& c, int32_t a,
                                                int32_t b) {
  const int32_t from = ownValueBlock(ctx, c, a);
  if (from == 0) return false;
  int32_t head[3];
  std::memcpy(head, variableBlockData(ctx, from), 12);
  const int32_t cells = head[1];
  if ((head[0] & (ValueFlagVoid | ValueFlagReference | ValueFlagContainer)) != 0 || cells < 0)
    return false;
  int32_t* slot = cachedSlotWord(ctx, c, b);
  if (slot == nullptr) return false;
  int32_t to = *slot;
  if (to == -1) {
    if (!takeVariableBlock(ctx, cells + 2, &to)) return false;
    *slot = to;
    forgetElementWalkIn(ctx, to);  // as the general store does
  } else if (to == from) {
    return true;
  } else if (ownValueBlock(ctx, c, b) == 0 || variableBlockUnits(ctx, to) != cells + 2) {
    return false;
  }
  const uint64_t* src = variableBlockData(ctx, from);
  uint64_t* dst = variableBlockData(ctx, to);
  const int32_t words[4] = {head[0], cells, head[2], 0};
  std::memcpy(dst, words, 16);
  if (cells == 1) {
    dst[2] = src[2];
  } else if (cells > 0) {
    std::memcpy(dst + 2, src + 2, 8 * size_t(cells));
  }
  return true;
}

// The value of a block of 3 units made the real scalar x.
inline void writeRealScalarBlock(EngineContext* ctx, int32_t block, double x) {
  uint64_t* to = variableBlockData(ctx, block);
  const int32_t head[4] = {0, 1, 1, 0};
  std::memcpy(to, head, 16);
  storeDouble(to + 2, x);
}

// Writes the real scalar x into slot n when the slot's own block holds one
// cell: what storing a pushed real scalar there would do, without the push.
[[gnu::always_inline]] inline bool storeRealScalarFast(EngineContext* ctx, SlotCache& c, int32_t n,
                                                       double x) {
  int32_t block = ownValueBlock(ctx, c, n);
  if (block == 0 || variableBlockUnits(ctx, block) != 3) return false;
  writeRealScalarBlock(ctx, block, x);
  return true;
}

// storeRealScalarFast, and the first store of x into an undefined slot n:
// the block of 3 units the general store would take, as
// storeIntoUndefinedSlot takes it, without x passing through the stack.
[[gnu::always_inline]] inline bool storeRealScalarIntoSlot(EngineContext* ctx, SlotCache& c,
                                                           int32_t n, double x) {
  int32_t* slot = cachedSlotWord(ctx, c, n);
  if (slot == nullptr || *slot != -1) return storeRealScalarFast(ctx, c, n, x);
  int32_t block = 0;
  if (!takeVariableBlock(ctx, 3, &block)) return false;
  *slot = block;
  forgetElementWalkIn(ctx, block);  // as the general store does
  writeRealScalarBlock(ctx, block, x);
  return true;
}

// The step of a range loop over a plain real range [start, (step,) end] on
// top: *more is false when the range is exhausted; otherwise *value is its
// next value, to be pushed (there is room for it), and the start is
// advanced. Declines other loop values.
inline bool forNextRangeStep(EngineContext* ctx, bool* more, double* value) {
  if (ctx->descTop < 3) return false;
  const int32_t* d = ctx->descBase + ctx->descTop - 3;
  int32_t n = d[2];
  if (d[0] != 0 || d[1] != n || (n != 2 && n != 3)) return false;
  if (!hasDescriptorRoom(ctx) || !hasDataRoom(ctx, 1)) return false;
  uint64_t* p = ctx->dataBase + ctx->dataUsed - n;
  double s = loadDouble(p), t = n == 3 ? loadDouble(p + 1) : 1.0, e = loadDouble(p + n - 1);
  // The same tests as the general step, so NaN bounds and a zero step end.
  *more = t > 0 ? s <= e : (t < 0 ? e <= s : false);
  if (!*more) return true;
  double next = s + t;
  if (next == s) return false;  // the general step ends such a loop
  storeDouble(p, next);
  *value = s;
  return true;
}

// True when line markers have a profiler, trace or breakpoint to serve.
// Only calls out of the interpreter loop change that, so the loop keeps the
// answer between them.
inline bool hasLineHooks(const EngineContext* ctx) {
  return ctx->profileCounters > 0 || ctx->traceFunction != -1 || ctx->breakpointCount > 0;
}

// The line marker [f, n] (pc at its operands) in the innermost frame's
// words: false, nothing set, when the frame steps and the marker must stop.
inline bool setFrameLine(int32_t* frame, const uint16_t* pc) {
  const int32_t f = int16_t(pc[0]);
  if (f == LineHighPartMark) [[unlikely]] {
    frame[FrameLine] = withLineHighPart(frame[FrameLine], pc);
    return true;
  }
  if (frame[FrameStepState] > 0) return false;
  frame[FrameFunction] = f;
  frame[FrameLine] = markerLine(pc);
  return true;
}

// A line marker [f, n] with no profiler, trace, breakpoint (hooks, as
// hasLineHooks gave it) or single step to serve: the frame's line and
// function are set and nothing else happens.
inline bool lineMarkerFast(EngineContext* ctx, bool hooks, const uint16_t* pc) {
  if (hooks) return false;
  if (ctx->frameIndex < 0) return true;
  return setFrameLine(ctx->descBase + ctx->frameIndex, pc);
}

// The value of slot n when it is a real double scalar of its own.
[[gnu::always_inline]] inline bool realScalarSlot(EngineContext* ctx, SlotCache& c, int32_t n,
                                                  double* x) {
  // A link's flags are never those of a real scalar: no test for links.
  const int32_t* slot = cachedSlotWord(ctx, c, n);
  if (slot == nullptr) return false;
  const int32_t block = *slot;
  if (block <= 0 || block >= ctx->heapUnits) return false;
  const uint64_t* data = variableBlockData(ctx, block);
  int32_t head[2];
  std::memcpy(head, data, 8);
  if (head[0] != 0 || head[1] != 1) return false;
  *x = loadDouble(data + 2);
  return true;
}

// The arithmetic operators that the loop applies to two real scalars
// itself: the natives give exactly these results for such operands.
inline bool isArithmeticOfReals(int32_t op) {
  return op == OpcodePlus || op == OpcodeMinus || op == OpcodeMtimes || op == OpcodeTimes ||
         op == OpcodeMrdivide || op == OpcodeRdivide;
}
inline double arithmeticOfReals(int32_t op, double x, double y) {
  switch (op) {
    case OpcodePlus:
      return x + y;
    case OpcodeMinus:
      return x - y;
    case OpcodeMtimes:
    case OpcodeTimes:
      return x * y;
    default:  // mrdivide, rdivide
      return x / y;
  }
}

// True when the top value is a real double scalar {0, 1, 1}.
inline bool topRealScalar(EngineContext* ctx) {
  if (ctx->descTop < 3) return false;
  const int32_t* d = ctx->descBase + ctx->descTop - 3;
  return d[0] == 0 && d[1] == 1 && d[2] == 1;
}

// topRealScalar, for a value above the frame only: what lies below it
// (damaged code may ask for it) goes to the natives, which refuse it.
inline bool topRealScalarAboveFrame(EngineContext* ctx) {
  return areValuesAboveFrame(ctx, 1) && topRealScalar(ctx);
}

// The built-in functions of one real double that the loop applies to a
// plain real scalar itself, with the natives' own element functions. False
// where the native gives another kind of result (the square root and the
// logarithm of a negative number or NaN are complex): the native runs.
inline bool realScalarFunction(int32_t op, double x, double* r) {
  switch (op) {
    case OpcodeAbs:
      *r = std::fabs(x);
      return true;
    case OpcodeFix:
      *r = roundTowardZero(x);
      return true;
    case OpcodeFloor:
      *r = std::floor(x);
      return true;
    case OpcodeCeil:
      *r = std::ceil(x);
      return true;
    case OpcodeRound:
      *r = roundHalfUp(x);
      return true;
    case OpcodeExp:
      *r = expOfReal(x);
      return true;
    case OpcodeSin:
      *r = std::sin(x);
      return true;
    case OpcodeCos:
      *r = std::cos(x);
      return true;
    case OpcodeSqrt:
      if (!(x >= 0)) return false;
      *r = std::sqrt(x);
      return true;
    case OpcodeLog:
      if (!(x >= 0)) return false;
      *r = std::log(x);
      return true;
    default:
      return false;
  }
}

// The built-in function op of one plain real scalar on top, in place;
// false (nothing changed) when the native is needed.
inline bool applyRealScalarFunction(EngineContext* ctx, int32_t op) {
  if (!topRealScalar(ctx)) return false;
  uint64_t* cell = ctx->dataBase + ctx->dataUsed - 1;
  double r;
  if (!realScalarFunction(op, loadDouble(cell), &r)) return false;
  storeDouble(cell, r);
  return true;
}

// True when the two top values are real double scalars {0, 1, 1} above the
// frame: what lies below it (damaged code may ask for it) goes to the
// natives, which refuse it.
inline bool topTwoRealScalars(EngineContext* ctx) {
  if (!areValuesAboveFrame(ctx, 2)) return false;
  const int32_t* d = ctx->descBase + ctx->descTop - 6;
  return d[0] == 0 && d[1] == 1 && d[3] == 0 && d[4] == 1;
}

// The descriptor word where the values of the innermost frame start (what
// areValuesAboveFrame measures from), for a loop that keeps it while the
// innermost frame stays.
inline int32_t valuesFloorOf(EngineContext* ctx, int32_t fi) {
  return fi >= 0 ? fi + FrameHeaderWords + frameSlotAreaWords(frameAt(ctx, fi)) : 0;
}
inline int32_t valuesFloor(EngineContext* ctx) { return valuesFloorOf(ctx, ctx->frameIndex); }
// areValuesAboveFrame, topRealScalarAboveFrame and topTwoRealScalars with
// that floor given.
inline bool areValuesAbove(const EngineContext* ctx, int32_t floor, int32_t n) {
  return ctx->descTop - 3 * n >= floor;
}
inline bool topRealScalarAbove(EngineContext* ctx, int32_t floor) {
  return areValuesAbove(ctx, floor, 1) && topRealScalar(ctx);
}
inline bool topTwoRealScalarsAbove(EngineContext* ctx, int32_t floor) {
  if (!areValuesAbove(ctx, floor, 2)) return false;
  const int32_t* d = ctx->descBase + ctx->descTop - 6;
  return d[0] == 0 && d[1] == 1 && d[3] == 0 && d[4] == 1;
}

// The six comparisons.
inline bool isComparisonOfReals(int32_t op) {
  return op == OpcodeLt || op == OpcodeGt || op == OpcodeLe || op == OpcodeGe || op == OpcodeEq ||
         op == OpcodeNe;
}

// x op y for the six comparisons.
inline bool compareReals(int32_t op, double x, double y) {
  switch (op) {
    case OpcodeLt:
      return x < y;
    case OpcodeGt:
      return x > y;
    case OpcodeLe:
      return x <= y;
    case OpcodeGe:
      return x >= y;
    case OpcodeEq:
      return x == y;
    default:
      return x != y;
  }
}

// The element at the real index x (1-based) of the plain real matrix that
// slot v holds as its own value, and that value's block: null unless x is a
// whole number within the matrix.
[[gnu::always_inline]] inline uint64_t* realElementOfSlot(EngineContext* ctx, SlotCache& c,
                                                          int32_t v, double x, int32_t* block) {
  const int32_t vb = ownValueBlock(ctx, c, v);
  if (vb == 0) return nullptr;
  uint64_t* vd = variableBlockData(ctx, vb);
  int32_t vh[2];
  std::memcpy(vh, vd, 8);
  if (vh[0] != 0 || !(x >= 1 && x <= double(vh[1]))) return nullptr;
  const int32_t i = int32_t(x);
  if (double(i) != x) return nullptr;
  *block = vb;
  return vd + 2 + i - 1;
}

// The constant of [push one], [push zero] or [push small k] at pc (its
// opcode unit), and the units the push takes; 0 units for another
// instruction.
inline int32_t smallConstantAt(const uint16_t* pc, double* c) {
  if (pc[0] == OpcodePushOne || pc[0] == OpcodePushZero) {
    *c = pc[0] == OpcodePushOne ? 1.0 : 0.0;
    return 1;
  }
  if (pc[0] == OpcodePushSmallReal) {
    *c = int16_t(pc[1]);
    return 2;
  }
  return 0;
}

// smallConstantAt, and also [push real c] with the nops that align its
// operand before it (nops are not counted); *counted is 1 when the loop
// counts the push ([push small], [push real]), 0 when it does not.
inline int32_t realConstantAt(const uint16_t* pc, double* c, int32_t* counted) {
  if (pc[0] == OpcodePushReal || pc[0] == OpcodeNop) {
    int32_t pad = 0;
    while (pad < 3 && pc[pad] == OpcodeNop) pad++;
    if (pc[pad] != OpcodePushReal) return 0;
    *c = readCodeDouble(pc + pad + 1);
    *counted = 1;
    return pad + 5;
  }
  const int32_t units = smallConstantAt(pc, c);
  *counted = units == 2 ? 1 : 0;
  return units;
}

// Element k (1-based) of the plain real matrix in slot v, where slot k holds
// a real scalar: false unless both are defined values of that kind and k is
// a whole number within the matrix.
[[gnu::always_inline]] inline bool realElementFast(EngineContext* ctx, SlotCache& c, int32_t v,
                                                   int32_t k, uint64_t* element) {
  int32_t kb = ownValueBlock(ctx, c, k), vb = ownValueBlock(ctx, c, v);
  if (kb == 0 || vb == 0) return false;
  const uint64_t* kd = variableBlockData(ctx, kb);
  const uint64_t* vd = variableBlockData(ctx, vb);
  int32_t kh[2], vh[2];
  std::memcpy(kh, kd, 8);
  std::memcpy(vh, vd, 8);
  if (kh[0] != 0 || kh[1] != 1 || vh[0] != 0) return false;
  double x = loadDouble(kd + 2);
  if (!(x >= 1 && x <= double(vh[1]))) return false;
  int32_t i = int32_t(x);
  if (double(i) != x) return false;
  *element = vd[2 + i - 1];
  return true;
}

// The elements and element count of the plain real double matrix named by
// the reference on the stack whose data starts at cell `at`, when it is a
// whole local variable referenced by the loop's own reference instructions
// (not a part, not a placeholder it created); null otherwise.
inline uint64_t* referencedRealMatrix(EngineContext* ctx, int32_t descWord, int32_t at,
                                      int32_t* count, int32_t* block) {
  const int32_t* d = ctx->descBase + descWord;
  if (d[0] != ValueFlagReference || d[1] != ReferenceCells) return nullptr;
  VariableReference r;
  std::memcpy(&r, ctx->dataBase + at, sizeof r);
  if (r.kind != 2 || r.offset != 0 || r.created != 0) return nullptr;
  if (r.block <= 0 || r.block >= ctx->heapUnits) return nullptr;
  if (r.slotWord < 0 || r.slotWord >= ctx->descTop || ctx->descBase[r.slotWord] != r.block)
    return nullptr;
  uint64_t* data = variableBlockData(ctx, r.block);
  int32_t head[2];
  std::memcpy(head, data, 8);
  if (head[0] != 0) return nullptr;
  *count = head[1];
  *block = r.block;
  return data + 2;
}

// The 0-based element that the real scalar in `cell` indexes among count
// elements: -1 unless it is a whole number from 1 to count.
inline int32_t wholeIndexOf(const uint64_t* cell, int32_t count) {
  const double x = loadDouble(cell);
  if (!(x >= 1 && x <= double(count))) return -1;
  const int32_t i = int32_t(x);
  return double(i) == x ? i - 1 : -1;
}

// [index 1 0 1] on [reference v] [k]: v(k) of a real matrix v and a whole
// real scalar k within it replaces the two values.
inline bool indexRealElementFast(EngineContext* ctx) {
  if (ctx->descTop < 6) return false;
  const int32_t* k = ctx->descBase + ctx->descTop - 3;
  if (k[0] != 0 || k[1] != 1 || k[2] != 1) return false;
  int32_t count = 0;
  const int32_t refAt = ctx->dataUsed - 1 - ReferenceCells;
  int32_t block = 0;
  const uint64_t* v = referencedRealMatrix(ctx, ctx->descTop - 6, refAt, &count, &block);
  if (v == nullptr) return false;
  const int32_t i = wholeIndexOf(ctx->dataBase + ctx->dataUsed - 1, count);
  if (i < 0) return false;
  ctx->dataBase[refAt] = v[i];
  ctx->dataUsed = refAt + 1;
  ctx->descTop -= 3;
  int32_t* d = ctx->descBase + ctx->descTop - 3;
  d[0] = 0;
  d[1] = 1;
  d[2] = 1;
  return true;
}

// [assign indexed 1 0] on [x] [reference v] [k]: v(k) = x for a real
// scalar x into a real matrix v at a whole real scalar k within it, written
// in place; the three values are removed.
inline bool assignRealElementFast(EngineContext* ctx) {
  if (ctx->descTop < 9) return false;
  const int32_t* k = ctx->descBase + ctx->descTop - 3;
  const int32_t* x = ctx->descBase + ctx->descTop - 9;
  if (k[0] != 0 || k[1] != 1 || k[2] != 1 || x[0] != 0 || x[1] != 1 || x[2] != 1) return false;
  int32_t count = 0;
  const int32_t refAt = ctx->dataUsed - 1 - ReferenceCells;
  int32_t block = 0;
  uint64_t* v = referencedRealMatrix(ctx, ctx->descTop - 6, refAt, &count, &block);
  if (v == nullptr) return false;
  const int32_t i = wholeIndexOf(ctx->dataBase + ctx->dataUsed - 1, count);
  if (i < 0) return false;
  forgetElementWalkIn(ctx, block);  // as every in-place rewrite does
  v[i] = ctx->dataBase[refAt - 1];
  ctx->dataUsed = refAt - 1;
  ctx->descTop -= 9;
  return true;
}

// What pushVariableReference pushes for slot n when the slot holds a value
// block of its own (defined, not a link), without looking the frame up.
inline bool pushOwnSlotReference(EngineContext* ctx, const int32_t* slot, int32_t n, bool assign) {
  if (slot == nullptr) return false;
  const int32_t block = *slot;
  if (block <= 0 || block >= ctx->heapUnits) return false;
  if ((loadInt32(variableBlockData(ctx, block)) & ValueFlagReference) != 0) return false;
  if (!hasDescriptorRoom(ctx) || !hasDataRoom(ctx, ReferenceCells)) return false;
  VariableReference r{};
  r.assign = assign ? 1 : 0;
  r.kind = 2;
  r.slotWord = int32_t(slot - ctx->descBase);
  r.block = block;
  r.slot = n;
  std::memcpy(ctx->dataBase + ctx->dataUsed, &r, sizeof r);
  commitPush(ctx, ValueFlagReference, ReferenceCells, 0);
  return true;
}

// The record of field `key` in the plain struct (not an object, not a
// struct array) that slot v holds as its own value, when that field holds a
// plain double matrix; null otherwise. The struct's block goes into *block.
[[gnu::always_inline]] inline uint64_t* plainFieldOfSlot(EngineContext* ctx, SlotCache& c,
                                                         int32_t v, int32_t key, int32_t* block) {
  const int32_t vb = ownValueBlock(ctx, c, v);
  if (vb == 0) return nullptr;
  uint64_t* data = variableBlockData(ctx, vb);
  const ContainerElementHeader s = loadElementHeader(data);
  if (s.flags != ValueFlagContainer || s.info != ContainerKindStruct) return nullptr;
  uint64_t* elements = data + ContainerHeaderCells;
  for (int32_t at = 0; at < s.cellCount;) {
    const ContainerElementHeader h = loadElementHeader(elements + at);
    if (h.key == key) {
      if ((h.flags & ValueFlagNotPlainMask) != 0 || h.cellCount < 0) return nullptr;
      *block = vb;
      return elements + at;
    }
    at += ContainerHeaderCells + h.cellCount;
  }
  return nullptr;  // a missing field has its error, or is created
}

// [reference v] [field k] [resolve] on a plain struct v whose field k holds
// a plain double matrix of fewer than LargeOperandCells cells: its value
// pushed, as the three instructions push it. False, nothing done, otherwise.
[[gnu::always_inline]] inline bool pushPlainFieldFast(EngineContext* ctx, SlotCache& c, int32_t v,
                                                      int32_t key) {
  int32_t block = 0;
  const uint64_t* rec = plainFieldOfSlot(ctx, c, v, key, &block);
  if (rec == nullptr) return false;
  const ContainerElementHeader h = loadElementHeader(rec);
  if (!hasDescriptorRoom(ctx) || !hasDataRoom(ctx, h.cellCount) || h.cellCount >= LargeOperandCells)
    return false;
  uint64_t* to = ctx->dataBase + ctx->dataUsed;
  if (h.cellCount == 1) {
    *to = rec[ContainerHeaderCells];
  } else if (h.cellCount > 0) {
    std::memcpy(to, rec + ContainerHeaderCells, 8 * size_t(h.cellCount));
  }
  commitPush(ctx, h.flags, h.cellCount, h.info);
  return true;
}

// [reference v, creating] [field k] [assign through reference] with a
// plain double matrix on top: written over field k of the plain struct v
// in place when that field holds a plain double matrix of as many cells
// (the block keeps its size, nothing moves); the value is popped. False,
// nothing done, otherwise.
[[gnu::always_inline]] inline bool storePlainFieldFast(EngineContext* ctx, SlotCache& c, int32_t v,
                                                       int32_t key) {
  if (!areValuesAboveFrame(ctx, 1)) return false;
  const int32_t* d = ctx->descBase + ctx->descTop - 3;
  if ((d[0] & ValueFlagNotPlainMask) != 0) return false;
  int32_t block = 0;
  uint64_t* rec = plainFieldOfSlot(ctx, c, v, key, &block);
  if (rec == nullptr || loadElementHeader(rec).cellCount != d[1]) return false;
  forgetElementWalkIn(ctx, block);  // as every in-place rewrite does
  const int32_t cells = d[1];
  const uint64_t* from = ctx->dataBase + ctx->dataUsed - cells;
  if (cells == 1) {
    rec[ContainerHeaderCells] = *from;
  } else if (cells > 0) {
    std::memcpy(rec + ContainerHeaderCells, from, 8 * size_t(cells));
  }
  const int32_t head[3] = {d[0], cells, d[2]};
  std::memcpy(rec, head, 12);  // the field's key stays
  ctx->descTop -= 3;
  ctx->dataUsed -= cells;
  return true;
}

// mod, rem (two inputs) and min, max (two inputs, one output) of the two
// real scalars on top, the result in place of the first; false (nothing
// changed) when the native is needed.
inline bool applyRealScalarPair(EngineContext* ctx, int32_t op) {
  if (!topTwoRealScalars(ctx)) return false;
  uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
  const double x = loadDouble(cell), y = loadDouble(cell + 1);
  double r;
  switch (op) {
    case OpcodeMod:
      r = modulusOf(x, y);
      break;
    case OpcodeRem:
      r = remainderOf(x, y);
      break;
    default:
      r = pairBestOfReals(op == OpcodeMax, x, y);
      break;
  }
  storeDouble(cell, r);
  ctx->descTop -= 3;
  ctx->dataUsed -= 1;
  return true;
}
