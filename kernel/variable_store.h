// The variable store: per instance a set of variable ids with up to
// maxUndoLevels rows of value slots, and a heap of reference-counted value
// blocks shared by the rows. All positions are word or unit offsets, so the
// store can move; its layout is written into packed applications.
#pragma once

#include <cstddef>
#include <cstdint>

struct VariableStore {
  int32_t totalBytes;
  int32_t maxUndoLevels;
  int32_t recordCapacity;  // words for the set records
  int32_t setCount;
  int32_t heapUnits;  // 8-byte units
  int32_t heapStart;  // in 8-byte units from the store's start
  uint8_t compacted;
  uint8_t reserved[3];
  // recordCapacity words of set records follow, then the heap.
};
static_assert(sizeof(VariableStore) == 28);
static_assert(offsetof(VariableStore, recordCapacity) == 8);
static_assert(offsetof(VariableStore, heapStart) == 20);
static_assert(offsetof(VariableStore, compacted) == 24);

constexpr int32_t VariableStoreMinimumBytes = 8192;
constexpr int32_t VariableMaxUndoLevels = 16;
// Variable flag bit 0: the variable has no undo history (one value shared by
// every level; the other variables keep theirs).
constexpr int32_t VariableFlagNoHistory = 1;

// Value slots besides block offsets.
enum VariableSlot : int32_t {
  VariableSlotEmpty = -1,   // stored with size 0
  VariableSlotUnset = -2,   // no value
  VariableSlotNeeded = -3,  // marked by the make pass
};

struct VariableStoreDumpInfo {
  int32_t recordBytes;
  int32_t heapUsedUnits;
  int32_t setCount;
};
// Writers and readers answer 0 on success.
using VariableStoreWriter = int (*)(void* data, const void* bytes, int32_t length);
using VariableStoreReader = int (*)(void* data, void* bytes, int32_t length);

int initVariableStore(VariableStore* store, int32_t bytes);
int resizeVariableStore(VariableStore* store, int32_t bytes);
void compactValueHeap(VariableStore* store);
int allocValueBlock(VariableStore* store, int32_t units, int32_t* offset);
void releaseValueBlock(VariableStore* store, int32_t offset);
void getVariableStoreDumpInfo(VariableStore* store, VariableStoreDumpInfo* info);
int writeVariableStore(VariableStore* store, const VariableStoreDumpInfo* info,
                       VariableStoreWriter writer, void* data);
int readVariableStore(VariableStore* store, const VariableStoreDumpInfo* info,
                      VariableStoreReader reader, void* data);
// Whether every used block holds a packed value (16-byte header and its
// cells) that fits in it; for a heap read from outside.
bool doStoredValuesFit(VariableStore* store);

int addInstanceVariableSet(VariableStore* store, int32_t instance);
int removeInstanceVariableSet(VariableStore* store, int32_t instance);
// Nothing in the runtime calls it; its test keeps it working.
int renumberInstanceVariableSet(VariableStore* store, int32_t instance, int32_t newId);
int addInstanceVariable(VariableStore* store, int32_t instance, int32_t id, int32_t flags);
// addInstanceVariable for an id that no set holds (one the name table gave
// just now): the set is not searched for it.
int addNewInstanceVariable(VariableStore* store, int32_t instance, int32_t id, int32_t flags);
bool hasInstanceVariable(VariableStore* store, int32_t instance, int32_t id);
int getInstanceVariableId(VariableStore* store, int32_t instance, int32_t position,
                          bool skipFlagged, int32_t* id);
// Nothing in the runtime calls it; its test keeps it working.
int getInstanceVariableIndex(VariableStore* store, int32_t instance, int32_t id, int32_t* index);
int resetInstanceVariables(VariableStore* store, int32_t instance);

int openUndoLevel(VariableStore* store, int32_t instance, int32_t kind);
// A level for an action that may change nothing: opened as openUndoLevel
// opens one, but the redo levels stay above it until settleUndoLevel.
int openTentativeUndoLevel(VariableStore* store, int32_t instance, int32_t kind);
// After the action of a tentative level: with keep and a value changed at
// it, the level stays and the redo levels go; otherwise (a failed action,
// or every value as it was, stored again or not) the level goes and the
// redo levels stay.
int settleUndoLevel(VariableStore* store, int32_t instance, bool keep);
int keepCurrentLevelOnly(VariableStore* store, int32_t instance);
void dropUndoHistory(VariableStore* store);
int dropUndoLevel(VariableStore* store, int32_t instance);
// Removes the level k below the newest (the release of a drag merges its
// press's level into the gesture's this way).
int removeUndoLevel(VariableStore* store, int32_t instance, int32_t k);
int undoVariableLevel(VariableStore* store, int32_t instance);
int redoVariableLevel(VariableStore* store, int32_t instance);
bool canUndoVariables(VariableStore* store, int32_t instance);
bool canRedoVariables(VariableStore* store, int32_t instance);
int32_t getUndoLevelTag(VariableStore* store, int32_t instance);
// Whether the current level, of the kind, may take the next step of a run
// (wheel notches): it is the newest, no other level was opened above it
// since it was opened and it was not brought back by a redo.
bool extendsUndoLevel(VariableStore* store, int32_t instance, int32_t kind);
// Nothing in the runtime calls it; its test keeps it working.
int32_t getRedoLevelTag(VariableStore* store, int32_t instance);

int getStoredVariable(VariableStore* store, int32_t instance, int32_t back, int32_t id,
                      int32_t* units, void** data);
int storeVariableValue(VariableStore* store, int32_t instance, int32_t back, int32_t id,
                       int32_t units, void** data);
// Makes sure that values of `units` 8-byte units in all, their block
// headers included, can be stored next at that level without failing:
// room is made as a store makes it (older, then newer levels given up);
// 10009 when it cannot be, with no value changed.
int reserveValueRoom(VariableStore* store, int32_t instance, int32_t back, int32_t units);
// Nothing in the runtime calls it; its test keeps it working.
int setVariableState(VariableStore* store, int32_t instance, int32_t back, int32_t id, bool needed);
bool isVariableValid(VariableStore* store, int32_t instance, int32_t back, int32_t id);
// Nothing in the runtime calls it; its test keeps it working.
bool isVariableNeeded(VariableStore* store, int32_t instance, int32_t back, int32_t id);
void clearNeededMarks(VariableStore* store, int32_t instance, int32_t back);

// Direct access for passes over many variables at once (the make pass).
// The pairs (id, flags) of the instance's variables in the set's order, and
// their count; null without a set.
const int32_t* getInstanceVariablePairs(VariableStore* store, int32_t instance, int32_t* count);
// The value slots of the instance's variables at a level, one per pair;
// null when the set has no rows or no such level. Both stay valid until the
// next operation that can move or resize the store.
int32_t* getVariableLevelSlots(VariableStore* store, int32_t instance, int32_t back);
// Releases a slot's value; the variable is unset.
void unsetVariableSlot(VariableStore* store, int32_t* slot);
