#include "kernel/chunk_codec.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// Chunks up to this size are stored raw.
constexpr int64_t RawChunkLimit = 8;

bool writeAll(FILE* file, const void* bytes, size_t length) {
  return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

bool readAll(FILE* file, void* bytes, size_t length) {
  return length == 0 || std::fread(bytes, 1, length, file) == length;
}

void storeUint32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out[i] = uint8_t(v >> (8 * i));
}

uint32_t loadUint32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace

bool writePackedChunk(const void* bytes, int64_t length, void* data) {
  auto* packed = static_cast<PackedFile*>(data);
  if (length < 0) return false;
  if (length <= RawChunkLimit) return writeAll(packed->file, bytes, size_t(length));
  if (uint64_t(length) > uLong(-1)) return false;
  uLongf size = compressBound(uLong(length));
  if (size > UINT32_MAX) return false;
  auto* stream = static_cast<Bytef*>(std::malloc(size));
  int zlibStatus = stream == nullptr
                       ? Z_MEM_ERROR
                       : compress(stream, &size, static_cast<const Bytef*>(bytes), uLong(length));
  // The writer's caller says why: memory, not the file.
  if (zlibStatus == Z_MEM_ERROR) packed->outOfMemory = true;
  bool ok = zlibStatus == Z_OK;
  uint8_t count[4];
  storeUint32(count, uint32_t(size));
  ok = ok && writeAll(packed->file, count, 4) && writeAll(packed->file, stream, size);
  std::free(stream);
  return ok;
}

bool tellPackedFile(int32_t, int32_t* position, void* data) {
  auto* packed = static_cast<PackedFile*>(data);
  long at = std::ftell(packed->file);
  // The start offset is stored in 32 bits.
  if (at < 0 || at > INT32_MAX) return false;
  *position = int32_t(at);
  return true;
}

bool readPackedChunk(void* bytes, int64_t length, void* data) {
  auto* packed = static_cast<PackedFile*>(data);
  if (length < 0) return false;
  if (length <= RawChunkLimit) return readAll(packed->file, bytes, size_t(length));
  uint8_t count[4];
  if (!readAll(packed->file, count, 4)) return false;
  uint32_t size = loadUint32(count);
  long at = std::ftell(packed->file);
  // A count beyond the file's end, or beyond what zlib makes of a chunk of
  // that length at worst, is refused before anything is allocated: a chunk
  // never takes more memory than about its own length.
  if (at < 0 || int64_t(size) > packed->end - at || uint64_t(length) > uLong(-1) ||
      size > compressBound(uLong(length)))
    return false;
  auto* stream = static_cast<Bytef*>(std::malloc(size > 0 ? size : 1));
  if (stream == nullptr) return false;
  uLongf produced = uLongf(length);
  bool ok = readAll(packed->file, stream, size) &&
            uncompress(static_cast<Bytef*>(bytes), &produced, stream, size) == Z_OK &&
            produced == uLongf(length);
  std::free(stream);
  return ok;
}

bool seekPackedFile(int32_t mode, int64_t* position, void* data) {
  auto* packed = static_cast<PackedFile*>(data);
  if ((mode & 0xFF) == 0) {
    long at = std::ftell(packed->file);
    if (at < 0) return false;
    *position = at;
    return true;
  }
  return std::fseek(packed->file, long(*position), SEEK_SET) == 0;
}

bool openPackedDump(PackedFile* packed, FILE* file) {
  packed->file = file;
  packed->end = 0;
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  long size = std::ftell(file);
  uint8_t start[4];
  if (size < 4 || std::fseek(file, size - 4, SEEK_SET) != 0 || !readAll(file, start, 4)) {
    return false;
  }
  uint32_t offset = loadUint32(start);
  if (int64_t(offset) > size - 4) return false;
  // The dump's chunks lie before the 4-byte start offset.
  packed->end = size - 4;
  return std::fseek(file, long(offset), SEEK_SET) == 0;
}
