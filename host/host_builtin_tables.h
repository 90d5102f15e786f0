// The built-in tables the runtime registers at start-up, after the
// kernel's own and always in this order: the console hooks and `quit`,
// then the runtime's files. The packer registers them the same way, so
// compiled calls in a packed application name the same built-ins when
// restored.
#pragma once

#include "engine/core/tables.h"
#include "host/runtime_host.h"

// Where console output goes: descriptor 1 (output), 2 (errors) or 3 (the
// console's own messages).
using HostConsoleWriteFn = void (*)(int fd, const char* text, int length, void* data);
// The built-in `quit`: asks the main window to close as its close box does.
// It runs inside a kernel call, so it only requests the close.
using HostQuitFn = void (*)(void* data);

constexpr int HostConsoleRecordCount = 8;

struct HostBuiltinTables {
  HostConsoleWriteFn write = nullptr;  // null: console output is dropped
  void* writeData = nullptr;
  HostQuitFn quit = nullptr;  // null: `quit` only sets quitRequested
  void* quitData = nullptr;
  bool quitRequested = false;  // set by every `quit`
  // The console hooks and `quit`, with this record as their data.
  BuiltinRecord console[HostConsoleRecordCount]{};
};

// Registers the tables into host's kernel; tables must outlive the kernel
// and stay where it is. 0 or the failing status.
int installHostBuiltinTables(RuntimeHost* host, HostBuiltinTables* tables);

// The console hooks. The runtime has no console: writing and buffering
// answer 0 for descriptors 1 to 3, control 0 for 1 and 2; any other
// descriptor is not theirs (301).
int hostConsoleWrite(EngineContext* ctx, int fd, const char* text, int length, void* data);
int hostConsoleBuffering(EngineContext* ctx, int fd, int on, void* data);
int hostConsoleControl(EngineContext* ctx, int fd, int command, int32_t* value, void* data);
