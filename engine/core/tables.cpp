// Registered built-in tables: the table list at the start of the data-stack
// region, registration and removal (which move the data stack), lookup by name
// and by global index, hooks called by key, and section records.
#include "engine/core/tables.h"

#include <cstring>

#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/core/table_names.h"

// Bytes the in-block lists take with t tables and m named objects. With no
// list at all the data stack starts right after the header.
static int64_t listsRoom(int32_t tables, int32_t namedObjects) {
  if (tables == 0 && namedObjects == 0) return 0;
  return getInBlockListRoom(tables, namedObjects);
}

static uint8_t* listStart(EngineContext* ctx) {
  return reinterpret_cast<uint8_t*>(ctx) + EngineHeaderSize;
}

static int32_t recordCount(const BuiltinRecord* records) {
  int32_t n = 0;
  while (records[n].name[0] != 0) n++;
  return n;
}

static int32_t findTableEntry(EngineContext* ctx, const BuiltinRecord* records) {
  for (int32_t t = 0; t < ctx->tableCount; t++)
    if (ctx->tableList[t].records == records) return t;
  return -1;
}

static void moveNamedObjects(EngineContext* ctx, int64_t delta) {
  if (ctx->namedObjectCount == 0) return;
  auto* named = reinterpret_cast<uint8_t*>(ctx->namedObjectList);
  std::memmove(named + delta, named, sizeof(NamedObjectEntry) * size_t(ctx->namedObjectCount));
  ctx->namedObjectList = reinterpret_cast<NamedObjectEntry*>(named + delta);
}

// Moves the data stack's base to the end of the lists' new room; the used
// cells keep their values and the capacity shrinks by what the lists gained.
static void moveDataStackBase(EngineContext* ctx, int64_t oldRoom, int64_t newRoom) {
  auto* newBase = reinterpret_cast<uint64_t*>(listStart(ctx) + newRoom);
  std::memmove(newBase, ctx->dataBase, 8 * size_t(ctx->dataUsed));
  ctx->dataBase = newBase;
  ctx->dataCapacity = int32_t(ctx->dataCapacity - (newRoom - oldRoom) / 8);
}

// Moves the data stack, and the named-object list that lies between the table
// list and the data stack, by the change in list room. Moving up, the data
// cells go first so that the list does not overwrite them.
static void moveDataBase(EngineContext* ctx, int64_t oldRoom, int64_t newRoom) {
  int64_t delta = newRoom - oldRoom;
  if (delta < 0) moveNamedObjects(ctx, delta);
  moveDataStackBase(ctx, oldRoom, newRoom);
  if (delta > 0) moveNamedObjects(ctx, delta);
}

// Room for a list change: the data stack must keep its values and one free
// cell. An overflow leaves everything as it was.
static bool hasListRoom(EngineContext* ctx, int64_t oldRoom, int64_t newRoom) {
  return int64_t(ctx->dataUsed) + (newRoom - oldRoom) / 8 < int64_t(ctx->dataCapacity);
}

static int checkNewTable(EngineContext* ctx, const BuiltinRecord* records, int32_t* count) {
  if (findTableEntry(ctx, records) >= 0) return ErrorInit;
  int32_t n = recordCount(records);
  for (int32_t i = 0; i < n; i++) {
    int32_t flags = records[i].flags;
    if (flags > MaxExtensionClass || flags < -MaxExtensionClass) return ErrorInit;
  }
  // Every record must stay reachable by a 16-bit opcode.
  if (n >= MaxBuiltinRecords - getBuiltinRecordCount(ctx)) return ErrorInit;
  *count = n;
  return 0;
}

int registerBuiltinTable(EngineContext* ctx, const BuiltinRecord* records, bool atFront) {
  if (records == nullptr || records[0].name[0] == 0) return 0;
  int32_t count = 0;
  int status = checkNewTable(ctx, records, &count);
  if (status != 0) return status;

  int32_t tables = ctx->tableCount;
  int64_t oldRoom = listsRoom(tables, ctx->namedObjectCount);
  int64_t newRoom = listsRoom(tables + 1, ctx->namedObjectCount);
  if (!hasListRoom(ctx, oldRoom, newRoom)) return ErrorDataOverflow;

  moveDataBase(ctx, oldRoom, newRoom);
  auto* list = reinterpret_cast<RegisteredTableEntry*>(listStart(ctx));
  ctx->tableList = list;
  ctx->tableCount = tables + 1;
  RegisteredTableEntry entry{records, count, 0};
  if (atFront) {
    std::memmove(list + 1, list, sizeof(RegisteredTableEntry) * size_t(tables));
    list[0] = entry;
  } else {
    list[tables] = entry;
  }
  forgetTableNameIndexes();
  return 0;
}

void unregisterBuiltinTable(EngineContext* ctx, const BuiltinRecord* records) {
  int32_t t = findTableEntry(ctx, records);
  if (t < 0) return;
  int32_t tables = ctx->tableCount;
  RegisteredTableEntry* list = ctx->tableList;
  std::memmove(list + t, list + t + 1, sizeof(RegisteredTableEntry) * size_t(tables - t - 1));
  int64_t oldRoom = listsRoom(tables, ctx->namedObjectCount);
  int64_t newRoom = listsRoom(tables - 1, ctx->namedObjectCount);
  ctx->tableCount = tables - 1;
  moveDataBase(ctx, oldRoom, newRoom);
  if (ctx->tableCount == 0) ctx->tableList = nullptr;
  forgetTableNameIndexes();
  resetEngineState(ctx, false);
}

// Named objects: the list lies after the table list's room and grows at its
// end, so only the data stack moves up.
int registerNamedObject(EngineContext* ctx, const char* name, void* object) {
  int status = unwindFramesToMark(ctx, 0);
  if (status != 0) return status;
  if (object == nullptr) return 0;
  if (name == nullptr || findNamedObject(ctx, name) != nullptr) return ErrorInit;
  int32_t count = ctx->namedObjectCount;
  int64_t oldRoom = listsRoom(ctx->tableCount, count);
  int64_t newRoom = listsRoom(ctx->tableCount, count + 1);
  if (!hasListRoom(ctx, oldRoom, newRoom)) return ErrorDataOverflow;
  moveDataStackBase(ctx, oldRoom, newRoom);
  auto* list =
      reinterpret_cast<NamedObjectEntry*>(listStart(ctx) + getTableListRoom(ctx->tableCount));
  list[count] = NamedObjectEntry{name, object};
  ctx->namedObjectList = list;
  ctx->namedObjectCount = count + 1;
  return 0;
}

void* findNamedObject(EngineContext* ctx, const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < ctx->namedObjectCount; i++)
    if (std::strcmp(ctx->namedObjectList[i].name, name) == 0) return ctx->namedObjectList[i].object;
  return nullptr;
}

void setDefaultHookUserData(EngineContext* ctx, void* data) { ctx->defaultHookUserData = data; }

int32_t getBuiltinRecordCount(EngineContext* ctx) {
  int32_t total = 0;
  for (int32_t t = 0; t < ctx->tableCount; t++) total += ctx->tableList[t].count;
  return total;
}

int32_t findRecordTable(EngineContext* ctx, const BuiltinRecord* record, int32_t* recordIndex) {
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    for (int32_t i = 0; i < e.count; i++) {
      if (e.records + i != record) continue;
      if (recordIndex != nullptr) *recordIndex = i;
      return t;
    }
  }
  return -1;
}

int32_t computeExtensionTypeId(int32_t tablePosition, int32_t flags) {
  int32_t magnitude = flags < 0 ? -flags : flags;  // registration keeps |flags| <= 127
  return 128 * tablePosition + magnitude + 7;
}

int32_t getRecordExtensionTypeId(EngineContext* ctx, const BuiltinRecord* record) {
  int32_t t = findRecordTable(ctx, record, nullptr);
  return t < 0 ? -1 : computeExtensionTypeId(t, record->flags);
}

void* getBuiltinRecordData(EngineContext* ctx, const BuiltinRecord* record) {
  if (record->data != 0) return reinterpret_cast<void*>(record->data);
  return ctx->defaultHookUserData;
}

// The global index of a registered record, found by its address; -1 when
// it is none of theirs.
static int32_t globalIndexOf(EngineContext* ctx, const BuiltinRecord* record) {
  int32_t global = 0;
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    if (record >= e.records && record < e.records + e.count)
      return global + int32_t(record - e.records);
    global += e.count;
  }
  return -1;
}

const BuiltinRecord* findBuiltinRecord(EngineContext* ctx, const char* name,
                                       const BuiltinRecord* after, int32_t typeKey,
                                       int32_t* index) {
  if (name == nullptr) return nullptr;
  size_t length = std::strlen(name);
  if (length >= sizeof(BuiltinRecord::name)) return nullptr;
  // The magnitude of an int32 key, without overflow for the most negative.
  uint32_t wanted = typeKey < 0 ? 0u - uint32_t(typeKey) : uint32_t(typeKey);
  // The search goes on past `after`; one not registered ends it.
  int32_t from = -1;
  if (after != nullptr && (from = globalIndexOf(ctx, after)) < 0) return nullptr;
  int32_t count = 0;
  const RecordPlace* places = findRecordsNamed(ctx, name, int32_t(length), &count);
  for (int32_t k = 0; k < count; k++) {
    const RecordPlace& p = places[k];
    if (p.global <= from) continue;
    const BuiltinRecord* r = ctx->tableList[p.table].records + p.index;
    if (wanted != 0 && uint32_t(computeExtensionTypeId(p.table, r->flags)) != wanted) continue;
    if (index != nullptr) *index = p.global;
    return r;
  }
  return nullptr;
}

const BuiltinRecord* getBuiltinRecordByIndex(EngineContext* ctx, int32_t index) {
  if (index < 0) return nullptr;
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    if (index < e.count) return e.records + index;
    index -= e.count;
  }
  return nullptr;
}

int callHookByKey(EngineContext* ctx, const char* name, int32_t key, void* argument) {
  const BuiltinRecord* r = nullptr;
  while ((r = findBuiltinRecord(ctx, name, r, 0, nullptr)) != nullptr) {
    if (r->flags != key || r->function == nullptr) continue;
    auto fn = reinterpret_cast<KeyedHookFn>(r->function);
    return fn(ctx, argument, getBuiltinRecordData(ctx, r));
  }
  return ErrorUnknownFunction;
}

bool isSectionRecord(const BuiltinRecord* record) {
  return record->name[0] == SectionMarkerRestricted || record->name[0] == SectionMarkerSafe;
}

// The nearest section record before record in its own table, or null.
static const BuiltinRecord* enclosingSection(EngineContext* ctx, const BuiltinRecord* record) {
  int32_t i = 0;
  int32_t t = findRecordTable(ctx, record, &i);
  if (t < 0) return nullptr;
  const BuiltinRecord* records = ctx->tableList[t].records;
  while (--i >= 0)
    if (isSectionRecord(records + i)) return records + i;
  return nullptr;
}

bool isRecordInSafeSection(EngineContext* ctx, const BuiltinRecord* record) {
  const BuiltinRecord* section = enclosingSection(ctx, record);
  return section != nullptr && section->name[0] == SectionMarkerSafe;
}

const char* getSectionNameOfRecord(EngineContext* ctx, const BuiltinRecord* record) {
  if (record == nullptr || isSectionRecord(record)) return nullptr;
  const BuiltinRecord* section = enclosingSection(ctx, record);
  return section == nullptr ? nullptr : section->name + 1;
}

// True for a section record whose name after the marker equals name.
static bool isSectionNamed(const BuiltinRecord* record, const char* name) {
  if (!isSectionRecord(record)) return false;
  size_t length = std::strlen(name);
  if (length + 1 >= sizeof record->name) return false;
  return std::memcmp(record->name + 1, name, length) == 0 && record->name[length + 1] == 0;
}

const BuiltinRecord* findSectionRecord(EngineContext* ctx, const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    for (int32_t i = 0; i < e.count; i++)
      if (isSectionNamed(e.records + i, name)) return e.records + i;
  }
  return nullptr;
}

const char* getSectionRecordName(EngineContext* ctx, const BuiltinRecord* record) {
  if (ctx->tableCount == 0 || record == nullptr || !isSectionRecord(record)) return nullptr;
  return record->name + 1;
}

// A restricted section of that name refuses with 403 (tables met before it
// keep the flag already set); otherwise every safe section of that name marks
// its table and the result is 0.
int setBuiltinSectionTrusted(EngineContext* ctx, const char* name, bool flag) {
  if (name == nullptr) return 0;
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    RegisteredTableEntry& e = ctx->tableList[t];
    for (int32_t i = 0; i < e.count; i++) {
      const BuiltinRecord* r = e.records + i;
      if (!isSectionNamed(r, name)) continue;
      if (r->name[0] == SectionMarkerRestricted) return ErrorSecurityViolation;
      e.trusted = flag ? 1 : 0;
    }
  }
  return 0;
}

void setRecordsDataWord(BuiltinRecord* records, void* function, intptr_t value) {
  if (records == nullptr) return;
  for (BuiltinRecord* r = records; r->name[0] != 0; r++)
    if (r->function == function) r->data = value;
}
