// The library search path: candidates built from its entries, the open
// callback's answers, the path's limits and the built-in over it.
#include "engine/library/library_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "tests/support/test_host.h"

namespace library_path_test {

// What the recording callback saw, and the candidate it accepts.
struct Seen {
  std::string path;
  bool sandboxed;
};
// Shared by the callback and the tests: the callback is a plain function pointer with no argument
// for state, so what it sees and how it answers live at namespace level. SetUp resets all three.
std::vector<Seen> seen;
std::string accepted;
int refusal = StatusHookNotMine;

// Records each call before it answers. A path equal to accepted yields 0, and the four characters
// of text without a terminator if the buffer can hold them; otherwise *length stays untouched.
// Other paths get refusal.
int recordingOpen(const char* path, bool sandboxed, char* buffer, int32_t capacity,
                  int32_t* length) {
  seen.push_back({path, sandboxed});
  if (path != accepted) return refusal;
  if (buffer != nullptr && capacity >= 4) {
    std::memcpy(buffer, "text", 4);
    *length = 4;
  }
  return 0;
}

class LibraryPath : public ::testing::Test {
 protected:
  // The path and the separator outlive a test, so each one starts by setting them. A ';' ends an
  // entry, which makes ";" a path of one empty entry, and that entry tries the bare file name.
  void SetUp() override {
    seen.clear();
    accepted.clear();
    refusal = StatusHookNotMine;
    setLibraryPathSeparator('/');
    setLibrarySearchPath(";", 1);
  }
  void TearDown() override { setLibrarySearchPath(";", 1); }

  // The candidates of one search for lib.txt.
  static std::vector<std::string> candidates(const char* relativeTo = nullptr) {
    // Works only while accepted matches no candidate and refusal is StatusHookNotMine; then the
    // search runs through the whole path and seen holds its full order.
    seen.clear();
    int32_t length = 0;
    uint8_t sandboxed = 0;
    EXPECT_EQ(searchLibraryPath("lib", "txt", relativeTo, nullptr, recordingOpen, nullptr, 0,
                                &length, &sandboxed),
              StatusHookNotMine);
    std::vector<std::string> paths;
    for (const Seen& s : seen) paths.push_back(s.path);
    return paths;
  }

  static std::string path() {
    char text[LibrarySearchPathLimit + 8];
    return std::string(text, size_t(getLibrarySearchPath(text, sizeof text)));
  }
};

using Paths = std::vector<std::string>;

// A plain entry is a directory and gets the separator and file name, with no second separator
// after dir/. An entry using %b, %f or %s is a whole pattern and gets nothing appended; %s brings
// its own dot. %% is a literal percent sign. An unknown %x and a lone % at the end stay as
// written, and such an entry is still a directory.
TEST_F(LibraryPath, EntriesExpandToCandidatePaths) {
  EXPECT_EQ(candidates(), Paths{"lib.txt"});
  struct Case {
    const char* path;
    Paths expected;
  } cases[] = {
      {"dir", {"dir/lib.txt"}},
      {"dir/", {"dir/lib.txt"}},
      {"src/%b/%f", {"src/lib/lib.txt"}},
      {"%b%s", {"lib.txt"}},
      {"a%%b/", {"a%b/lib.txt"}},
      {"a%x%", {"a%x%/lib.txt"}},
      {";one;two/;", {"lib.txt", "one/lib.txt", "two/lib.txt"}},
  };
  for (const Case& c : cases) {
    setLibrarySearchPath(c.path, -1);
    EXPECT_EQ(candidates(), c.expected) << c.path;
  }
  // Without a suffix %f is the name alone, %s nothing, a directory entry
  // appends the bare name.
  setLibrarySearchPath("d;x%s;%f.y", -1);
  seen.clear();
  int32_t length = 0;
  searchLibraryPath("lib", nullptr, nullptr, nullptr, recordingOpen, nullptr, 0, &length, nullptr);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path + " " + seen[1].path + " " + seen[2].path, "d/lib x lib.y");
}

TEST_F(LibraryPath, RelativeDirectoryComesFirstThenEveryEntry) {
  setLibrarySearchPath(";lib", -1);
  EXPECT_EQ(candidates("/work/app/main.nvx"),
            (Paths{"/work/app/lib.txt", "lib.txt", "lib/lib.txt"}));
  EXPECT_EQ(candidates("/work/app/"), (Paths{"/work/app/lib.txt", "lib.txt", "lib/lib.txt"}));
  // With no separator in main.nvx the relative directory is empty, so lib.txt is tried twice:
  // duplicates are not removed.
  EXPECT_EQ(candidates("main.nvx"), (Paths{"lib.txt", "lib.txt", "lib/lib.txt"}));
  setLibraryPathSeparator('\\');
  EXPECT_EQ(candidates("C:\\app\\main.nvx"),
            (Paths{"C:\\app\\lib.txt", "lib.txt", "lib\\lib.txt"}));
}

TEST_F(LibraryPath, SchemesAreSandboxedDrivesAreNot) {
  // A single letter before the colon is read as a drive, so C and h are not sandboxed. http and
  // ftp count as schemes, while 9z does not, as it begins with a digit.
  setLibrarySearchPath("http://example.org/%f;C:/libs;ftp:x;h:y;9z:w", -1);
  candidates();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[0].sandboxed);
  EXPECT_FALSE(seen[1].sandboxed);
  EXPECT_TRUE(seen[2].sandboxed);
  EXPECT_FALSE(seen[3].sandboxed);
  EXPECT_FALSE(seen[4].sandboxed);
  // The accepted candidate's flag is handed back.
  accepted = "http://example.org/lib.txt";
  uint8_t sandboxed = 0;
  int32_t length = 0;
  char buffer[8];
  EXPECT_EQ(searchLibraryPath("lib", "txt", nullptr, nullptr, recordingOpen, buffer, 8, &length,
                              &sandboxed),
            0);
  EXPECT_EQ(sandboxed, 1);
  EXPECT_EQ(std::string(buffer, size_t(length)), "text");
}

TEST_F(LibraryPath, AcceptedCandidateEndsTheSearchOverflowToo) {
  setLibrarySearchPath("a;b;c", -1);
  accepted = "b/lib.txt";
  int32_t length = 0;
  EXPECT_EQ(searchLibraryPath("lib", "txt", nullptr, nullptr, recordingOpen, nullptr, 0, &length,
                              nullptr),
            0);
  EXPECT_EQ(seen.size(), 2u);
  // A source too large for the buffer: the block grows, the search runs again.
  seen.clear();
  // Must be empty, or b would still be accepted once ErrorIo lets the search go past a.
  accepted.clear();
  refusal = ErrorDataOverflow;
  EXPECT_EQ(searchLibraryPath("lib", "txt", nullptr, nullptr, recordingOpen, nullptr, 0, &length,
                              nullptr),
            ErrorDataOverflow);
  EXPECT_EQ(seen.size(), 1u);
  // Any other refusal goes on to the next entry.
  seen.clear();
  refusal = ErrorIo;
  EXPECT_EQ(searchLibraryPath("lib", "txt", nullptr, nullptr, recordingOpen, nullptr, 0, &length,
                              nullptr),
            StatusHookNotMine);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(
      searchLibraryPath("lib", "txt", nullptr, nullptr, nullptr, nullptr, 0, &length, nullptr),
      StatusHookNotMine);
}

TEST_F(LibraryPath, EmptyPathFindsNothing) {
  // This path has no entries at all, unlike ";", which has one empty entry. A relative directory
  // is tried all the same, as it is no part of the path.
  setLibrarySearchPath("", 0);
  EXPECT_EQ(candidates(), Paths{});
  EXPECT_EQ(candidates("/work/main.nvx"), Paths{"/work/lib.txt"});
}

TEST_F(LibraryPath, OverlongCandidatesAreSkippedNotCut) {
  const std::string longDirectory(300, 'd');
  setLibrarySearchPath((longDirectory + ";ok").c_str(), -1);
  EXPECT_EQ(candidates(), Paths{"ok/lib.txt"});
  // 246 characters of entry, '/' and lib.txt: 254 fit, one more does not.
  const std::string fits(246, 'f'), passes(247, 'p');
  setLibrarySearchPath((fits + ";" + passes).c_str(), -1);
  EXPECT_EQ(candidates(), Paths{fits + "/lib.txt"});
  EXPECT_EQ(candidates((passes + "/main.nvx").c_str()), Paths{fits + "/lib.txt"});
}

TEST_F(LibraryPath, PathKeepsAtMost1023Characters) {
  const std::string text(1100, 'x');
  EXPECT_EQ(setLibrarySearchPath(text.c_str(), -1), 1023);
  EXPECT_EQ(path(), text.substr(0, 1023));
  appendLibrarySearchPath("more", -1);
  EXPECT_EQ(path().size(), 1023u);
  setLibrarySearchPath(text.c_str(), 1020);
  appendLibrarySearchPath("more", -1);
  EXPECT_EQ(path(), text.substr(0, 1020) + ";mo");
  setLibrarySearchPath("", 0);
  // Appending puts a ';' first even on an empty path. The result therefore begins with an empty
  // entry, and the bare file name is tried before a.
  appendLibrarySearchPath("a", -1);
  appendLibrarySearchPath("b/", 2);
  EXPECT_EQ(path(), ";a;b/");
}

TEST_F(LibraryPath, HookReadsPlainNamesOnly) {
  setLibrarySearchPath(";libs", -1);
  accepted = "libs/util.nvx";
  char buffer[16];
  int32_t length = -1, line = 0;
  // 7, like the -1 and 0 above, differs from the value expected afterwards, so the checks show
  // that the hook sets all three.
  uint8_t sandboxed = 7;
  void* data = reinterpret_cast<void*>(&recordingOpen);
  EXPECT_EQ(readLibraryFromSearchPath(nullptr, "util", "nvx", nullptr, buffer, 16, &length, &line,
                                      &sandboxed, data),
            0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(sandboxed, 0);
  seen.clear();
  // A name with a separator or a dot, or an empty one, is refused before the callback is asked, so
  // seen stays empty. Otherwise ../util could lead out of the directories on the path.
  for (const char* name : {"../util", "a/b", "", "x.y"})
    EXPECT_EQ(readLibraryFromSearchPath(nullptr, name, "nvx", nullptr, buffer, 16, &length, &line,
                                        &sandboxed, data),
              StatusHookNotMine)
        << name;
  EXPECT_TRUE(seen.empty());
  EXPECT_STREQ(findLibraryFileOnPath("util", "nvx", recordingOpen), "libs/util.nvx");
  EXPECT_EQ(findLibraryFileOnPath("other", "nvx", recordingOpen), nullptr);
  bool found = false, fromScheme = true;
  accepted = "libs/util.m";
  probeLibraryWithSuffixM("util", recordingOpen, &found, &fromScheme);
  EXPECT_TRUE(found);
  EXPECT_FALSE(fromScheme);
}

// The built-in over the path, called as the interpreter would.
TEST_F(LibraryPath, BuiltinListsAndReplacesThePath) {
  TestHost host;
  // Pushes the arguments in order, so the last is on top, and runs the built-in in the same host
  // call. A failed push ends it with that status.
  auto call = [&](std::vector<const char*> args, int nargout) {
    return host.run([&](EngineContext* c) {
      for (const char* a : args) {
        int st = pushByteString(c, -1, a);
        if (st) return st;
      }
      return librarySearchPathBuiltin(c, int(args.size()), nargout, nullptr);
    });
  };
  auto top = [&] {
    char text[1100];
    int n = 0;
    EXPECT_EQ(getByteString(host.ctx(), 0, text, sizeof text, &n), 0);
    return std::string(text, size_t(n));
  };
  setLibrarySearchPath(";a;b/", -1);
  ASSERT_EQ(call({}, 0), 0);
  EXPECT_EQ(host.out, "\na\nb/\n");
  ASSERT_EQ(call({}, 1), 0);
  EXPECT_EQ(top(), ";a;b/");
  // The result is the new path, not the one it replaced, with a ';' after each entry. Further
  // down, p; already has one and gets no second.
  ASSERT_EQ(call({"x;y"}, 1), 0);
  EXPECT_EQ(top(), "x;y;");
  EXPECT_EQ(path(), "x;y;");
  ASSERT_EQ(call({"p;", "q"}, 0), 0);
  EXPECT_EQ(path(), "p;q;");
  host.out.clear();
  ASSERT_EQ(call({}, 0), 0);
  EXPECT_EQ(host.out, "p\nq\n");
  // setLibrarySearchPath cuts long text at its limit, but the built-in refuses it and leaves the
  // old path in place.
  EXPECT_EQ(call({std::string(1100, 'z').c_str()}, 1), ErrorObjTooLarge);
  EXPECT_EQ(path(), "p;q;");
}

}  // namespace library_path_test
