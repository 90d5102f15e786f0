// End-to-end: handlers that need the kernel to grow, run by nvx --app and
// nvx --restore. What a handler does outside the kernel (text printed, a
// file written) happens once however often the block grows under it, its
// results are those of a run without growth, and a packed application
// whose restore handler grows restores, is drawn from its restored values,
// and fails with status 1 when a restore handler fails.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/restore_handler_cases.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_handler_growth_test {

std::string writeApp(const std::string& name, const std::string& text) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The plot record of the listed display list, from its point count on.
std::string plotPoints(const std::string& list) {
  size_t at = list.find("\n1 -1 1 ");
  if (at == std::string::npos) return "no plot record";
  size_t end = list.find('\n', at + 1);
  std::string line = list.substr(at + 1, end - at - 1);
  size_t brace = line.rfind("} ");
  return brace == std::string::npos ? line : line.substr(brace + 2);
}

// A handler's function that prints and appends its tag to `file`, then
// grows the block several times from the runner's first one; it returns
// n + 1.5.
std::string growFunction(const std::string& tag, const std::string& file) {
  return "function n = g_" + tag + "(n)\n  fprintf('" + tag + " started\\n');\n  f = fopen('" +
         file + "', 'a'); fprintf(f, '" + tag +
         "\\n'); fclose(f);\n"
         "  x = ones(1, 3e6); y = x + 1; z = [x, y]; c = {z, z};\n"
         "  n = n + sum(z) / numel(z);\n  fprintf('" +
         tag + " ended\\n');\nendfunction\n";
}

TEST(NvxHandlerGrowth, EffectsBeforeGrowthHappenOnce) {
  const std::string file = e2e::tempPath("effects.txt");
  struct Case {
    const char* tag;
    const char* declarations;
    std::vector<const char*> events;
    const char* points;  // the figure's plot afterwards
  } cases[] = {
      {"init", "init n = g_init(1)\ninit m = 0\n", {}, "2 1 2 2.5 0"},
      {"key",
       "init n = 1\ninit m = 0\nkeydown \"k\" n = g_key(n)\n",
       {"--key", "k"},
       "2 1 2 2.5 0"},
      {"menu",
       "init n = 1\ninit m = 0\nmenu \"Grow\" n = g_menu(n)\n",
       {"--menu", "Grow"},
       "2 1 2 2.5 0"},
      {"make", "init n = 1\nmake m = g_make(n)\n", {}, "2 1 2 1 2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::ofstream(file, std::ios::binary) << "";
    std::string app = std::string("variables n m\n") + c.declarations +
                      "figure \"F\"\ndraw plot([n, m])\nfunctions\n{@\n" +
                      growFunction(c.tag, file) + "@}\n";
    std::string path = writeApp("growth_effects.ov", app);
    std::vector<const char*> args = {"--app", "--list"};
    args.insert(args.end(), c.events.begin(), c.events.end());
    args.push_back(path.c_str());
    e2e::Outcome o = e2e::runTool(args);
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(readText(file), std::string(c.tag) + "\n");
    EXPECT_EQ(e2e::occurrences(o.out, std::string(c.tag) + " started\n"), 1) << o.out;
    EXPECT_EQ(e2e::occurrences(o.out, std::string(c.tag) + " ended\n"), 1) << o.out;
    EXPECT_GE(e2e::occurrences(o.err, "OV memory expanded"), 2) << o.err;
    EXPECT_EQ(plotPoints(o.out), c.points) << o.out;
  }
}

// An export whose text outgrows the scratch space of the first block: its
// outputs are stored again after growth, the text whole, its message once.
TEST(NvxHandlerGrowth, AnExportLargerThanTheBlockIsWrittenWhole) {
  std::string path = writeApp("growth_export.ov",
                              "variables n\ninit n = 1\n"
                              "export \"Out\" _xdata = big()\nfigure \"F\"\ndraw plot(n)\n"
                              "functions\n{@\nfunction x = big()\n"
                              "  fprintf('export ran\\n');\n  x = (1:400000)';\nendfunction\n@}\n");
  e2e::Outcome o = e2e::runTool({"--app", "--export", "Out", path.c_str()});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(e2e::occurrences(o.out, "export ran\n"), 1);
  std::string expected = "export ran\n";
  for (int i = 1; i <= 400000; i++) expected += std::to_string(i) + "\n";
  EXPECT_TRUE(o.out == expected) << o.out.size() << " bytes, " << expected.size() << " expected";
}

// The restore handler of a packed application needs the restored kernel
// to grow: the restore succeeds, its text is printed once and the figure
// is drawn from the restored values. The packed memory size lets it grow
// as a packed runtime would.
TEST(NvxHandlerGrowth, ARestoreHandlerThatGrowsRestoresAndRedraws) {
  std::string app = writeApp("growth_restore.ov",
                             "variables a\ninit a = 2\nrestore a = more(a)\n"
                             "figure \"F\"\ndraw plot(1:a)\n"
                             "functions\n{@\nfunction a = more(a)\n"
                             "  x = ones(700); y = x * 2;\n"
                             "  a = a + sum(y(:)) / numel(y) + 1;\n"
                             "  fprintf('restored a=%d\\n', a);\nendfunction\n@}\n");
  std::string packed = e2e::tempPath("growth_restore.pk");
  e2e::Outcome o = e2e::runTool({"--app", app.c_str(), "--pack", packed.c_str()});
  ASSERT_EQ(o.exit, 0) << o.err;
  o = e2e::runTool({"--restore", packed.c_str(), "--list"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(e2e::occurrences(o.out, "restored a=5\n"), 1) << o.out;
  EXPECT_EQ(o.err.find("Not enough memory"), std::string::npos) << o.err;
  EXPECT_EQ(plotPoints(o.out), "5 1 2 3 4 5 1 2 3 4 5") << o.out;
}

// A run that ends with an error exits with status 1: a restore handler
// that fails (the restore goes on, the figure is drawn) and a draw handler
// that fails after the restore. The handlers fail once a flag file exists,
// made after the packing: packing runs the restore handlers too.
TEST(NvxHandlerGrowth, FailingHandlersEndTheRunWithStatusOne) {
  struct Case {
    const char* name;
    const char* declarations;
    const char* message;
  } cases[] = {
      {"restore", "restore a = bad(a + 1)\nfigure \"F\"\ndraw plot(1:a)\n", "in restore handler"},
      {"draw", "restore a = a + 1\nfigure \"F\"\ndraw plot(1:bad(a))\n", "in draw handler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string flag = e2e::tempPath(std::string("failing_") + c.name + ".flag");
    std::remove(flag.c_str());
    std::string app =
        writeApp(std::string("failing_") + c.name + ".ov",
                 std::string("variables a\ninit a = 1\n") + c.declarations +
                     "functions\n{@\nfunction a = bad(a)\n  f = fopen('" + flag +
                     "');\n  if f >= 0, fclose(f); error('went wrong'); end\nendfunction\n@}\n");
    std::string packed = e2e::tempPath(std::string("failing_") + c.name + ".pk");
    e2e::Outcome o = e2e::runTool({"--app", app.c_str(), "--pack", packed.c_str()});
    ASSERT_EQ(o.exit, 0) << o.err;
    writeApp(std::string("failing_") + c.name + ".flag", "");
    o = e2e::runTool({"--restore", packed.c_str()});
    EXPECT_EQ(o.exit, 1) << o.err;
    EXPECT_NE(o.err.find("went wrong"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

// Packing runs the restore handlers after writing, as a restore would: one
// that fails there fails the packing (status 1, its message once) and the
// new file goes, an older one at that path left as it was; one that needs
// the block to grow packs.
TEST(NvxHandlerGrowth, PackingFailsWhenARestoreHandlerFails) {
  for (const restore_handler_cases::Case& c : restore_handler_cases::cases) {
    SCOPED_TRACE(c.body);
    std::string app = writeApp("pack_restore.ov", restore_handler_cases::application(c.body));
    std::string packed = writeApp("pack_restore.pk", "an older file\n");
    e2e::Outcome o = e2e::runTool({"--app", app.c_str(), "--pack", packed.c_str()});
    EXPECT_EQ(o.exit, c.exit) << o.err;
    if (c.exit == 0) {
      EXPECT_EQ(o.err.find("restore went wrong"), std::string::npos) << o.err;
      EXPECT_NE(readText(packed), "an older file\n");
      EXPECT_EQ(e2e::runTool({"--restore", packed.c_str()}).exit, 0);
    } else {
      EXPECT_EQ(e2e::occurrences(o.err, "restore went wrong"), 1) << o.err;
      EXPECT_NE(o.err.find("in restore handler"), std::string::npos) << o.err;
      EXPECT_EQ(readText(packed), "an older file\n");
    }
  }
}

}  // namespace e2e_handler_growth_test
