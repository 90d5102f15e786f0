// LaTeX output keeps every word on the page: tables too wide for a line
// wrap their cells in columns that share the line, tables that fit keep
// one-line columns, and long sub- and superscript runs break between words.
// Judged by pdflatex and the word boxes that pdftotext reads from the PDF.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/markup/markup_reader_util.h"
#include "tests/markup/markup_test_util.h"

namespace latex_layout_test {

using markupreaders::ReaderRun;

// Accented and plain words, none with a ligature (pdftotext may give one
// character for "fi").
const char* const Words[] = {
    "matrix",   "column", "value",    "phase",       "magnitude", "window",  "option", "default",
    "terminal", "every",  "number",   "plot",        "signal",    "sample",  "Grüße",  "café",
    "naïve",    "señor",  "Ærø",      "Øresund",     "déjà",      "Straße",  "façade", "Zürich",
    "crème",    "brûlée", "jalapeño", "smörgåsbord", "α",         "überall", "garçon", "Ångström"};

struct PdfWord {
  double xMin, xMax;
  std::string text;
};

struct PdfText {
  double pageWidth = 0;
  std::vector<PdfWord> words;
};

// The words of the PDF with their boxes; a word hyphenated at a line's end
// is joined again.
PdfText pdfWords(const std::string& latex, std::string* errors) {
  const ReaderRun run = markupreaders::readBack(
      latex, "doc.tex",
      "{ pdflatex -halt-on-error -interaction=nonstopmode doc.tex >/dev/null || "
      "{ grep -a -A4 '^!' doc.log; false; }; } && pdftotext -bbox doc.pdf - && true");
  PdfText pdf;
  if (run.status != 0) {
    *errors = run.output;
    return pdf;
  }
  std::smatch m;
  if (std::regex_search(run.output, m, std::regex("<page width=\"([0-9.]+)\"")))
    pdf.pageWidth = std::stod(m[1]);
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" "
      "yMax=\"[0-9.]+\">([^<]*)</word>");
  bool joinNext = false;
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), word);
       it != std::sregex_iterator(); ++it) {
    PdfWord w{std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]};
    const bool hyphen = w.text.size() > 1 && w.text.back() == '-';
    if (hyphen) w.text.pop_back();
    if (joinNext && !pdf.words.empty()) {
      pdf.words.back().text += w.text;
      pdf.words.back().xMax = std::max(pdf.words.back().xMax, w.xMax);
    } else {
      pdf.words.push_back(w);
    }
    joinNext = hyphen;
  }
  return pdf;
}

// Every word of `expected` is on the page as often as in the source, and
// none reaches past the text's right edge (the page is centred on the text,
// whose left edge the leftmost word shows) by more than a few points.
void expectWordsOnPage(const std::string& markup, const std::vector<std::string>& expected) {
  std::string errors;
  const PdfText pdf = pdfWords(convertMarkup(markup, MarkupFormatLatex), &errors);
  ASSERT_TRUE(errors.empty()) << errors;
  ASSERT_FALSE(pdf.words.empty());
  double left = pdf.pageWidth;
  std::map<std::string, int> found;
  for (const PdfWord& w : pdf.words) {
    left = std::min(left, w.xMin);
    found[w.text]++;
  }
  const double right = pdf.pageWidth - left;
  for (const PdfWord& w : pdf.words)
    EXPECT_LE(w.xMax, right + 4) << "\"" << w.text << "\" runs " << w.xMax - right
                                 << " pt into the margin";
  std::map<std::string, int> wanted;
  for (const std::string& w : expected) wanted[w]++;
  for (const auto& [w, n] : wanted) EXPECT_GE(found[w], n) << "\"" << w << "\" is missing";
}

size_t characters(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

struct Tables {
  std::mt19937 random;
  std::vector<std::string> words;
  std::string markup = "A paragraph that marks the left edge of the text.\n\n";

  // `count` words, of at most `longest` characters.
  std::string cell(int count, size_t longest = 100) {
    std::string text;
    for (int k = 0; k < count; k++) {
      std::string w = Words[random() % std::size(Words)];
      while (characters(w) > longest) w = Words[random() % std::size(Words)];
      words.push_back(w);
      text += (k > 0 ? " " : "") + w;
    }
    return text;
  }

  // A table of `columns` columns and three rows (a header first), cells of
  // up to `most` words, every row closed by a separator when `closed`.
  void add(int columns, int most, bool closed) {
    for (int row = 0; row < 3; row++) {
      for (int k = 0; k < columns; k++)
        markup += (row == 0 ? "|=" : "|") + cell(1 + int(random() % unsigned(most)));
      markup += closed ? "|\n" : "\n";
    }
    markup += "\n";
  }
};

TEST(MarkupLatexLayout, WideTablesWrapEveryWordOntoThePage) {
  SKIP_WITHOUT_READER("pdflatex");
  SKIP_WITHOUT_READER("pdftotext");
  // Sentence-long cells (up to 15 words) and very long ones (up to 60, or
  // 35 beside three or four others: a row stays shorter than a page, as
  // pages break only between rows) in tables of 2 to 5 columns, with and
  // without a closing separator.
  Tables t{std::mt19937(167), {}};
  for (int columns = 2; columns <= 5; columns++)
    for (int most : {15, columns > 3 ? 35 : 60}) t.add(columns, most, (columns + most) % 2 == 0);
  // A short column beside long ones, and cells of one word each.
  t.markup += "|=Option|=Meaning|=Default\n|-q|" + t.cell(20) + "|" + t.cell(12) + "\n\n";
  expectWordsOnPage(t.markup, t.words);
}

TEST(MarkupLatexLayout, TablesThatFitKeepOneLineColumns) {
  // Cells of short words in 2 to 5 columns stay in one-line columns.
  Tables t{std::mt19937(5), {}};
  for (int columns = 2; columns <= 5; columns++) {
    const size_t from = t.markup.size();
    t.markup += "|=" + t.cell(1);
    for (int k = 1; k < columns; k++) t.markup += "|=h";
    t.markup += "|\n";
    // Two words in the first column, a word of up to 7 characters in each.
    for (int k = 0; k < columns; k++) t.markup += "|" + t.cell(k == 0 ? 2 : 1, 7);
    t.markup += "\n\n";
    std::string latex = convertMarkup(t.markup.substr(from), MarkupFormatLatex);
    latex = latex.substr(latex.find("\\begin{document}"));
    EXPECT_NE(latex.find("\\begin{tabular}[t]{@{}l@{}}"), std::string::npos) << latex;
    EXPECT_EQ(latex.find("\\markupcell"), std::string::npos) << latex;
  }
  if (!markupreaders::onPath("pdflatex") || !markupreaders::onPath("pdftotext")) return;
  expectWordsOnPage(t.markup, t.words);
}

TEST(MarkupLatexLayout, LongSubAndSuperscriptRunsBreakBetweenWords) {
  SKIP_WITHOUT_READER("pdflatex");
  SKIP_WITHOUT_READER("pdftotext");
  Tables t{std::mt19937(3), {}};
  for (int level = 1; level <= 4; level++) {
    const std::string marks(size_t(level), '=');
    t.markup += marks + " " + t.cell(2) + " ^^" + t.cell(25) + "^^ " + t.cell(1) + " ,," +
                t.cell(25) + ",," + (level % 2 == 0 ? " " + marks : "") + "\n";
    t.markup += "Text with ^^" + t.cell(30) + " ^^ and ,, " + t.cell(30) + ",,\n\n";
  }
  t.markup += "|" + t.cell(3) + "|^^" + t.cell(30) + "^^\n";
  expectWordsOnPage(t.markup, t.words);
}

}  // namespace latex_layout_test
