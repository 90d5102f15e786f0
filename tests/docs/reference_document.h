// The reference under docs/ as the tests read it: entries are the "### name"
// headings; examples are the fenced blocks whose info string starts with
// "nuvex" or "ov", each optionally followed by an "output" block that shows
// what it prints (docs/README.md states the rules).
#pragma once

#include <string>
#include <vector>

namespace reference {

struct Entry {
  std::string name, file;
  int line = 0;
};

enum class ExampleKind { Script, Application, Shown };

struct Example {
  ExampleKind kind = ExampleKind::Script;
  std::string entry, file, source;
  int line = 0;  // of the opening fence
  // Words after the kind: nvx's options for an application; for a script,
  // "fails" (it must end with an error) and "windows" (it runs in a host
  // with figure windows).
  std::vector<std::string> words;
  bool fails = false, windows = false;
  // The output block after it, when there is one.
  bool shown = false;
  std::string output;
  int outputLine = 0, outputEnd = 0;  // lines of its opening and closing fences
};

// A paragraph of text outside code blocks (lines joined with blanks), one
// list item or one table row.
struct Paragraph {
  std::string text, file, entry;
  int line = 0;  // of its first line
};

// One quoted error of an Errors list: the call beside it and the message
// it must print. Context: a plain script; "in an application:" runs the call
// as a menu handler of a small application; "with figure windows:" in a
// script host with figure windows.
enum class ClaimContext { Script, Application, Windows };

struct ErrorClaim {
  std::string entry, file, call, message;
  int line = 0;
  ClaimContext context = ClaimContext::Script;
};

struct Document {
  std::vector<Entry> entries;
  std::vector<Example> examples;
  std::vector<Paragraph> paragraphs;
  std::vector<std::string> problems;  // broken fences and misplaced blocks, with their lines
};

// The error claims of the Errors sections (from a paragraph that begins
// with "Errors" to the next "Example" paragraph or heading): each list item
// "- `call` → "message" ..." is one; a quoted text elsewhere in a section,
// or an item of another form, is reported in `problems`.
std::vector<ErrorClaim> errorClaims(const Document& doc, std::vector<std::string>* problems);

// Reads one Markdown text; `file` names it in entries and problems.
void readReferenceText(const std::string& text, const std::string& file, Document* doc);
// Every .md file under `root`, in name order, named relative to `base`.
Document readReferenceFolder(const std::string& root, const std::string& base);

// What an example printed, as compared with its output block: trailing
// blanks of each line and blank lines at the end do not count.
std::string comparableOutput(const std::string& text);
// The lines where two outputs first differ, for a failure message.
std::string firstDifference(const std::string& shown, const std::string& printed);

// Rewrites the output blocks of `examples` in their files with `printed`
// (same order); the way to bring shown output up to date after a change.
bool rewriteOutputBlocks(const std::string& base, const std::vector<const Example*>& examples,
                         const std::vector<std::string>& printed);

}  // namespace reference
