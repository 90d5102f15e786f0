/*
 * Reads Markdown reference files into a Document and checks or updates the example output they
 * show. A Reader takes each file line by line, switching between prose and code blocks, and stores
 * headings, paragraphs and examples with their line numbers; faults in the text become problem
 * messages and do not stop the reading. errorClaims then works on the stored paragraphs alone.
 * rewriteOutputBlocks goes back to the files by the stored line numbers, so they must not change
 * between reading and rewriting.
 */
#include "tests/docs/reference_document.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace reference {

namespace {

namespace fs = std::filesystem;

bool isFence(const std::string& line) { return line.rfind("```", 0) == 0; }

// The carriage return is included so that an empty line of a CR LF file still ends a paragraph.
bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The words of an info string; double quotes group blanks into one word.
std::vector<std::string> infoWords(const std::string& info) {
  std::vector<std::string> words;
  std::string word;
  // `any` records that a word has begun even if it has no characters, so a pair of quotes alone
  // yields an empty word. The info string nuvex "a b" c gives three words.
  bool quoted = false, any = false;
  for (char c : info) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

std::string at(const std::string& file, int line) { return file + ":" + std::to_string(line); }

// Holds the state for one file. outputOf points into the document's examples; it is used only
// while an output block is open, and no example is added during that time because open() runs only
// from the Text state.
struct Reader {
  Document* doc;
  std::string file, entry = "(no entry)";
  enum { Text, InExample, InOutput, InOther } state = Text;
  int lastExample = -1;  // an output block may follow it
  bool onlyBlanksSince = false;
  int openLine = 0;
  Example* outputOf = nullptr;  // the example whose output block is open

  // An opening fence: an example, its output, or any other block.
  void open(const std::string& info, int number) {
    openLine = number;
    std::vector<std::string> words = infoWords(info);
    const std::string kind = words.empty() ? "" : words[0];
    if (kind == "output") {
      // Accepting an output block resets lastExample, so a second block after the same example is
      // reported here. A refused block still goes to InOther, which keeps its lines out of the
      // prose.
      if (lastExample < 0 || !onlyBlanksSince) {
        doc->problems.push_back(at(file, number) + ": an output block must follow an example");
      } else if (doc->examples[size_t(lastExample)].kind == ExampleKind::Shown) {
        doc->problems.push_back(at(file, number) + ": an example that is not run shows no output");
      } else {
        outputOf = &doc->examples[size_t(lastExample)];
        outputOf->shown = true;
        outputOf->outputLine = number;
        state = InOutput;
        lastExample = -1;
        return;
      }
      state = InOther;
      return;
    }
    lastExample = -1;
    if (kind != "nuvex" && kind != "ov" && kind != "nuvex-norun") {
      // Kinds that merely begin like a known one are reported; blocks of any other kind are
      // skipped without a message.
      if (kind.rfind("nuvex", 0) == 0 || kind.rfind("ov", 0) == 0)
        doc->problems.push_back(at(file, number) + ": unknown example kind '" + kind + "'");
      state = InOther;
      return;
    }
    Example x;
    x.kind = kind == "ov"      ? ExampleKind::Application
             : kind == "nuvex" ? ExampleKind::Script
                               : ExampleKind::Shown;
    x.entry = entry;
    x.file = file;
    x.line = number;
    x.words.assign(words.begin() + 1, words.end());
    // Only scripts have their words checked. The other kinds just carry them along in `words`.
    if (x.kind == ExampleKind::Script) {
      for (const std::string& w : x.words) {
        if (w == "fails")
          x.fails = true;
        else if (w == "windows")
          x.windows = true;
        else
          doc->problems.push_back(at(file, number) + ": unknown word '" + w + "' after nuvex");
      }
    }
    doc->examples.push_back(x);
    state = InExample;
  }

  void close(int number) {
    if (state == InExample) {
      // Remembers the example that has just ended. It can take an output block until a line of
      // prose or another block that is not output comes in between.
      lastExample = int(doc->examples.size()) - 1;
      onlyBlanksSince = true;
    } else if (state == InOutput) {
      outputOf->outputEnd = number;
      outputOf = nullptr;
    }
    state = Text;
  }

  void inside(const std::string& line) {
    if (state == InExample) {
      doc->examples.back().source += line + "\n";
    } else if (state == InOutput) {
      outputOf->output += line + "\n";
    }
  }

  // Text lines gather into paragraphs; a blank line, a fence, a heading, a
  // list item or a table row ends one, and each table row is one of its own.
  bool inParagraph = false;
  // A list item leaves the paragraph open, so its continuation lines are joined to it with one
  // blank. A heading or a table row closes it at once, so the line after starts a new one.
  void prose(const std::string& text, int number) {
    bool row = text.rfind("|", 0) == 0;
    if (isBlank(text) || row || text.rfind("#", 0) == 0 || text.rfind("- ", 0) == 0)
      inParagraph = false;
    if (isBlank(text)) return;
    if (!inParagraph) doc->paragraphs.push_back({"", file, entry, number});
    Paragraph& p = doc->paragraphs.back();
    // A continued line's indent (a list item's) is one blank, as it reads.
    if (p.text.empty()) {
      p.text = text;
    } else {
      p.text += ' ';
      p.text.append(text, text.find_first_not_of(" \t"));
    }
    inParagraph = !row && text.rfind("#", 0) != 0;
  }

  void line(const std::string& text, int number) {
    if (state != Text) {
      // Inside a block any fence closes it, whatever follows the backticks.
      if (isFence(text))
        close(number);
      else
        inside(text);
      return;
    }
    if (isFence(text)) {
      inParagraph = false;
      open(text.substr(3), number);
      return;
    }
    // The entry is changed before prose() runs, so the heading's own paragraph already belongs to
    // the new entry.
    if (text.rfind("### ", 0) == 0) {
      entry = text.substr(4);
      doc->entries.push_back({entry, file, number});
    }
    prose(text, number);
    if (!isBlank(text)) onlyBlanksSince = false;
  }
};

// A final newline adds no empty line: "a" with and without one both give a single line, and empty
// text gives none.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

void readReferenceText(const std::string& text, const std::string& file, Document* doc) {
  Reader r{doc, file};
  std::istringstream in(text);
  int number = 1;
  for (std::string line; std::getline(in, line); number++) r.line(line, number);
  // The message names the line of the opening fence, as the end of the file would not help to find
  // the block.
  if (r.state != Reader::Text)
    doc->problems.push_back(at(file, r.openLine) + ": a code block is not closed");
}

Document readReferenceFolder(const std::string& root, const std::string& base) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".md") files.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes the document and its messages the same
  // on each run.
  std::sort(files.begin(), files.end());
  Document doc;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Paths are stored relative to `base`, and rewriteOutputBlocks joins them to its own base
    // again, so both need the same folder.
    readReferenceText(text, fs::relative(f, base).string(), &doc);
  }
  return doc;
}

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "- [context: ]`call` → "message" ..." as a claim; false for another form.
bool readClaim(const Paragraph& p, ErrorClaim* claim) {
  static const std::pair<const char*, ClaimContext> contexts[] = {
      {"in an application: ", ClaimContext::Application},
      {"with figure windows: ", ClaimContext::Windows}};
  // Skips the "- " that errorClaims has already checked for; a shorter text would make compare()
  // throw.
  size_t at = 2;
  claim->context = ClaimContext::Script;
  for (const auto& [words, context] : contexts)
    if (p.text.compare(at, std::strlen(words), words) == 0) {
      at += std::strlen(words);
      claim->context = context;
    }
  if (p.text.compare(at, 1, "`") != 0) return false;
  const size_t callEnd = p.text.find('`', at + 1);
  // Begins with the backtick that closes the call and ends with the quote that opens the message.
  // In "- `sqrt()` → ..." the call opens at 2 and closes at 9, so its text is the 6 characters
  // from 3.
  const std::string arrow = "` \u2192 \"";
  if (callEnd == std::string::npos || p.text.compare(callEnd, arrow.size(), arrow) != 0)
    return false;
  const size_t messageEnd = p.text.find('"', callEnd + arrow.size());
  if (messageEnd == std::string::npos) return false;
  claim->call = p.text.substr(at + 1, callEnd - at - 1);
  claim->message = p.text.substr(callEnd + arrow.size(), messageEnd - callEnd - arrow.size());
  claim->entry = p.entry;
  claim->file = p.file;
  claim->line = p.line;
  return !claim->call.empty() && !claim->message.empty();
}

}  // namespace

// Claims are read only between a paragraph that begins with "Errors" and the next heading,
// "Example" paragraph or file. The "Errors" paragraph itself is checked too, so a quoted message
// in it is reported. `problems` must not be null.
std::vector<ErrorClaim> errorClaims(const Document& doc, std::vector<std::string>* problems) {
  std::vector<ErrorClaim> claims;
  bool inErrors = false;
  std::string file;
  for (const Paragraph& p : doc.paragraphs) {
    if (p.file != file || startsWith(p.text, "Example") || startsWith(p.text, "#"))
      inErrors = false;
    file = p.file;
    if (startsWith(p.text, "Errors")) inErrors = true;
    if (!inErrors) continue;
    ErrorClaim claim;
    if (startsWith(p.text, "- ")) {
      if (readClaim(p, &claim))
        claims.push_back(claim);
      else
        problems->push_back(at(p.file, p.line) +
                            ": an error is listed as \"- `call` \u2192 \"message\" ...\"");
    } else if (p.text.find('"') != std::string::npos) {
      problems->push_back(at(p.file, p.line) +
                          ": a quoted message needs its call (a list item \"- `call` \u2192 "
                          "\"message\" ...\")");
    }
  }
  return claims;
}

std::string comparableOutput(const std::string& text) {
  std::string out;
  for (std::string line : linesOf(text)) {
    // For a line of blanks only, the search gives npos, and adding 1 wraps to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(" \t\r") + 1);
    out += line + "\n";
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
  // Output of nothing but blank lines becomes empty, equal to no output at all.
  return out == "\n" ? "" : out;
}

std::string firstDifference(const std::string& shown, const std::string& printed) {
  const std::vector<std::string> a = linesOf(shown), b = linesOf(printed);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  auto lineOf = [&](const std::vector<std::string>& v) {
    return i < v.size() ? "'" + v[i] + "'" : std::string("(nothing)");
  };
  return "output line " + std::to_string(i + 1) + ": the entry shows " + lineOf(a) +
         ", the example prints " + lineOf(b);
}

// printed[i] belongs to examples[i], and each example must have an output block that was closed.
// Files are written one after another, so when one fails, those before it stay rewritten.
bool rewriteOutputBlocks(const std::string& base, const std::vector<const Example*>& examples,
                         const std::vector<std::string>& printed) {
  // Per file, the replacements from the last block up, so that earlier line
  // numbers stay valid.
  std::map<std::string, std::vector<std::pair<const Example*, const std::string*>>> byFile;
  for (size_t i = 0; i < examples.size(); i++)
    byFile[examples[i]->file].push_back({examples[i], &printed[i]});
  for (auto& [file, blocks] : byFile) {
    const fs::path path = fs::path(base) / file;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is closed here because the same path is opened for writing below.
    in.close();
    std::vector<std::string> lines = linesOf(text);
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) {
      return a.first->outputLine > b.first->outputLine;
    });
    for (const auto& [x, output] : blocks) {
      // Writes the normalized form, without trailing blanks or blank lines at the end.
      const std::vector<std::string> fresh = linesOf(comparableOutput(*output));
      // Between the fences, which are lines outputLine and outputEnd (1-based).
      lines.erase(lines.begin() + x->outputLine, lines.begin() + x->outputEnd - 1);
      lines.insert(lines.begin() + x->outputLine, fresh.begin(), fresh.end());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // linesOf keeps carriage returns and the stream is binary, so untouched lines of a CR LF file
    // keep their line ends. The last line gets a newline even if it had none.
    for (const std::string& line : lines) out << line << "\n";
    if (!out) return false;
  }
  return true;
}

}  // namespace reference
