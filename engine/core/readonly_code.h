// Code kept in read-only data rather than the code area: the ODE solvers'
// precompiled driver. The numerics layer owns that code and defines these;
// the engine declares them so that it reaches the driver without including
// the layer above it.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Base of the code that CodeLocationReadOnly positions count from.
const uint16_t* readOnlyCodeBase();
// Its length in 16-bit units: positions of that kind lie below it.
int32_t readOnlyCodeUnits();

// The compiled driver names fields by NameKeys: every context interns these
// names first, in this order, so that its keys are the embedded code's.
int internOdeDriverNames(EngineContext* ctx);
