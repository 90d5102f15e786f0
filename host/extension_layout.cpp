/*
 * Turns the record tables of loaded extensions into a byte string and back, and keeps that string
 * near the end of a packed file. noteExtensionTables copies records out of the engine's table list
 * into an entry; encodeExtensionLayout and appendExtensionLayout write the entries, and
 * readExtensionLayout with decodeExtensionLayout rebuilds them. takeExtensionLayoutEntry then
 * hands them out one by one. The encoder and LayoutReader must agree field for field, since the
 * layout bytes carry no field marks.
 */
#include "host/extension_layout.h"

#include <cstring>

#include "engine/core/tables.h"

namespace {

constexpr char LayoutTag[4] = {'N', 'V', 'X', 'L'};
constexpr size_t RecordBytes = 40;  // name, flags, four counts

// Low byte first whatever the machine's own order: 0x0102 goes out as 02 01 00 00.
void putWord(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(char(uint8_t(v >> (8 * i))));
}

// The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher bytes.
uint32_t wordAt(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= uint32_t(uint8_t(p[i])) << (8 * i);
  return v;
}

// Each read checks what is left before it moves on, so at stays within bytes.size() and the
// unsigned subtraction cannot wrap.
struct LayoutReader {
  const std::string& bytes;
  size_t at = 0;

  bool word(uint32_t* v) {
    if (bytes.size() - at < 4) return false;
    *v = wordAt(bytes.data() + at);
    at += 4;
    return true;
  }
  // A count of items of itemBytes each that the rest can hold.
  bool count(uint32_t* n, size_t itemBytes) {
    return word(n) && *n <= (bytes.size() - at) / itemBytes;
  }
  bool record(ExtensionLayoutRecord* r) {
    if (bytes.size() - at < RecordBytes) return false;
    const char* p = bytes.data() + at;
    std::memcpy(r->name, p, sizeof r->name);
    // Stored bytes may fill the whole field; later code reads the name as a C string.
    r->name[sizeof r->name - 1] = 0;
    r->flags = int32_t(wordAt(p + 32));
    r->minIn = int8_t(p[36]);
    r->maxIn = int8_t(p[37]);
    r->minOut = int8_t(p[38]);
    r->maxOut = int8_t(p[39]);
    at += RecordBytes;
    return true;
  }
};

bool readEntry(LayoutReader* in, ExtensionLayoutEntry* e) {
  uint32_t length = 0, tables = 0;
  if (!in->count(&length, 1)) return false;
  e->name.assign(in->bytes.data() + in->at, length);
  in->at += length;
  // A table needs at least its 4-byte record count, so a damaged number fails here before resize
  // can ask for huge memory.
  if (!in->count(&tables, 4)) return false;
  e->tables.resize(tables);
  for (auto& table : e->tables) {
    uint32_t records = 0;
    if (!in->count(&records, RecordBytes)) return false;
    table.resize(records);
    for (auto& r : table)
      if (!in->record(&r)) return false;
  }
  return true;
}

}  // namespace

void noteExtensionTables(EngineContext* ctx, int32_t count, const std::string& name,
                         ExtensionLayout* layout) {
  ExtensionLayoutEntry entry;
  entry.name = name;
  for (int32_t t = 0; t < count && t < ctx->tableCount; t++) {
    const RegisteredTableEntry& registered = ctx->tableList[t];
    std::vector<ExtensionLayoutRecord> records;
    for (int32_t i = 0; i < registered.count; i++) {
      const BuiltinRecord& b = registered.records[i];
      ExtensionLayoutRecord r{};
      std::memcpy(r.name, b.name, sizeof r.name);
      r.name[sizeof r.name - 1] = 0;
      r.flags = b.flags;
      r.minIn = b.minIn;
      r.maxIn = b.maxIn;
      r.minOut = b.minOut;
      r.maxOut = b.maxOut;
      records.push_back(r);
    }
    entry.tables.push_back(std::move(records));
  }
  layout->push_back(std::move(entry));
}

std::string encodeExtensionLayout(const ExtensionLayout& layout) {
  std::string out;
  putWord(&out, uint32_t(layout.size()));
  for (const ExtensionLayoutEntry& e : layout) {
    putWord(&out, uint32_t(e.name.size()));
    out += e.name;
    putWord(&out, uint32_t(e.tables.size()));
    for (const auto& table : e.tables) {
      putWord(&out, uint32_t(table.size()));
      for (const ExtensionLayoutRecord& r : table) {
        out.append(r.name, sizeof r.name);
        putWord(&out, uint32_t(r.flags));
        for (int8_t c : {r.minIn, r.maxIn, r.minOut, r.maxOut}) out.push_back(char(c));
      }
    }
  }
  return out;
}

bool decodeExtensionLayout(const std::string& bytes, ExtensionLayout* layout) {
  layout->clear();
  LayoutReader in{bytes};
  uint32_t entries = 0;
  // The smallest entry is 8 bytes: a name length and a table count, both zero.
  if (!in.count(&entries, 8)) return false;
  layout->resize(entries);
  for (auto& e : *layout)
    if (!readEntry(&in, &e)) return false;
  // Bytes left over count as damage too.
  return in.at == bytes.size();
}

bool appendExtensionLayout(FILE* file, const ExtensionLayout& layout) {
  char start[4];
  // The layout will overwrite the start offset, so it is read first and written again at the very
  // end.
  if (std::fseek(file, -4, SEEK_END) != 0 || std::fread(start, 1, 4, file) != 4) return false;
  std::string tail = encodeExtensionLayout(layout);
  putWord(&tail, uint32_t(tail.size()));
  tail.append(LayoutTag, 4);
  tail.append(start, 4);
  return std::fseek(file, -4, SEEK_END) == 0 &&
         std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
}

bool readExtensionLayout(FILE* file, ExtensionLayout* layout) {
  layout->clear();
  char tail[8];
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  long size = std::ftell(file);
  // The last 12 bytes are length, tag and start offset. A file too short for them or without the
  // tag simply has no layout, which is a success.
  if (size < 12 || std::fseek(file, size - 12, SEEK_SET) != 0 ||
      std::fread(tail, 1, 8, file) != 8 || std::memcmp(tail + 4, LayoutTag, 4) != 0)
    return true;
  uint32_t length = wordAt(tail);
  if (int64_t(length) > int64_t(size) - 12) return false;
  std::string bytes(length, '\0');
  // One entry "abc" with one table of one record encodes to 4 + 4 + 3 + 4 + 4 + 40 = 59 bytes, so
  // in a file of 1000 bytes reading starts at 1000 - 12 - 59 = 929.
  if (std::fseek(file, size - 12 - long(length), SEEK_SET) != 0 ||
      std::fread(bytes.data(), 1, length, file) != length)
    return false;
  return decodeExtensionLayout(bytes, layout);
}

ExtensionLayoutEntry* takeExtensionLayoutEntry(ExtensionLayout* layout, const char* name,
                                               int32_t length) {
  for (ExtensionLayoutEntry& e : *layout) {
    // Requests may share a name; skipping used entries gives the second taker the second entry, in
    // stored order.
    if (e.used || e.name.size() != size_t(length) ||
        std::memcmp(e.name.data(), name, size_t(length)) != 0)
      continue;
    e.used = true;
    return &e;
  }
  return nullptr;
}
