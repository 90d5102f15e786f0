// End-to-end: where the growth of memory stops. An overflow the block cannot
// grow out of reaches the program's try as an ordinary error and the
// program goes on; error() cannot raise the statuses that make the host
// grow the block or stop the run; a body too long for a jump fails to
// compile at once, named with its line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_memory_limit_test {

using e2e::Case;
using e2e::Outcome;
using e2e::runLimited;

size_t growths(const std::string& err) {
  size_t n = 0;
  for (size_t at = 0; (at = err.find("OV memory expanded to ", at)) != std::string::npos; at++) n++;
  return n;
}

constexpr int64_t SmallLimit = int64_t(32) << 20;

TEST(MemoryLimit, OverflowPastTheLimitIsCaughtAndTheProgramGoesOn) {
  const Case cases[] = {
      {"x = 5; try, a = zeros(1, 2^28); catch, disp('caught'), end; disp('after'); disp(x)",
       "caught\nafter\n         5\n"},
      // The variable keeps its value.
      {"a = 7; try, a = ones(3000); catch e, disp(e.identifier), end; disp(a)",
       "Nuvex:outOfMem\n         7\n"},
      // Caught again at every turn: each failure is raised once.
      {"n = 0; for k = 1:3, try, a = zeros(3000); catch, n = n + 1; end, end; disp(n)",
       "         3\n"},
      // Through a function call, eval and a built-in's callback.
      {"try, y = f(); catch, y = -1; end; disp(y)\nfunction r = f()\n  r = zeros(3000);\n"
       "endfunction\n",
       "        -1\n"},
      {"b = 2; try, eval('b = zeros(3000);'); catch, disp('caught'), end; disp(b)",
       "caught\n         2\n"},
      {"try, c = cellfun(@(k) zeros(3000), {1}, 'UniformOutput', false); catch, disp('c'), end",
       "c\n"},
      {"try, s = repmat('ab', 1, 1e8); catch, disp('caught'), end; s = 'small'; disp(s)",
       "caught\nsmall\n"},
  };
  for (const Case& k : cases) {
    Outcome o = runLimited({"-e", k.source}, SmallLimit);
    EXPECT_EQ(o.exit, 0) << k.source << "\n" << o.err;
    EXPECT_EQ(o.out, k.out) << k.source;
    EXPECT_EQ(o.err.find("overflow"), std::string::npos) << k.source << "\n" << o.err;
  }
}

// The case of the report, with the runner's own limit of 2 GB.
TEST(MemoryLimit, ArrayLargerThanAnyBlockIsCaughtAtTheDefaultLimit) {
  Outcome o = e2e::runSource("try, a = zeros(1, 2^28); catch, disp('caught'), end; disp('after')");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "caught\nafter\n");
}

TEST(MemoryLimit, UncaughtOverflowEndsTheRunWithItsMessageOnce) {
  Outcome o = runLimited({"-e", "disp('one')\na = zeros(3000);\ndisp('two')"}, SmallLimit);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "one\n");
  EXPECT_EQ(e2e::occurrences(o.err, "Not enough memory"), 1) << o.err;
}

// An application's handler: its try catches the overflow at the limit and
// the handler's results are stored.
TEST(MemoryLimit, ApplicationHandlerCatchesTheOverflow) {
  std::string path = e2e::tempPath("memory_limit.ov");
  std::ofstream(path, std::ios::binary)
      << "variables n\n"
         "init n = start\n"
         "figure \"F\"\n"
         "draw plot(n)\n"
         "functions\n{@\nfunction n = start\n"
         "  n = 1;\n  try, z = zeros(3000); n = 2; catch, n = n + 6; end\n"
         "endfunction\n@}\n";
  Outcome o = runLimited({"--app", "--list", path.c_str()}, SmallLimit);
  EXPECT_EQ(o.exit, 0) << o.err;
  size_t at = o.out.find("\n1 -1 1 ");
  ASSERT_NE(at, std::string::npos) << o.out;
  std::string line = o.out.substr(at + 1, o.out.find('\n', at + 1) - at - 1);
  EXPECT_EQ(line.substr(line.size() - 6), " 1 1 7") << line;
}

// Growth in a loop inside try, for the kinds of value that grow (cells,
// arrays, struct fields, strings), under limits across the range: each
// element is a fifth of the limit, so that the loop reaches it at once. The
// overflow ends in the catch block, whose own small values find room, and
// the program goes on. Each loop once spun for ever (the heap and the data
// stack trading their room) or escaped the try (the catch block refused
// against what the loop had been short of).
const char* const GrowthLoops[] = {
    "c = {}; for k = 1:100, c{k} = zeros(1, N); end",
    "x = []; for k = 1:100, x = [x, zeros(1, N)]; end",
    "s = struct(); for k = 1:100, s.(sprintf('f%d', k)) = zeros(1, N); end",
    "t = ''; for k = 1:100, t = [t, repmat('ab', 1, N)]; end",
};
constexpr int64_t SweepLimitsMiB[] = {16, 32, 64, 100, 128, 256, 1024};

// The loop with N for the limit: elements of about a fifth of it.
std::string sizedLoop(const char* loop, int64_t limitMiB) {
  return "N = " + std::to_string((limitMiB << 20) / 40) + "; " + loop;
}

TEST(MemoryLimit, GrowthInALoopEndsInTheCatchBlockUnderEveryLimit) {
  for (int64_t mib : SweepLimitsMiB) {
    for (const char* loop : GrowthLoops) {
      // The largest limits with the cells alone: each run fills its block.
      if (mib > 128 && loop != GrowthLoops[0]) continue;
      const std::string source = "try, " + sizedLoop(loop, mib) +
                                 "; catch e, disp(e.message), end; disp('after')\n"
                                 "try, error('my:next', 'next'); catch e, disp(e.message), end";
      const std::string label = std::to_string(mib) + " MiB: " + loop;
      Outcome o = runLimited({"-e", source.c_str()}, mib << 20);
      EXPECT_EQ(o.exit, 0) << label << "\n" << o.err;
      // The message may name the operation that failed.
      EXPECT_EQ(o.out.rfind("Not enough memory", 0), 0u) << label << "\n" << o.out << o.err;
      EXPECT_EQ(o.out.substr(o.out.find('\n') + 1), "after\nnext (2)\n") << label << "\n" << o.err;
    }
  }
  // Uncaught, the overflow ends the run once with its message.
  Outcome o =
      runLimited({"-e", (sizedLoop(GrowthLoops[0], 32) + "\ndisp(1)").c_str()}, int64_t(32) << 20);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("Not enough memory"), std::string::npos) << o.err;
}

// The message a catch block reads at the limit is the whole message of the
// failed statement, as every error's: "Not enough memory", its place and
// the operation's name when it has one. The heap is full when the error is
// raised, so the message cannot be stored there; it was once formatted
// only when the catch block read it, by then elsewhere: with no place, a
// place cut by the room of the data stack, or another line's.
TEST(MemoryLimit, TheCaughtMessageNamesThePlaceOfTheStatementThatFailed) {
  const char* const loops[] = {
      GrowthLoops[0],
      GrowthLoops[1],
      GrowthLoops[2],
      GrowthLoops[3],
      "c = {}; for k = 1:1e8, c{k} = k; end",
      "c = {}; for k = 1:1e8, c{k} = sprintf('item %d', k); end",
      "c = {}; for k = 1:1e8, c{k} = {k}; end",
      "q = struct('a', {}); for k = 1:1e8, q(k).a = k; end",
  };
  for (int64_t mib : {int64_t(16), int64_t(64)}) {
    for (const char* loop : loops) {
      const std::string label = std::to_string(mib) + " MiB: " + loop;
      const std::string source = "n = 1;\ntry\n  " + sizedLoop(loop, mib) +
                                 ";\ncatch e\n  disp(e.message)\n  disp(lasterr)\nend\n";
      Outcome o = runLimited({"-e", source.c_str()}, mib << 20);
      EXPECT_EQ(o.exit, 0) << label << "\n" << o.err;
      const auto lines = e2e::lines(o.out);
      ASSERT_EQ(lines.size(), 2u) << label << "\n" << o.out << o.err;
      const std::string& message = lines[0];
      const std::string start = "Not enough memory (3)";
      EXPECT_EQ(message.substr(0, start.size()), start) << label;
      // Nothing or the operation's name after the place.
      const std::string rest = message.substr(std::min(message.size(), start.size()));
      EXPECT_TRUE(rest.empty() ||
                  (rest.size() > 3 && rest.substr(0, 2) == " '" && rest.back() == '\''))
          << label << ": " << message;
      EXPECT_EQ(lines[1], message) << label;
    }
  }
}

// The same loops in an application's key handler (nvx --app --key): the
// handler's try catches the overflow and its catch block shows the message
// and stores its result, whichever area ran short; it never spins.
TEST(MemoryLimit, GrowthInAHandlerEndsInItsCatchBlockUnderEveryLimit) {
  for (int64_t mib : {int64_t(16), int64_t(64), int64_t(128)}) {
    for (const char* loop : GrowthLoops) {
      const std::string label = std::to_string(mib) + " MiB: " + loop;
      std::string path = e2e::tempPath("memory_sweep.ov");
      std::ofstream(path, std::ios::binary)
          << "variables n\ninit n = 1\nkeydown \"k\" n = grow(n)\nkeydown \"q\" disp(n)\n"
             "figure \"F\"\ndraw plot(n)\nfunctions\n{@\nfunction n = grow(n)\n"
             "  try\n    "
          << sizedLoop(loop, mib)
          << "\n    n = 2;\n  catch e\n    disp(e.message)\n    n = 7;\n  end\n"
             "endfunction\n@}\n";
      Outcome o = runLimited({"--app", "--key", "k", "--key", "q", path.c_str()}, mib << 20);
      EXPECT_EQ(o.exit, 0) << label << "\n" << o.err;
      // The message may name the operation that failed.
      EXPECT_EQ(o.out.rfind("Not enough memory", 0), 0u) << label << "\n" << o.out << o.err;
      EXPECT_EQ(o.out.substr(o.out.find('\n') + 1), "         7\n") << label << "\n" << o.err;
      EXPECT_EQ(o.err.find("overflow"), std::string::npos) << label << "\n" << o.err;
    }
  }
}

// Untrusted code that interns names until memory runs out fails with an
// ordinary error that the caller catches, and the caller catches errors
// after it as before.
TEST(MemoryLimit, NamesUpToTheLimitLeaveTheCallerCatching) {
  const char* source =
      "x = 1;\n"
      "try\n"
      "  sandbox('k = 0; while true, k = k + 1; t = struct(sprintf(''f%030d'', k), k); end');\n"
      "catch e\n"
      "  disp(e.identifier)\n"
      "end\n"
      "try, error('my:after', 'y'); catch e, disp(e.identifier), disp(e.message), end\n"
      "disp(x)";
  Outcome o = runLimited({"-e", source}, int64_t(8) << 20);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "Nuvex:outOfMem\nmy:after\ny (7)\n         1\n");
}

// error() with the identifier of an overflow or an execution status raises
// an ordinary error with that identifier: no growth, no stop, no lost catch.
TEST(MemoryLimit, ErrorCannotRaiseControlStatuses) {
  for (const char* id :
       {"stackOverflow", "dataOverflow", "varOverflow", "codeOverflow", "compOutOfMemory",
        "tooManyUserFun", "plotOverflow", "suspended", "halted", "debugging"}) {
    std::string source = std::string("x = 1; try, error('Nuvex:") + id +
                         "', 'boom'); catch e, disp(e.identifier), disp(e.message), end; disp(x)";
    Outcome o = e2e::runSource(source.c_str());
    EXPECT_EQ(o.exit, 0) << id;
    EXPECT_EQ(o.out, std::string("Nuvex:") + id + "\nboom\n         1\n") << id;
    EXPECT_EQ(o.err, "") << id;
  }
  const Case cases[] = {
      // The lone identifier and rethrow take the same way.
      {"try, error('Nuvex:varOverflow'); catch e, disp(e.identifier), end", "Nuvex:varOverflow\n"},
      {"try, rethrow(struct('identifier', 'Nuvex:halted', 'message', 'm')); catch, "
       "disp('caught'), end",
       "caught\n"},
      // Other identifiers of the table keep their codes.
      {"try, error('Nuvex:badArg', 'x is %d', 3); catch e, disp(e.identifier), disp(e.message), "
       "end",
       "Nuvex:badArg\nx is 3\n"},
      // Sandboxed code that raises them in a loop ends normally.
      {"x = 1; try, sandbox('for k = 1:30, try, error(''Nuvex:dataOverflow'', ''boom''); catch, "
       "end, end'); catch, disp('caught'); end; disp(x)",
       "         1\n"},
  };
  for (const Case& k : cases) {
    Outcome o = e2e::runSource(k.source);
    EXPECT_EQ(o.exit, 0) << k.source;
    EXPECT_EQ(o.out, k.out) << k.source;
    EXPECT_EQ(o.err, "") << k.source;
  }
  Outcome o = e2e::runSource("error('Nuvex:dataOverflow', 'boom')");
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "boom\n");
}

std::string repeated(const std::string& line, int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += line;
  return text;
}

// A function of one long block: "disp(f(1))", the header on line 2, its
// block from line 3.
std::string functionWith(const std::string& block) {
  return "disp(f(1))\nfunction r = f(x)\n  r = 0;\n" + block + "endfunction\n";
}

// Bodies whose jumps pass the 16-bit range fail to compile at once, with no
// growth, naming the block and the line where it begins; a long body that
// still fits runs.
TEST(MemoryLimit, LongBodiesFailAtOnceNamingTheirLine) {
  std::string body = repeated("  r = r + 1;\n", 9000);
  struct Case {
    std::string source;
    std::string message;
  } cases[] = {
      {functionWith("  if x\n" + body + "  end\n"), "'if' block of line 4 too long"},
      {functionWith("  for k = 1:2\n" + body + "  end\n"), "'for' block of line 4 too long"},
      {functionWith("  while r < 5\n" + body + "  end\n"), "'while' block of line 4 too long"},
      {functionWith("  try\n" + body + "  catch\n  end\n"), "'try' block of line 4 too long"},
      {functionWith("  if x\n  else\n" + body + "  end\n"), "'if' block of line 4 too long"},
      {functionWith("  switch x\n  case 1\n" + body + "  end\n"),
       "'switch' block of line 4 too long"},
      // The innermost block that is too long is named.
      {functionWith(repeated("if x\n", 8000) + "r = 1;\n" + repeated("end\n", 8000)),
       "'if' block of line "},
  };
  for (const Case& k : cases) {
    Outcome o = e2e::runSource(k.source.c_str());
    EXPECT_EQ(o.exit, 1) << k.message;
    EXPECT_EQ(o.out, "") << k.message;
    EXPECT_NE(o.err.find(k.message), std::string::npos) << k.message << ": " << o.err;
    EXPECT_EQ(growths(o.err), 0u) << k.message << ": " << o.err;
  }
  // In a script's own statements as well.
  Outcome o = e2e::runSource(("r = 0;\nfor k = 1:2\n" + body + "end\n").c_str());
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("'for' block of line 2 too long"), std::string::npos) << o.err;

  o = e2e::runSource(
      functionWith("  if x\n" + repeated("  r = r + 1;\n", 2500) + "  end\n").c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "      2500\n");
}

}  // namespace e2e_memory_limit_test
