// Scripts that begin with a word the application reader knows as a keyword
// run as the scripts they are: nvx runs them, and `nvx --app` (which reads
// the file as an application first) draws them as scripts too.
#include <fstream>
#include <string>
#include <vector>

#include "kernel/app_parser.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_script_keywords_test {

TEST(NvxScriptKeywords, ScriptsBeginningWithAnyKeywordRun) {
  const std::string path = e2e::tempPath("keyword_script.txt");
  int words = 0;
  for (int32_t i = 0; applicationKeyword(i) != nullptr; i++) {
    const std::string w = applicationKeyword(i);
    // These mean the same in a script.
    if (w == "function" || w == "functions" || w == "use" || w == "define") continue;
    words++;
    const std::vector<std::string> scripts = {
        w + " = 3; disp(" + w + " + 1); plot(1:" + w + ")",
        w + "(2) = 3; disp(" + w + "); plot(" + w + ")",
        w + ".a = 3; disp(" + w + ".a + 1)",
        w + " = 3, disp(" + w + " + 1)",
    };
    const std::vector<std::string> outputs = {"4\n", "         0         3\n", "4\n", "4\n"};
    for (size_t k = 0; k < scripts.size(); k++) {
      const std::string& script = scripts[k];
      std::ofstream(path, std::ios::binary) << script << "\n";
      e2e::Outcome plain = e2e::runTool({path.c_str()});
      EXPECT_EQ(plain.exit, 0) << script << "\n" << plain.err;
      e2e::Outcome app = e2e::runTool({"--app", path.c_str()});
      EXPECT_EQ(app.exit, 0) << script << "\n" << app.err;
      EXPECT_EQ(app.err, "") << script;
      // A script run by --app prints what it prints by itself.
      EXPECT_EQ(app.out, plain.out) << script;
      EXPECT_NE(plain.out.find(outputs[k]), std::string::npos) << script << "\n" << plain.out;
    }
  }
  EXPECT_GT(words, 40);
}

}  // namespace e2e_script_keywords_test
