// Compiled calls of user functions (OpcodeCallFunction) find their callee
// once: the name lookup's answer is remembered per called name and library
// scope until the function table changes.
#pragma once

#include <cstdint>

#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/core/memory.h"
#include "engine/core/planned_frames.h"
#include "engine/core/value_stack.h"
#include "engine/vm/functable.h"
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

// OpcodeCallFunction [entry, nin, nout] (pc at the operands) made without
// the general call: the remembered callee entered with its arguments bound.
// True with the run position at the callee's code; false, with nothing
// changed but the run position's program counter, when the general call is
// needed. Inline: the interpreter loop makes every call of a user function.
[[gnu::always_inline]] inline bool enterCompiledCall(EngineContext* ctx, const uint16_t* pc,
                                                     EnteredCall* entered) {
  const int32_t entry = int16_t(pc[0]), nin = int16_t(pc[1]), nout = int16_t(pc[2]);
  if (nin < 0) return false;
  int32_t callee = -1;
  const CallPlan* plan = findCallSitePlan(ctx, entry, currentLibraryScope(ctx), &callee);
  if (plan == nullptr) return false;
  const int32_t* e = functionEntry(ctx, callee);
  if (ctx->runPosition.kind == CodeLocationCodeArea && ctx->codeBase != nullptr)
    ctx->runPosition.pc = int32_t(reinterpret_cast<const uint8_t*>(pc + 3) -
                                  reinterpret_cast<const uint8_t*>(ctx->codeBase));
  else
    saveProgramCounter(ctx, pc + 3);
  // Arguments that are objects or markers decline here: such calls take
  // the general way, which looks for methods and named arguments.
  const auto* unit = reinterpret_cast<const int16_t*>(ctx->codeBase + plan->offset);
  const int32_t frame = enterPlannedFrame(ctx, *plan, unit, ctx->runPosition, entryLibrary(e), e[3],
                                          nout, nin, plan->sandbox);
  if (frame < 0) return false;
  ctx->runPosition = RunPosition{CodeLocationCodeArea, 0, plan->bodyPc};
  ctx->errorFunction = -1;
  *entered = EnteredCall{reinterpret_cast<const uint16_t*>(
                             reinterpret_cast<const uint8_t*>(ctx->codeBase) + plan->bodyPc),
                         frame, plan->slotCount};
  return true;
}
