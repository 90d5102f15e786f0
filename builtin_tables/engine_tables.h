// The engine's own built-in table: the records that are not reached by
// opcode (the error tables behind "+errmsgtable", record-based built-ins).
// Whoever creates a context registers it once, before its own tables.
#pragma once

#include "engine/core/context.h"
#include "engine/core/tables.h"

extern const BuiltinRecord engineBuiltinTable[];

// Registers the engine's table at the front of the table list and installs
// the compile driver as the function table's compiler. Returns the status
// of the registration (1 when the descriptor stack is full).
int registerEngineTables(EngineContext* ctx);
