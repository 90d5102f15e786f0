// The reference under docs/ against the built-ins the hosts register: every
// callable name of every table has a "### name" entry, every entry names a
// registered built-in, and every `nuvex` example runs without error in a
// fresh script runner. Names listed in docs/.pending are expected to lack
// an entry for now; they are counted, not failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bytecode/opcodes.h"
#include "host/host_builtin_tables.h"
#include "kernel/kernel_context.h"
#include "kernel/kernel_tables.h"
#include "tests/support/temp_path.h"
#include "tools/nvx/runner.h"

namespace reference_test {

namespace fs = std::filesystem;

const fs::path docsRoot = fs::path(NVX_SOURCE_DIR) / "docs";

// Names that a script can call: the listing of the context's tables.
void addCallableNames(EngineContext* ctx, std::set<std::string>* names) {
  for (int32_t n = 0;; n++) {
    const char* name = getNthFunctionName(ctx, n, nullptr, nullptr);
    if (name == nullptr) break;
    names->insert(name);
  }
}

// Every built-in a user meets: the script runner's (engine, numerics,
// kernel, figures, clock, environment, files), the packed runtime's (its
// console, dialogs and LAPACK sections) and the figure-window table that
// the window hosts add.
std::set<std::string> registeredNames() {
  std::set<std::string> names;
  ScriptRunner runner;
  EXPECT_EQ(openScriptRunner(&runner, RunnerOptions()), 0);
  if (runner.ctx != nullptr) addCallableNames(runner.ctx, &names);
  closeScriptRunner(&runner);
  RuntimeHost host{8 << 20, 64 << 20};
  HostBuiltinTables tables;
  EXPECT_EQ(installHostBuiltinTables(&host, &tables), 0);
  if (host.kernel.kernel != nullptr) addCallableNames(getKernelEngine(host.kernel.kernel), &names);
  for (const BuiltinRecord* r = kernelFigureTable; r->name[0] != 0; r++)
    if (std::isalpha(static_cast<unsigned char>(r->name[0])) || r->name[0] == '_')
      names.insert(r->name);
  return names;
}

struct Entry {
  std::string name, file;
  int line = 0;
};

struct Example {
  std::string entry, file, source;
  int line = 0;  // of the opening fence
};

struct Reference {
  std::vector<Entry> entries;
  std::vector<Example> examples;
  std::vector<std::string> problems;  // malformed headings and fences
};

std::string relativeName(const fs::path& file) {
  return fs::relative(file, fs::path(NVX_SOURCE_DIR)).string();
}

// Entries are the level-3 headings; examples are the blocks fenced with the
// info string "nuvex" ("nuvex-norun" blocks are shown, not run).
void readDocument(const fs::path& file, Reference* ref) {
  std::ifstream in(file);
  std::string name = relativeName(file), line, current = "(no entry)";
  Example* open = nullptr;
  bool inOtherFence = false;
  for (int number = 1; std::getline(in, line); number++) {
    if (open != nullptr || inOtherFence) {
      if (line.rfind("```", 0) == 0) {
        open = nullptr;
        inOtherFence = false;
      } else if (open != nullptr) {
        open->source += line + "\n";
      }
      continue;
    }
    if (line.rfind("```", 0) == 0) {
      if (line == "```nuvex") {
        ref->examples.push_back({current, name, "", number});
        open = &ref->examples.back();
      } else {
        inOtherFence = true;
      }
    } else if (line.rfind("### ", 0) == 0) {
      current = line.substr(4);
      ref->entries.push_back({current, name, number});
    }
  }
  if (open != nullptr || inOtherFence)
    ref->problems.push_back(name + ": a code block is not closed");
}

Reference readReference() {
  Reference ref;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(docsRoot))
    if (e.is_regular_file() && e.path().extension() == ".md") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) readDocument(f, &ref);
  return ref;
}

// docs/.pending: names whose entries are being written elsewhere.
std::set<std::string> pendingNames() {
  std::set<std::string> names;
  std::ifstream in(docsRoot / ".pending");
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.insert(line);
  return names;
}

bool isLanguageDocument(const std::string& file) { return file == "docs/application-language.md"; }

TEST(Reference, EveryRegisteredBuiltinHasOneEntry) {
  std::set<std::string> registered = registeredNames();
  ASSERT_GT(registered.size(), 550u);
  Reference ref = readReference();
  for (const std::string& p : ref.problems) ADD_FAILURE() << p;
  std::map<std::string, const Entry*> documented;
  for (const Entry& e : ref.entries) {
    if (isLanguageDocument(e.file)) continue;
    if (registered.count(e.name) == 0)
      ADD_FAILURE() << e.file << ":" << e.line << ": '" << e.name
                    << "' is no registered built-in (an entry heading is exactly the name)";
    auto [at, fresh] = documented.emplace(e.name, &e);
    if (!fresh)
      ADD_FAILURE() << e.file << ":" << e.line << ": '" << e.name << "' has an entry already at "
                    << at->second->file << ":" << at->second->line;
  }
  std::set<std::string> pending = pendingNames();
  std::vector<std::string> missing;
  int expectedMissing = 0;
  for (const std::string& name : registered) {
    if (documented.count(name) != 0) continue;
    if (pending.count(name) != 0)
      expectedMissing++;
    else
      missing.push_back(name);
  }
  std::ostringstream list;
  for (const std::string& name : missing) list << " " << name;
  EXPECT_TRUE(missing.empty()) << missing.size()
                               << " registered built-ins have no entry:" << list.str();
  std::printf("%zu registered built-ins, %zu entries, %d listed in docs/.pending without one\n",
              registered.size(), documented.size(), expectedMissing);
}

std::string dropGrowthMessages(const std::string& err) {
  std::istringstream in(err);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("OV memory expanded to ", 0) != 0) kept += line + "\n";
  return kept;
}

void collectErrors(int fd, const char* text, int length, void* data) {
  if (fd == 2) static_cast<std::string*>(data)->append(text, size_t(length));
}

// Each example runs in a fresh runner, inside a folder of its own so that
// the files an example writes go away with it.
TEST(Reference, EveryExampleRuns) {
  Reference ref = readReference();
  ASSERT_FALSE(ref.examples.empty());
  fs::path folder = testsupport::tempPath("reference_examples");
  fs::create_directories(folder);
  fs::path previous = fs::current_path();
  fs::current_path(folder);
  for (const Example& x : ref.examples) {
    std::string errors;
    RunnerOptions options;
    options.write = collectErrors;
    options.writeData = &errors;
    ScriptRunner runner;
    int status = openScriptRunner(&runner, options);
    if (status == 0) status = runScriptText(&runner, x.source.data(), int32_t(x.source.size()));
    closeScriptRunner(&runner);
    if (status != 0)
      ADD_FAILURE() << x.file << ":" << x.line << ": the example of '" << x.entry
                    << "' fails with status " << status << ":\n"
                    << dropGrowthMessages(errors);
  }
  fs::current_path(previous);
  fs::remove_all(folder);
}

}  // namespace reference_test
