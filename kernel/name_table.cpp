#include "kernel/name_table.h"

#include <cstring>

#include "kernel/base/kernel_status.h"

const SpecialVariableSeed specialVariableSeeds[] = {
    {2, "_z"},           {3, "_z0"},         {4, "_z1"},    {5, "_x"},       {6, "_x0"},
    {7, "_x1"},          {8, "_y"},          {9, "_y0"},    {10, "_y1"},     {11, "_theta"},
    {12, "_theta0"},     {13, "_theta1"},    {14, "_rho"},  {15, "_rho0"},   {16, "_rho1"},
    {17, "_p0"},         {18, "_p1"},        {19, "_kx"},   {20, "_ky"},     {21, "_kz"},
    {22, "_dx"},         {23, "_dy"},        {24, "_dz"},   {25, "_q"},      {28, "_id"},
    {29, "_nb"},         {30, "_ix"},        {26, "_m"},    {27, "_event"},  {31, "_param"},
    {32, "_key"},        {33, "_fd"},        {34, "_path"}, {35, "_width"},  {36, "_height"},
    {37, "_xdata"},      {38, "_xdatatype"}, {39, "_msg"},  {40, "_cursor"}, {41, "_idlerate"},
    {42, "_idleamount"}, {100, "_pl"},       {101, "_ppl"}, {102, "_3d"},    {103, "_title"},
    {104, "_version"},   {105, "_help"},     {-1, ""},
};

namespace {

int32_t nameLength(const char* name, int32_t length) {
  if (length > 0) return length;
  return int32_t(std::strlen(name));
}

// Equal on 28 bytes, or both ending at the same place within 28.
bool sameName(const char* entry, const char* name, int32_t length) {
  kernelSearchSteps++;
  int32_t n = length < NameTableNameBytes ? length : NameTableNameBytes;
  if (std::memcmp(entry, name, size_t(n)) != 0) return false;
  return n == NameTableNameBytes || entry[n] == 0;
}

// --- The index ---------------------------------------------------------------
// Beside a table of many names, a hash index finds a name at once: it lies
// at the end of the room for entries, after the last one, and is not
// dumped. Its header (the last 16 bytes of that room) tells how many
// entries it holds and the largest id among them; slots before it hold an
// entry's position + 1, 0 when free. Entries added later grow towards it:
// an index they reach is no longer used, and a new one, smaller if need
// be, is built in the room left. initNameTable and resizeNameTable (the
// table moved, was read back or changed size) clear its mark.

constexpr uint32_t IndexMark = 0x4E4D4958;  // "XIMN"
// Fewer names are searched one by one.
constexpr int32_t IndexMinimumCount = 64;
constexpr int32_t IndexMinimumSlots = 128;

struct IndexHeader {
  uint32_t mark;
  int32_t slots;    // a power of two
  int32_t indexed;  // entries 0 .. indexed - 1 are in the index
  int32_t largestId;
};
static_assert(sizeof(IndexHeader) == 16);

uint8_t* roomEnd(NameTable* table) {
  return reinterpret_cast<uint8_t*>(nameTableEntries(table)) + int64_t(table->capacity) * 32;
}

// The header's place, when the room holds one after the entries in use.
IndexHeader* indexHeader(NameTable* table) {
  if (table->capacity - table->count < 1) return nullptr;
  return reinterpret_cast<IndexHeader*>(roomEnd(table) - sizeof(IndexHeader));
}

int32_t* indexSlots(NameTable* table, const IndexHeader* h) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(indexHeader(table)) -
                                    int64_t(h->slots) * 4);
}

// Whether `slots` slots and the header fit after `entries` entries.
bool indexFits(NameTable* table, int64_t slots, int32_t entries) {
  const int64_t room = (int64_t(table->capacity) - entries) * 32;
  return room >= slots * 4 + int64_t(sizeof(IndexHeader));
}

void clearIndexMark(NameTable* table) {
  if (IndexHeader* h = indexHeader(table)) h->mark = 0;
}

// Hash of the name as compared: its bytes up to 28 or its first NUL.
uint32_t nameHash(const char* name, int32_t length) {
  int32_t n = length < NameTableNameBytes ? length : NameTableNameBytes;
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < n && name[i] != 0; i++) {
    h ^= static_cast<unsigned char>(name[i]);
    h *= 16777619u;
  }
  return h;
}

void indexEntry(NameTable* table, IndexHeader* h, int32_t position) {
  const NameTableEntry& e = nameTableEntries(table)[position];
  int32_t* slots = indexSlots(table, h);
  const uint32_t mask = uint32_t(h->slots) - 1;
  uint32_t i = nameHash(e.name, NameTableNameBytes) & mask;
  while (slots[i] != 0) {
    kernelSearchSteps++;
    i = (i + 1) & mask;
  }
  slots[i] = position + 1;
  if (h->indexed == 0 || e.id > h->largestId) h->largestId = e.id;
  h->indexed++;
}

// The index holding every entry, with room for `adding` more entries and
// their slots at most three quarters full: the one there, completed, or a
// new one; null when none fits (or the table is small).
IndexHeader* readyIndex(NameTable* table, int32_t adding) {
  const int32_t count = table->count;
  if (count < IndexMinimumCount) return nullptr;
  const int64_t wanted = int64_t(count) + adding;
  IndexHeader* h = indexHeader(table);
  if (h == nullptr) return nullptr;
  bool usable = h->mark == IndexMark && h->slots >= IndexMinimumSlots &&
                (h->slots & (h->slots - 1)) == 0 && h->indexed >= 0 && h->indexed <= count &&
                wanted * 4 <= int64_t(h->slots) * 3 && indexFits(table, h->slots, int32_t(wanted));
  if (!usable) {
    // The smallest power of two that leaves the slots half free, or, in a
    // tight room, one that leaves a quarter free.
    int64_t slots = IndexMinimumSlots;
    while (slots < wanted * 2) slots *= 2;
    if (!indexFits(table, slots, int32_t(wanted)) && slots / 2 * 3 >= wanted * 4) slots /= 2;
    if (slots > (int64_t(1) << 29) || !indexFits(table, slots, int32_t(wanted))) {
      h->mark = 0;
      return nullptr;
    }
    h->mark = IndexMark;
    h->slots = int32_t(slots);
    h->indexed = 0;
    h->largestId = 0;
    std::memset(indexSlots(table, h), 0, size_t(slots) * 4);
  }
  while (h->indexed < count) indexEntry(table, h, h->indexed);
  return h;
}

NameTableEntry* findByName(NameTable* table, const char* name, int32_t length) {
  NameTableEntry* e = nameTableEntries(table);
  if (IndexHeader* h = readyIndex(table, 0)) {
    const int32_t* slots = indexSlots(table, h);
    const uint32_t mask = uint32_t(h->slots) - 1;
    for (uint32_t i = nameHash(name, length) & mask; slots[i] != 0; i = (i + 1) & mask) {
      if (sameName(e[slots[i] - 1].name, name, length)) return &e[slots[i] - 1];
    }
    return nullptr;
  }
  for (int32_t i = 0; i < table->count; i++) {
    if (sameName(e[i].name, name, length)) return &e[i];
  }
  return nullptr;
}

NameTableEntry* findById(NameTable* table, int32_t id) {
  NameTableEntry* e = nameTableEntries(table);
  // Names are appended with increasing ids: a binary search finds most of
  // them at once; the scan covers tables filled otherwise.
  int32_t low = 0, high = table->count - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    if (e[middle].id == id) return &e[middle];
    if (e[middle].id < id)
      low = middle + 1;
    else
      high = middle - 1;
  }
  for (int32_t i = 0; i < table->count; i++) {
    kernelSearchSteps++;
    if (e[i].id == id) return &e[i];
  }
  return nullptr;
}

// Appends the entry; an index with room for it takes it too.
void appendEntry(NameTable* table, IndexHeader* h, int32_t id, const char* name, int32_t length) {
  NameTableEntry* e = nameTableEntries(table) + table->count;
  e->id = id;
  std::memset(e->name, 0, sizeof e->name);
  std::memcpy(e->name, name, size_t(length < NameTableNameBytes ? length : NameTableNameBytes));
  table->count++;
  if (h != nullptr && h->indexed == table->count - 1) indexEntry(table, h, table->count - 1);
}

}  // namespace

int initNameTable(NameTable* table, int32_t bytes) {
  if (bytes < NameTableMinimumBytes) return KernelErrorNameBufferTooSmall;
  table->capacity = nameTableCapacity(bytes);
  table->count = 0;
  clearIndexMark(table);
  return 0;
}

int resizeNameTable(NameTable* table, int32_t bytes) {
  int32_t capacity = nameTableCapacity(bytes);
  if (bytes < NameTableMinimumBytes || capacity < table->count) {
    return KernelErrorNameBufferTooSmall;
  }
  table->capacity = capacity;
  clearIndexMark(table);
  return 0;
}

int32_t nameTableDumpSize(const NameTable* table) { return table->count * 32 + 8; }

int addNameWithId(NameTable* table, int32_t id, const char* name, int32_t length) {
  length = nameLength(name, length);
  if (table->count >= table->capacity) return KernelErrorNoMoreNameSlot;
  if (id < -NameIdLimit || id >= NameIdLimit) return KernelErrorVariableDuplicate;
  if (findById(table, id) != nullptr || findByName(table, name, length) != nullptr) {
    return KernelErrorVariableDuplicate;
  }
  appendEntry(table, readyIndex(table, 1), id, name, length);
  return 0;
}

int addName(NameTable* table, const char* name, int32_t length, int32_t* id) {
  length = nameLength(name, length);
  if (table->count >= table->capacity) return KernelErrorNoMoreNameSlot;
  if (NameTableEntry* e = findByName(table, name, length)) {
    *id = e->id;
    return KernelErrorVariableDuplicate;
  }
  // A table of many names keeps its index beside it: where the index and
  // the new entry no longer fit, the table counts as full, so that the
  // block grows rather than every later name being searched one by one.
  IndexHeader* h = readyIndex(table, 1);
  if (h == nullptr && table->count >= IndexMinimumCount) return KernelErrorNoMoreNameSlot;
  int32_t next = 0;
  if (h != nullptr) {
    next = h->largestId + 1;
  } else {
    NameTableEntry* e = nameTableEntries(table);
    for (int32_t i = 0; i < table->count; i++) {
      if (i == 0 || e[i].id >= next) next = e[i].id + 1;
    }
  }
  // Ids stay in range: past the largest id the table is as good as full.
  if (next >= NameIdLimit) return KernelErrorNoMoreNameSlot;
  appendEntry(table, h, next, name, length);
  *id = next;
  return 0;
}

int lookupIdByName(NameTable* table, const char* name, int32_t length, int32_t* id) {
  NameTableEntry* e = findByName(table, name, nameLength(name, length));
  if (e == nullptr) return KernelErrorVariableNotFound;
  *id = e->id;
  return 0;
}

int lookupNameById(NameTable* table, int32_t id, const char** name) {
  NameTableEntry* e = findById(table, id);
  if (e == nullptr) return KernelErrorVariableNotFound;
  *name = e->name;
  return 0;
}

int32_t nameTableNameLength(const char* name) {
  int32_t n = 0;
  while (n < NameTableNameBytes && name[n] != 0) n++;
  return n;
}
