// Compiled calls of user functions (OpcodeCallFunction) find their callee
// once: the name lookup's answer is remembered per called name and library
// scope until the function table changes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/core/memory.h"
#include "engine/core/planned_frames.h"
#include "engine/core/value_stack.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp_fast.h"
#include "engine/vm/interp_internal.h"

// Where the cache keeps the callee of name entry `entry` called from
// library `scope`.
inline uint32_t callSiteSlot(int32_t entry, int32_t scope) {
  const uint32_t h = uint32_t(entry) * 2654435761u + uint32_t(scope) * 40503u;
  return (h >> 16) % CallSiteCacheSize;
}

// The user function that calling name entry `entry` from library `scope`
// reaches when no argument is an object (no method dispatch), with its code
// compiled; -1 when the call must take the general way (no such function
// yet, code to compile, a name to read from a file).
int32_t findCallSiteCallee(EngineContext* ctx, int32_t entry, int32_t scope);

// The plan of the callee's frame (its index in *callee) for a call by name
// entry `entry` from `scope`: planCallSite when the cache does not hold it
// for the callee's unit as it is now.
const CallPlan* planCallSite(EngineContext* ctx, int32_t entry, int32_t scope, int32_t* callee);
inline const CallPlan* findCallSitePlan(EngineContext* ctx, int32_t entry, int32_t scope,
                                        int32_t* callee) {
  const CallSiteEntry& c = ctx->callSites[callSiteSlot(entry, scope)];
  if (c.entry == entry && c.scope == scope && c.generation == ctx->functionTableGeneration &&
      c.tableEntries == ctx->funcTableEntries && c.plan.offset > 0 &&
      functionEntry(ctx, c.callee)[2] == c.plan.offset && isCallPlanCurrent(ctx, c.plan)) {
    *callee = c.callee;
    return &c.plan;
  }
  return planCallSite(ctx, entry, scope, callee);
}

// The run position's program counter set to `after`, the end of a call
// instruction in the running code.
inline void saveCallerPosition(EngineContext* ctx, const uint16_t* after) {
  if (const uint8_t* base = commonRunPositionBase(ctx, ctx->runPosition.kind); base != nullptr)
    ctx->runPosition.pc = int32_t(reinterpret_cast<const uint8_t*>(after) - base);
  else
    saveProgramCounter(ctx, after);
}

// Calls with at most this many arguments, all scalars, take the entries in
// one piece below.
constexpr int32_t ScalarCallMaxInputs = 6;

// Calls the interpreter loop entered by their plans, kept for the next
// call made from the same instruction in the same library scope. They hold
// only while nothing has left the loop's own short ways since they were
// taken: no code compiled or discarded, no function table or call-site
// cache changed, no debugging, profiling or recursion limit set. The loop
// forgets them (a new epoch) wherever it calls out.
struct CallMemo {
  struct Entry {
    const uint16_t* pc = nullptr;  // the call instruction's operands
    uint32_t epoch = 0;
    int32_t scope = 0, depthLimit = 0;
    // Read only once pc is set (left unset: the memo is made for every run).
    CallPlan plan;
    PlannedHeader header;  // the callee's frame header for this call
    // 3 when the header already holds the line and function of the line
    // marker that starts the callee's code, which the entry then passes
    // over; 0 otherwise.
    int32_t markerUnits = 0;
    int32_t body = 0;  // where the entry goes on: bodyPc past that marker
    // A call of 1 .. ScalarCallMaxInputs arguments into consecutive inputs,
    // with few slots and a depth limit: scalar arguments take
    // enterScalarArgumentsCall's way, which needs roomWords above the
    // stack's top. 0 for any other call.
    int32_t scalarInputs = 0;
    int32_t roomWords = 0;
  };
  // What runs of argument instructions feed a call (see
  // callAfterArguments), found at their first instruction, with the same
  // lifetime: each argument's slot (-1: a constant, its bits given), the
  // run's instructions the loop counts. call null: no run starts at pc.
  struct Run {
    const uint16_t* pc = nullptr;  // the run's first opcode
    uint32_t epoch = 0;
    const uint16_t* call = nullptr;  // the call instruction's operands
    int32_t n = 0, counted = 0;
    int32_t slot[ScalarCallMaxInputs];
    uint64_t constant[ScalarCallMaxInputs];
    // A run whose entry declined with the call in the memo (an argument
    // of more than one cell, f(v) of a vector) is tried again only after
    // skip more calls: 2, 4, .. 64 as the declines follow each other.
    int32_t declines = 0, skip = 0;
  };
  // (Room for the calls of a loop's body: a statement often makes several,
  // and each one taken by another is looked up again at its next call.)
  static constexpr int Size = 16, RunSize = 32;
  uint32_t epoch = 1;
  Entry at[Size];
  Run runs[RunSize];
  Entry& entryFor(const uint16_t* pc) { return at[(reinterpret_cast<uintptr_t>(pc) >> 1) % Size]; }
  const Entry& entryFor(const uint16_t* pc) const {
    return at[(reinterpret_cast<uintptr_t>(pc) >> 1) % Size];
  }
  Run& runFor(const uint16_t* pc) { return runs[(reinterpret_cast<uintptr_t>(pc) >> 1) % RunSize]; }
};
// What the memo's entries were made from, beyond the call instruction and
// the caller's scope (which each entry checks): the function table, the
// code area, the words the depth limit and the line hooks are made of (the
// recursion limit, profiling, tracing, breakpoints) and the debugging mode.
// An interrupt poll or a native that leaves all of it as it was leaves the
// memo good (either may run anything, even code that defines functions or
// sets the recursion limit). The words are kept as they stand, not what
// they mean: a stricter test, and cheap enough to make at every native.
struct CallMemoStamp {
  const uint16_t* code;
  int32_t tableGeneration, tableEntries, codeUnits, recursionLimit;
  int32_t profileCounters, traceFunction, breakpointCount, debugMode, profilingOn;
  bool operator==(const CallMemoStamp& o) const {
    return code == o.code &&
           ((tableGeneration ^ o.tableGeneration) | (tableEntries ^ o.tableEntries) |
            (codeUnits ^ o.codeUnits) | (recursionLimit ^ o.recursionLimit) |
            (profileCounters ^ o.profileCounters) | (traceFunction ^ o.traceFunction) |
            (breakpointCount ^ o.breakpointCount) | (debugMode ^ o.debugMode) |
            (profilingOn ^ o.profilingOn)) == 0;
  }
};
inline CallMemoStamp callMemoStamp(const EngineContext* ctx) {
  return CallMemoStamp{ctx->codeBase,      ctx->functionTableGeneration, ctx->funcTableEntries,
                       ctx->codeUnitsUsed, ctx->recursionLimit,          ctx->profileCounters,
                       ctx->traceFunction, ctx->breakpointCount,         ctx->debugMode,
                       ctx->profilingOn};
}
inline void forgetCallMemo(CallMemo& m) {
  if (++m.epoch != 0) return;
  // An epoch used again must find no entry of its first use.
  for (CallMemo::Entry& e : m.at) e.pc = nullptr;
  for (CallMemo::Run& r : m.runs) r.pc = nullptr;
  m.epoch = 1;
}

// Enters the planned callee for OpcodeCallFunction [entry, nin, nout] at pc
// (operands): false, nothing changed but the run position's program
// counter, when the general entry is needed.
[[gnu::always_inline]] inline bool enterPlannedCall(EngineContext* ctx, const uint16_t* pc,
                                                    const CallMemo::Entry& m,
                                                    EnteredCall* entered) {
  const CallPlan& plan = m.plan;
  const auto* code = reinterpret_cast<const uint8_t*>(ctx->codeBase);
  // The caller's position goes into the new frame; the context's own is
  // the callee's once it is entered.
  RunPosition caller = ctx->runPosition;
  if (caller.kind == CodeLocationCodeArea && code != nullptr) [[likely]] {
    caller.pc = int32_t(reinterpret_cast<const uint8_t*>(pc + 3) - code);
  } else {
    saveCallerPosition(ctx, pc + 3);
    caller = ctx->runPosition;
  }
  // Arguments that are objects or markers decline here: such calls take
  // the general way, which looks for methods and named arguments.
  const auto* unit = reinterpret_cast<const int16_t*>(ctx->codeBase + plan.offset);
  const int32_t frame =
      enterPlannedFrame(ctx, plan, unit, caller, m.header, int16_t(pc[1]), m.depthLimit);
  if (frame < 0) {
    saveCallerPosition(ctx, pc + 3);
    return false;
  }
  int32_t body = m.body;
  if (ctx->descBase[frame + FrameStepState] != 0 && m.markerUnits != 0) [[unlikely]] {
    // A frame entered stepping stops at its first marker: it runs.
    int32_t* w = ctx->descBase + frame;
    w[FrameLine] = -1;
    w[FrameFunction] = -1;
    body = plan.bodyPc;
  }
  ctx->runPosition = RunPosition{CodeLocationCodeArea, 0, body};
  ctx->errorFunction = -1;
  *entered = EnteredCall{reinterpret_cast<const uint16_t*>(code + body), frame, plan.slotCount};
  return true;
}

// The plan of the callee of OpcodeCallFunction [entry, nin, nout] (pc at
// the operands) called from `scope`, and what its entry needs, when the
// call can take the planned entry: false otherwise (no compiled callee, a
// call its unit does not fit).
bool findPlannedCall(EngineContext* ctx, const uint16_t* pc, int32_t scope, CallMemo::Entry* m);

// OpcodeCallFunction [entry, nin, nout] (pc at the operands) made without
// the general call: the remembered callee entered with its arguments bound.
// True with the run position at the callee's code; false, with nothing
// changed but the run position's program counter, when the general call is
// needed.
bool enterCompiledCall(EngineContext* ctx, const uint16_t* pc, EnteredCall* entered);

// The free blocks of 3 units (a scalar's) that n bindings in a row would
// take at the heap's hint, as n takeBlockAtHint would take them: their
// indices into blocks; false, nothing changed, unless all n are there.
[[gnu::always_inline]] inline bool takeScalarBlocksAtHint(EngineContext* ctx, int32_t n,
                                                          int32_t* blocks) {
  const int32_t u = ctx->heapFreeHint;
  if (u <= 0 || int64_t(u) + 4 * int64_t(n) > ctx->heapUnits) return false;
  auto* const heap = reinterpret_cast<uint32_t*>(ctx->heapBase);
#pragma GCC unroll 6
  for (int32_t a = 0; a < n; a++) {
    const uint32_t h = heap[2 * (u + 4 * a)];
    if ((h & HeapInUse) != 0 || (h & HeapSizeMask) != 3) return false;
  }
  const uint32_t words[2] = {3u | HeapInUse, 0};
#pragma GCC unroll 6
  for (int32_t a = 0; a < n; a++) {
    std::memcpy(heap + 2 * (u + 4 * a), words, 8);
    blocks[a] = u + 4 * a + 1;
  }
  ctx->heapFreeHint = u + 4 * n;
  return true;
}

// The caller's position for the callee's frame, `after` the call in the
// running code: in the code area (code its base), or in the text a script
// runs from. False when the run position has neither (the general entry
// sets it).
[[gnu::always_inline]] inline bool findCallerPosition(EngineContext* ctx, const uint8_t* code,
                                                      const uint16_t* after, int32_t* kind,
                                                      int32_t* pc) {
  const auto* at = reinterpret_cast<const uint8_t*>(after);
  *kind = ctx->runPosition.kind;
  if (*kind == CodeLocationCodeArea) [[likely]] {
    *pc = int32_t(at - code);
    return true;
  }
  const uint8_t* base = commonRunPositionBase(ctx, *kind);
  if (base == nullptr) return false;
  *pc = int32_t(at - base);
  return true;
}

// The end of both scalar entries: the callee's frame at f (link words
// above the caller's frame) written from the memo's header, its slots
// undefined but the n inputs, which take the blocks; the context made the
// callee's.
[[gnu::always_inline]] inline void finishScalarEntry(EngineContext* ctx, const CallMemo::Entry& m,
                                                     int32_t* f, int32_t link, int32_t callerKind,
                                                     int32_t callerPc, int32_t sandbox,
                                                     int32_t below, const int32_t* blocks,
                                                     int32_t n, EnteredCall* entered) {
  copyFrameHeader(f, m.header);
  f[FrameCallerKind] = callerKind;
  f[FrameCallerPc] = callerPc;
  f[FrameLink] = link;
  f[FrameSandboxed] = sandbox;
  // The slots: all undefined but the inputs (the fill may write words
  // above them: free stack).
  int32_t* slotWords = f + FrameHeaderWords;
  static constexpr int32_t undefined[SlotFillWords] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::memcpy(slotWords, undefined, sizeof undefined);
  int32_t* inputs = slotWords + m.plan.firstInput;
  for (int32_t a = 0; a < n; a++) inputs[a] = blocks[a];
  const int32_t frame = int32_t(f - ctx->descBase), slotCount = m.plan.slotCount;
  ctx->descTop = frame + FrameHeaderWords + slotCount;
  ctx->frameIndex = frame;
  ctx->depthFrame = frame;
  ctx->depthCount = below + 1;
  ctx->runPosition = RunPosition{CodeLocationCodeArea, 0, m.body};
  ctx->errorFunction = -1;
  const auto* code = reinterpret_cast<const uint8_t*>(ctx->codeBase);
  *entered = EnteredCall{reinterpret_cast<const uint16_t*>(code + m.body), frame, slotCount};
}

// The planned entry of common calls, f(x) .. f(a, b, c, d, e, g) with
// every argument a scalar (one cell), all in one piece: what
// enterPlannedCall does for them, the blocks of the arguments taken at the
// heap's hint. `floor` is where the innermost frame's values start (the
// short ways keep it). False, nothing changed, for anything else (the
// memo's scope not the caller's, stepping into calls, the depth not known
// or at its limit, no room, the blocks at the hint not free for them):
// enterPlannedCall then serves. The context's fields are read into locals
// first and the caller's words before anything is written: every store
// into the stacks or the heap may alias them.
// (N, the count of arguments, is known at compile time so that every loop
// over them unrolls.)
template <int32_t N>
[[gnu::always_inline]] inline bool enterScalarArgumentsCall(EngineContext* ctx, const uint16_t* pc,
                                                            const CallMemo::Entry& m, int32_t floor,
                                                            EnteredCall* entered) {
  static_assert(N >= 1 && N <= ScalarCallMaxInputs);
  constexpr int32_t n = N;
  const int32_t fi = ctx->frameIndex, top = ctx->descTop, firstArg = top - 3 * n;
  const auto* code = reinterpret_cast<const uint8_t*>(ctx->codeBase);
  // (The arguments lie above the calling frame's slots: damaged code may
  // ask for more values than the frame holds.)
  if (fi < 0 || firstArg < floor || code == nullptr) return false;
  int32_t* const desc = ctx->descBase;
  const int32_t* prev = desc + fi;
  if (prev[FrameLibrary] != m.scope || prev[FrameStepState] == 3) return false;
  // (The memo's depth limit is at least 1 for such calls.)
  const int32_t below = ctx->depthCount;
  if (ctx->depthFrame != fi || uint32_t(below) - 1u >= uint32_t(m.depthLimit) - 1u) return false;
  if (int64_t(top) + m.roomWords > ctx->descCapacity) return false;
  const int32_t* w = desc + firstArg;
  // Plain real scalars have neither the marker's nor the container's flag:
  // one test over all, each argument looked at only otherwise.
  int32_t anyFlags = 0, notOneCell = 0;
  for (int32_t a = 0; a < n; a++) {
    anyFlags |= w[3 * a];
    notOneCell |= w[3 * a + 1] ^ 1;
  }
  if (notOneCell != 0) return false;
  if ((anyFlags & (ValueFlagNamedArgMarker | ValueFlagContainer)) != 0) [[unlikely]] {
    for (int32_t a = 0; a < n; a++)
      if (!isPlainArgument(w + 3 * a)) return false;
  }
  // The caller's position: straight in its code, or in the text a script
  // runs from, or set as the general entry sets it (only once the entry is
  // sure: that changes the run position).
  int32_t callerKind, callerPc;
  if (!findCallerPosition(ctx, code, pc + 3, &callerKind, &callerPc)) {
    callerKind = -1;
    callerPc = 0;
  }
  const int32_t sandbox =
      m.header.w[FrameSandboxed] < 0 ? prev[FrameSandboxed] : m.header.w[FrameSandboxed];
  uint64_t* const heap = ctx->heapBase;
  const uint64_t* const data = ctx->dataBase;
  const int32_t cell = ctx->dataUsed - n;
  int32_t blocks[N];
  if (!takeScalarBlocksAtHint(ctx, n, blocks)) return false;
  if (callerKind < 0) [[unlikely]] {
    saveCallerPosition(ctx, pc + 3);
    callerKind = ctx->runPosition.kind;
    callerPc = ctx->runPosition.pc;
  }
  // Each block: the argument's flags, one cell, its class word, a zero word
  // and the value. (The blocks were free: writing them changes no
  // argument.)
  for (int32_t a = 0; a < n; a++) {
    uint64_t* b = heap + blocks[a];
    uint64_t head;
    std::memcpy(&head, w + 3 * a, 8);
    b[0] = head;
    b[1] = uint32_t(w[3 * a + 2]);
    b[2] = data[cell + a];
  }
  ctx->dataUsed = cell;
  finishScalarEntry(ctx, m, desc + firstArg, firstArg - fi, callerKind, callerPc, sandbox, below,
                    blocks, n, entered);
  return true;
}

// The planned entry of the call (operands at `call`, the memo's m for N
// scalar arguments) whose N arguments would be pushed from slot[a], or be
// real constants of bits constant[a] where slot[a] is -1, made without
// pushing them: the stacks end as the pushes and the entry would leave
// them. `slots` are the innermost frame's (known when a slot is read),
// `floor` where its values start. False, nothing changed, unless every
// load would push a scalar of its own that the entry takes (defined, not a
// global's link, one cell, no object or marker) and the pushes would find
// room.
template <int32_t N>
[[gnu::always_inline]] inline bool enterCallFromArguments(EngineContext* ctx, SlotCache slots,
                                                          const uint16_t* call, const int32_t* slot,
                                                          const uint64_t* constant,
                                                          const CallMemo::Entry& m, int32_t floor,
                                                          EnteredCall* entered) {
  static_assert(N >= 1 && N <= ScalarCallMaxInputs);
  constexpr int32_t n = N;
  const int32_t fi = ctx->frameIndex, top = ctx->descTop, dataTop = ctx->dataUsed;
  const auto* code = reinterpret_cast<const uint8_t*>(ctx->codeBase);
  // (The run's pushes would need this room; the entry's bound is larger.)
  if (fi < 0 || top < floor || code == nullptr || dataTop + n >= ctx->dataCapacity) return false;
  int32_t* const desc = ctx->descBase;
  const int32_t* prev = desc + fi;
  if (prev[FrameLibrary] != m.scope || prev[FrameStepState] == 3) return false;
  const int32_t below = ctx->depthCount;
  if (ctx->depthFrame != fi || uint32_t(below) - 1u >= uint32_t(m.depthLimit) - 1u) return false;
  if (int64_t(top) + 3 * n + m.roomWords > ctx->descCapacity) return false;
  uint64_t* const heap = ctx->heapBase;
  const int32_t heapUnits = ctx->heapUnits;
  // Each slot read holds a scalar of its own fit for the entry. (The
  // blocks taken below are free ones: writing them changes no argument.)
#pragma GCC unroll 6
  for (int32_t a = 0; a < n; a++) {
    const int32_t v = slot[a];
    if (v < 0) continue;
    if (v >= slots.limit) return false;
    const int32_t block = slots.base[v];
    if (block <= 0 || block >= heapUnits) return false;
    int32_t head[3];
    std::memcpy(head, heap + block, 12);
    if (head[1] != 1 || (head[0] & ValueFlagReference) != 0 || !isPlainArgument(head)) return false;
  }
  int32_t callerKind, callerPc;
  if (!findCallerPosition(ctx, code, call + 3, &callerKind, &callerPc)) return false;
  const int32_t sandbox =
      m.header.w[FrameSandboxed] < 0 ? prev[FrameSandboxed] : m.header.w[FrameSandboxed];
  int32_t blocks[N];
  if (!takeScalarBlocksAtHint(ctx, n, blocks)) return false;
    // Each block: the argument's flags, one cell, its class word, a zero
    // word and the value; a constant's those of a real scalar.
#pragma GCC unroll 6
  for (int32_t a = 0; a < n; a++) {
    uint64_t* b = heap + blocks[a];
    if (slot[a] < 0) {
      b[0] = uint64_t(1) << 32;
      b[1] = 1;
      b[2] = constant[a];
    } else {
      const uint64_t* v = heap + slots.base[slot[a]];
      b[0] = v[0];
      b[1] = uint32_t(v[1]);
      b[2] = v[2];
    }
  }
  finishScalarEntry(ctx, m, desc + top, top - fi, callerKind, callerPc, sandbox, below, blocks, n,
                    entered);
  return true;
}

// The run of argument instructions that starts at `at` (an opcode) and
// feeds a call, as the memo keeps it (found on the first look in an
// epoch); null when none starts there.
void findArgumentRun(CallMemo& memo, const uint16_t* at, CallMemo::Run* r);
[[gnu::always_inline]] inline CallMemo::Run* argumentRunAt(CallMemo& memo, const uint16_t* at) {
  CallMemo::Run& r = memo.runFor(at);
  if (r.pc != at || r.epoch != memo.epoch) [[unlikely]]
    findArgumentRun(memo, at, &r);
  return r.call != nullptr ? &r : nullptr;
}

// A run's entry declined: when the memo held its call (so that the
// arguments or the room declined, not a call yet to be planned), the run
// waits longer before its next try.
inline void noteRunDeclined(const CallMemo& memo, CallMemo::Run* r) {
  const CallMemo::Entry& m = memo.entryFor(r->call);
  if (m.pc != r->call || m.epoch != memo.epoch) return;
  r->declines = r->declines < 6 ? r->declines + 1 : 6;
  r->skip = 1 << r->declines;
}

// enterCallFromArguments of one real scalar x, a result just computed, for
// the call at `call` when the memo holds it.
[[gnu::always_inline]] inline bool enterCallWithReal(EngineContext* ctx, const uint16_t* call,
                                                     CallMemo& memo, int32_t floor, double x,
                                                     EnteredCall* entered) {
  const CallMemo::Entry& m = memo.entryFor(call);
  if (m.pc != call || m.epoch != memo.epoch || m.scalarInputs != 1) return false;
  static constexpr int32_t constantSlot[1] = {-1};
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  return enterCallFromArguments<1>(ctx, SlotCache{}, call, constantSlot, &bits, m, floor, entered);
}

// enterCallFromArguments through the memo for the run r (out of line);
// false, nothing changed, when the memo does not hold r's call for its
// count of scalar arguments or the entry declines.
[[gnu::noinline]] bool enterCallFromRun(EngineContext* ctx, SlotCache slots, const CallMemo::Run& r,
                                        CallMemo& memo, int32_t floor, EnteredCall* entered);

// enterScalarArgumentsCall of 2 .. ScalarCallMaxInputs arguments (out of
// line).
[[gnu::noinline]] bool enterScalarsCall(EngineContext* ctx, const uint16_t* pc,
                                        const CallMemo::Entry& m, int32_t floor,
                                        EnteredCall* entered);

// enterCompiledCall through the memo, which the look-up fills when it does
// not hold the call (out of line, as every call but the scalar ones).
[[gnu::noinline]] bool enterRememberedCallOutOfLine(EngineContext* ctx, const uint16_t* pc,
                                                    CallMemo& memo, EnteredCall* entered);
// (floor: where the innermost frame's values start.)
[[gnu::always_inline]] inline bool enterRememberedCall(EngineContext* ctx, const uint16_t* pc,
                                                       CallMemo& memo, int32_t floor,
                                                       EnteredCall* entered) {
  const CallMemo::Entry& m = memo.entryFor(pc);
  if (m.pc == pc && m.epoch == memo.epoch && m.scalarInputs > 0 &&
      (m.scalarInputs == 1 ? enterScalarArgumentsCall<1>(ctx, pc, m, floor, entered)
                           : enterScalarsCall(ctx, pc, m, floor, entered)))
    return true;
  return enterRememberedCallOutOfLine(ctx, pc, memo, entered);
}
