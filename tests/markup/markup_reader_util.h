// Runs a format's own reader (pdflatex, xmllint, groff, unrtf) on converted
// text, in a folder of its own, and gives its status and output.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_path.h"

namespace markupreaders {

struct ReaderRun {
  int status;
  std::string output;  // standard output and error together
};

inline bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes `text` to a file of its own folder and runs `command` there on it.
inline ReaderRun readBack(const std::string& text, const std::string& file,
                          const std::string& command) {
  const std::string folder = testsupport::tempPath("reader_" + file);
  std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
  std::ofstream(folder + "/" + file, std::ios::binary) << text;
  const std::string line = "cd '" + folder + "' && " + command + " " + file + " </dev/null 2>&1";
  ReaderRun r{-1, ""};
  if (std::FILE* p = popen(line.c_str(), "r")) {
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.output.append(chunk, n);
    const int wait = pclose(p);
    r.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  }
  std::system(("rm -rf '" + folder + "'").c_str());
  return r;
}

// A reader that must print nothing, run once on a batch of documents (each
// a file of one folder, named after the document); when it says anything,
// each document alone names the one at fault.
struct ReaderBatch {
  const char* extension;
  const char* command;
  int format;
  std::vector<std::pair<std::string, std::string>> documents;  // name, text

  void check() {
    if (documents.empty()) return;
    const std::string folder = testsupport::tempPath(std::string("batch_") + extension);
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    std::string files;
    for (size_t k = 0; k < documents.size(); k++) {
      const std::string file = "doc" + std::to_string(k) + "." + extension;
      std::ofstream(folder + "/" + file, std::ios::binary) << documents[k].second;
      files += " " + file;
    }
    std::string output;
    const std::string line = "cd '" + folder + "' && " + command + files + " </dev/null 2>&1";
    if (std::FILE* p = popen(line.c_str(), "r")) {
      char chunk[4096];
      size_t n = 0;
      while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) output.append(chunk, n);
      if (pclose(p) != 0 && output.empty()) output = "failed";
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    if (!output.empty()) {
      for (const auto& [name, text] : documents) {
        const ReaderRun run = readBack(text, std::string("doc.") + extension, command);
        EXPECT_EQ(run.status, 0) << command << ", document " << name << ": " << run.output;
        EXPECT_EQ(run.output, "") << command << ", document " << name << ":\n" << text;
      }
    }
    documents.clear();
  }
};

// The first error of a pdflatex log.
inline std::string latexErrors(const ReaderRun& run) {
  const size_t at = run.output.find("\n!");
  return run.output.substr(at == std::string::npos ? 0 : at + 1, 800);
}

// Compiles LaTeX text with pdflatex and gives the PDF's text (pdftotext,
// -layout keeping the columns when `layout`), or the errors of the log.
inline ReaderRun latexPdfTextOf(const std::string& latex, bool layout = false) {
  return readBack(
      latex, "doc.tex",
      std::string("{ pdflatex -halt-on-error -interaction=nonstopmode doc.tex >/dev/null "
                  "|| { grep -a -A4 '^!' doc.log; false; }; } && pdftotext ") +
          (layout ? "-layout " : "") + "doc.pdf - && true");
}

}  // namespace markupreaders

// Skips the test, with a note, where a reader is not installed.
#define SKIP_WITHOUT_READER(program)   \
  if (!markupreaders::onPath(program)) \
  GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh installs it)"
