// The remembered callees of compiled calls. A call by name entry looks the
// name up in the scope's library, then in the libraries it uses; the answer
// depends on nothing but the function table's names, libraries, use lists
// and the show-private setting, each of whose changes bumps the table's
// generation (noteFunctionTableChanged).
#include "engine/vm/call_sites.h"

#include <bit>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/memory.h"
#include "engine/core/value_stack.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp_fast.h"
#include "engine/vm/lookup.h"

namespace {

CallSiteEntry& slotFor(EngineContext* ctx, int32_t entry, int32_t scope) {
  return ctx->callSites[callSiteSlot(entry, scope)];
}

bool isCurrent(EngineContext* ctx, const CallSiteEntry& c, int32_t entry, int32_t scope) {
  return c.entry == entry && c.scope == scope && c.generation == ctx->functionTableGeneration &&
         c.tableEntries == ctx->funcTableEntries;
}

// The lookup of a call by name entry, as the general call makes it.
int32_t lookUpCallee(EngineContext* ctx, int32_t entry, int32_t scope) {
  const char* bytes = nullptr;
  int32_t length = 0;
  if (!isFunctionIndex(ctx, entry) || getFunctionEntryName(ctx, entry, &bytes, &length) != 0)
    return -1;
  char name[FunctionNameMaxBytes + 1];
  if (length > FunctionNameMaxBytes) length = FunctionNameMaxBytes;
  std::memcpy(name, bytes, size_t(length));
  name[length] = 0;
  int32_t n = identifierLength(name, LookupNameMaxBytes);
  return findVisibleFunction(ctx, name, n, nullptr, 0, scope, true, nullptr);
}

}  // namespace

int32_t findCallSiteCallee(EngineContext* ctx, int32_t entry, int32_t scope) {
  CallSiteEntry& c = slotFor(ctx, entry, scope);
  int32_t callee = -1;
  if (isCurrent(ctx, c, entry, scope)) {
    callee = c.callee;
  } else {
    callee = lookUpCallee(ctx, entry, scope);
    if (callee < 0) return -1;
    c = CallSiteEntry{entry, scope, callee, ctx->functionTableGeneration, ctx->funcTableEntries,
                      {}};
  }
  // Code is compiled on the first call and dropped by `clear`: the general
  // way compiles it.
  return functionEntry(ctx, callee)[2] > 0 ? callee : -1;
}

const CallPlan* planCallSite(EngineContext* ctx, int32_t entry, int32_t scope, int32_t* callee) {
  *callee = findCallSiteCallee(ctx, entry, scope);
  if (*callee < 0) return nullptr;
  CallPlan& plan = ctx->callSites[callSiteSlot(entry, scope)].plan;
  const int32_t offset = functionEntry(ctx, *callee)[2];
  const auto* unit = reinterpret_cast<const int16_t*>(ctx->codeBase + offset);
  return planCall(unit, offset, &plan) ? &plan : nullptr;
}

bool findPlannedCall(EngineContext* ctx, const uint16_t* pc, int32_t scope, CallMemo::Entry* m) {
  const int32_t entry = int16_t(pc[0]), nin = int16_t(pc[1]), nout = int16_t(pc[2]);
  if (nin < 0) return false;
  int32_t callee = -1;
  const CallPlan* plan = findCallSitePlan(ctx, entry, scope, &callee);
  if (plan == nullptr || !fitsPlannedCall(*plan, nout, nin)) return false;
  const int32_t* e = functionEntry(ctx, callee);
  m->pc = pc;
  m->scope = scope;
  m->depthLimit = plannedDepthLimit(ctx);
  m->plan = *plan;
  makePlannedHeader(*plan, entryLibrary(e), e[3], nout, nin, plan->sandbox, &m->header);
  // The marker that starts the callee's code sets nothing but the frame's
  // line and function while no hook serves markers; the header carries them.
  // (A frame without slots is left out: its statements may be where the
  // host gives memory back, which the marker itself tests.)
  const auto* body = reinterpret_cast<const uint16_t*>(
      reinterpret_cast<const uint8_t*>(ctx->codeBase) + plan->bodyPc);
  m->markerUnits = 0;
  if (body[0] == OpcodeLine && plan->slotCount > 0 && !hasLineHooks(ctx)) {
    m->header.w[FrameFunction] = int16_t(body[1]);
    m->header.w[FrameLine] = markerLine(body + 1);
    m->markerUnits = 3;
  }
  m->body = plan->bodyPc + 2 * m->markerUnits;
  // Calls from code in the code area need not set it.
  m->header.w[FrameCallerKind] = CodeLocationCodeArea;
  const bool scalars = nin >= 1 && nin <= ScalarCallMaxInputs && plan->firstInput >= 0 &&
                       plan->firstInput + nin <= plan->slotCount &&
                       plan->slotCount <= SlotFillWords;
  m->scalarInputs = scalars && m->depthLimit > 0 ? nin : 0;
  // The bound of enterPlannedFrame for this call.
  m->roomWords = FrameHeaderWords + 2 * (plan->slotCount + nin) + SlotFillWords;
  return true;
}

bool enterCompiledCall(EngineContext* ctx, const uint16_t* pc, EnteredCall* entered) {
  CallMemo::Entry m;
  if (!findPlannedCall(ctx, pc, currentLibraryScope(ctx), &m)) {
    saveCallerPosition(ctx, pc + 3);
    return false;
  }
  return enterPlannedCall(ctx, pc, m, entered);
}

bool enterScalarsCall(EngineContext* ctx, const uint16_t* pc, const CallMemo::Entry& m,
                      int32_t floor, EnteredCall* entered) {
  static_assert(ScalarCallMaxInputs == 6, "one case for each count");
  switch (m.scalarInputs) {
    case 2:
      return enterScalarArgumentsCall<2>(ctx, pc, m, floor, entered);
    case 3:
      return enterScalarArgumentsCall<3>(ctx, pc, m, floor, entered);
    case 4:
      return enterScalarArgumentsCall<4>(ctx, pc, m, floor, entered);
    case 5:
      return enterScalarArgumentsCall<5>(ctx, pc, m, floor, entered);
    case 6:
      return enterScalarArgumentsCall<6>(ctx, pc, m, floor, entered);
    default:
      return false;
  }
}

namespace {

// An argument instruction at `at`: [load x] (2 units, *slot set), [push
// zero], [push one], [push small k] or [push real c] with the nops before
// its operand (*slot -1, *bits the value's). Gives its units, 0 for any
// other instruction; *counted is 1 when the loop counts it ([push zero],
// [push one] and nops it does not).
int32_t argumentInstructionAt(const uint16_t* at, int32_t* slot, uint64_t* bits, int32_t* counted) {
  *slot = -1;
  *counted = 1;
  double value;
  switch (at[0]) {
    case OpcodeLoadVariable:
      *slot = at[1];
      return 2;
    case OpcodePushZero:
    case OpcodePushOne:
      *bits = std::bit_cast<uint64_t>(at[0] == OpcodePushOne ? 1.0 : 0.0);
      *counted = 0;
      return 1;
    case OpcodePushSmallReal:
      value = int16_t(at[1]);
      *bits = std::bit_cast<uint64_t>(value);
      return 2;
    case OpcodePushReal:
    case OpcodeNop: {
      int32_t pad = 0;
      while (pad < 3 && at[pad] == OpcodeNop) pad++;
      if (at[pad] != OpcodePushReal) return 0;
      value = readCodeDouble(at + pad + 1);
      *bits = std::bit_cast<uint64_t>(value);
      return pad + 5;
    }
    default:
      return 0;
  }
}

}  // namespace

// A run is 1 .. ScalarCallMaxInputs argument instructions and straight
// after them [call f n nout] with n their count.
void findArgumentRun(CallMemo& memo, const uint16_t* at, CallMemo::Run* r) {
  r->pc = at;
  r->epoch = memo.epoch;
  r->call = nullptr;
  int32_t n = 0, counted = 0;
  for (; n < ScalarCallMaxInputs; n++) {
    int32_t one = 0;
    const int32_t units = argumentInstructionAt(at, &r->slot[n], &r->constant[n], &one);
    if (units == 0) break;
    at += units;
    counted += one;
  }
  if (n == 0 || at[0] != OpcodeCallFunction || int16_t(at[2]) != n) return;
  r->call = at + 1;
  r->n = n;
  r->counted = counted;
  r->declines = 0;
  r->skip = 0;
}

bool enterCallFromRun(EngineContext* ctx, SlotCache slots, const CallMemo::Run& r, CallMemo& memo,
                      int32_t floor, EnteredCall* entered) {
  const CallMemo::Entry& m = memo.entryFor(r.call);
  if (m.pc != r.call || m.epoch != memo.epoch || m.scalarInputs != r.n || slots.base == nullptr)
    return false;
  static_assert(ScalarCallMaxInputs == 6, "one case for each count");
  switch (r.n) {
    case 1:
      return enterCallFromArguments<1>(ctx, slots, r.call, r.slot, r.constant, m, floor, entered);
    case 2:
      return enterCallFromArguments<2>(ctx, slots, r.call, r.slot, r.constant, m, floor, entered);
    case 3:
      return enterCallFromArguments<3>(ctx, slots, r.call, r.slot, r.constant, m, floor, entered);
    case 4:
      return enterCallFromArguments<4>(ctx, slots, r.call, r.slot, r.constant, m, floor, entered);
    case 5:
      return enterCallFromArguments<5>(ctx, slots, r.call, r.slot, r.constant, m, floor, entered);
    case 6:
      return enterCallFromArguments<6>(ctx, slots, r.call, r.slot, r.constant, m, floor, entered);
    default:
      return false;
  }
}

bool enterRememberedCallOutOfLine(EngineContext* ctx, const uint16_t* pc, CallMemo& memo,
                                  EnteredCall* entered) {
  CallMemo::Entry& m = memo.entryFor(pc);
  const int32_t scope = currentLibraryScope(ctx);
  if (m.pc != pc || m.epoch != memo.epoch || m.scope != scope) [[unlikely]] {
    if (!findPlannedCall(ctx, pc, scope, &m)) {
      m.pc = nullptr;
      saveCallerPosition(ctx, pc + 3);
      return false;
    }
    m.epoch = memo.epoch;
  }
  return enterPlannedCall(ctx, pc, m, entered);
}
