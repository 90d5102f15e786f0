// End-to-end: nvx --app FILE --pack OUT writes the initialised application
// as a packed file; nvx --restore FILE [--list] brings it back; damaged
// files fail with a message.
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kernel/kernel_dump.h"
#include "tests/support/packed_chunks.h"
#include "tests/support/packed_restore.h"
#include "tests/support/thread_program.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_pack_test {

std::string demoPath() { return std::string(NVX_SOURCE_DIR) + "/tests/apps/e2e_demo.ov"; }

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string writeBytes(const std::string& name, const std::string& bytes) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(NvxPack, PackedDemoRestoresTheSameFigure) {
  std::string demo = demoPath(), packed = e2e::tempPath("demo_packed.bin");
  e2e::Outcome o = e2e::runTool({"--app", demo.c_str(), "--pack", packed.c_str()});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "");
  std::string bytes = readBytes(packed);
  ASSERT_GT(bytes.size(), 8u);
  // The dump starts at offset 0; its first chunk is a count and a zlib
  // stream that inflates to the 116-byte header.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
  uint32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  ASSERT_LT(count, bytes.size());
  KernelDumpHeader h{};
  uLongf length = sizeof h;
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&h), &length,
                       reinterpret_cast<const Bytef*>(bytes.data() + 4), count),
            Z_OK);
  EXPECT_EQ(length, 116u);
  EXPECT_EQ(h.instanceCount, 1);
  EXPECT_EQ(h.nextInstanceId, 1);
  EXPECT_EQ(h.nameTableBytes, 1576);
  EXPECT_EQ(h.mouseMode, 1);
  EXPECT_EQ(h.interactiveHighlight, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h.savedStyleA), 28),
            std::string("\0\0\0\0\0\0\0\0\x5F\0\x01\0\xCC\xCC\xCC\xFF"
                        "\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF\xFF",
                        28));

  e2e::Outcome restored = e2e::runTool({"--restore", packed.c_str(), "--list"});
  EXPECT_EQ(restored.exit, 0) << restored.err;
  e2e::Outcome direct = e2e::runTool({"--app", "--list", demo.c_str()});
  EXPECT_EQ(restored.out, direct.out);
  EXPECT_NE(restored.out, "");

  // Cut in half, or with bytes changed: a message and exit 1.
  std::string changed = bytes;
  for (size_t i = 4; i < changed.size() - 4; i += 97) changed[i] = char(changed[i] ^ 0x5A);
  for (const std::string& damaged : {bytes.substr(0, bytes.size() / 2), changed}) {
    std::string path = writeBytes("damaged.bin", damaged);
    e2e::Outcome bad = e2e::runTool({"--restore", path.c_str(), "--list"});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(e2e::withoutGrowthMessages(bad.err), "");
    EXPECT_EQ(bad.out, "");
  }
}

// An application whose start interned names past the 16-bit keys packs and
// restores: the pool is saved whole, the figure it draws is the same.
TEST(NvxPack, ApplicationWithALargeNamePool) {
  std::string app = e2e::tempPath("many_names.ov"), packed = e2e::tempPath("many_names.bin");
  std::ofstream(app, std::ios::binary)
      << "title \"Names\"\nvariables y\ninit y = names(6000)\nfigure \"Main\"\n"
         "draw plot([0 1 2], y * [0 1 2])\nfunctions {@\nfunction r = names(n)\n"
         "  for k = 1:n\n    try, error(sprintf('p:q%d', k)), catch, end\n  end\n"
         "  s.(sprintf('f%d', n)) = 3;\n  r = s.(sprintf('f%d', n));\nendfunction\n@}\n";
  e2e::Outcome o = e2e::runTool({"--app", app.c_str(), "--pack", packed.c_str()});
  ASSERT_EQ(o.exit, 0) << o.err;
  e2e::Outcome restored = e2e::runTool({"--restore", packed.c_str(), "--list"});
  EXPECT_EQ(restored.exit, 0) << restored.err;
  e2e::Outcome direct = e2e::runTool({"--app", "--list", app.c_str()});
  EXPECT_EQ(restored.out, direct.out);
  EXPECT_NE(direct.out.find("3"), std::string::npos);
  std::remove(app.c_str());
  std::remove(packed.c_str());
}

// Fields of the engine snapshot's header (the dump's second compressed
// chunk) that lead outside the restored areas: the frame index (word 6,
// far out or inside the block but past the frames) and the thread list
// (byte 40). The restore refuses them instead of leaving them for the
// first drawing or the scheduler.
TEST(NvxPack, SnapshotFieldsOutsideTheAreasGiveTheRestoreError) {
  std::string demo = demoPath(), packed = e2e::tempPath("demo_fields.bin");
  ASSERT_EQ(e2e::runTool({"--app", demo.c_str(), "--pack", packed.c_str()}).exit, 0);
  std::string bytes = readBytes(packed);
  struct Field {
    size_t offset;
    int32_t value;
  };
  for (Field f : {Field{24, 0x7ffffff8}, Field{24, 4096}, Field{24, -2}, Field{40, 0x7ffffff0},
                  Field{40, 1}, Field{48, -5}}) {
    SCOPED_TRACE(std::to_string(f.offset) + " " + std::to_string(f.value));
    std::string damaged = packed_chunks::withChunkWord(bytes, 2, f.offset, f.value);
    ASSERT_NE(damaged, bytes);
    std::string path = writeBytes("damaged_field.bin", damaged);
    e2e::Outcome bad = e2e::runTool({"--restore", path.c_str(), "--list"});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(e2e::withoutGrowthMessages(bad.err), "");
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(packed_restore::restoreAndRun(damaged), 0);
  }
}

// The compressed chunk (from 1) whose inflated size is `bytes`; 0 when none.
int chunkOfSize(const std::string& file, int64_t bytes) {
  std::string prefix;
  int n = 0;
  for (const packed_chunks::Piece& p : packed_chunks::splitDump(file, &prefix)) {
    n += p.compressed ? 1 : 0;
    if (p.compressed && int64_t(p.bytes.size()) == bytes) return n;
  }
  return 0;
}

// nvx --restore names the file and the part of the dump that was refused,
// as the runtime does.
TEST(NvxPack, ADamagedDumpIsNamedWithItsPart) {
  std::string demo = demoPath(), packed = e2e::tempPath("demo_parts.bin");
  ASSERT_EQ(e2e::runTool({"--app", demo.c_str(), "--pack", packed.c_str()}).exit, 0);
  const std::string bytes = readBytes(packed);
  std::string prefix;
  const std::vector<packed_chunks::Piece> pieces = packed_chunks::splitDump(bytes, &prefix);
  ASSERT_FALSE(pieces.empty());
  KernelDumpHeader h;
  std::memcpy(&h, pieces[0].bytes.data(), sizeof h);
  const int items = chunkOfSize(bytes, int64_t(h.itemWordCount) * 4);
  const int names = chunkOfSize(bytes, h.nameTableBytes);
  ASSERT_GT(items, 2);
  ASSERT_GT(names, items);
  struct Case {
    int chunk;
    size_t offset;
    int32_t value;
    const char* part;
  } cases[] = {
      {1, 12, -1, "its header"},
      {2, 24, 0x7ffffff8, "its compiled code and engine variables"},
      {items, 4, 0, "its application items"},
      {names, 4, 0x7ffffff0, "its name table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    const std::string path = writeBytes(
        "damaged_part.bin", packed_chunks::withChunkWord(bytes, c.chunk, c.offset, c.value));
    e2e::Outcome bad = e2e::runTool({"--restore", path.c_str()});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_EQ(e2e::withoutGrowthMessages(bad.err), "nvx: " + path +
                                                       ": the packed application is damaged (" +
                                                       c.part + ": Initialization error)\n");
  }
}

// The packed-contents fuzz target's inputs: its seeds (the samples, packed)
// restore and run; what it found damaged gives the restore error; nothing
// crashes or reads outside the block.
TEST(NvxPack, FuzzInputsOfPackedContentsRestoreOrFail) {
  const std::filesystem::path folder =
      std::filesystem::path(NVX_SOURCE_DIR) / "tests/fuzz/packed_contents";
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    int status = packed_restore::restoreAndRun(readBytes(entry.path().string()));
    if (name.rfind("seed-", 0) == 0) {
      EXPECT_EQ(status, 0);
      seeds++;
    } else if (name.rfind("damaged-", 0) == 0) {
      EXPECT_NE(status, 0);
    }
  }
  EXPECT_GT(seeds, 0);
}

// The dump's compressed chunk (counted from 0 among all pieces) that holds
// the engine snapshot's function-table entries, and their count; -1 when
// the snapshot has none.
int entriesPiece(const std::vector<packed_chunks::Piece>& pieces, int32_t* entries) {
  // The snapshot header is the second compressed chunk: D, M, H, E words.
  int compressed = 0;
  for (size_t i = 0; i < pieces.size(); i++) {
    if (!pieces[i].compressed || ++compressed < 2) continue;
    int32_t words[4];
    std::memcpy(words, pieces[i].bytes.data(), sizeof words);
    *entries = words[3];
    // Parts of 8 bytes or less are stored raw.
    const int64_t parts[] = {4 * int64_t(words[0]), 8 * int64_t(words[1]), 8 * int64_t(words[2]),
                             16 * int64_t(words[3])};
    size_t at = i;
    for (int64_t bytes : parts) {
      if (bytes <= 8) continue;
      do at++;
      while (at < pieces.size() && !pieces[at].compressed);
    }
    bool found = at < pieces.size() && int64_t(pieces[at].bytes.size()) == parts[3];
    return found ? int(at) : -1;
  }
  return -1;
}

// A program that holds live threads restores and runs them (one of them
// fails with an error message that names its function). Damaged keys of
// its function table (names and class names that lead outside the name
// pool, into an entry or nowhere) once crashed the runtime's frame timer
// when a thread's error named its function: they give the restore error.
TEST(NvxPack, DamagedFunctionNamesOfAThreadProgramGiveTheRestoreError) {
  const std::string program = thread_program::packThreadProgram();
  ASSERT_EQ(packed_restore::restoreAndRun(program), 0);
  std::string prefix;
  std::vector<packed_chunks::Piece> pieces = packed_chunks::splitDump(program, &prefix);
  int32_t entries = 0;
  const int piece = entriesPiece(pieces, &entries);
  ASSERT_GE(piece, 0);
  ASSERT_GT(entries, 3);
  int damaged = 0;
  for (int32_t e = 0; e < entries; e++) {
    int32_t words[4];
    std::memcpy(words, pieces[size_t(piece)].bytes.data() + 16 * e, sizeof words);
    // The words that hold keys: a function's name and class, a library's,
    // variable's or class relation's name.
    std::vector<int> keyWords;
    if (words[0] < 0) keyWords = {0, 3};
    if (words[0] >= 0 && words[0] <= 2 && (e > 0 || words[1] != 0)) keyWords = {1};
    for (int w : keyWords) {
      for (int32_t key : {words[w] - 1, words[w] + 1, -40000, -1, 5, 0x7fffffff}) {
        if (key == 0 || key == words[w] || (w == 0 && key >= 0)) continue;
        SCOPED_TRACE(std::to_string(e) + " " + std::to_string(w) + " " + std::to_string(key));
        std::vector<packed_chunks::Piece> changed = pieces;
        std::memcpy(changed[size_t(piece)].bytes.data() + 16 * e + 4 * w, &key, 4);
        const std::string bytes = packed_chunks::joinDump(prefix, changed);
        EXPECT_NE(packed_restore::restoreAndRun(bytes), 0);
        damaged++;
      }
    }
  }
  EXPECT_GT(damaged, 20);
  // The damage the runtime once met, kept among the fuzz target's inputs.
  std::string kept = readBytes(std::string(NVX_SOURCE_DIR) +
                               "/tests/fuzz/packed_contents/damaged-thread-function-name.dump");
  ASSERT_FALSE(kept.empty());
  const std::string path = writeBytes("thread_name.bin", kept);
  e2e::Outcome bad = e2e::runTool({"--restore", path.c_str()});
  EXPECT_EQ(bad.exit, 1);
  EXPECT_EQ(e2e::withoutGrowthMessages(bad.err),
            "nvx: " + path +
                ": the packed application is damaged (its compiled code and engine variables: "
                "Initialization error)\n");
}

// Random damages of the words of a program that holds live threads, as the
// fuzz target makes them (boundary values, small moves, flipped bits, in
// any compressed chunk): each is refused with the restore error, or
// restores and runs; none reads outside the block.
TEST(NvxPack, RandomDamagesOfAThreadProgramRestoreOrFail) {
  const std::string program = thread_program::packThreadProgram();
  std::string prefix;
  const std::vector<packed_chunks::Piece> pieces = packed_chunks::splitDump(program, &prefix);
  std::vector<size_t> compressed;
  for (size_t i = 0; i < pieces.size(); i++)
    if (pieces[i].compressed && pieces[i].bytes.size() >= 4) compressed.push_back(i);
  ASSERT_GT(compressed.size(), 5u);
  std::mt19937 random(106);
  const int32_t boundary[] = {0, -1, 1, 2, -2, 8, 4096, 0x7fffffff, INT32_MIN, 0x40000000, -4096};
  int refused = 0;
  for (int n = 0; n < 1000; n++) {
    std::vector<packed_chunks::Piece> changed = pieces;
    std::string& bytes = changed[compressed[random() % compressed.size()]].bytes;
    const size_t at = 4 * (random() % (bytes.size() / 4));
    int32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    switch (random() % 3) {
      case 0:
        word = boundary[random() % std::size(boundary)];
        break;
      case 1:
        word = int32_t(uint32_t(word) + uint32_t(int32_t(random() % 33) - 16));
        break;
      default:
        word = int32_t(uint32_t(word) ^ (1u << (random() % 32)));
        break;
    }
    std::memcpy(bytes.data() + at, &word, 4);
    SCOPED_TRACE(n);
    refused += packed_restore::restoreAndRun(packed_chunks::joinDump(prefix, changed)) != 0;
  }
  // Many words are data (values, text, free room): about a quarter of the
  // damages are refused.
  EXPECT_GT(refused, 150);
}

TEST(NvxPack, WrongCommandLines) {
  EXPECT_EQ(e2e::runTool({"--pack", "out.bin"}).exit, 2);
  EXPECT_EQ(e2e::runTool({"x.nvx", "--pack", "out.bin"}).exit, 2);
  EXPECT_EQ(e2e::runTool({"--restore"}).exit, 2);
  EXPECT_EQ(e2e::runTool({"--restore", "--app", "x.ov"}).exit, 2);
  // An OUT that cannot be written is named with the reason.
  std::string demo = demoPath();
  e2e::Outcome folder = e2e::runTool({"--app", demo.c_str(), "--pack", "/tmp"});
  EXPECT_EQ(folder.exit, 1);
  EXPECT_EQ(e2e::withoutGrowthMessages(folder.err), "nvx: cannot write /tmp: Is a directory\n");
  // The text of -e stays text.
  e2e::Outcome o = e2e::runTool({"-e", "--list"});
  EXPECT_EQ(o.exit, 1);
}

}  // namespace e2e_pack_test
