// End-to-end: a function file's other functions are its local functions.
// The file's functions call them, by name, by feval and through references
// that may leave the file; the script and other files never see them; a
// local function shadows a built-in or another file's function inside its
// file only; its errors name it as file>name with its line in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_local_functions_test {

using Files = std::vector<std::pair<std::string, std::string>>;

// Writes the files into a fresh folder and runs its main.nvx.
e2e::Outcome runFolder(const char* name, const Files& files) {
  const std::string dir = e2e::tempPath(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const auto& [file, text] : files) std::ofstream(dir + "/" + file, std::ios::binary) << text;
  const std::string script = dir + "/main.nvx";
  e2e::Outcome o = e2e::runTool({script.c_str()});
  std::filesystem::remove_all(dir);
  return o;
}

// The file of the report: sq's helper, no endfunction anywhere.
const char* const squareFile =
    "function r = sq(x)\n"
    "  r = x.^2 + aux(x);\n"
    "function r = aux(x)\n"
    "  r = 1;\n";

TEST(LocalFunctions, TheFileCallsThemAndNothingElseSeesThem) {
  // By name at run time: the script has no entry of its own for aux.
  e2e::Outcome o = runFolder("local_functions_seen",
                             {{"sq.nvx", squareFile},
                              {"main.nvx",
                               "disp(sq(3))\n"
                               "disp(sq([1 2]))\n"
                               "disp(which('aux'))\n"
                               "disp(exist('aux'))\n"
                               "try, feval('aux', 1), catch e, disp(e.message), end\n"}});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out,
            "        10\n"
            "         2         5\n"
            " ''\n"
            "false\n"
            "Undefined function 'aux' (5)\n");
  // A call the script's compiler sees.
  o = runFolder("local_functions_called",
                {{"sq.nvx", squareFile},
                 {"main.nvx", "disp(sq(3))\ntry, aux(1), catch e, disp(e.message), end\n"}});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "        10\nUndefined function or variable 'aux' (2)\n");
}

// Two files with a helper of one name each call their own; a local max
// shadows the built-in in its file only; a local named like another
// function file wins inside its file, the file outside it. feval, a
// reference taken in the file and called by the script, recursion of the
// first function, and a call from a local function to another file and to
// a library that the script uses all reach what the file sees.
TEST(LocalFunctions, EachFileSeesItsOwnFirst) {
  e2e::Outcome o =
      runFolder("local_functions_own",
                {{"fa.nvx",
                  "function r = fa(x)\n  r = helper(x);\nendfunction\n"
                  "function r = helper(x)\n  r = 100 + x;\nendfunction\n"},
                 {"fb.nvx",
                  "function [r, h] = fb(x)\n"
                  "  r = helper(x) + feval('helper', x) + max(x);\n"
                  "  h = @helper;\n"
                  "  if x > 0, r = r + fb(x - 1); end\n"
                  "endfunction\n"
                  "function r = helper(x)\n  r = 200 + x + other(x) + libf(x);\nendfunction\n"
                  "function m = max(x)\n  m = -1;\nendfunction\n"},
                 {"helper.nvx", "function r = helper(x)\n  r = -x;\n"},
                 {"other.nvx", "function r = other(x)\n  r = 0;\n"},
                 {"mylib.nvx", "function r = libf(x)\n  r = 1000 * x;\nendfunction\n"},
                 {"main.nvx",
                  "use mylib\n"
                  "disp(fa(1))\n"
                  "[r, h] = fb(0);\n"
                  "disp(r)\n"
                  "disp(h(5))\n"
                  "disp(helper(5))\n"
                  "disp(max(3))\n"
                  "disp(cellfun(@fa, {1, 2}))\n"
                  "disp(fb(1))\n"
                  "disp(fun2str(h))\n"}});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out,
            "       101\n"
            "       399\n"
            "      5205\n"
            "        -5\n"
            "         3\n"
            "       101       102\n"
            "      2800\n"
            "helper\n");
}

// Errors inside a local function name it with the file and give the line
// in the file; an argument count the local function does not take is
// refused at the call, as for a function of another file; a syntax error in
// one stops the script before its first line, as in the file's first
// function.
TEST(LocalFunctions, ErrorsNameTheFileAndTheLine) {
  const std::string faulty =
      "function r = fe(x)\n"
      "  r = inner(x);\n"
      "endfunction\n"
      "\n"
      "function r = inner(x)\n"
      "  r = x.nope;\n"
      "endfunction\n";
  e2e::Outcome o =
      runFolder("local_functions_errors",
                {{"fe.nvx", faulty},
                 {"main.nvx", "try, fe(struct('a', 1)), catch e, disp(e.message), end\nfe(1)\n"}});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "Undefined structure field 'nope' (fe>inner;6)\n");
  EXPECT_NE(o.err.find("(fe>inner;6)"), std::string::npos) << o.err;

  o = runFolder("local_functions_counts", {{"fd.nvx",
                                            "function r = fd(x)\n  r = two(x, 2, 3);\nendfunction\n"
                                            "function r = two(a, b)\n  r = a + b;\nendfunction\n"},
                                           {"main.nvx", "disp('first line')\ndisp(fd(1))\n"}});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "first line\n");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err),
            "Too many input arguments (3) for function 'two': expects at most 2 (fd;2)\n");

  o = runFolder("local_functions_syntax", {{"fg.nvx",
                                            "function r = fg(x)\n  r = x;\nendfunction\n"
                                            "function r = broken(x)\n  r = (x + ;\nendfunction\n"},
                                           {"main.nvx", "disp('first line')\ndisp(fg(2))\n"}});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "Unrecognized token ';' (fg>broken;5)\n");
}

// After clear -f the file is compiled again with its local functions; the
// functions a script defines stay visible to the whole script.
TEST(LocalFunctions, ClearingAndScriptFunctions) {
  e2e::Outcome o = runFolder("local_functions_clear",
                             {{"sq.nvx", squareFile},
                              {"main.nvx",
                               "disp(sq(2))\n"
                               "clear -f\n"
                               "disp(sq(3))\n"
                               "clear sq\n"
                               "disp(sq(4) + twice(1) + once(1))\n"
                               "function r = twice(x)\n  r = 2 * once(x);\nendfunction\n"
                               "function r = once(x)\n  r = x;\nendfunction\n"}});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "         5\n        10\n        20\n");
}

// Seeded folders of function files whose local functions share names with
// each other, with other files' first functions and with a built-in, and
// call one another by name, by feval and through references: every call
// reaches what a model of the rule (the file's own local function, else
// the function file, else the built-in) says.
struct Function {
  std::string name;
  int constant = 0;
  std::vector<std::string> calls;  // each written as one of three forms
  std::vector<int> forms;
};
using File = std::vector<Function>;  // the first is the file's own

// The function a name reaches from file i: (file, position), or file -1 for
// the built-in abs.
std::pair<int, int> resolve(const std::vector<File>& files, int i, const std::string& name) {
  for (size_t q = 1; q < files[size_t(i)].size(); q++)
    if (files[size_t(i)][q].name == name) return {i, int(q)};
  for (size_t k = 0; k < files.size(); k++)
    if (files[k][0].name == name) return {int(k), 0};
  return {-1, 0};
}

int64_t modelValue(const std::vector<File>& files, int i, int p) {
  const Function& f = files[size_t(i)][size_t(p)];
  int64_t v = f.constant;
  for (const std::string& call : f.calls) {
    auto [k, q] = resolve(files, i, call);
    v += k < 0 ? 1 : modelValue(files, k, q);  // abs(1)
  }
  return v;
}

std::string functionText(const Function& f) {
  std::string text = "function r = " + f.name + "(x)\n  r = " + std::to_string(f.constant);
  for (size_t c = 0; c < f.calls.size(); c++) {
    const std::string& n = f.calls[c];
    text += f.forms[c] == 0   ? " + " + n + "(x)"
            : f.forms[c] == 1 ? " + feval('" + n + "', x)"
                              : " + g" + std::to_string(c) + "(x)";
  }
  text += ";\n";
  for (size_t c = 0; c < f.calls.size(); c++)
    if (f.forms[c] == 2) text = text + "  g" + std::to_string(c) + " = @" + f.calls[c] + ";\n";
  // The references are made before their use: move the sum to the end.
  const size_t sumEnd = text.find(";\n") + 2, sumStart = text.find("  r = ");
  std::string sum = text.substr(sumStart, sumEnd - sumStart);
  text.erase(sumStart, sumEnd - sumStart);
  return text + sum;
}

TEST(LocalFunctions, SeededFoldersReachWhatTheRuleSays) {
  const std::vector<std::string> pool = {"h1", "h2", "h3", "abs", "m1", "m2", "m3"};
  for (unsigned seed = 1; seed <= 40; seed++) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const int fileCount = 2 + pick(3);
    std::vector<File> files(static_cast<size_t>(fileCount));
    for (int i = 0; i < fileCount; i++) {
      files[size_t(i)].push_back({"m" + std::to_string(i), 1 + pick(9), {}, {}});
      for (const std::string& name : pool)
        if (name != files[size_t(i)][0].name && pick(2) == 0)
          files[size_t(i)].push_back({name, 10 * (1 + pick(9)), {}, {}});
      std::shuffle(files[size_t(i)].begin() + 1, files[size_t(i)].end(), rng);
    }
    // Calls go forwards only (later positions in the file, later files, or
    // the built-in), so that no program recurses.
    auto forward = [&](int i, int p, const std::string& name) {
      auto [k, q] = resolve(files, i, name);
      return k < 0 ? name == "abs" : (k == i ? q > p : k > i);
    };
    for (int i = 0; i < fileCount; i++)
      for (size_t p = 0; p < files[size_t(i)].size(); p++)
        for (int c = pick(4); c > 0; c--) {
          const std::string& name = pool[size_t(pick(int(pool.size())))];
          if (!forward(i, int(p), name)) continue;
          files[size_t(i)][p].calls.push_back(name);
          files[size_t(i)][p].forms.push_back(pick(3));
        }
    Files written;
    std::string script, expected;
    for (int i = 0; i < fileCount; i++) {
      std::string text;
      for (const Function& f : files[size_t(i)]) text += functionText(f);
      written.push_back({files[size_t(i)][0].name + ".nvx", text});
      script += "fprintf('%d\\n', m" + std::to_string(i) + "(1));\n";
      expected += std::to_string(modelValue(files, i, 0)) + "\n";
    }
    // The script sees no local function: h1 is no file.
    script += "try, h1(1), catch e, disp(e.message), end\n";
    expected += "Undefined function or variable 'h1' (" + std::to_string(fileCount + 1) + ")\n";
    written.push_back({"main.nvx", script});
    e2e::Outcome o = runFolder("local_functions_seeded", written);
    EXPECT_EQ(o.exit, 0) << "seed " << seed << "\n" << o.err;
    EXPECT_EQ(o.out, expected) << "seed " << seed;
  }
}

}  // namespace e2e_local_functions_test
