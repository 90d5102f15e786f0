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

// Bytes of the table list alone at the start of the data region: the
// named-object list starts after them.
int64_t getTableListRoom(int tables);

// Named objects: pointers the host publishes under names (kept alive by the
// registrant). Registering unwinds to the base frame first; 600 for a name
// registered already, 3 when the data stack cannot give up the room.
int registerNamedObject(EngineContext* ctx, const char* name, void* object);
void* findNamedObject(EngineContext* ctx, const char* name);

// First name characters of section records and hooks.
constexpr char SectionMarkerRestricted = '@';
constexpr char SectionMarkerSafe = '!';
constexpr char HookMarker = '+';

// Hook names.
constexpr const char* HookKindReadFunction = "+readfn";
constexpr const char* HookKindReadLibrary = "+readlib";
constexpr const char* HookKindConvertCharset = "+convertcharset";
constexpr const char* HookKindErrorTable = "+errmsgtable";
constexpr const char* HookKindOnAbort = "+onabort";
constexpr const char* HookKindGenericFunction = "+genericFun";
constexpr const char* HookKindDump = "+dump";
constexpr const char* HookKindWideDump = "+wdump";
constexpr const char* HookKindWrite = "+write";
constexpr const char* HookKindRead = "+read";
constexpr const char* HookKindClose = "+fclose";
constexpr const char* HookKindIoControl = "+iocontrol";
constexpr const char* HookKindIoBuffering = "+iocbuffering";

// A compiled call of built-in n (global index) is opcode BuiltinOpcodeBase + n;
// the opcode is one 16-bit word, so all tables hold fewer than MaxBuiltinRecords.
constexpr int BuiltinOpcodeBase = 347;
constexpr int MaxBuiltinRecords = 32768 - BuiltinOpcodeBase;
constexpr int MaxExtensionClass = 127;

// Signature of a hook called by key (callHookByKey).
using KeyedHookFn = int (*)(EngineContext* ctx, void* argument, void* data);

// Lookup. Search order is the table list order; the global index counts the
// records of all tables in that order (terminators excluded).
const BuiltinRecord* findBuiltinRecord(EngineContext* ctx, const char* name,
                                       const BuiltinRecord* after, int32_t typeKey, int32_t* index);
const BuiltinRecord* getBuiltinRecordByIndex(EngineContext* ctx, int32_t index);
int32_t getBuiltinRecordCount(EngineContext* ctx);
// Position in the table list of the table holding record (-1 when none), and
// the record's index inside that table.
int32_t findRecordTable(EngineContext* ctx, const BuiltinRecord* record, int32_t* recordIndex);

// Extension type of a class: 128 x table position + |flags| + 7.
int32_t computeExtensionTypeId(int32_t tablePosition, int32_t flags);
// The record's ExtensionTypeId, or -1 when it is in no registered table.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int32_t getRecordExtensionTypeId(EngineContext* ctx, const BuiltinRecord* record);
// The data passed to a record's function: its data word, or the default.
void* getBuiltinRecordData(EngineContext* ctx, const BuiltinRecord* record);

int callHookByKey(EngineContext* ctx, const char* name, int32_t key, void* argument);

// Sections.
bool isSectionRecord(const BuiltinRecord* record);
// True when the nearest section record before record in its own table is a
// safe one; records before any section record, or in no table, are restricted.
bool isRecordInSafeSection(EngineContext* ctx, const BuiltinRecord* record);
const char* getSectionNameOfRecord(EngineContext* ctx, const BuiltinRecord* record);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
const BuiltinRecord* findSectionRecord(EngineContext* ctx, const char* name);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
const char* getSectionRecordName(EngineContext* ctx, const BuiltinRecord* record);
int setBuiltinSectionTrusted(EngineContext* ctx, const char* name, bool flag);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
void setRecordsDataWord(BuiltinRecord* records, void* function, intptr_t value);
