// The function table: one 16-byte entry per user function, library, global
// or persistent variable and class relation, at the start of the code area.
// Compiled units follow the table in the same area; the name pool grows down
// from the area's end. All offsets are in 16-bit units from the area's start.
//
// Entry words by kind (word 0):
//   function (word 0 = its NameKey, negative): word 1 library index in bits
//     0-29 with EntrySandboxed and EntryPrivate, word 2 code offset (-1 not
//     located, 0 located but not compiled), word 3 class NameKey or 0;
//   library (0): word 1 name key (0 base), word 2 -1 to be loaded, 0 loaded
//     without use list, else the offset of its LibraryUseList; word 3 0, or
//     LibraryKindFunctionFile for the functions of one function file;
//   variable (1): word 1 name key, word 2 heap block or -1, word 3 -1 for a
//     global, else the index of the function owning the persistent variable;
//   class relation (2): word 1 class key, word 2 offset of its class list
//     (int16 count, then that many int16 class keys), word 3 1 superiorto.
#pragma once

#include <cstdint>

#include "engine/compiler/unit_options.h"
#include "engine/core/context.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"

constexpr uint32_t EntryLibraryMask = 0x3FFFFFFFu;
constexpr uint32_t EntrySandboxed = 0x40000000u;
constexpr uint32_t EntryPrivate = 0x80000000u;
constexpr int FunctionNameMaxBytes = 32;
// A library of kind LibraryKindFunctionFile holds a function file's
// functions: the file's first function (public), seen wherever base
// functions are, and its local functions (private), seen only from that
// file's functions. Its name is the file's; no "use" statement finds it.

// Status codes of the table.
constexpr int ErrorUndefinedFunction = 121;       // "undefFun"
constexpr int ErrorUndefinedFunOrVar = 122;       // "undefFunOrVar"
constexpr int ErrorTooManyUserFunctions = 205;    // "tooManyUserFun"
constexpr int ErrorFunctionAlreadyDefined = 206;  // "funAlreadyDefined"
constexpr int ErrorFunctionNotFound = 207;        // "funNotFound"
constexpr int ErrorSourceNotFound = 222;          // "srcNotFound"

// ---- entry access ----

inline bool isFunctionEntryWord(int32_t word0) { return word0 < 0; }
// True for a function entry inside the table.
bool isFunctionIndex(EngineContext* ctx, int32_t index);
// True for a library entry inside the table.
bool isLibraryIndex(EngineContext* ctx, int32_t index);
inline int32_t entryLibrary(const int32_t* entry) {
  return int32_t(uint32_t(entry[1]) & EntryLibraryMask);
}
// True for the library of a function file's functions.
bool isFunctionFileLibrary(EngineContext* ctx, int32_t library);
// The library whose lookups find the function: its own, or the base library
// for the first function of a function file.
int32_t entryLookupLibrary(EngineContext* ctx, const int32_t* entry);
// True when the entry's function is a local function of a function file;
// *file is the library of that file.
bool isLocalFunctionEntry(EngineContext* ctx, int32_t entry, int32_t* file);
// True when word 2 of the entry is an offset into the code area (functions,
// use lists and class lists) rather than a heap index.
inline bool entryHoldsCodeOffset(const int32_t* entry) {
  return entry[0] != FunctionEntryVariable && entry[2] > 0;
}
// Free room of the code area in units: between the used length and the
// name pool, less one unit for a pool of odd size.
int32_t getCodeAreaFreeUnits(EngineContext* ctx);

// ---- the compiler's services, provided by the compile driver and the
// library reader; until they are installed, compiling gives 1000 ----

// compileUnit: see the compile driver.
using CompileUnitFn = int (*)(EngineContext* ctx, const char* text, int32_t length, CodeSink sink,
                              const UnitOptions& options);
// readFunctionSource: reads the text of function `entry` (starting at its
// header) into buffer; 3 when the buffer is too small, 222 when not found.
using ReadFunctionSourceFn = int (*)(EngineContext* ctx, int32_t entry, char* buffer,
                                     int32_t capacity, int32_t* length, int32_t* line);
struct FunctionCompilerHooks {
  CompileUnitFn compileUnit;
  ReadFunctionSourceFn readFunctionSource;
};
void setFunctionCompilerHooks(const FunctionCompilerHooks& hooks);
FunctionCompilerHooks getFunctionCompilerHooks();

// ---- table operations ----

// Enlarges the table in place into the free room (not while code runs).
void growFunctionTable(EngineContext* ctx);
// Adds (or finds) a function of a library. className may be null (length 0).
int addFunctionEntry(EngineContext* ctx, const char* name, int32_t nameLength,
                     const char* className, int32_t classLength, int32_t library, bool isPrivate,
                     bool sandboxed, int32_t takeOverLibrary, int32_t* index);
// Compiles function `entry` from text (null: its source is read) and appends
// the unit to the code area.
int compileFunctionEntry(EngineContext* ctx, int32_t entry, const char* text, int32_t length,
                         bool continuation, int32_t firstLine, bool dropNames);
// addFunctionEntry (public, no take-over) then compileFunctionEntry; index
// may be null.
int defineFunctionFromText(EngineContext* ctx, const char* name, const char* className,
                           int32_t library, const char* text, int32_t length, int32_t firstLine,
                           bool sandboxed, int32_t* index);
// Compiles every function not located yet (with force, the located ones
// too); 207 when some source was missing.
int compilePendingFunctions(EngineContext* ctx, bool force);
// The function's code is dropped; it becomes located but uncompiled.
void discardFunctionCode(EngineContext* ctx, int32_t entry);
void dropLastFunctionEntry(EngineContext* ctx);
void resetFunctionTable(EngineContext* ctx);

// The entry of a global (owner -1) or persistent (owner = function index)
// variable, added with no value (-1) when the table has none.
int findOrAddVariableEntry(EngineContext* ctx, const char* name, int32_t length, int32_t owner,
                           int32_t* index);
// Index of the variable entry of key and owner; -1 when none.
int32_t findVariableEntry(EngineContext* ctx, NameKey key, int32_t owner);

// ---- libraries ----

// length < 0: up to the first byte that is not a letter, digit or '_'.
int findOrAddLibrary(EngineContext* ctx, const char* name, int32_t length, bool loaded,
                     int32_t* index);
int32_t findLibraryEntry(EngineContext* ctx, NameKey key);
// The library of the function file named by key, added (loaded, without use
// list) when there is none.
int findOrAddFunctionFileLibrary(EngineContext* ctx, NameKey key, int32_t* index);
// Makes or enlarges the library's use list; slots and slotCount receive the
// list's slots (valid until the block moves). fileName may be null.
int growLibraryUseList(EngineContext* ctx, int32_t library, int16_t** slots, int32_t* slotCount,
                       const char* fileName);
// The use list's slots and count; null (count 0) when the library has none.
int16_t* getLibraryUseSlots(EngineContext* ctx, int32_t library, int32_t* slotCount);
// The directory part of the library's file name; null when none or empty.
const char* getLibraryDirectory(EngineContext* ctx, int32_t library);
bool libraryUsesLibrary(EngineContext* ctx, int32_t used, int32_t library);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int32_t getCurrentLibraryIndex(EngineContext* ctx);

// ---- names ----

// 222 for a function of the base library or of a function file.
int getFunctionLibraryName(EngineContext* ctx, int32_t entry, const char** bytes, int32_t* length);
// "(none)" for a negative index, 121 past the table, "(base)" for key 0.
int getFunctionEntryName(EngineContext* ctx, int32_t entry, const char** bytes, int32_t* length);
// Writes what goes before a function's class and name: "lib/" for a
// function of a library, "lib/." for a private one, "file>" for a local
// function of a function file, nothing for a base function; no NUL.
void formatFunctionPrefix(EngineContext* ctx, int32_t entry, char* buffer, int32_t capacity,
                          int32_t* position);
// Writes lib/.Class::name, or file>name for a function file's local
// function (NUL-terminated) from *position (0 when null) and
// leaves the position on the NUL.
void formatQualifiedFunctionName(EngineContext* ctx, int32_t entry, char* buffer, int32_t capacity,
                                 int32_t* position);
// The first function not located yet (at most 31 bytes), or "".
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
void getFirstUnlocatedFunctionName(EngineContext* ctx, char buffer[32]);
