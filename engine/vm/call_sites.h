// Compiled calls of user functions (OpcodeCallFunction) find their callee
// once: the name lookup's answer is remembered per called name and library
// scope until the function table changes.
#pragma once

#include <cstdint>

#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/core/memory.h"
#include "engine/core/value_stack.h"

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
