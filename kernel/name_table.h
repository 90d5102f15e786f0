// The name table: ids of the variables and handler functions of every
// application and of the special variables. Written byte for byte into
// packed applications. Names are compared on their first 28 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int NameTableNameBytes = 28;
constexpr int32_t NameTableMinimumBytes = 256;
// Ids lie in -2^30 .. 2^30 - 1; item words outside stand for literals.
constexpr int32_t NameIdLimit = int32_t(1) << 30;

struct NameTableEntry {
  int32_t id;
  char name[NameTableNameBytes];  // NUL-terminated when shorter than 28
};
static_assert(sizeof(NameTableEntry) == 32);

struct NameTable {
  int32_t capacity;  // entries that fit
  int32_t count;     // entries in use
  // count entries follow.
};
static_assert(sizeof(NameTable) == 8);

inline NameTableEntry* nameTableEntries(NameTable* table) {
  return reinterpret_cast<NameTableEntry*>(table + 1);
}
// Entries that fit in a region of `bytes`.
inline int32_t nameTableCapacity(int32_t bytes) { return (bytes - 40) / 32 + 1; }

// Entries that the searches of the name table and of the variable sets
// stepped over (on this thread), which tests read to see that loading many
// names stays linear.
inline thread_local int64_t kernelSearchSteps = 0;

// Names are given with a length, or with length <= 0 NUL-terminated. A
// table of many names keeps a hash index in the free room after its
// entries (never dumped); addName counts such a table full when the index
// and a new entry no longer fit there.
int initNameTable(NameTable* table, int32_t bytes);
int resizeNameTable(NameTable* table, int32_t bytes);
int32_t nameTableDumpSize(const NameTable* table);
int addNameWithId(NameTable* table, int32_t id, const char* name, int32_t length);
int addName(NameTable* table, const char* name, int32_t length, int32_t* id);
int lookupIdByName(NameTable* table, const char* name, int32_t length, int32_t* id);
// *name points at the entry's 28 bytes (not terminated at 28 characters).
int lookupNameById(NameTable* table, int32_t id, const char** name);
// The length of an entry's name (at most 28).
int32_t nameTableNameLength(const char* name);

// The special variables, entered with fixed ids by resetKernel.
enum SpecialVariableId : int32_t {
  SpecialZ = 2,
  SpecialZ0 = 3,
  SpecialZ1 = 4,
  SpecialX = 5,
  SpecialX0 = 6,
  SpecialX1 = 7,
  SpecialY = 8,
  SpecialY0 = 9,
  SpecialY1 = 10,
  SpecialTheta = 11,
  SpecialTheta0 = 12,
  SpecialTheta1 = 13,
  SpecialRho = 14,
  SpecialRho0 = 15,
  SpecialRho1 = 16,
  SpecialP0 = 17,
  SpecialP1 = 18,
  SpecialKx = 19,
  SpecialKy = 20,
  SpecialKz = 21,
  SpecialDx = 22,
  SpecialDy = 23,
  SpecialDz = 24,
  SpecialQ = 25,
  SpecialM = 26,
  SpecialEvent = 27,
  SpecialId = 28,
  SpecialNb = 29,
  SpecialIx = 30,
  SpecialParam = 31,
  SpecialKey = 32,
  SpecialFd = 33,
  SpecialPath = 34,
  SpecialWidth = 35,
  SpecialHeight = 36,
  SpecialXdata = 37,
  SpecialXdataType = 38,
  SpecialMsg = 39,
  SpecialCursor = 40,
  SpecialIdleRate = 41,
  SpecialIdleAmount = 42,
  // The current language (its item offset), kept with the values of every
  // undo level; it has no name, so no handler reads it.
  SpecialLanguage = 99,
  SpecialLayout = 100,         // _pl
  SpecialSubplotParams = 101,  // _ppl
  Special3dViews = 102,        // _3d
  SpecialTitle = 103,
  SpecialVersion = 104,
  SpecialHelp = 105,
};
constexpr int32_t FirstUserNameId = 106;

struct SpecialVariableSeed {
  int32_t id;
  char name[12];
};
// In seed order, ended by id -1.
extern const SpecialVariableSeed specialVariableSeeds[];
