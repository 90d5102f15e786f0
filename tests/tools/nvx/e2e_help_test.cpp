// help and lookfor, which no table registers: reached here through a test
// table, over a function file on disk and a help library served from memory.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/context.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/text/introspect.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_help_test {

// The help library of the section "Nuvex".
int readHelpLibrary(EngineContext*, const char* name, const char* suffix, const char*, char* buffer,
                    int32_t capacity, int32_t* length, int32_t* line, uint8_t*, void*) {
  static const char text[] =
      "function y = sin(x)\n% Sine of x, in radians.\n"
      "function y = cos(x)\n/* Cosine of x.\n   Also in radians. */\n";
  // The null test comes first because strcmp must not be given a null suffix; a request for
  // another name or suffix is declined.
  if (suffix == nullptr || std::strcmp(suffix, ".hlp") != 0 || std::strcmp(name, "Nuvex") != 0)
    return StatusHookNotMine;
  // A call without a buffer succeeds for the claimed name and leaves length and line unset.
  if (buffer == nullptr) return 0;
  // sizeof text counts the closing NUL, so the buffer must hold one byte more than the copy below
  // writes.
  if (capacity < int32_t(sizeof text)) return ErrorDataOverflow;
  std::memcpy(buffer, text, sizeof text - 1);
  *length = int32_t(sizeof text) - 1;
  *line = 1;
  return 0;
}

const BuiltinRecord helpTable[] = {
    {reinterpret_cast<void*>(&readHelpLibrary), 0, 0, "+readlib", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&help), 0, 0, "help", 0, 65, 0, 1},
    {reinterpret_cast<void*>(&lookfor), 0, 0, "lookfor", 1, 65, 0, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// The written \0 and the literal's own leave two zero bytes, so an empty string follows the one
// suffix.
const char HelpSuffixes[] = ".hlp\0";

// Each test gets its own runner, opened on a folder holding twice.nvx; the help table goes in
// after the opening, since it is registered on runner.ctx.
class Help : public testing::Test {
 protected:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() / "nvx_help_test";
    std::filesystem::create_directories(directory);
    FILE* f = std::fopen((directory / "twice.nvx").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "function y = twice(...\n  x)\n% TWICE doubles its argument.\n// Second line.\n"
        "y = 2 * x;\n",
        f);
    std::fclose(f);
    RunnerOptions options = e2e::optionsFor(&c);
    // Kept in a member because options takes a bare pointer, which a temporary string would leave
    // dangling.
    dirText = directory.string();
    options.sourceDirectory = dirText.c_str();
    ASSERT_EQ(openScriptRunner(&runner, options), 0);
    ASSERT_EQ(registerBuiltinTable(runner.ctx, helpTable, true), 0);
    setSourceSuffixList(runner.ctx, 'h', HelpSuffixes);
  }
  void TearDown() override {
    closeScriptRunner(&runner);
    std::filesystem::remove_all(directory);
  }
  int run(const std::string& text) {
    return runScriptText(&runner, text.c_str(), int32_t(text.size()));
  }

  std::filesystem::path directory;
  std::string dirText;
  // The runner writes here through a pointer, and text adds up over successive runs, hence the
  // clearing between checks.
  e2e::Captured c;
  ScriptRunner runner;
};

TEST_F(Help, UserFunctionsAndBuiltins) {
  ASSERT_EQ(run("twice(1); help('twice')"), 0) << c.err;
  EXPECT_EQ(c.out, " TWICE doubles its argument.\n Second line.\n");
  c.out.clear();
  // Used as a value, help prints no text and gives true or false: the last two calls add just " T
  // F".
  ASSERT_EQ(run("help('cos'); help('nosuch'); disp([help('sin'), help('nosuch')])"), 0) << c.err;
  EXPECT_EQ(c.out, " Cosine of x.\n   Also in radians. \nSorry, no help about nosuch\n T F\n");
  c.out.clear();
  ASSERT_EQ(run("help"), 0);
  EXPECT_EQ(c.out,
            "Type \"help fn\" to get help on function fn or \"help 'op'\" to get help on "
            "operator op.\nType \"lookfor str\" to get a list of functions whose short "
            "description contains \"str\".\n");
}

TEST_F(Help, LookforFindsDescriptionsIgnoringCase) {
  // 'radians' finds sin but not cos, whose comment has the word on its second line: the first line
  // alone is searched and shown.
  ASSERT_EQ(run("twice(1); lookfor('DOUBLES'); lookfor('radians')"), 0) << c.err;
  EXPECT_EQ(c.out,
            "##[[help:twice|twice]]## TWICE doubles its argument.\n"
            "##[[help:sin|sin]]## Sine of x, in radians.\n");
}

}  // namespace e2e_help_test
