// End-to-end: Nuvex source run by the script runner in-process, with the
// exact text it writes and its exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/value_stack.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tools/nvx/runner.h"

namespace e2e_test {

using e2e::Captured;
using e2e::Case;
using e2e::optionsFor;
using e2e::Outcome;
using e2e::runTool;

Outcome runText(const std::string& source) { return e2e::runSource(source.c_str()); }

// ---- the language through the runner ----

class Programs : public ::testing::TestWithParam<Case> {};

TEST_P(Programs, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    ControlFlow, Programs,
    ::testing::Values(
        Case{"a = 0; for k = 1:10, a = a + k; end\na", "a =\n        55\n"},
        Case{"s = 0; k = 0; while k < 5, k = k + 1; if k == 3, continue; end; s = s + k; "
             "end\ns",
             "s =\n        12\n"},
        Case{"x = 2; switch x, case 1, r = 10; case 2, r = 20; otherwise, r = 30; end\nr",
             "r =\n        20\n"},
        Case{"switch 'abc', case 'x', r = 1; case 'abc', r = 2; otherwise, r = 3; end\nr",
             "r =\n         2\n"},
        Case{"x = 7; switch x, case 1, r = 10; otherwise, r = 30; end\nr", "r =\n        30\n"},
        Case{"if 1 > 2, y = 1; elseif 2 > 1, y = 2; else, y = 3; end\ny", "y =\n         2\n"},
        Case{"n = 0; for k = 1:10, if k > 4, break; end; n = n + 1; end\nn", "n =\n         4\n"}));

INSTANTIATE_TEST_SUITE_P(
    ErrorsAndDisplay, Programs,
    ::testing::Values(
        Case{"try, error('my:id','boom'); catch, m = lasterr; end\ndisp(m)", "boom\n"},
        Case{"x = [1 2; 3 4]", "x =\n         1         2\n         3         4\n"},
        Case{"disp(sprintf('%d', 1:3))", "123\n"},
        // A call as a statement leaves the void value, which stores nothing.
        Case{"fprintf('%d apples\\n', 3);\nx = eye(3);\ndisp('after')", "3 apples\nafter\n"}));

TEST(Runner, UncaughtErrorExitsWithOneAndItsMessage) {
  Outcome o = runText("error('Nuvex:badArg','x is %d',3)");
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("x is 3"), std::string::npos) << o.err;
}

TEST(Runner, OutputBeforeAnErrorIsKept) {
  Outcome o = runText("disp('one')\nerror('stop here')\ndisp('two')");
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "one\n");
  EXPECT_NE(o.err.find("stop here"), std::string::npos) << o.err;
}

TEST(Runner, TextAfterAFailedOneRunsAtBaseLevel) {
  Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, optionsFor(&c)), 0);
  for (std::string text :
       {"x = 1;", "for k = 1:3, error('inside'); end", "x = (1", "disp(sprintf('%d', x + 1))"})
    runScriptText(&runner, text.data(), int32_t(text.size()));
  EXPECT_EQ(c.out, "2\n");
  EXPECT_EQ(runner.ctx->frameIndex, 0);
  closeScriptRunner(&runner);
}

TEST(Runner, CompileErrorExitsWithOne) {
  Outcome o = runText("x = (1");
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err, "");
}

// ---- the tool's own command line ----

TEST(Runner, VersionPrintsTheEngineVersion) {
  Outcome o = runTool({"--version"});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, std::string(getEngineVersionText()) + "\n");
}

TEST(Runner, SourceFromStandardInputAndFromAFile) {
  const char source[] = "x = 6 * 7";
  FILE* in = fmemopen(const_cast<char*>(source), sizeof source - 1, "r");
  ASSERT_NE(in, nullptr);
  Outcome fromInput = runTool({}, in);
  std::fclose(in);
  EXPECT_EQ(fromInput.exit, 0);
  EXPECT_EQ(fromInput.out, "x =\n        42\n");

  std::string path = e2e::tempPath("nvx_e2e_source.nvx");
  std::ofstream(path) << source << "\n";
  Outcome fromFile = runTool({path.c_str()});
  EXPECT_EQ(fromFile.exit, 0);
  EXPECT_EQ(fromFile.out, fromInput.out);
  std::remove(path.c_str());

  // "-" is standard input too.
  in = fmemopen(const_cast<char*>(source), sizeof source - 1, "r");
  ASSERT_NE(in, nullptr);
  Outcome dash = runTool({"-"}, in);
  std::fclose(in);
  EXPECT_EQ(dash.exit, 0) << dash.err;
  EXPECT_EQ(dash.out, fromInput.out);

  // A path that names no file says why.
  Outcome missing = runTool({"/nonexistent/nothing.nvx"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(missing.err, "nvx: cannot read /nonexistent/nothing.nvx: No such file or directory\n");
  std::string folder = e2e::tempPath("nvx_e2e_folder");
  std::filesystem::create_directories(folder);
  Outcome directory = runTool({folder.c_str()});
  EXPECT_EQ(directory.exit, 1);
  EXPECT_EQ(directory.err, "nvx: cannot read " + folder + ": Is a directory\n");
}

// Inputs without end or beyond the limits: source text is read up to 256
// MiB (a regular file that says it is larger is refused before reading),
// a packed application chunk by chunk from its end, so that neither reads
// without bound; each says why and ends with 1.
TEST(Runner, InputsOfUnboundedSizeAreRefused) {
  std::string large = e2e::tempPath("nvx_e2e_large.nvx");
  std::string huge = e2e::tempPath("nvx_e2e_huge.bin");
  // Sparse files: their size costs no disk.
  for (const auto& [path, bytes] :
       {std::pair{large, (uintmax_t(256) << 20) + 1}, std::pair{huge, uintmax_t(5) << 30}}) {
    std::ofstream(path).close();
    std::filesystem::resize_file(path, bytes);
  }
  const std::string tooLarge = ": File too large (the limit is 256 MiB)\n";
  struct Case {
    std::vector<const char*> args;
    bool fromZero;  // standard input is /dev/zero
    std::string err;
  } cases[] = {
      {{"/dev/zero"}, false, "nvx: cannot read /dev/zero" + tooLarge},
      {{"-"}, true, "nvx: cannot read standard input" + tooLarge},
      {{large.c_str()}, false, "nvx: cannot read " + large + tooLarge},
      {{"--app", large.c_str()}, false, "nvx: cannot read " + large + tooLarge},
      {{"--restore", "/dev/zero"}, false, "nvx: /dev/zero is not a packed application\n"},
      {{"--restore", huge.c_str()}, false, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    FILE* zero = c.fromZero ? std::fopen("/dev/zero", "rb") : nullptr;
    Outcome o = runTool(c.args, zero);
    if (zero != nullptr) std::fclose(zero);
    EXPECT_EQ(o.exit, 1);
    EXPECT_EQ(o.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, c.err);
    }
    EXPECT_NE(o.err, "");
  }
  std::filesystem::remove(large);
  std::filesystem::remove(huge);
}

TEST(Runner, UnknownOptionShowsTheUsage) {
  Outcome o = runTool({"-x"});
  EXPECT_EQ(o.exit, 2);
  EXPECT_NE(o.err.find("usage"), std::string::npos);
}

// ---- growth ----

TEST(Runner, LargeComputationGrowsTheBlock) {
  Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, optionsFor(&c)), 0);
  int64_t before = runner.size;
  std::string text = "x = ones(300, 300); y = x + x;";
  EXPECT_EQ(runScriptText(&runner, text.data(), int32_t(text.size())), 0) << c.err;
  EXPECT_GT(runner.size, before);
  closeScriptRunner(&runner);
}

// An overflow whose shortfall the engine recorded is cured by one growth,
// however large the shortfall is next to the block: the 8 MB array and then
// its 8 MB copy for sum each grow the block once.
TEST(Runner, OneGrowthCoversARecordedShortfall) {
  Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, optionsFor(&c)), 0);
  auto growths = [&c] {
    size_t n = 0;
    for (size_t at = 0; (at = c.err.find("OV memory expanded to ", at)) != std::string::npos; at++)
      n++;
    return n;
  };
  for (const char* line : {"a = ones(1000);", "s = sum(sum(a));", "disp(s)"}) {
    c.err.clear();
    EXPECT_EQ(runScriptText(&runner, line, int32_t(std::strlen(line))), 0) << line;
    EXPECT_LE(growths(), 1u) << line << ": " << c.err;
  }
  EXPECT_EQ(c.out, "   1000000\n");
  closeScriptRunner(&runner);
}

// Past the limit the overflow is an ordinary error of the program.
TEST(Runner, GrowthPastTheLimitIsAnError) {
  Captured c;
  RunnerOptions options = optionsFor(&c);
  options.initialAreaBytes = EngineMinimumAreaBytes;
  options.maxBlockBytes = 256 * 1024;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, options), 0);
  std::string text = "x = ones(300, 300);";
  int st = runScriptText(&runner, text.data(), int32_t(text.size()));
  EXPECT_EQ(st, ErrorOutOfMemory);
  EXPECT_NE(c.err.find("Not enough memory"), std::string::npos) << c.err;
  EXPECT_LE(runner.size, options.maxBlockBytes);
  // The context is still usable.
  c.err.clear();
  text = "disp('still here')";
  EXPECT_EQ(runScriptText(&runner, text.data(), int32_t(text.size())), 0) << c.err;
  EXPECT_EQ(c.out, "still here\n");
  closeScriptRunner(&runner);
}

// A result whose size is known before it is made fails at once when it
// cannot be had: beyond the longest array with "Object too large", beyond
// the memory limit with "Not enough memory", in either case after one
// growth at most rather than growth after growth up to the limit.
TEST(Runner, HostileSizesFailAtOnce) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"x = sprintf('%.*f', 2^31, 1);", "Object too large"},
      {"x = sprintf('%.*d', 2^31, 1);", "Object too large"},
      {"x = strrep(repmat('a', 1, 1e6), 'a', repmat('b', 1, 1e4));", "Object too large"},
      {"x = sprintf('%.*f', 1e8, 1);", "Not enough memory"},
      {"x = sprintf('%*s', 1e8, 'a');", "Not enough memory"},
      {"x = sprintf('%*c', 1e8, 'a');", "Not enough memory"},
      {"x = strrep(repmat('a', 1, 1e5), 'a', repmat('b', 1, 1e3));", "Not enough memory"},
  };
  for (const Case& k : cases) {
    Captured c;
    RunnerOptions options = optionsFor(&c);
    options.maxBlockBytes = int64_t(64) << 20;
    ScriptRunner runner;
    ASSERT_EQ(openScriptRunner(&runner, options), 0);
    EXPECT_NE(runScriptText(&runner, k.source, int32_t(std::strlen(k.source))), 0) << k.source;
    size_t growths = 0;
    for (size_t at = 0; (at = c.err.find("OV memory expanded to ", at)) != std::string::npos; at++)
      growths++;
    EXPECT_LE(growths, 1u) << k.source << ": " << c.err;
    EXPECT_NE(c.err.find(k.message), std::string::npos) << k.source << ": " << c.err;
    closeScriptRunner(&runner);
  }
}

// A large variable cleared in the middle of a script gives its memory back
// before the next statement, not only when the whole text has run; the
// script goes on in the smaller block. A loop that makes the array again
// keeps the block from then on instead of shrinking it at every turn; the
// end of the text gives it back.
struct SizeAtWrite {
  ScriptRunner* runner;
  std::vector<int64_t> sizes;
  std::string out;
};

void recordSize(int fd, const char* text, int length, void* data) {
  auto* s = static_cast<SizeAtWrite*>(data);
  if (fd != 1) return;
  s->sizes.push_back(s->runner->size);
  s->out.append(text, size_t(length));
}

TEST(Runner, MemoryIsGivenBackBetweenStatements) {
  ScriptRunner runner;
  SizeAtWrite seen{&runner, {}, {}};
  RunnerOptions options;
  options.write = recordSize;
  options.writeData = &seen;
  ASSERT_EQ(openScriptRunner(&runner, options), 0);
  const std::string text =
      "s = 0; for k = 1:2\n  x = zeros(2000);\n  fprintf('%d\\n', k);\n  clear x\n"
      "  s = s + k;\n  fprintf('%d\\n', s);\nend\ny = ones(1, 10); fprintf('%d\\n', sum(y));";
  ASSERT_EQ(runScriptText(&runner, text.data(), int32_t(text.size())), 0);
  EXPECT_EQ(seen.out, "1\n1\n2\n3\n10\n");
  ASSERT_EQ(seen.sizes.size(), size_t(5));
  // zeros(2000) takes 32 MB.
  EXPECT_GT(seen.sizes[0], int64_t(32) << 20);
  EXPECT_LT(seen.sizes[1], seen.sizes[0] / 4);
  EXPECT_GT(seen.sizes[2], int64_t(32) << 20);
  EXPECT_EQ(seen.sizes[3], seen.sizes[2]);
  EXPECT_LT(runner.size, seen.sizes[2] / 4);
  closeScriptRunner(&runner);
}

// The same when the large variable is a function's local that leaves with
// its frame on a plain return (the caller goes on in scalar code): the
// memory is given back before the caller's next statement.
TEST(Runner, MemoryOfAFrameLeftIsGivenBackBeforeTheNextStatement) {
  ScriptRunner runner;
  SizeAtWrite seen{&runner, {}, {}};
  RunnerOptions options;
  options.write = recordSize;
  options.writeData = &seen;
  ASSERT_EQ(openScriptRunner(&runner, options), 0);
  const std::string text =
      "function r = big(k)\n  x = zeros(2000);\n  r = k + x(1);\n  r = r + 1;\nendfunction\n"
      "s = 0; for k = 1:2\n  s = s + big(k);\n  fprintf('%d\\n', s);\nend";
  ASSERT_EQ(runScriptText(&runner, text.data(), int32_t(text.size())), 0);
  EXPECT_EQ(seen.out, "2\n5\n");
  ASSERT_EQ(seen.sizes.size(), size_t(2));
  // zeros(2000) takes 32 MB: given back after the first turn, kept after
  // the second (the loop makes it again).
  EXPECT_LT(seen.sizes[0], int64_t(16) << 20);
  EXPECT_GT(seen.sizes[1], int64_t(32) << 20);
  closeScriptRunner(&runner);
}

// Memory given back at the end of a text and needed again by the next one
// stays from then on: a large statement run as text after text grows the
// block once more, not every time.
TEST(Runner, MemoryNeededAgainByTheNextTextIsKept) {
  Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, optionsFor(&c)), 0);
  const std::string text = "x = zeros(2000); clear x";
  std::vector<int64_t> sizes;
  for (int k = 0; k < 4; k++) {
    c.err.clear();
    ASSERT_EQ(runScriptText(&runner, text.data(), int32_t(text.size())), 0) << c.err;
    sizes.push_back(runner.size);
    // The first two texts grow the block; later ones find the room there.
    EXPECT_EQ(c.err.find("OV memory expanded to ") != std::string::npos, k < 2) << k << c.err;
  }
  EXPECT_LT(sizes[0], int64_t(32) << 20);  // given back at the end of the first text
  EXPECT_GT(sizes[1], int64_t(32) << 20);
  EXPECT_EQ(sizes[2], sizes[1]);
  EXPECT_EQ(sizes[3], sizes[1]);
  closeScriptRunner(&runner);
}

// The first call of a large operation, which grows the block on the way,
// gives what the same call gives again in the grown block.
TEST(Runner, FirstCallsGiveWhatRepeatedCallsGive) {
  Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, optionsFor(&c)), 0);
  const std::string text =
      "rand('seed', 3); a = rand(400) + 400 * eye(400); b = ones(400, 1);\n"
      "x1 = a \\ b; c1 = inv(a); s1 = svd(a); e1 = eig(a); p1 = a * a;\n"
      "x2 = a \\ b; c2 = inv(a); s2 = svd(a); e2 = eig(a); p2 = a * a;\n"
      "disp([isequal(x1, x2), isequal(c1, c2), isequal(s1, s2), isequal(e1, e2), "
      "isequal(p1, p2), norm(a * c1 - eye(400), 1) < 1e-10])";
  ASSERT_EQ(runScriptText(&runner, text.data(), int32_t(text.size())), 0) << c.err;
  EXPECT_NE(c.err.find("OV memory expanded to "), std::string::npos);
  EXPECT_EQ(c.out, " T T T T T T\n");
  closeScriptRunner(&runner);
}

// ---- optimisation levels ----

const char corpus[] = R"(% a corpus of mixed statements
a = 3; b = 4.5; c = a * b - 2 / 4 + 2 .^ 3;
v = [1 2 3 4 5]; w = v .* 2 + 1; u = [v; w];
m = [1 2; 3 4]; n = m .* m + m; t = m .^ 2 - 1;
r = 1:0.5:3; e = [];
s = 'hello'; s2 = [s ' world'];
q = sprintf('%d-%s', 42, 'x');
1 + 2;
total = 0;
for k = 1:10
  if rem(k, 2) == 0
    total = total + k;
  elseif k == 5
    total = total - 1;
  else
    total = total + 0.5;
  end
end
i = 0; acc = 1;
while i < 6
  i = i + 1;
  if i == 4, continue; end
  acc = acc * i;
end
if 1 > 2, dead = 1; end
if 1, alive = 2; end
switch mod(17, 5)
  case 1, z = 10;
  case 2, z = 20;
  otherwise, z = 30;
end
try
  error('corpus:fail', 'failed %d', 7);
catch
  msg = lasterr;
end
f = 1 + 2 * 3 - 4 / 2;
g = -(2 + 3) * 4;
h = (1 < 2) & (3 > 2) | false;
nested = 0;
for p = 1:3
  for p2 = 1:p
    nested = nested + p * p2;
  end
end
for k3 = 1:5
end
for k4 = 1:0
  never = 1;
end
ap = []; at = ''; am = [1 2]; ac = {}; as = struct('f', 0);
for k5 = 1:20
  ap = [ap, k5 * 2]; at = [at, 'xy', 'z']; am = [am; k5, -k5]; ac{end+1} = k5; as(end+1).f = k5;
end
ap = [ap, [], 7:9]; ai = int8([1 2]); ai = [ai, 3]; al = [true false]; al = [al; al];
ra = [1 -2; 3 4.5]; rb = 1:7; rc = {1, 'a', [2 3]}; rz = complex([1 2], [-3 4]);
ri = int16([4 5 6]); rn = ones(2, 3, 2); re = zeros(0, 3); rs = struct('f', {1, 2});
q1 = sum(ra); q2 = prod(ra); q3 = mean(rb); q4 = sum(rz); q5 = mean(rz); q6 = sum(ri);
q7 = sum(rn); q8 = mean(rn); q9 = sum(re); q10 = prod(re); q11 = sum([NaN -0; -0 -0]);
n1 = numel(rc); n2 = length(re); n3 = ndims(rn); n4 = size(rn); [n5, n6] = size(ra);
[n7, n8, n9] = size(rn); n10 = numel(rs); n11 = size(rs); n12 = length(rb) + numel(ra) * 2;
try, q12 = sum(rc); catch, m1 = lasterr; end
if 0, uv = 1; end
try, q13 = numel(uv); catch, m2 = lasterr; end
global gv
gv = [1 2 3]; q14 = sum(gv) + numel(gv);
disp(total)
acc
)";

// The base frame's variables: name -> the bytes of the value's block.
std::map<std::string, std::string> baseVariables(EngineContext* ctx) {
  std::map<std::string, std::string> vars;
  const int32_t* f = frameAt(ctx, 0);
  const char* names = reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
  for (int32_t i = 0; i < f[FrameSlotCount]; i++) {
    int32_t block = f[FrameHeaderWords + i];
    if (block <= 0) continue;
    const auto* data = reinterpret_cast<const char*>(variableBlockData(ctx, block));
    int32_t cells = reinterpret_cast<const int32_t*>(data)[1];
    std::string bytes(data, 12);  // flags, cells, info
    bytes.append(data + 16, 8 * size_t(cells));
    vars[std::string(names + 32 * i, strnlen(names + 32 * i, 32))] = bytes;
  }
  return vars;
}

struct LevelRun {
  int status = -1;
  Captured output;
  std::map<std::string, std::string> variables;
};

LevelRun runAtLevel(int level) {
  LevelRun run;
  RunnerOptions options = optionsFor(&run.output);
  options.optimizationLevel = level;
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) return run;
  run.status = runScriptText(&runner, corpus, int32_t(sizeof corpus - 1));
  run.variables = baseVariables(runner.ctx);
  closeScriptRunner(&runner);
  return run;
}

TEST(Runner, CorpusGivesTheSameVariablesAtLevelsZeroAndFour) {
  LevelRun plain = runAtLevel(0);
  LevelRun optimised = runAtLevel(4);
  ASSERT_EQ(plain.status, 0) << plain.output.err;
  ASSERT_EQ(optimised.status, 0) << optimised.output.err;
  EXPECT_EQ(plain.output.out, optimised.output.out);
  EXPECT_GE(plain.variables.size(), size_t(29));
  EXPECT_EQ(plain.variables.count("never"), size_t(0));
  EXPECT_EQ(plain.variables.count("dead"), size_t(0));
  for (const auto& [name, bytes] : plain.variables) {
    auto other = optimised.variables.find(name);
    ASSERT_NE(other, optimised.variables.end()) << name;
    EXPECT_EQ(other->second, bytes) << name;
  }
  EXPECT_EQ(plain.variables.size(), optimised.variables.size());
}

}  // namespace e2e_test
