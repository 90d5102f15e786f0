// End-to-end harness: Nuvex source run by the script runner in-process, with
// the exact text it writes to fd 1 and fd 2 and its exit status.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_path.h"
#include "tools/nvx/runner.h"

namespace e2e {

// What the runner wrote, split by descriptor.
struct Captured {
  std::string out, err;
};

inline void capture(int fd, const char* text, int length, void* data) {
  auto* c = static_cast<Captured*>(data);
  (fd == 1 ? c->out : c->err).append(text, size_t(length));
}

// Runner options whose writes land in c.
inline RunnerOptions optionsFor(Captured* c) {
  RunnerOptions options;
  options.write = capture;
  options.writeData = c;
  return options;
}

struct Outcome {
  int exit = -1;
  std::string out, err;
};

// What one runner (one engine) wrote over several texts, with each
// text's status.
struct TextsOutcome {
  std::vector<int> status;
  std::string out, err;
};

// Runs the texts one after the other in one runner, as successive command
// lines would, starting from areaBytes, with function files read from
// sourceDirectory (when given).
inline TextsOutcome runTexts(const std::vector<std::string>& texts,
                             int64_t areaBytes = RunnerOptions().initialAreaBytes,
                             const char* sourceDirectory = nullptr) {
  Captured c;
  RunnerOptions options = optionsFor(&c);
  options.initialAreaBytes = areaBytes;
  if (sourceDirectory != nullptr) options.sourceDirectory = sourceDirectory;
  ScriptRunner runner;
  TextsOutcome o;
  if (openScriptRunner(&runner, options) != 0) return o;
  for (const std::string& t : texts)
    o.status.push_back(runScriptText(&runner, t.data(), int32_t(t.size())));
  closeScriptRunner(&runner);
  o.out = c.out;
  o.err = c.err;
  return o;
}

// A file name in the test temporary folder that belongs to this process:
// ctest runs tests as parallel processes, which must not share files.
using testsupport::tempPath;

// The tool with these arguments after "nvx"; input feeds standard input,
// areaBytes sizes the engine's first block.
inline Outcome runTool(std::vector<const char*> args, FILE* input = nullptr,
                       int64_t areaBytes = RunnerOptions().initialAreaBytes) {
  Captured c;
  args.insert(args.begin(), "nvx");
  RunnerOptions options = optionsFor(&c);
  options.initialAreaBytes = areaBytes;
  Outcome o;
  o.exit = runNvxCommand(int(args.size()), args.data(), options, input);
  o.out = c.out;
  o.err = c.err;
  return o;
}

// The tool with these arguments, its block growing to `limit` bytes at most.
inline Outcome runLimited(std::vector<const char*> args, int64_t limit) {
  Captured c;
  RunnerOptions options = optionsFor(&c);
  options.maxBlockBytes = limit;
  args.insert(args.begin(), "nvx");
  Outcome o;
  o.exit = runNvxCommand(int(args.size()), args.data(), options, nullptr);
  o.out = c.out;
  o.err = c.err;
  return o;
}

// How many times the text holds the part (0 for an empty part).
inline int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = part.empty() ? std::string::npos : text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    n++;
  return n;
}

// The source given with -e.
inline Outcome runSource(const char* source) { return runTool({"-e", source}); }

// What `nvx --list` prints for the display list that source builds.
inline Outcome listing(const char* source, int64_t areaBytes = RunnerOptions().initialAreaBytes) {
  return runTool({"--list", "-e", source}, nullptr, areaBytes);
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

#ifdef NVX_SOURCE_DIR
// The rows of a stored reference table under tests/tools/nvx/data: its
// tab-separated lines that have `columns` cells.
inline std::vector<std::vector<std::string>> readDataTable(const std::string& name,
                                                           size_t columns) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/tests/tools/nvx/data/" + name);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    if (cells.size() == columns) rows.push_back(cells);
  }
  return rows;
}
#endif

// The numbers of a line of text, read until the first that is not one.
inline std::vector<double> numbersIn(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  double x;
  while (in >> x) out.push_back(x);
  return out;
}

inline std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// A program and the text it displays (or, for error tables, a part of the
// error message).
struct Case {
  const char* source;
  const char* out;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

// What a run wrote to fd 2 besides the kernel's report of each growth of
// its block ("OV memory expanded to ...", not an error).
inline std::string withoutGrowthMessages(const std::string& err) {
  static const std::string growth = "OV memory expanded to ";
  std::string kept;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(at, growth.size(), growth) != 0) kept.append(err, at, end - at);
    at = end;
  }
  return kept;
}

// The case's program runs without error and writes exactly its text.
inline void expectWritesExactly(const Case& c) {
  Outcome o = runSource(c.source);
  EXPECT_EQ(withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, c.out);
}

// The case's program fails (exit status 1) with its text in the error
// message.
inline void expectFailsWith(const Case& c) {
  Outcome o = runSource(c.source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find(c.out), std::string::npos) << o.err;
}

// A program's output in both linear-algebra modes: LAPACK and the engine's own.
inline void expectInBothModes(const std::string& source, const std::string& out) {
  Outcome lapack = runTool({"-e", source.c_str()});
  EXPECT_EQ(lapack.out, out) << source << "\n" << lapack.err;
  Outcome own = runTool({"--no-lapack", "-e", source.c_str()});
  EXPECT_EQ(own.out, out) << "--no-lapack " << source << "\n" << own.err;
}

}  // namespace e2e
