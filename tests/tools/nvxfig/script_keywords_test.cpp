// Scripts that begin with a word the application reader knows as a keyword
// (title('x'), help = 3, figure) are scripts: nvxfig draws them, whatever
// word they start with, and an application file with a fault in its first
// statement is still told the application's error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/app_parser.h"
#include "tests/tools/nvxfig/nvxfig_runner.h"

namespace script_keywords_test {

using nvxfig_runner::nvxfig;
using nvxfig_runner::ToolRun;

// Every keyword of the application reader but those that mean the same in
// a script (function blocks, use statements and defined names).
std::vector<std::string> keywords() {
  std::vector<std::string> words;
  for (int32_t i = 0; applicationKeyword(i) != nullptr; i++) {
    std::string w = applicationKeyword(i);
    if (w != "function" && w != "functions" && w != "use" && w != "define") words.push_back(w);
  }
  return words;
}

// Scripts whose first statement uses the word as a variable, in each form
// the reader must tell from an application statement.
std::vector<std::string> scriptsOf(const std::string& w) {
  return {
      w + " = 3; plot(1:" + w + ")",
      w + "=3;\nplot(1:" + w + ")\n",
      w + "(2) = 3; plot(" + w + ")",
      w + " (2) = 3; plot(" + w + ")",
      w + ".a = 3; plot(1:" + w + ".a)",
      w + " = [1 2 3], plot(" + w + ")",
      "% a comment first\n" + w + " = 3;\nplot(1:" + w + ")\n",
  };
}

class ScriptKeywordsTest : public nvxfig_runner::PictureFolderTest {};

TEST_F(ScriptKeywordsTest, ScriptsBeginningWithAnyKeywordAreDrawn) {
  const std::vector<std::string> words = keywords();
  ASSERT_GT(words.size(), size_t(40));
  const std::string png = file("k.png");
  for (const std::string& w : words) {
    for (const std::string& script : scriptsOf(w)) {
      ToolRun run = nvxfig({"--size", "80x60", "--out", png.c_str(), "-e", script.c_str()});
      EXPECT_EQ(run.status, 0) << script << "\n" << run.err;
      EXPECT_EQ(run.err, "") << script;
    }
  }
}

// The reproducers, built-ins called by the words they share with the
// reader, and files that stay applications.
TEST_F(ScriptKeywordsTest, BuiltInsNamedLikeKeywordsAndApplicationFaults) {
  const std::string png = file("b.png");
  struct Case {
    std::string text;
    int status;
    std::string err;  // the start of what is told
  } cases[] = {
      {"title('Abc'); plot(1:3)", 0, ""},
      {"title ('Abc');\nplot(1:3)", 0, ""},
      {"help = 3; version = 2; plot(1:help + version)", 0, ""},
      // figure is a script's call (which nvxfig does not offer).
      {"figure\nplot(1:3)", 1, "Not supported 'figure'"},
      {"figure; plot(1:3)", 1, "Not supported 'figure'"},
      {"figure, plot(1:3)", 1, "Not supported 'figure'"},
      {"figure(2); plot(1:3)", 1, "Not supported 'figure'"},
      {"variables\nplot(1:3)", 0, ""},
      {"data = [1 4 2]; plot(data)", 0, ""},
      {"input = 2; init = 3; draw = 4; plot([input init draw])", 0, ""},
      // A script whose first statement reads as one fails with its own
      // error, not the reader's.
      {"title('Abc'); plot(1:3", 1, "Incomplete expression"},
      {"help = ;", 1, "Incomplete expression"},
      // Applications whose first statement is at fault.
      {"title \"\"\nfigure \"F\"\ndraw plot(1:3)\n", 1, "Invalid empty string (line 1)"},
      {"title Abc\nfigure \"F\"\ndraw plot(1:3)\n", 1, "String expected (line 1)"},
      {"help x\nfigure \"F\"\ndraw plot(1:3)\n", 1, "Block of text expected (line 1)"},
      {"title \"t\"\nhelp = 3\n", 1, "Block of text expected (line 2)"},
      {"title \"t\"\nfoo bar\n", 1, "Unknown OV file keyword (line 2)"},
  };
  for (const Case& c : cases) {
    ToolRun run = nvxfig({"--size", "80x60", "--out", png.c_str(), "-e", c.text.c_str()});
    EXPECT_EQ(run.status, c.status) << c.text << "\n" << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.text;
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.text << "\n" << run.err;
    }
  }
}

}  // namespace script_keywords_test
