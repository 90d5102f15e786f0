// Generated markup documents (text in several scripts, nested and unclosed
// styles, tables of random widths whose rows may be apart, lists of random
// depth, definition lists, preformatted lines that look like the end of a
// LaTeX, HTML or markup block or a man request, headings, links whose
// labels break lines) convert in every format, and each format's own
// reader takes the output: pdflatex compiles it (losing no character of a
// font and printing no '?'), xmllint and groff (for a UTF-8 terminal, as
// man reads a page) report nothing, unrtf reads it, and the markup rewrite
// reads back as the same document. A reader that is not installed is
// skipped with a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/markup/markup_reader_util.h"
#include "tests/markup/markup_test_util.h"

namespace reader_property_test {

using markupreaders::ReaderBatch;
using markupreaders::ReaderRun;

class DocumentGenerator : SeededChoices {
 public:
  explicit DocumentGenerator(uint32_t seed) : SeededChoices(seed) {}

  std::string document() {
    std::string text;
    for (int n = 1 + pick(10); n > 0; n--) {
      const char* const end = pick(3) == 0 ? "\n" : "\n\n";
      text += block() + end;
    }
    return text;
  }

 private:
  std::string word() {
    static const char* const words[] = {"lorem",
                                        "ipsum",
                                        "x",
                                        "Gr\u00fc\u00dfe",
                                        "\u00abcaf\u00e9\u00bb",
                                        "\u201ezitat\u201c",
                                        "na\u00efve",
                                        "\u03b1\u03b2\u03b3",
                                        "\u03a9mega",
                                        "\u65e5\u672c\u8a9e",
                                        "\U0001F600",
                                        "\u0416\u0443\u043a",
                                        "\u05e9\u05dc\u05d5\u05dd",
                                        "\u0e44\u0e17\u0e22",
                                        "\u221e\u2264",
                                        "x_1",
                                        "100%",
                                        "$5",
                                        "a&b",
                                        "#tag",
                                        "{b}",
                                        "~~",
                                        "^",
                                        "\\",
                                        "<tag>",
                                        "\"q\"",
                                        "'s",
                                        "`t`",
                                        "[x]",
                                        ".dot",
                                        "'quote",
                                        "@",
                                        "a-b",
                                        "\u20ac",
                                        "\u2122",
                                        "\u2031\u2120"};
    return oneOf(words);
  }

  std::string words(int most) {
    std::string text = word();
    for (int n = pick(most); n > 0; n--) {
      text += ' ';
      text += word();
    }
    return text;
  }

  std::string inline_(int depth) {
    std::string text;
    for (int n = 1 + pick(6); n > 0; n--) {
      if (!text.empty()) text += " ";
      const int kind = depth > 2 ? 0 : pick(12);
      if (kind <= 5) {
        text += words(3);
      } else if (kind <= 8) {
        static const char* const styles[] = {"**", "//", "__", "^^", ",,", "##"};
        const std::string marker = oneOf(styles);
        const bool closed = pick(5) != 0;
        text += marker + inline_(depth + 1) + (closed ? marker : "");
      } else if (kind == 9) {
        static const char* const targets[] = {"https://example.org/a_b#f%20&x=1~u",
                                              "file:caf\u00e9/\u65e5.txt", "mailto:x@y.z",
                                              "a{b}^^c\\d"};
        // A label may break its line (a table cell's link once did not compile).
        const std::string label = pick(3) == 0 ? brokenLine() : words(2);
        const bool labelled = pick(2) != 0;
        const std::string target = oneOf(targets);
        text += "[[" + target + (labelled ? "|" + label : "") + "]]";
      } else if (kind == 10) {
        text += image();
      } else {
        text += "\\\\";
      }
    }
    return text;
  }

  // An image whose alternative text may break its line (inside a styled
  // table cell it once did not compile).
  std::string image() { return "{{pic.png|" + (pick(3) == 0 ? brokenLine() : words(2)) + "}}"; }

  // Two words with a line break between them (the second drawn first).
  std::string brokenLine() {
    const std::string second = words(1);
    return words(1) + "\\\\" + second;
  }

  // A cell's text: words, inline text, or a styled image.
  std::string cell() {
    if (pick(5) == 0) return "";
    if (pick(6) == 0) {
      static const char* const styles[] = {"**", "//", "__", "##"};
      const std::string marker = oneOf(styles);
      return marker + image() + marker;
    }
    return pick(3) == 0 ? inline_(2) : words(2);
  }

  std::string heading() {
    const int level = 1 + pick(6);
    const std::string rest = words(12);
    std::string text = std::string(size_t(level), '=') + " " + inline_(2) + " " + rest;
    if (pick(2) == 0) text += " " + std::string(size_t(level), '=');
    return text;
  }

  std::string paragraph() {
    std::string text = inline_(0);
    for (int n = pick(3); n > 0; n--) text += "\n" + inline_(0);
    return text;
  }

  std::string list() {
    std::string text;
    int depth = 1;
    for (int n = 1 + pick(8); n > 0; n--) {
      const int deeper = pick(4);
      const int shallower = pick(2);
      depth = std::max(1, std::min(8, depth + deeper - 1 - shallower));
      for (int d = 0; d < depth; d++) text += pick(3) == 0 ? '#' : '*';
      text += ' ';
      text += inline_(1) + "\n";
    }
    return text;
  }

  std::string definitions() {
    std::string text;
    for (int n = 1 + pick(4); n > 0; n--) {
      const std::string marker(size_t(1 + pick(3)), ';');
      const std::string term = marker + " " + inline_(2);
      const int form = pick(4);
      if (form == 0) text += term + " : " + inline_(1) + "\n";
      if (form == 1)
        text += term + "\n" + std::string(marker.size() - 1, ';') + ": " + words(5) + "\n";
      if (form == 2) text += term + "\n";
      if (form == 3) {
        const std::string description = words(6);
        text += std::string(size_t(1 + pick(3)), ':') + description + "\n";
      }
    }
    return text;
  }

  std::string table() {
    std::string text;
    for (int rows = 1 + pick(4); rows > 0; rows--) {
      for (int cells = 1 + pick(25); cells > 0; cells--) {
        const std::string content = cell();
        text += std::string(pick(4) == 0 ? "|=" : "|") + content;
      }
      text += pick(2) == 0 ? "|\n" : "\n";
      // Lines that keep the table open between its rows, so that a later
      // row may be wider than those before it.
      static const char* const between[] = {"<<p>>", "<<plug x y>>", "\\\\", "**b** x",
                                            "[[t|u]]|v|w"};
      if (pick(4) == 0) text += std::string(oneOf(between)) + "\n";
    }
    return text;
  }

  std::string preformatted() {
    static const char* const lines[] = {"\\end{verbatim}",
                                        "a </pre> b",
                                        ".TH x 1",
                                        "'quote \\fB bold",
                                        "\\end{alltt} {x} \\{",
                                        "  indented \u03b1 \u65e5 \U0001F600",
                                        "%comment $x$ & # _ ^ ~ \\\\",
                                        "<b>not</b> **bold**",
                                        "{\\rtf1 \\par}",
                                        " }}}",
                                        "  }}} x",
                                        "\t}}}",
                                        "}}}}",
                                        "c \u2122 d \u2031",
                                        ""};
    std::string text = "{{{\n";
    for (int n = 1 + pick(5); n > 0; n--) text += std::string(oneOf(lines)) + "\n";
    return text + "}}}";
  }

  std::string block() {
    switch (pick(8)) {
      case 0:
        return heading();
      case 1:
        return list();
      case 2:
        return definitions();
      case 3:
        return table();
      case 4:
        return preformatted();
      case 5:
        return pick(2) == 0 ? "----" : paragraph();
      default:
        return paragraph();
    }
  }
};

// Runs pdflatex on several documents as one file (one start instead of
// several) and, when that fails, on each alone to name the one at fault. A
// character that a font lacks is an error there, not a gap in the text.
void expectLatexCompiles(const std::vector<std::pair<std::string, std::string>>& documents) {
  const std::string begin = "\\begin{document}\n", end = "\\end{document}";
  const std::string strict = "\\tracinglostchars=3\n";
  std::string batch;
  for (const auto& [seed, latex] : documents) {
    const size_t from = latex.find(begin) + begin.size();
    if (batch.empty()) batch = latex.substr(0, from) + strict;
    batch += latex.substr(from, latex.rfind(end) - from);
  }
  ReaderRun run = markupreaders::latexPdfTextOf(batch + end + "\n");
  if (run.status == 0) {
    EXPECT_EQ(run.output.find('?'), std::string::npos) << run.output;
    return;
  }
  for (auto [seed, latex] : documents) {
    latex.insert(latex.find(begin) + begin.size(), strict);
    run = markupreaders::latexPdfTextOf(latex);
    EXPECT_EQ(run.status, 0) << "document " << seed << ":\n" << markupreaders::latexErrors(run);
  }
}

bool available(const char* program) {
  const bool found = markupreaders::onPath(program);
  if (!found) std::cerr << "note: " << program << " is not installed; its check is skipped\n";
  return found;
}

// The readers on this machine; a missing one is noted and its check skipped.
struct Readers {
  bool latex = available("pdflatex") && available("pdftotext");
  bool html = available("xmllint");
  bool man = available("groff");
  bool rtf = available("unrtf");
};

// Converts a document in every format, checks that the rewrite reads back as
// the same document, adds its LaTeX to the batch for pdflatex and, when
// `eachRead`, hands the other formats to their readers.
void checkDocument(const Readers& readers, const std::string& name, const std::string& text,
                   bool eachRead, std::vector<std::pair<std::string, std::string>>* latexBatch,
                   ReaderBatch* xmlBatch) {
  SCOPED_TRACE("document " + name + ":\n" + text);
  for (int format = 0; format < MarkupFormatCount; format++)
    ASSERT_EQ(runMarkup(text, getMarkupFormat(format)).status, 0) << "format " << format;

  const std::string rewritten = convertMarkupBody(text, MarkupFormatMarkup);
  const std::string read = parsedMarkup(rewritten), expected = parsedMarkup(text);
  const size_t at =
      size_t(std::mismatch(read.begin(), read.end(), expected.begin(), expected.end()).first -
             read.begin());
  EXPECT_TRUE(read == expected) << "first difference at " << at << ":\n"
                                << read.substr(at < 80 ? 0 : at - 80, 160) << "\n--- source:\n"
                                << expected.substr(at < 80 ? 0 : at - 80, 160)
                                << "\n--- rewritten:\n"
                                << rewritten;
  // Blank for blank.
  EXPECT_EQ(exactMarkupDump(rewritten), exactMarkupDump(text)) << rewritten;

  if (readers.latex) latexBatch->emplace_back(name, convertMarkup(text, MarkupFormatLatex));
  if (readers.html) xmlBatch->documents.emplace_back(name, convertMarkup(text, xmlBatch->format));
  if (!eachRead) return;
  if (readers.html) {
    const ReaderRun run = markupreaders::readBack(convertMarkup(text, MarkupFormatHtml), "doc.html",
                                                  "xmllint --html --noout");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
  }
  if (readers.man) {
    const ReaderRun run = markupreaders::readBack(convertMarkup(text, MarkupFormatMan), "doc.1",
                                                  "groff -man -ww -z -Tutf8");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
  }
  if (readers.rtf) {
    const ReaderRun run =
        markupreaders::readBack(convertMarkup(text, MarkupFormatRtf), "doc.rtf", "unrtf --text");
    EXPECT_EQ(run.status, 0) << run.output;
  }
}

// The structure dump, read as XML.
ReaderBatch xmlReader() { return {"xml", "xmllint --noout", MarkupFormatStructure, {}}; }

// 500 documents; the readers that start once per document read the first
// 40, pdflatex and xmllint (for the structure dump) all of them in batches
// of 100.
TEST(MarkupReaderProperty, GeneratedDocumentsReadBackInEveryFormat) {
  const Readers readers;
  constexpr uint32_t Documents = 500, EachRead = 40, Batch = 100;
  std::vector<std::pair<std::string, std::string>> latexBatch;
  ReaderBatch xmlBatch = xmlReader();
  for (uint32_t seed = 1; seed <= Documents; seed++) {
    checkDocument(readers, std::to_string(seed), DocumentGenerator(seed).document(),
                  seed <= EachRead, &latexBatch, &xmlBatch);
    if (latexBatch.size() == Batch) {
      expectLatexCompiles(latexBatch);
      latexBatch.clear();
    }
    if (xmlBatch.documents.size() == Batch) xmlBatch.check();
  }
  if (!latexBatch.empty()) expectLatexCompiles(latexBatch);
  xmlBatch.check();
}

// Documents (reduced) that another order of the generator's draws once gave
// and that one of the readers did not take, read by all of them.
TEST(MarkupReaderProperty, ReportedDocumentsReadBackInEveryFormat) {
  const Readers readers;
  const char* const documents[] = {
      // A description line after a numbered list inside a definition list:
      // the list's end did not match its begin (LaTeX stopped there).
      "; a\n:#c\n:d\n",
      "; a\n;* b\n;*# c\n:d\n: e\n",
      // A line end after a line break in a styled cell, then a link: the
      // rewrite lost the blank that the styles reopened after the break
      // hold.
      "|=,,a \\\\\n[[t|u]]|v\n",
      "|//a\n\\\\**b** c|\n",
  };
  std::vector<std::pair<std::string, std::string>> latexBatch;
  ReaderBatch xmlBatch = xmlReader();
  for (const char* document : documents)
    checkDocument(readers, document, document, true, &latexBatch, &xmlBatch);
  if (!latexBatch.empty()) expectLatexCompiles(latexBatch);
  xmlBatch.check();
}

}  // namespace reader_property_test
