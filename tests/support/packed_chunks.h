// The chunks of a packed dump, for tests and fuzz targets that change what
// a packed application holds rather than its compressed bytes: the dump
// split into its compressed chunks (held inflated) and the raw bytes
// between them, and joined again with each chunk compressed anew.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace packed_chunks {

// A piece of the dump: a compressed chunk (held inflated) or raw bytes.
struct Piece {
  bool compressed;
  std::string bytes;
};

// The chunk whose count and zlib stream start at `at`, inflated; false
// when no stream ends exactly at the count's end.
inline bool inflateAt(const std::string& file, size_t at, size_t end, std::string* out,
                      size_t* next) {
  if (at + 6 > end) return false;
  uint32_t count;
  std::memcpy(&count, file.data() + at, 4);
  if (count < 2 || count > end - at - 4) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at + 4));
  z.avail_in = count;
  out->clear();
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out->append(buffer, sizeof buffer - z.avail_out);
    if (out->size() > (size_t(64) << 20)) status = Z_DATA_ERROR;
  }
  bool whole = status == Z_STREAM_END && z.avail_in == 0 && out->size() > 8;
  inflateEnd(&z);
  *next = at + 4 + count;
  return whole;
}

// The dump from its start (the last 4 bytes) to its end: compressed chunks
// where a stream fits, raw bytes between them. Empty when the file has no
// dump start.
inline std::vector<Piece> splitDump(const std::string& file, std::string* prefix) {
  std::vector<Piece> pieces;
  if (file.size() < 8) return pieces;
  uint32_t start;
  std::memcpy(&start, file.data() + file.size() - 4, 4);
  const size_t end = file.size() - 4;
  if (start > end) return pieces;
  *prefix = file.substr(0, start);
  std::string inflated;
  for (size_t at = start; at < end;) {
    size_t next = 0;
    if (inflateAt(file, at, end, &inflated, &next)) {
      pieces.push_back({true, inflated});
      at = next;
    } else {
      if (pieces.empty() || pieces.back().compressed) pieces.push_back({false, ""});
      pieces.back().bytes += file[at++];
    }
  }
  return pieces;
}

inline std::string joinDump(const std::string& prefix, const std::vector<Piece>& pieces) {
  std::string file = prefix;
  for (const Piece& p : pieces) {
    if (!p.compressed) {
      file += p.bytes;
      continue;
    }
    uLongf length = compressBound(uLong(p.bytes.size()));
    std::string z(length, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &length,
              reinterpret_cast<const Bytef*>(p.bytes.data()), uLong(p.bytes.size()), 1);
    uint32_t count = uint32_t(length);
    file.append(reinterpret_cast<const char*>(&count), 4);
    file.append(z.data(), length);
  }
  uint32_t start = uint32_t(prefix.size());
  file.append(reinterpret_cast<const char*>(&start), 4);
  return file;
}

// The file with the 32-bit word at byteOffset of the dump's n-th compressed
// chunk (from 1) set to value; unchanged when there is no such word.
inline std::string withChunkWord(const std::string& file, int n, size_t byteOffset, int32_t value) {
  std::string prefix;
  std::vector<Piece> pieces = splitDump(file, &prefix);
  for (Piece& p : pieces) {
    if (!p.compressed || --n > 0) continue;
    if (byteOffset + 4 > p.bytes.size()) return file;
    std::memcpy(p.bytes.data() + byteOffset, &value, 4);
    return joinDump(prefix, pieces);
  }
  return file;
}

}  // namespace packed_chunks
