#include "tests/support/address_limit_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmed(const std::string& line) {
  size_t from = line.find_first_not_of(" \t\r");
  if (from == std::string::npos) return "";
  return line.substr(from, line.find_last_not_of(" \t\r") - from + 1);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(trimmed(line));
  return all;
}

// One limit's run: the command under the limit (it may name the limit as
// $k), killed after 60 s, its status kept in K.rc.
const char limitScript[] =
    "k=$1; d=$2; export k\n"
    "if [ \"$3\" = pipe ]; then\n"
    "  { (ulimit -v $k && exec timeout -s KILL 60 sh -c \"$LIMIT_COMMAND\") 2>&1;"
    " echo $? >\"$d/$k.rc\"; } | cat >\"$d/$k.out\"\n"
    "else\n"
    "  (ulimit -v $k && exec timeout -s KILL 60 sh -c \"$LIMIT_COMMAND\")"
    " >\"$d/$k.out\" 2>\"$d/$k.err\"\n"
    "  echo $? >\"$d/$k.rc\"\n"
    "fi\n";

}  // namespace

std::vector<LimitRun> runUnderAddressLimits(const std::string& command, const std::string& folder,
                                            int64_t first, int64_t step, int64_t last,
                                            bool throughPipe) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string script = folder + "/limit.sh", list = folder + "/limits";
  std::ofstream(script) << limitScript;
  {
    std::ofstream out(list);
    for (int64_t k = first; k <= last; k += step) out << k << "\n";
  }
  setenv("LIMIT_COMMAND", command.c_str(), 1);
  // The shells' own reports of the kills inside exec go to a file.
  const std::string line = "cd '" + folder + "' && xargs -P 4 -I K sh '" + script + "' K '" +
                           folder + "' " + (throughPipe ? "pipe" : "file") + " <'" + list +
                           "' 2>'" + folder + "/shell.err'";
  EXPECT_EQ(std::system(line.c_str()), 0) << line;
  std::vector<LimitRun> runs;
  for (int64_t k = first; k <= last; k += step) {
    const std::string base = folder + "/" + std::to_string(k);
    LimitRun run;
    run.kibibytes = k;
    std::string rc = readWhole(base + ".rc");
    run.status = rc.empty() ? -1 : std::atoi(rc.c_str());
    run.out = readWhole(base + ".out");
    if (!throughPipe) run.err = readWhole(base + ".err");
    runs.push_back(std::move(run));
  }
  return runs;
}

std::vector<std::string> messageLines(const std::string& text, const std::string& expected) {
  const std::vector<std::string> normal = lines(expected);
  std::vector<std::string> messages;
  for (const std::string& line : lines(text)) {
    if (line.empty() || line.rfind("OV memory expanded to ", 0) == 0) continue;
    if (std::find(normal.begin(), normal.end(), line) != normal.end()) continue;
    messages.push_back(line);
  }
  return messages;
}

int64_t expectEachLimitEndsCleanly(const std::vector<LimitRun>& runs, const std::string& expected,
                                   int64_t imageKibibytes) {
  // The loader itself may crash under a limit at which it refuses a little
  // higher up: up to its last refusal a signal is the loader's too.
  int64_t lastRefusal = 0;
  for (const LimitRun& run : runs)
    if (run.status == 127) lastRefusal = run.kibibytes;
  int64_t loaded = 0;
  for (const LimitRun& run : runs) {
    const std::string said = run.out + run.err;
    // The shell may say how the kill inside exec ended its child.
    const bool system =
        run.status == 127 ||
        (run.status > 128 && (run.kibibytes <= imageKibibytes || run.kibibytes < lastRefusal));
    if (loaded == 0 && system) continue;
    if (loaded == 0) loaded = run.kibibytes;
    SCOPED_TRACE("ulimit -v " + std::to_string(run.kibibytes));
    const std::vector<std::string> messages = messageLines(said, expected);
    if (run.status == 0) {
      EXPECT_TRUE(messages.empty()) << said;
      EXPECT_NE(trimmed(run.out).find(trimmed(expected)), std::string::npos) << said;
    } else {
      EXPECT_EQ(run.status, 1) << said;
      EXPECT_EQ(messages.size(), 1u) << said;
    }
  }
  return loaded;
}

int64_t sweepAddressLimits(const std::string& command, const std::string& program,
                           const std::string& folder, const std::string& expected,
                           int64_t topMebibytes) {
  // The program's file and its stack: below that exec itself fails.
  const int64_t image = int64_t(std::filesystem::file_size(program) >> 10) + 2048;
  const int64_t loaded = expectEachLimitEndsCleanly(
      runUnderAddressLimits(command, folder + "/coarse", 2048, 2048, topMebibytes << 10, false),
      expected, image);
  EXPECT_GT(loaded, 0) << command << " ran under no limit up to " << topMebibytes << " MiB";
  if (loaded == 0) return 0;
  // The first limit it runs at lies within the last 2 MiB step.
  const int64_t from = std::max<int64_t>(2048, loaded - 3072);
  const int64_t fineEnd = from + (7 << 10), wideEnd = from + (31 << 10);
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "through a pipe" : "to files");
    // The pipe's runs fall between the files' ones.
    const int64_t start = from + (pipe ? 10 : 0);
    const int64_t first = expectEachLimitEndsCleanly(
        runUnderAddressLimits(command, folder + "/fine", start, 20, fineEnd, pipe), expected,
        image);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, loaded);
    expectEachLimitEndsCleanly(
        runUnderAddressLimits(command, folder + "/wide", fineEnd + 128, 128, wideEnd, pipe),
        expected, image);
  }
  return loaded;
}

}  // namespace testsupport
