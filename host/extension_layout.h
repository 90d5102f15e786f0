// The built-in records that each extension of a packed application gave the
// packer. Compiled calls name built-ins by global record index, so the
// runtime must have the same records at the same places: when one of the
// application's libraries cannot be loaded, placeholders with the stored
// names take its places and fail, naming the function, when called.
//
// The layout is kept after the dump, before the dump's 4-byte start offset:
// layout bytes, their count (u32), the tag "NVXL", the start offset. A
// reader of the dump alone never reaches it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/context.h"

struct ExtensionLayoutRecord {
  char name[32];
  int32_t flags;
  int8_t minIn, maxIn, minOut, maxOut;
};

// One loading request: the tables it registered, in table-list order.
struct ExtensionLayoutEntry {
  std::string name;
  std::vector<std::vector<ExtensionLayoutRecord>> tables;
  bool used = false;  // taken by a restore already
};

using ExtensionLayout = std::vector<ExtensionLayoutEntry>;

// Notes the first count tables of ctx's table list (those that a loading
// request has just put in front) under the extension's name.
void noteExtensionTables(EngineContext* ctx, int32_t count, const std::string& name,
                         ExtensionLayout* layout);

std::string encodeExtensionLayout(const ExtensionLayout& layout);
// False on bytes that do not hold a whole layout.
bool decodeExtensionLayout(const std::string& bytes, ExtensionLayout* layout);

// Puts the layout into a packed file written up to its start offset (the
// file is open for update); false when a write fails.
bool appendExtensionLayout(FILE* file, const ExtensionLayout& layout);
// The layout of a packed file, empty when it carries none; false when it
// carries a damaged one.
bool readExtensionLayout(FILE* file, ExtensionLayout* layout);

// The first unused entry of that name (marked used), or null.
ExtensionLayoutEntry* takeExtensionLayoutEntry(ExtensionLayout* layout, const char* name,
                                               int32_t length);
