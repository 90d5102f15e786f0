// The built-in tables the runtime registers at start-up, after the
// kernel's own and always in this order: the console hooks, then the
// runtime's files. The packer registers them the same way, so compiled
// calls in a packed application name the same built-ins when restored.
#pragma once

#include "engine/core/tables.h"
#include "host/runtime_host.h"

// Where console output goes: descriptor 1 (output), 2 (errors) or 3 (the
// console's own messages).
using HostConsoleWriteFn = void (*)(int fd, const char* text, int length, void* data);

struct HostBuiltinTables {
  HostConsoleWriteFn write = nullptr;  // null: console output is dropped
  void* writeData = nullptr;
  BuiltinRecord console[3]{};  // the console hooks, with this record as data
};

// Registers the tables into host's kernel; tables must outlive the kernel
// and stay where it is. 0 or the failing status.
int installHostBuiltinTables(RuntimeHost* host, HostBuiltinTables* tables);

// The "+write" hook: 0 for descriptors 1 to 3, 301 for any other.
int hostConsoleWrite(EngineContext* ctx, int fd, const char* text, int length, void* data);
