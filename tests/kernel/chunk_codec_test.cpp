// The chunk codec over a real file: stored forms, round trips, the start
// offset at the end, and files that are cut or changed.
#include "kernel/chunk_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace chunk_codec_test {

std::string fileBytes(FILE* f) {
  std::fflush(f);
  std::fseek(f, 0, SEEK_END);
  std::string bytes(size_t(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  return bytes;
}

FILE* fileWith(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Chunks of these sizes, written after `prefix` bytes of a program, with
// the start offset at the end.
std::string packedFile(const std::vector<std::string>& chunks, size_t prefix) {
  FILE* f = std::tmpfile();
  std::string program(prefix, 'P');
  std::fwrite(program.data(), 1, program.size(), f);
  PackedFile packed{f, 0};
  int32_t start = -1;
  EXPECT_TRUE(tellPackedFile(0, &start, &packed));
  for (const std::string& c : chunks)
    EXPECT_TRUE(writePackedChunk(c.data(), int64_t(c.size()), &packed));
  EXPECT_TRUE(writePackedChunk(&start, 4, &packed));
  std::string bytes = fileBytes(f);
  std::fclose(f);
  return bytes;
}

std::vector<std::string> sampleChunks() {
  std::string large(100000, '\0');
  for (size_t i = 0; i < large.size(); i++) large[i] = char(i * 7 % 251);
  return {"", "abcd", "12345678", "123456789", large};
}

TEST(ChunkCodec, SmallChunksRawLargerOnesCountedZlibStreams) {
  std::string bytes = packedFile(sampleChunks(), 3);
  // After the program: 0 + 4 + 8 raw bytes, then a count and a zlib stream.
  EXPECT_EQ(bytes.substr(3, 12), "abcd12345678");
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 15, 4);
  EXPECT_GT(count, 8u);
  EXPECT_EQ(uint8_t(bytes[19]), 0x78);  // zlib header
  // The next chunk's count and stream follow.
  EXPECT_EQ(uint8_t(bytes[19 + count + 4]), 0x78);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x03\0\0\0", 4));
  // Reading back through the offset at the end.
  FILE* f = fileWith(bytes);
  PackedFile packed;
  ASSERT_TRUE(openPackedDump(&packed, f));
  for (const std::string& c : sampleChunks()) {
    std::string got(c.size(), '\0');
    ASSERT_TRUE(readPackedChunk(got.data(), int64_t(got.size()), &packed)) << c.size();
    EXPECT_TRUE(got == c) << c.size();
  }
  // A seek back rereads the same chunk.
  int64_t mark = 0;
  std::fclose(f);
  f = fileWith(bytes);
  ASSERT_TRUE(openPackedDump(&packed, f));
  std::string skip(12, '\0');
  ASSERT_TRUE(readPackedChunk(skip.data(), 0, &packed));
  ASSERT_TRUE(readPackedChunk(skip.data(), 4, &packed));
  ASSERT_TRUE(readPackedChunk(skip.data(), 8, &packed));
  ASSERT_TRUE(seekPackedFile(0, &mark, &packed));
  std::string nine(9, '\0');
  ASSERT_TRUE(readPackedChunk(nine.data(), 9, &packed));
  ASSERT_TRUE(seekPackedFile(1, &mark, &packed));
  nine.assign(9, '\0');
  ASSERT_TRUE(readPackedChunk(nine.data(), 9, &packed));
  EXPECT_EQ(nine, "123456789");
  std::fclose(f);
}

TEST(ChunkCodec, DamagedFilesAreRefused) {
  std::string bytes = packedFile({"123456789"}, 0);
  auto readNine = [](const std::string& file) {
    FILE* f = fileWith(file);
    PackedFile packed;
    bool ok = openPackedDump(&packed, f);
    std::string got(9, '\0');
    ok = ok && readPackedChunk(got.data(), 9, &packed);
    std::fclose(f);
    return ok;
  };
  EXPECT_TRUE(readNine(bytes));
  struct Case {
    const char* what;
    std::string file;
  };
  std::string hugeCount = bytes;
  hugeCount[3] = char(0x7F);  // a count far beyond the file's end
  std::string changed = bytes;
  changed[10] = char(changed[10] ^ 0x55);
  std::string badStart = bytes;
  badStart[bytes.size() - 2] = 1;
  std::string cut = bytes.substr(0, bytes.size() / 2) + bytes.substr(bytes.size() - 4);
  for (const Case& c :
       {Case{"count beyond the end", hugeCount}, Case{"stream changed", changed},
        Case{"start outside the file", badStart}, Case{"cut", cut}, Case{"too short", "ab"}}) {
    EXPECT_FALSE(readNine(c.file)) << c.what;
  }
  // A stream that inflates to another length than asked.
  FILE* f = fileWith(bytes);
  PackedFile packed;
  ASSERT_TRUE(openPackedDump(&packed, f));
  std::string ten(10, '\0');
  EXPECT_FALSE(readPackedChunk(ten.data(), 10, &packed));
  std::fclose(f);
}

}  // namespace chunk_codec_test
