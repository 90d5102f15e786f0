// End-to-end: nvx --app FILE --pack OUT writes the initialised application
// as a packed file; nvx --restore FILE [--list] brings it back; damaged
// files fail with a message.
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/kernel_dump.h"
#include "tests/support/packed_chunks.h"
#include "tests/support/packed_restore.h"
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
