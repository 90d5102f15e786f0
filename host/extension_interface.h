// The extension authors' C header seen from the host: the engine's own
// BuiltinRecord stands for the header's, whose layout it must share.
#pragma once

#include <cstddef>

#include "engine/core/context.h"
#include "engine/core/tables.h"
#define NUVEX_BUILTIN_RECORD_DEFINED
#include "host/include/nuvex_extension.h"

static_assert(sizeof(BuiltinRecord) == 2 * sizeof(void*) + 40);
static_assert(offsetof(BuiltinRecord, flags) == 2 * sizeof(void*));
static_assert(offsetof(BuiltinRecord, name) == 2 * sizeof(void*) + 4);
static_assert(offsetof(BuiltinRecord, minIn) == 2 * sizeof(void*) + 36);
static_assert(NUVEX_API_SLOT_COUNT == EngineApiSlotCount);
