// The reference under docs/ against the system: every callable name of
// every table has one "### name" entry and every entry names a registered
// built-in; every example runs (scripts in a fresh script runner, application
// files through `nvx --app`) and prints exactly the output its entry shows.
// NVX_REFERENCE_UPDATE=1 rewrites the shown output blocks with what the
// examples print instead of comparing (review the difference before keeping
// it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bytecode/opcodes.h"
#include "host/host_builtin_tables.h"
#include "kernel/kernel_context.h"
#include "kernel/kernel_tables.h"
#include "tests/docs/presented_names.h"
#include "tests/docs/reference_document.h"
#include "tests/support/temp_path.h"
#include "tools/nvx/runner.h"

namespace reference_test {

namespace fs = std::filesystem;
using reference::Document;
using reference::Example;
using reference::ExampleKind;

const fs::path sourceRoot = fs::path(NVX_SOURCE_DIR);
const fs::path docsRoot = sourceRoot / "docs";

Document readDocs() {
  return reference::readReferenceFolder(docsRoot.string(), sourceRoot.string());
}

// The reference and the README, whose first script and first application
// are examples as the reference's are.
Document readDocsAndReadme() {
  Document doc = readDocs();
  std::ifstream readme(sourceRoot / "README.md", std::ios::binary);
  reference::readReferenceText(
      std::string(std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()),
      "README.md", &doc);
  return doc;
}

// Names that a script can call: the listing of the context's tables.
void addCallableNames(EngineContext* ctx, std::set<std::string>* names) {
  for (int32_t n = 0;; n++) {
    const char* name = getNthFunctionName(ctx, n, nullptr, nullptr);
    if (name == nullptr) break;
    names->insert(name);
  }
}

// Every built-in a user meets, by where it comes from: the script runner's
// tables (engine, numerics, kernel, figures, the runner's clock, environment
// and files), the packed runtime's (its console, dialogs and LAPACK
// sections) and the figure-window table.
struct Registered {
  std::set<std::string> runner, runtime, figureWindows, all;
};

Registered registeredNames() {
  Registered r;
  ScriptRunner runner;
  EXPECT_EQ(openScriptRunner(&runner, RunnerOptions()), 0);
  if (runner.ctx != nullptr) addCallableNames(runner.ctx, &r.runner);
  closeScriptRunner(&runner);
  RuntimeHost host{8 << 20, 64 << 20};
  HostBuiltinTables tables;
  EXPECT_EQ(installHostBuiltinTables(&host, &tables), 0);
  if (host.kernel.kernel != nullptr)
    addCallableNames(getKernelEngine(host.kernel.kernel), &r.runtime);
  for (const BuiltinRecord* b = kernelFigureTable; b->name[0] != 0; b++)
    if (std::isalpha(static_cast<unsigned char>(b->name[0])) || b->name[0] == '_')
      r.figureWindows.insert(b->name);
  for (const auto* part : {&r.runner, &r.runtime, &r.figureWindows})
    r.all.insert(part->begin(), part->end());
  return r;
}

bool isLanguageDocument(const std::string& file) { return file == "docs/application-language.md"; }

// Each name has one entry and each entry names something registered. A
// listing that lost a table fails here too: the entries of its names would
// name nothing registered.
TEST(Reference, EveryRegisteredBuiltinHasOneEntry) {
  const Registered registered = registeredNames();
  EXPECT_FALSE(registered.runner.empty());
  EXPECT_FALSE(registered.runtime.empty());
  EXPECT_FALSE(registered.figureWindows.empty());
  Document doc = readDocs();
  for (const std::string& p : doc.problems) ADD_FAILURE() << p;
  std::map<std::string, const reference::Entry*> documented;
  for (const reference::Entry& e : doc.entries) {
    if (isLanguageDocument(e.file)) continue;
    if (registered.all.count(e.name) == 0) {
      ADD_FAILURE() << e.file << ":" << e.line << ": '" << e.name
                    << "' is no registered built-in (an entry heading is exactly the name)";
    }
    auto [at, fresh] = documented.emplace(e.name, &e);
    if (!fresh) {
      ADD_FAILURE() << e.file << ":" << e.line << ": '" << e.name << "' has an entry already at "
                    << at->second->file << ":" << at->second->line;
    }
  }
  std::ostringstream missing;
  int count = 0;
  for (const std::string& name : registered.all)
    if (documented.count(name) == 0) {
      missing << " " << name;
      count++;
    }
  EXPECT_EQ(count, 0) << "registered built-ins without an entry:" << missing.str();
}

// Every name the reference and the README present as a built-in exists:
// besides the headings, the first cell of a table row, a list of code
// spans that names a built-in ("`disp`, `fprintf`") and a function an
// example calls without defining it. Prose that only mentions a name
// ("there is no `printf`") presents nothing.
TEST(Reference, EveryNamePresentedAsABuiltinExists) {
  const Registered registered = registeredNames();
  auto isBuiltin = [&](const std::string& name) { return registered.all.count(name) > 0; };
  Document doc = readDocsAndReadme();
  for (const reference::Paragraph& p : doc.paragraphs) {
    std::vector<std::string> names = reference::listedNames(p.text, isBuiltin);
    std::string row = reference::tableRowName(p.text);
    if (!row.empty()) names.push_back(row);
    for (const std::string& name : names)
      if (!isBuiltin(name)) {
        ADD_FAILURE() << p.file << ":" << p.line << ": '" << name
                      << "' is presented as a built-in and is none";
      }
  }
  for (const Example& x : doc.examples)
    for (const std::string& name : reference::calledNames(x.source))
      if (!isBuiltin(name)) {
        ADD_FAILURE() << x.file << ":" << x.line << ": the example calls '" << name
                      << "', which is no built-in and which it does not define";
      }
}

// The rules of presentation on small texts: what presents a name and what
// only mentions it, and what an example defines.
TEST(Reference, PresentedNamesAreReadAsTheReaderReadsThem) {
  auto isBuiltin = [](const std::string& name) { return name == "disp" || name == "fprintf"; };
  using Names = std::vector<std::string>;
  EXPECT_EQ(reference::listedNames("display (`disp`, `printf`) goes out", isBuiltin),
            (Names{"disp", "printf"}));
  EXPECT_EQ(reference::listedNames("(`disp(x)` and `fprintf`); then (`a`, `b`)", isBuiltin),
            (Names{"disp", "fprintf"}));
  EXPECT_EQ(reference::listedNames("as in `title`, `disp` or `x(k)`", isBuiltin), Names{});
  EXPECT_EQ(reference::listedNames("(there is no `printf`)", isBuiltin), Names{});
  EXPECT_EQ(reference::listedNames("`variables`, `_implicit` (in `define`)", isBuiltin), Names{});
  EXPECT_EQ(reference::listedNames("`disp`, `'norm'`", isBuiltin), Names{});
  EXPECT_EQ(reference::tableRowName("| `printf` | writes |"), "printf");
  EXPECT_EQ(reference::tableRowName("| `'norm'`, `'normal'` | mean |"), "");
  EXPECT_EQ(reference::calledNames("x = zeros(2);\ny = x(1) + f(2); % g(1)\ns = 'h(1)';\n"
                                   "function r = f(a)\n  r = a';\nendfunction\n"
                                   "[p, q] = deal(1, 2); p(1); q.w(3); k(\"s(\");\n"),
            (Names{"zeros", "deal", "k"}));
  EXPECT_EQ(reference::calledNames("variables a, b\ninit a = two(b)\ndraw plot(a(1))\n"
                                   "for i = 1:3\n  i(1);\nend\n"),
            (Names{"two", "plot"}));
}

// What an example writes to descriptors 1 and 2, in the order written.
void capture(int, const char* text, int length, void* data) {
  static_cast<std::string*>(data)->append(text, size_t(length));
}

// Growth messages tell how the block grew, which depends on the build.
std::string dropGrowthMessages(const std::string& text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("OV memory expanded to ", 0) != 0) kept += line + "\n";
  return kept;
}

// A host's figure windows, as far as the figure-window built-ins need them:
// windows are made, and told of their titles and redraws; no size is known.
bool createWindow(KernelContext*, int32_t instance, int32_t* window, void*) {
  *window = 100 + instance;
  return true;
}
bool notifyWindow(KernelContext*, int32_t, int code, int, void*, int32_t, void*) {
  return code != 's' && code != 115;
}

struct ExampleRun {
  bool ok = false;
  std::string printed;
};

ExampleRun runScript(const Example& x) {
  ExampleRun r;
  RunnerOptions options;
  options.write = capture;
  options.writeData = &r.printed;
  ScriptRunner runner;
  int status = openScriptRunner(&runner, options);
  if (status == 0 && x.windows)
    status = setFigureWindowCallbacks(runner.handle.kernel, createWindow, notifyWindow, nullptr);
  if (status == 0) status = runScriptText(&runner, x.source.data(), int32_t(x.source.size()));
  closeScriptRunner(&runner);
  r.ok = (status == 0) != x.fails;
  return r;
}

// An application example is a whole application file: loaded, initialised
// and drawn by nvx --app with the options after "ov".
ExampleRun runApplication(const Example& x) {
  ExampleRun r;
  {
    std::ofstream file("example.ov", std::ios::binary);
    file << x.source;
  }
  std::vector<const char*> args{"nvx", "--app", "example.ov"};
  for (const std::string& w : x.words) args.push_back(w.c_str());
  RunnerOptions options;
  options.write = capture;
  options.writeData = &r.printed;
  r.ok = runNvxCommand(int(args.size()), args.data(), options, nullptr) == 0;
  return r;
}

std::string kindText(const Example& x) {
  if (x.kind == ExampleKind::Application) return "the application of";
  return x.fails ? "the failing example of" : "the example of";
}

// Empties the current folder.
void removeFilesHere() {
  for (const auto& e : fs::directory_iterator(fs::current_path())) fs::remove_all(e.path());
}

// The examples run in a folder of their own, emptied after each, so that
// the files one writes are not there for the next.
TEST(Reference, EveryExampleRunsAndPrintsWhatItsEntryShows) {
  Document doc = readDocsAndReadme();
  ASSERT_FALSE(doc.examples.empty());
  const auto inReadme = [](const Example& x) { return x.file == "README.md"; };
  EXPECT_EQ(std::count_if(doc.examples.begin(), doc.examples.end(), inReadme), 2)
      << "the README's first script and first application";
  const bool update = std::getenv("NVX_REFERENCE_UPDATE") != nullptr;
  const fs::path folder = testsupport::tempPath("reference_examples");
  const fs::path previous = fs::current_path();
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  std::vector<const Example*> changed;
  std::vector<std::string> printedOutputs;
  for (const Example& x : doc.examples) {
    if (x.kind == ExampleKind::Shown) continue;
    const ExampleRun r = x.kind == ExampleKind::Script ? runScript(x) : runApplication(x);
    if (!fs::is_empty(fs::current_path())) removeFilesHere();
    const std::string printed = reference::comparableOutput(dropGrowthMessages(r.printed));
    const std::string where =
        x.file + ":" + std::to_string(x.line) + ": " + kindText(x) + " '" + x.entry + "'";
    if (!r.ok) {
      ADD_FAILURE() << where << (x.fails ? " ends without an error" : " fails") << ":\n" << printed;
      continue;
    }
    if (!x.shown) continue;
    const std::string shown = reference::comparableOutput(x.output);
    if (shown == printed) continue;
    if (update) {
      changed.push_back(&x);
      printedOutputs.push_back(printed);
      continue;
    }
    ADD_FAILURE() << where << " prints other than its entry shows ("
                  << reference::firstDifference(shown, printed) << "); it prints:\n"
                  << printed << "(NVX_REFERENCE_UPDATE=1 rewrites the shown output)";
  }
  fs::current_path(previous);
  fs::remove_all(folder);
  if (!changed.empty()) {
    EXPECT_TRUE(reference::rewriteOutputBlocks(sourceRoot.string(), changed, printedOutputs));
    std::printf("rewrote %zu output blocks under docs/\n", changed.size());
  }
}

// What a claim's call printed, its blanks and line breaks as single blanks
// as in the reference's text.
std::string joinedBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// The application that a claim "in an application:" runs in: its call is
// the menu handler "Call"; it declares a variable v and a public handler
// "h" that is no call of a function, and no title or help.
ExampleRun runClaim(const reference::ErrorClaim& c) {
  Example x;
  if (c.context == reference::ClaimContext::Application) {
    x.kind = ExampleKind::Application;
    x.source = "variables v\npublichandler \"h\" v + 1\nmenu \"Call\" " + c.call + "\n";
    x.words = {"--menu", "Call"};
    return runApplication(x);
  }
  x.source = c.call + "\n";
  x.fails = true;
  x.windows = c.context == reference::ClaimContext::Windows;
  return runScript(x);
}

// Every quoted error of the reference beside the call that gives it: the
// call fails and prints the message.
TEST(Reference, EveryQuotedErrorIsWhatItsCallPrints) {
  Document doc = readDocs();
  std::vector<std::string> problems;
  const std::vector<reference::ErrorClaim> claims = reference::errorClaims(doc, &problems);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  ASSERT_FALSE(claims.empty());
  const fs::path folder = testsupport::tempPath("reference_errors");
  const fs::path previous = fs::current_path();
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  for (const reference::ErrorClaim& c : claims) {
    ExampleRun r = runClaim(c);
    if (!fs::is_empty(fs::current_path())) removeFilesHere();
    const std::string printed = joinedBlanks(r.printed);
    const bool failed = c.context == reference::ClaimContext::Application ? !r.ok : r.ok;
    if (!failed || printed.find(c.message) == std::string::npos)
      ADD_FAILURE() << c.file << ":" << c.line << ": '" << c.entry << "': " << c.call
                    << (failed ? " prints other than" : " does not fail with") << " \"" << c.message
                    << "\"; it prints:\n"
                    << r.printed;
  }
  fs::current_path(previous);
  fs::remove_all(folder);
}

// The rules of the blocks, on a small document: what is an example, what
// its output, and what is reported as misplaced.
TEST(Reference, BlocksAreReadByTheirInfoWords) {
  const std::string text =
      "### a\n```nuvex\nx = 1\n```\n\n```output\nx =\n     1\n```\n"
      "### b\n```ov --menu \"Two words\"\ntitle \"T\"\n```\n"
      "```nuvex fails windows\nfigure(9)\n```\nText between.\n```output\nlost\n```\n"
      "### c\n```nuvex-norun\nquit\n```\n```output\nnone\n```\n"
      "```nuvex slowly\n```\n```nuvex-later\n```\n```text\nplain\n```\n```nuvex\nopen\n";
  Document doc;
  reference::readReferenceText(text, "t.md", &doc);
  ASSERT_EQ(doc.entries.size(), 3u);
  ASSERT_EQ(doc.examples.size(), 6u);
  const Example& a = doc.examples[0];
  EXPECT_EQ(a.entry, "a");
  EXPECT_EQ(a.source, "x = 1\n");
  EXPECT_TRUE(a.shown);
  EXPECT_EQ(a.output, "x =\n     1\n");
  EXPECT_EQ(a.outputLine, 6);
  EXPECT_EQ(a.outputEnd, 9);
  const Example& app = doc.examples[1];
  EXPECT_EQ(app.kind, ExampleKind::Application);
  EXPECT_EQ(app.words, (std::vector<std::string>{"--menu", "Two words"}));
  EXPECT_FALSE(app.shown);
  const Example& failing = doc.examples[2];
  EXPECT_TRUE(failing.fails && failing.windows);
  EXPECT_FALSE(failing.shown);
  EXPECT_EQ(doc.examples[3].kind, ExampleKind::Shown);
  const std::vector<std::string> problems = {
      "t.md:18: an output block must follow an example",
      "t.md:25: an example that is not run shows no output",
      "t.md:28: unknown word 'slowly' after nuvex",
      "t.md:30: unknown example kind 'nuvex-later'",
      "t.md:35: a code block is not closed",
  };
  EXPECT_EQ(doc.problems, problems);
  EXPECT_EQ(reference::comparableOutput("a  \nb\n\n\n"), "a\nb\n");
  EXPECT_EQ(reference::firstDifference("a\nb\n", "a\nc\n"),
            "output line 2: the entry shows 'b', the example prints 'c'");
}

// The rules of the Errors lists, on a small document: items with their
// contexts and continued lines, and what is reported.
TEST(Reference, ErrorClaimsAreReadFromTheErrorsLists) {
  const std::string text =
      "### a\nA \"quoted\" word outside Errors.\n\nErrors:\n\n"
      "- `inv([1 2])` \u2192 \"Bad\n  size\" for a row.\n"
      "- in an application: `ovtitle` \u2192 \"Undefined element\".\n\n"
      "Between the lists.\n\n- with figure windows: `figure(9)` \u2192 \"Invalid figure ID\".\n"
      "- `f(1)` gives \"Wrong type\".\n\nExample:\n\n- `g` \u2192 \"not an error claim\"\n"
      "### b\nErrors: \"Bad size\" for a matrix.\n";
  Document doc;
  reference::readReferenceText(text, "t.md", &doc);
  std::vector<std::string> problems;
  const std::vector<reference::ErrorClaim> claims = reference::errorClaims(doc, &problems);
  ASSERT_EQ(claims.size(), 3u);
  EXPECT_EQ(claims[0].call, "inv([1 2])");
  EXPECT_EQ(claims[0].message, "Bad size");
  EXPECT_EQ(claims[0].entry, "a");
  EXPECT_EQ(claims[0].line, 6);
  EXPECT_EQ(claims[1].context, reference::ClaimContext::Application);
  EXPECT_EQ(claims[1].call, "ovtitle");
  EXPECT_EQ(claims[2].context, reference::ClaimContext::Windows);
  EXPECT_EQ(claims[2].message, "Invalid figure ID");
  const std::vector<std::string> expected = {
      "t.md:13: an error is listed as \"- `call` \u2192 \"message\" ...\"",
      "t.md:19: a quoted message needs its call (a list item \"- `call` \u2192 \"message\" ...\")",
  };
  EXPECT_EQ(problems, expected);
  EXPECT_EQ(joinedBlanks(" a\n\n b \t"), "a b ");
}

}  // namespace reference_test
