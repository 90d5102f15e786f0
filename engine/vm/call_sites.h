// Compiled calls of user functions (OpcodeCallFunction) find their callee
// once: the name lookup's answer is remembered per called name and library
// scope until the function table changes.
#pragma once

#include <cstdint>

#include "engine/core/containers.h"
#include "engine/core/context.h"
#include "engine/core/value_stack.h"

// The user function that calling name entry `entry` from library `scope`
// reaches when no argument is an object (no method dispatch), with its code
// compiled; -1 when the call must take the general way (no such function
// yet, code to compile, a name to read from a file).
int32_t findCallSiteCallee(EngineContext* ctx, int32_t entry, int32_t scope);

// True when one of the top nargin values is an object, whose class may
// have a method of the called name.
inline bool hasObjectArgument(EngineContext* ctx, int32_t nargin) {
  for (int32_t p = 0; p < nargin; p++) {
    const int32_t* d = descriptorAt(ctx, p);
    if (d[0] == ValueFlagContainer && (d[2] < 0 || d[2] > ContainerKindValueSequence)) return true;
  }
  return false;
}
