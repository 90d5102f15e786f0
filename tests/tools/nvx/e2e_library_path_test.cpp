// End-to-end: nvx -L DIR adds folders to the library search path, after the
// current directory and the script's folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_library_path_test {

namespace fs = std::filesystem;

class LibrarySearchPathOption : public ::testing::Test {
 protected:
  LibrarySearchPathOption() {
    root = fs::path(e2e::tempPath("nvx_libpath"));
    fs::create_directories(root / "libs");
    fs::create_directories(root / "more");
    fs::create_directories(root / "app");
    write("libs/mylib.nvx", "use helper\nfunction r = hello()\n  r = helped() + 1;\nendfunction\n");
    // Found next to mylib, through the folder of the library that uses it.
    write("libs/helper.nvx", "function r = helped()\n  r = 41;\nendfunction\n");
    write("libs/pick.nvx", "function r = picked()\n  r = 'libs';\nendfunction\n");
    write("more/pick.nvx", "function r = picked()\n  r = 'more';\nendfunction\n");
    write("more/extra.nvx", "function r = extra()\n  r = 7;\nendfunction\n");
    write("app/main.nvx", "use mylib\ndisp(hello())\n");
    write("app/choose.nvx", "use pick, extra\ndisp(picked()), disp(extra())\n");
  }
  ~LibrarySearchPathOption() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root / name, std::ios::binary) << text;
  }
  std::string at(const std::string& name) const { return (root / name).string(); }
  fs::path root;
};

TEST_F(LibrarySearchPathOption, FoldersAreSearchedInOrder) {
  const std::string libs = at("libs"), more = at("more"), main = at("app/main.nvx");
  e2e::Outcome o = e2e::runTool({"-L", libs.c_str(), main.c_str()});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "        42\n");

  const std::string choose = at("app/choose.nvx");
  o = e2e::runTool({"-L", libs.c_str(), "-L", more.c_str(), choose.c_str()});
  EXPECT_EQ(o.out, "libs\n         7\n") << o.err;
  o = e2e::runTool({"-L", more.c_str(), "-L", libs.c_str(), choose.c_str()});
  EXPECT_EQ(o.out, "more\n         7\n") << o.err;
  // The script's folder comes before the -L folders.
  write("app/pick.nvx", "function r = picked()\n  r = 'app';\nendfunction\n");
  o = e2e::runTool({"-L", more.c_str(), choose.c_str()});
  EXPECT_EQ(o.out, "app\n         7\n") << o.err;
}

TEST_F(LibrarySearchPathOption, WithoutTheFolderTheLibraryIsMissing) {
  const std::string main = at("app/main.nvx");
  e2e::Outcome o = e2e::runTool({main.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("Library not found 'mylib'"), std::string::npos) << o.err;
  // A library file that is there but empty is named too, from -e and
  // from a script.
  fs::create_directories(root / "empty");
  write("empty/emptylib.nvx", "");
  write("empty/useempty.nvx", "use emptylib\ndisp(1)\n");
  const std::string empty = at("empty");
  for (const std::string& run : {std::string("-e"), at("empty/useempty.nvx")}) {
    o = run == "-e" ? e2e::runTool({"-L", empty.c_str(), "-e", "use emptylib"})
                    : e2e::runTool({run.c_str()});
    EXPECT_EQ(o.exit, 1) << run;
    EXPECT_NE(o.err.find("Library not found 'emptylib'"), std::string::npos) << run << o.err;
  }
  // -L applies to -e text too.
  const std::string libs = at("libs");
  o = e2e::runTool({"-L", libs.c_str(), "-e", "use mylib\ndisp(hello())"});
  EXPECT_EQ(o.out, "        42\n") << o.err;
}

TEST_F(LibrarySearchPathOption, BadOptionsAreUsageErrors) {
  e2e::Outcome o = e2e::runTool({"-L"});
  EXPECT_EQ(o.exit, 2);
  EXPECT_NE(o.err.find("-L needs a directory"), std::string::npos) << o.err;
  o = e2e::runTool({"-L", "a;b", "-e", "1"});
  EXPECT_EQ(o.exit, 2);
  // A folder no library path fits in, and folders that together pass the
  // search path's length.
  const std::string longFolder(253, 'd'), folder(250, 'f');
  o = e2e::runTool({"-L", longFolder.c_str(), "-e", "1"});
  EXPECT_EQ(o.exit, 2);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
            "nvx: -L " + longFolder +
                ": 253 characters; a library's path (folder, '/' and file name) has at most 254");
  const char* many[] = {"-L", folder.c_str(), "-L", folder.c_str(), "-L", folder.c_str(),
                        "-L", folder.c_str(), "-L", folder.c_str(), "-e", "1"};
  o = e2e::runTool(std::vector<const char*>(std::begin(many), std::end(many)));
  EXPECT_EQ(o.exit, 2);
  EXPECT_NE(o.err.find("1023"), std::string::npos) << o.err;
  // A folder that is not there is said, and the run goes on.
  o = e2e::runTool({"-L", "/nonexistent/libs", "-e", "disp(1)"});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.err, "nvx: -L /nonexistent/libs: No such file or directory\n");
  EXPECT_EQ(o.out, "         1\n");
}

}  // namespace e2e_library_path_test
