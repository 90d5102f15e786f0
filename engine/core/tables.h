// Built-in tables: read-only arrays of BuiltinRecord registered with the
// engine, searched by name in the order of the table list (entry 0 first).
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// One built-in, hook ('+' name) or section marker ('@' restricted, '!' safe).
// A table ends with a record whose name is empty.
struct BuiltinRecord {
  void* function;  // function, or the ErrorTableRow table of "+errmsgtable"
  intptr_t data;   // passed last to the function; 0: the default hook data
  int32_t flags;   // extension class: 0 plain, n method of class n, -n both
  char name[32];
  int8_t minIn;
  int8_t maxIn;  // 64 or more: unbounded; 65: unbounded with named arguments
  int8_t minOut;
  int8_t maxOut;
};

struct RegisteredTableEntry {
  const BuiltinRecord* records;
  int32_t count;  // records before the terminator
  uint8_t trusted;
};

struct NamedObjectEntry {
  const char* name;
  void* object;
};

// Signature of a built-in function record.
using BuiltinFn = int (*)(EngineContext* ctx, int nargin, int nargout, void* data);

int registerBuiltinTable(EngineContext* ctx, const BuiltinRecord* records, bool atFront);
void unregisterBuiltinTable(EngineContext* ctx, const BuiltinRecord* records);
void setDefaultHookUserData(EngineContext* ctx, void* data);
