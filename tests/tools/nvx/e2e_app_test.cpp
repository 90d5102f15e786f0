// End-to-end: nvx --app loads an application file into instance 0 of a
// new kernel, initialises and draws it; --list prints the display list,
// --check the consistency warnings; failures print the kernel's text.
#include <fstream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_app_test {

std::string demoPath() { return std::string(NVX_SOURCE_DIR) + "/tests/apps/e2e_demo.ov"; }

// The text as a file of its own.
std::string writeApp(const std::string& name, const std::string& text) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(NvxApp, DemoApplicationDrawsItsFigure) {
  std::string path = demoPath();
  e2e::Outcome o = e2e::runTool({"--app", "--list", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.substr(0, 13), "76 -1 -1 1 0\n") << o.out;
  size_t record = o.out.find("\n1 -1 1 15 ");
  ASSERT_NE(record, std::string::npos) << o.out;
  size_t end = o.out.find('\n', record + 1);
  EXPECT_EQ(o.out.substr(end - 14, 14), " 3 0 1 2 0 2 4") << o.out;
  // Without --list nothing is printed.
  o = e2e::runTool({"--app", path.c_str()});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "");
}

TEST(NvxApp, ScriptTextRecordsAsItsRedrawRuns) {
  std::string path = writeApp("script.ov", "x = 2; plot([x 3])\n");
  e2e::Outcome o = e2e::runTool({"--app", "--list", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find(" 2 1 2 2 3\n"), std::string::npos) << o.out;
}

TEST(NvxApp, FailuresPrintTheKernelText) {
  struct Case {
    const char* file;
    std::string text;
    std::string err;
  } cases[] = {
      {"twice.ov", "title \"t\"\nfigure \"F\"\ndraw plot(1)\ndraw plot(2)\n",
       "Invalid multiple declaration (line 4)"},
      {"keyword.ov", "title \"t\"\nfoo bar\n", "Unknown OV file keyword (line 2)"},
      {"cycle.ov", "variables a, b\nmake a = b\nmake b = a\n",
       "Circular make dependence for the following variable(s):\na\nb\nCircular make dependence"},
      {"handler.ov", "variables a\ninit a = 1 / [1 2] * [3; 4; 5]\n", "in init handler"},
  };
  for (const Case& c : cases) {
    std::string path = writeApp(c.file, c.text);
    e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
    EXPECT_EQ(o.exit, 1) << c.text;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.text << "\n" << o.err;
  }
}

TEST(NvxApp, CheckWritesConsistencyWarnings) {
  std::string path = writeApp("check.ov",
                              "variables v, w\ninit v = 1\nterminate f\n"
                              "functions {@\nfunction f(x)\nendfunction\n@}\n");
  e2e::Outcome o = e2e::runTool({"--app", "--check", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.err.find("Variables not initialized by init or make handlers: w \n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("Handler function f has 1 input(s) but is declared with 0 input(s).\n"),
            std::string::npos)
      << o.err;
}

TEST(NvxApp, WrongCommandLines) {
  EXPECT_EQ(e2e::runTool({"--app"}).exit, 2);
  EXPECT_EQ(e2e::runTool({"--check", "-e", "1"}).exit, 2);
  EXPECT_EQ(e2e::runTool({"--app", "/nonexistent/app.ov"}).exit, 1);
}

}  // namespace e2e_app_test
