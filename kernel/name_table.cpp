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
  int32_t n = length < NameTableNameBytes ? length : NameTableNameBytes;
  if (std::memcmp(entry, name, size_t(n)) != 0) return false;
  return n == NameTableNameBytes || entry[n] == 0;
}

NameTableEntry* findByName(NameTable* table, const char* name, int32_t length) {
  NameTableEntry* e = nameTableEntries(table);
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
    if (e[i].id == id) return &e[i];
  }
  return nullptr;
}

void appendEntry(NameTable* table, int32_t id, const char* name, int32_t length) {
  NameTableEntry* e = nameTableEntries(table) + table->count;
  e->id = id;
  std::memset(e->name, 0, sizeof e->name);
  std::memcpy(e->name, name, size_t(length < NameTableNameBytes ? length : NameTableNameBytes));
  table->count++;
}

}  // namespace

int initNameTable(NameTable* table, int32_t bytes) {
  if (bytes < NameTableMinimumBytes) return KernelErrorNameBufferTooSmall;
  table->capacity = nameTableCapacity(bytes);
  table->count = 0;
  return 0;
}

int resizeNameTable(NameTable* table, int32_t bytes) {
  int32_t capacity = nameTableCapacity(bytes);
  if (bytes < NameTableMinimumBytes || capacity < table->count) {
    return KernelErrorNameBufferTooSmall;
  }
  table->capacity = capacity;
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
  appendEntry(table, id, name, length);
  return 0;
}

int addName(NameTable* table, const char* name, int32_t length, int32_t* id) {
  length = nameLength(name, length);
  if (table->count >= table->capacity) return KernelErrorNoMoreNameSlot;
  if (NameTableEntry* e = findByName(table, name, length)) {
    *id = e->id;
    return KernelErrorVariableDuplicate;
  }
  int32_t next = 0;
  NameTableEntry* e = nameTableEntries(table);
  for (int32_t i = 0; i < table->count; i++) {
    if (i == 0 || e[i].id >= next) next = e[i].id + 1;
  }
  // Ids stay in range: past the largest id the table is as good as full.
  if (next >= NameIdLimit) return KernelErrorNoMoreNameSlot;
  appendEntry(table, next, name, length);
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
