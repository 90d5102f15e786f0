// The precompiled driver of ode45 and ode23: a Nuvex function kept as code
// units in read-only data (numerics/analysis/ode_driver.nvx, compiled at
// build time by tools/ode_precompile), run for integrations with events,
// event times or past values. It runs with CodeLocationReadOnly, never from
// the code area, so it enters no snapshot and shifts no function index.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/readonly_code.h"

// The embedded unit (header and code).
extern const uint16_t odeDriverCode[];
extern const int32_t odeDriverCodeUnits;

// Compiles the driver's source into buffer (capacity in 16-bit units) in a
// context that interned no more than internOdeDriverNames and registered no
// built-in table. 0, or an error; 12 when the source needs a name that is
// not in the list (missing receives it, up to 32 bytes).
int compileOdeDriver(EngineContext* ctx, const char* text, int32_t length, uint16_t* buffer,
                     int32_t capacity, int32_t* units, char missing[33]);

// Starts the driver for the `nargin` arguments on top (the method's table
// gives its first nine inputs): opens its frame and moves the run position
// to its first instruction.
int startOdeDriver(EngineContext* ctx, int nargin, int nargout, const double* table);
