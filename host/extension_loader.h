// Extension libraries: shared objects that add built-ins to the engine.
// A new-style library (version 60000) hands back a ready built-in table; an
// old-style one describes its functions, which become records of one shared
// array that all run through runOldExtensionBuiltin. Libraries stay loaded
// for the life of the process; the registry's lists empty at shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/context.h"
#include "host/extension_interface.h"

constexpr int ExtensionListCapacity = 64;
// Records made from old-style descriptors and section markers; the end
// record of each loading request takes a slot too.
constexpr int OldExtensionRecordSlots = 256;
// Libraries loaded at run time by path, outside the built-in tables.
constexpr int RuntimeExtensionSlotCount = 16;

using NewExtensionShutdownFn = void (*)(EngineContext* ctx);
using OldExtensionShutdownFn = void (*)(OldExtensionCallbackTable* table);
// Told the UTF-8 path of every library loaded, with the caller's data word.
using ExtensionLoadedFn = void (*)(const char* path, intptr_t data);

struct NewExtensionEntry {
  const BuiltinRecord* table;  // null when the library gave none
  NewExtensionShutdownFn shutdown;
};

struct OldExtensionEntry {
  BuiltinRecord* first;  // its first record in the shared array
  OldExtensionShutdownFn shutdown;
};

struct RuntimeExtensionSlot {
  void* library;  // null: free
  const OldExtensionFunctionDescriptor* descriptors;
  int32_t count;
  OldExtensionShutdownFn shutdown;
};

struct ExtensionRegistry {
  NewExtensionEntry newList[ExtensionListCapacity];
  int32_t newCount = 0;
  OldExtensionEntry oldList[ExtensionListCapacity];
  int32_t oldCount = 0;
  BuiltinRecord records[OldExtensionRecordSlots];
  int32_t recordCount = 0;  // never reset: slots are not reused
  RuntimeExtensionSlot runtimeSlots[RuntimeExtensionSlotCount];
  // Where NuvexExt and OVRuntimeExt are looked for; empty: the folder of the
  // running executable.
  std::string executableFolder;
};

// The process's registry, used by the runtime and the packer.
ExtensionRegistry* getExtensionRegistry();
// The folder holding the running executable (empty when unknown), or the
// registry's own setting.
std::string getExtensionExecutableFolder(const ExtensionRegistry* registry);

// Loads one library (singleFile) or every "*.so" of a folder in name order
// (path null: NuvexExt next to the executable), optionally only those whose
// file name is the filter (ASCII case ignored) up to a '.' or the end. mode
// is handed to new-style installs. The single file's status (0 loaded or
// skipped by the filter, 600 refused), or 0 for a folder. Refused libraries
// are named on standard error with the reason.
int loadExtensionLibraries(ExtensionRegistry* registry, EngineContext* ctx, int32_t mode,
                           const char* path, bool singleFile, const char* filter,
                           int32_t filterLength, ExtensionLoadedFn loaded, intptr_t data);
int loadExtensionLibrary(ExtensionRegistry* registry, EngineContext* ctx, int32_t mode,
                         const char* path, const char* filter, int32_t filterLength,
                         ExtensionLoadedFn loaded, intptr_t data);
// Unregisters every table and calls the libraries' shutdown exports, the
// last loaded first, new-style before old-style.
void shutdownExtensionLibraries(ExtensionRegistry* registry, EngineContext* ctx);

// True when the file name (the path after its last '/') passes the filter.
bool matchesExtensionFilter(const char* fileName, const char* filter, int32_t filterLength);

// The built-in of every record made from an old-style descriptor: data is
// the library's function.
int runOldExtensionBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

// Run-time loading of old-style libraries into RuntimeExtensionSlotCount
// slots. Load: the slot number in *slot, 304 when no slot is free, 302 when
// the library cannot be loaded or has no InstallFn. Unload: its ShutdownFn,
// then the library is closed; 107 for a bad slot. Call: the function of that
// name, 121 when absent, 191/192 against its argument counts.
int loadRuntimeExtensionSlot(ExtensionRegistry* registry, EngineContext* ctx, const char* path,
                             int32_t* slot);
int unloadRuntimeExtensionSlot(ExtensionRegistry* registry, EngineContext* ctx, int32_t slot);
int callRuntimeExtensionSlot(ExtensionRegistry* registry, EngineContext* ctx, int32_t slot,
                             const char* name, int nargin, int nargout);

// Binds the kernel's extension requests to the process's registry.
void useProcessExtensionLoader();
