// Built-in records by name in constant time: an index of the names of the
// registered tables, made once for a set of tables and made again when a
// table is registered or removed.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Where a record of the registered tables lies: its table, its index in the
// table and its index among all records (what its opcode counts from).
struct RecordPlace {
  int32_t table;
  int32_t index;
  int32_t global;
};

// The places of the records whose name is the length bytes at name, in the
// order of the tables (first table first); *count of them, 0 when none.
// Valid until the next registration or removal of a table.
const RecordPlace* findRecordsNamed(EngineContext* ctx, const char* name, int32_t length,
                                    int32_t* count);

// Registration and removal call this: every index made before is stale.
void forgetTableNameIndexes();
