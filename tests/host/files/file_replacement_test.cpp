// Files replaced whole: the new bytes take the old file's place only once
// they are all written, a failed write (a file size limit, a full file
// system) leaves the old file and names the reason, devices are written in
// place, and one file is recognised under any of its names.
#include "host/files/file_replacement.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace file_replacement_test {

namespace fs = std::filesystem;

// A new empty folder for each test.
std::string freshFolder() {
  static int count = 0;
  std::string folder = testing::TempDir() + "replace_" + std::to_string(getpid()) + "_" +
                       std::to_string(++count) + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a folder holds, sorted: a temporary file left behind shows here.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string randomBytes(size_t n) {
  std::mt19937 random(7);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = char(random());
  return bytes;
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(FileReplacement, ReplacesWholeKeepingPermissionsAndLinks) {
  std::string folder = freshFolder(), old = folder + "a.txt", link = folder + "link";
  writeFile(old, "old");
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  ASSERT_EQ(symlink("a.txt", link.c_str()), 0);
  std::string why, bytes = randomBytes(300000);
  ASSERT_TRUE(replaceFileContents(link.c_str(), bytes.data(), bytes.size(), &why)) << why;
  EXPECT_EQ(readFile(old), bytes);
  EXPECT_EQ(modeOf(old), 0640u);
  EXPECT_TRUE(fs::is_symlink(link));
  // A new file: the usual mode (the umask is read back by setting it).
  mode_t mask = umask(022);
  umask(mask);
  ASSERT_TRUE(replaceFileContents((folder + "b").c_str(), "", 0, &why)) << why;
  EXPECT_EQ(readFile(folder + "b"), "");
  EXPECT_EQ(modeOf(folder + "b"), 0666u & ~mask);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"a.txt", "b", "link"}));
}

// A stream that is read back and sought while it is written, as the packer
// does with the extensions' tail.
TEST(FileReplacement, StreamReadsBackAndSeeks) {
  std::string folder = freshFolder(), path = folder + "out";
  writeFile(path, "previous");
  FileReplacement r;
  std::string why;
  ASSERT_TRUE(beginFileReplacement(&r, path.c_str(), &why)) << why;
  ASSERT_EQ(std::fwrite("0123456789", 1, 10, r.stream), 10u);
  EXPECT_EQ(std::ftell(r.stream), 10);
  char tail[4] = {};
  ASSERT_EQ(std::fseek(r.stream, -4, SEEK_END), 0);
  ASSERT_EQ(std::fread(tail, 1, 4, r.stream), 4u);
  EXPECT_EQ(std::string(tail, 4), "6789");
  ASSERT_EQ(std::fseek(r.stream, -4, SEEK_END), 0);
  ASSERT_EQ(std::fwrite("abcdef", 1, 6, r.stream), 6u);
  EXPECT_EQ(readFile(path), "previous");  // not in place before the commit
  ASSERT_TRUE(setReplacementMode(&r, 0751, &why)) << why;
  ASSERT_TRUE(commitFileReplacement(&r, &why)) << why;
  EXPECT_EQ(readFile(path), "012345abcdef");
  EXPECT_EQ(modeOf(path), 0751u);
  // Abandoned: the old file stays, nothing is left beside it.
  ASSERT_TRUE(beginFileReplacement(&r, path.c_str(), &why)) << why;
  std::fputs("lost", r.stream);
  abandonFileReplacement(&r);
  EXPECT_EQ(readFile(path), "012345abcdef");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out"});
}

// Replaces old (4 KiB of 'o') by 300 KB in a child process; reports "ok"
// or the reason, whether the old bytes survived and what the folder holds.
int replaceAndReport(const std::string& folder, std::string* text) {
  std::string old = folder + "a.txt", why, bytes = randomBytes(300000);
  bool ok = replaceFileContents(old.c_str(), bytes.data(), bytes.size(), &why);
  *text = (ok ? std::string("ok") : why) + "|" +
          (readFile(old) == std::string(4096, 'o') ? "old kept" : "old lost");
  for (const std::string& name : namesIn(folder)) *text += "|" + name;
  return 0;
}

TEST(FileReplacement, FileSizeLimitLeavesTheOldFile) {
  std::string folder = freshFolder();
  writeFile(folder + "a.txt", std::string(4096, 'o'));
  testsupport::ChildOutcome r = testsupport::runInChild([&](std::string* text) {
    testsupport::limitFileSize(100000);
    return replaceAndReport(folder, text);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text, std::string(std::strerror(EFBIG)) + "|old kept|a.txt");
}

TEST(FileReplacement, FullFileSystemLeavesTheOldFile) {
  std::string folder = freshFolder();
  constexpr int NotPermitted = 77;
  testsupport::ChildOutcome r = testsupport::runInChild([&](std::string* text) {
    // A small file system of the child's own, gone with it.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=128k") != 0)
      return NotPermitted;
    writeFile(folder + "a.txt", std::string(4096, 'o'));
    return replaceAndReport(folder, text);
  });
  if (r.status == NotPermitted) {
    GTEST_SKIP() << "no small file system can be mounted here";
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text, std::string(std::strerror(ENOSPC)) + "|old kept|a.txt");
}

TEST(FileReplacement, DevicesAreWrittenInPlaceAndFoldersRefused) {
  std::string folder = freshFolder();
  struct Case {
    std::string path;
    bool ok;
    int error;
  };
  for (const Case& c : {Case{"/dev/null", true, 0}, Case{"/dev/full", false, ENOSPC},
                        Case{folder, false, EISDIR}, Case{folder + "no/such", false, ENOENT}}) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(replaceFileContents(c.path.c_str(), "x", 1, &why), c.ok);
    if (!c.ok) {
      EXPECT_EQ(why, std::strerror(c.error));
    }
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(namesIn(folder).empty());
}

TEST(FileReplacement, SameFileUnderAnyName) {
  std::string folder = freshFolder(), a = folder + "a", b = folder + "b";
  writeFile(a, "1");
  writeFile(b, "1");
  ASSERT_EQ(link(a.c_str(), (folder + "hard").c_str()), 0);
  ASSERT_EQ(symlink(a.c_str(), (folder + "soft").c_str()), 0);
  EXPECT_TRUE(isSameFile(a.c_str(), (folder + "hard").c_str()));
  EXPECT_TRUE(isSameFile((folder + "soft").c_str(), a.c_str()));
  EXPECT_TRUE(isSameFile((folder + "./a").c_str(), a.c_str()));
  EXPECT_FALSE(isSameFile(a.c_str(), b.c_str()));
  EXPECT_FALSE(isSameFile(a.c_str(), (folder + "missing").c_str()));
}

}  // namespace file_replacement_test

namespace file_replacement_test {

// A writer killed while it writes (kill -9) leaves its new file; the next
// replacement of the same file removes it, but never the new file of a
// writer still at work, nor a file of another name.
TEST(FileReplacement, TheNewFilesOfKilledWritersAreRemovedByTheNext) {
  std::string folder = freshFolder(), path = folder + "out.bin";
  writeFile(path, "old");
  writeFile(folder + ".out.bin.newfiles", "kept: not a new file's name");
  for (int killed = 0; killed < 3; killed++) {
    testsupport::runInChild([&](std::string*) {
      FileReplacement r;
      std::string why;
      if (beginFileReplacement(&r, path.c_str(), &why)) std::fputs("half", r.stream);
      std::fflush(r.stream);
      raise(SIGKILL);
      return 0;
    });
  }
  // Each writer removed the one killed before it: one new file is left.
  EXPECT_EQ(namesIn(folder).size(), 3u);
  // A live writer's new file stays while another replacement runs.
  FileReplacement live;
  std::string why;
  ASSERT_TRUE(beginFileReplacement(&live, path.c_str(), &why)) << why;
  ASSERT_TRUE(replaceFileContents(path.c_str(), "new", 3, &why)) << why;
  EXPECT_EQ(readFile(path), "new");
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{fs::path(live.temporary).filename().string(),
                                                       ".out.bin.newfiles", "out.bin"}));
  std::fputs("last", live.stream);
  ASSERT_TRUE(commitFileReplacement(&live, &why)) << why;
  EXPECT_EQ(readFile(path), "last");
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{".out.bin.newfiles", "out.bin"}));
}

}  // namespace file_replacement_test
