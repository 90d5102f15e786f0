// The built-in tables the runtime registers at start-up, after the
// kernel's own and always in this order: hostBuiltinTable (the console
// hooks, `quit`, `hasfeature`, the clock, the file dialogs, the LAPACK-based
// linear algebra, `launchurl` and the environment), then
// hostFileBuiltinTable (the runtime's files, the library reader and the
// charset converter). Each goes in front of the tables before it, so every
// lookup asks the file table first, then the host's table, then the
// kernel's and the engine's. The packer registers them the same way, so
// compiled calls in a packed application name the same built-ins when
// restored.
#pragma once

#include "engine/core/tables.h"
#include "host/platform_builtins.h"
#include "host/runtime_host.h"

// Where console output goes: descriptor 1 (output), 2 (errors) or 3 (the
// console's own messages).
using HostConsoleWriteFn = void (*)(int fd, const char* text, int length, void* data);
// The built-in `quit`: asks the main window to close as its close box does.
// It runs inside a kernel call, so it only requests the close.
using HostQuitFn = void (*)(void* data);

// Records of each table, the end record included.
constexpr int HostBuiltinRecordCount = 45;
constexpr int HostFileRecordCount = 9;

// The file table as compiled; the host's table is put together in each
// host's copy from its own records and the clock, environment and LAPACK
// records that the script runner registers too. The records that point at
// one host's objects (the console hooks' and `quit`'s data, the dialogs'
// services, the library reader) are completed in each copy.
extern const BuiltinRecord hostFileBuiltinTable[HostFileRecordCount];

struct HostBuiltinTables {
  HostConsoleWriteFn write = nullptr;  // null: console output is dropped
  void* writeData = nullptr;
  HostQuitFn quit = nullptr;  // null: `quit` only sets quitRequested
  void* quitData = nullptr;
  bool quitRequested = false;  // set by every `quit`
  // launchurl, getfile and putfile; empty: URLs are refused and dialogs
  // answer Cancel.
  HostShellServices shell;
  // This host's copies of the two tables.
  BuiltinRecord builtins[HostBuiltinRecordCount]{};
  BuiltinRecord files[HostFileRecordCount]{};
};

// Completes the tables' copies and registers them into host's kernel;
// tables must outlive the kernel and stay where it is. 0 or the failing
// status.
int installHostBuiltinTables(RuntimeHost* host, HostBuiltinTables* tables);

// The first record of table named exactly name (letter case counts), up to
// the end record; null when there is none.
const BuiltinRecord* findHostBuiltinRecord(const BuiltinRecord* table, const char* name);

// The console hooks. The runtime has no console: writing and buffering
// answer 0 for descriptors 1 to 3, control 0 for 1 and 2; any other
// descriptor is not theirs (301).
int hostConsoleWrite(EngineContext* ctx, int fd, const char* text, int length, void* data);
int hostConsoleBuffering(EngineContext* ctx, int fd, int on, void* data);
int hostConsoleControl(EngineContext* ctx, int fd, int command, int32_t* value, void* data);
