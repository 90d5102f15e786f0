// A document with every construct, converted to LaTeX, man, HTML and RTF and
// read back by each format's own reader (scripts/install-deps.sh installs
// them): pdflatex compiles it, groff and xmllint report nothing, unrtf reads
// the numbered items.
#include <gtest/gtest.h>

#include <string>

#include "tests/markup/markup_reader_util.h"
#include "tests/markup/markup_test_util.h"

namespace readers_test {

const char* const AllConstructs = R"(= Response & phase: "α" 100% of $x_1$
The **bode** command draws the //magnitude// and __phase__ of 10^^3^^ and x,,1,, with ##names##.
Special: & % $ _ # { } ~~ ^ \ | < > " ' ` [ ] @ * / = - : ; and a forced\\break here.
.a line that starts with a dot, and **bold //and italic// then** plain.
Non-ASCII text: café, Grüße, naïve, señor, Ærø, α and ω.
.A line that starts with a dot
'and one with a quote
[x] starts with a bracket, \\ [y] follows a break.

== Lists
* First bullet
** Nested bullet with **bold**
* Back to one
*# Numbered inside a bullet

# First step
#* Bullet inside
# Second step
## Sub step

; Damping ratio : how fast it decays
; **Gain** "quoted" \ [back] : in dB
; Phase
: in degrees

:Indented text
::More indented
:::Deeper
:Back to one

|=argument|=meaning & use|
|sys|the system % more|
|w|frequencies **bold** \ $|

{{{
[mag, ph] = bode(num, den, w);
  \ raw & stuff % $ # {braces} "q" café
.dot line
'quote line
}}}
----
A link [[https://example.org/a_b?x=1&y=2#frag|the site_1 & more]] and [[https://example.org/~u/100%{}]]
and {{pic.png|a <picture> & "alt"}}.
=== Third level with \ backslash & "quotes" [x]
Inline nowiki {{{**not bold** & \}}} done.
==== Fourth level
Last paragraph with a long line that has to be wrapped somewhere around the seventieth column .dot and 'quote here.
)";

using markupreaders::latexErrors;
using markupreaders::onPath;
using markupreaders::readBack;
using markupreaders::ReaderRun;

#define REQUIRE_READER(program) \
  ASSERT_TRUE(onPath(program)) << program << " is missing: scripts/install-deps.sh installs it"

// Compiles the LaTeX conversion of `markup` and gives the PDF's text.
ReaderRun latexPdfText(const std::string& markup, bool layout = false) {
  return markupreaders::latexPdfTextOf(convertMarkup(markup, MarkupFormatLatex), layout);
}

TEST(MarkupReaders, LatexCompiles) {
  REQUIRE_READER("pdflatex");
  const std::string all = convertMarkup(AllConstructs, MarkupFormatLatex);
  const ReaderRun run =
      readBack(all, "all.tex", "pdflatex -halt-on-error -interaction=nonstopmode");
  EXPECT_EQ(run.status, 0) << run.output.substr(run.output.find("\n!") + 1, 800);
  // Characters that no loaded font has, and lists that open two levels at
  // once, compile too.
  const std::string wide = convertMarkup(
      "= \xE6\x97\xA5\xE6\x9C\xAC\n\xF0\x9F\x98\x80 x\n\n::a\n:b\n\n* a\n***b\n\n;;x", 7);
  const ReaderRun other =
      readBack(wide, "wide.tex", "pdflatex -halt-on-error -interaction=nonstopmode");
  EXPECT_EQ(other.status, 0) << other.output.substr(other.output.find("\n!") + 1, 800);
}

TEST(MarkupReaders, LatexPrintsGuillemetsAndLowQuotes) {
  REQUIRE_READER("pdflatex");
  REQUIRE_READER("pdftotext");
  const std::string quotes = "a \u00ab b \u201ec\u201c \u00bb Gr\u00fc\u00dfe";
  const ReaderRun run = latexPdfText(quotes + "\n");
  EXPECT_EQ(run.status, 0) << run.output.substr(run.output.find("\n!") + 1, 800);
  EXPECT_NE(run.output.find(quotes), std::string::npos) << run.output;
}

// Characters that T1 and Latin Modern lack show in every place text goes:
// Greek and a few symbols through the math fonts, the rest as code points.
TEST(MarkupReaders, LatexShowsCharactersItsFontsLack) {
  SKIP_WITHOUT_READER("pdflatex");
  SKIP_WITHOUT_READER("pdftotext");
  const struct {
    const char* character;
    const char* shown;  // the PDF's text of it (pdftotext reads the math
                        // font's Omega as the ohm sign)
  } cases[] = {
      {"\u03b1", "\u03b1"},        {"\u03c9", "\u03c9"},   {"\u03a9", "\u2126"},
      {"\u0393", "\u0393"},        {"\u0391", "A"},        {"\u03c2", "\u03c2"},
      {"\u221e", "\u221e"},        {"\u2264", "\u2264"},   {"\u65e5", "[U+65E5]"},
      {"\u0416", "[U+0416]"},      {"\u05e9", "[U+05E9]"}, {"\u0e44", "[U+0E44]"},
      {"\U0001F600", "[U+1F600]"}, {"\u2211", "[U+2211]"}, {"\u00e9", "\u00e9"},
      {"\u20ac", "\u20ac"},        {"\u2122", "\u2122"},
  };
  // Each character in a heading, a paragraph, styles, a list, a table
  // cell, a term, a link label and a preformatted line.
  const char* const places[] = {"= h%s\n",       "p%s\n\n",         "**b%s** //i%s//\n\n",
                                "* l%s\n\n",     "|c%s|\n\n",       "; t%s : d%s\n\n",
                                "[[x|k%s]]\n\n", "{{{\nv%s\n}}}\n", "^^s%s^^ ,,u%s,,\n\n"};
  std::string text;
  for (const auto& c : cases) {
    for (const char* place : places) {
      for (const char* p = place; *p != 0; p++) {
        if (p[0] == '%' && p[1] == 's') {
          text += c.character;
          p++;
        } else {
          text += *p;
        }
      }
    }
  }
  const ReaderRun run = latexPdfText(text);
  ASSERT_EQ(run.status, 0) << latexErrors(run);
  EXPECT_EQ(run.output.find('?'), std::string::npos) << run.output;
  for (const auto& c : cases) {
    for (const char* word : {"h", "p", "b", "i", "l", "c", "t", "d", "k", "v", "s", "u"})
      EXPECT_NE(run.output.find(word + std::string(c.shown)), std::string::npos)
          << c.character << " after " << word << "\n"
          << run.output;
  }
}

TEST(MarkupReaders, LatexCompilesTablesOfAnyWidth) {
  REQUIRE_READER("pdflatex");
  // Rows of every width up to 40 cells, headers and trailing separators,
  // the widest row last and in a table of its own after a narrow one.
  std::string text;
  for (int width : {1, 15, 16, 17, 20, 40}) {
    std::string narrow = "|=h", row, header;
    for (int k = 0; k < width; k++) {
      row += "|c" + std::to_string(k);
      header += "|=h" + std::to_string(k);
    }
    text += header + "\r\n" + row + "|\n" + row + "\n\n" + narrow + "\n" + row + "|\n\n";
  }
  const ReaderRun run = readBack(convertMarkup(text, MarkupFormatLatex), "wide.tex",
                                 "pdflatex -halt-on-error -interaction=nonstopmode");
  EXPECT_EQ(run.status, 0) << latexErrors(run);
}

TEST(MarkupReaders, LatexBreaksLinesInsideTableCells) {
  REQUIRE_READER("pdflatex");
  REQUIRE_READER("pdftotext");
  const std::string text =
      "|=head\\\\two|=h2\n|a\\\\b|c\\\\\n|\\\\x|**bold\\\\more** //i\\\\**j\\\\k**//|\n";
  const ReaderRun run = latexPdfText(text, true);
  EXPECT_EQ(run.status, 0) << latexErrors(run);
  // Each break starts a line of its own cell; the rows stay apart.
  for (const char* line :
       {"head   h2\n", "two\n", "a      c\n", "b\n", "bold\n", "more i\n", "j\n", "k\n"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

// What a one-column cell cannot hold: a link whose label breaks its line,
// a break at a line's start inside a style, and a row wider than those
// before it after a line that keeps the table open.
TEST(MarkupReaders, LatexCompilesWhatACellCannotHold) {
  REQUIRE_READER("pdflatex");
  REQUIRE_READER("pdftotext");
  // Each source and the lines its PDF shows, in order.
  const char* const cases[][2] = {
      {"|[[x|a\\\\b]]|\n", "a\nb\n"},
      {"|**[[x|c\\\\d]]** e|\n", "c\nd"},
      {"|//f\n\\\\g|\n", "f\n\n\n    g|"},
      {"|a\n<<p>>\n|b|c\n", "a\nb   c\n"},
      // Two tables (the break's line ends the first), one below the other.
      {"|a\n\\\\\n|b|c|d\n|e\n", "a\n\n\n\nb   c   d\ne\n"},
  };
  for (const auto& c : cases) {
    const ReaderRun run = latexPdfText(c[0], true);
    EXPECT_EQ(run.status, 0) << c[0] << "\n" << latexErrors(run);
    EXPECT_NE(run.output.find(c[1]), std::string::npos) << c[0] << "\n" << run.output;
  }
}

TEST(MarkupReaders, LatexNestsListsOfAnyDepth) {
  REQUIRE_READER("pdflatex");
  REQUIRE_READER("pdftotext");
  const std::string text =
      "* b1\n** b2\n*** b3\n**** b4\n***** b5\n****** b6\n******** b8\n\n"
      "# n1\n## n2\n### n3\n#### n4\n##### n5\n###### n6\n###### n6b\n##### n5b\n#### n4b\n\n"
      "*#*#*#*# mixed\n\n:::::::: indented\n\n;;;;;;;; term : text\n";
  const ReaderRun run = latexPdfText(text);
  EXPECT_EQ(run.status, 0) << latexErrors(run);
  // Levels past the fourth are numbered as the fourth, each by its own
  // counter: a deeper list does not restart the one around it.
  for (const char* item :
       {"b8", "A. n5", "B. n6b", "B. n5b", "B. n4b", "mixed", "indented", "term"})
    EXPECT_NE(run.output.find(item), std::string::npos) << item << "\n" << run.output;
}

TEST(MarkupReaders, LatexKeepsPreformattedTextWhole) {
  REQUIRE_READER("pdflatex");
  REQUIRE_READER("pdftotext");
  // Text that would end a verbatim or alltt block, every character LaTeX
  // reads as markup, and quotes that must stay straight.
  const std::string line = "a \\end{verbatim} b \\end{alltt} {c} % $ & # ^ _ ~ `q' caf\u00e9";
  const ReaderRun run = latexPdfText("{{{\n" + line + "\n}}}\nafter\n");
  EXPECT_EQ(run.status, 0) << latexErrors(run);
  EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("after"), std::string::npos) << run.output;
}

// The face groff sets for each word of a man page: 1 roman, 2 italic, 3
// bold, 4 bold italic (the positions groff -man mounts them at).
std::string groffFaces(const std::string& markup) {
  const ReaderRun run =
      readBack(convertMarkup(markup, MarkupFormatMan), "faces.1", "groff -man -Z -Tutf8");
  std::string faces;
  char face = '1';
  // The words after the header's second "title(1)" are the page's own.
  size_t at = run.output.find("\nttitle(1)\n");
  if (at != std::string::npos) at = run.output.find("\nttitle(1)\n", at + 1);
  for (size_t end = 0; at != std::string::npos && at < run.output.size(); at = end + 1) {
    end = run.output.find('\n', at);
    if (end == std::string::npos) end = run.output.size();
    const std::string line = run.output.substr(at, end - at);
    const size_t f = line.rfind('f', 1);
    if (f != std::string::npos && line.size() == f + 2 && line[f + 1] >= '1' && line[f + 1] <= '4')
      face = line[f + 1];
    else if (line.size() > 1 && line[0] == 't' && line != "ttitle(1)")
      faces += line.substr(1) + ":" + face + " ";
  }
  return faces;
}

TEST(MarkupReaders, ManStylesRestoreTheEnclosingFace) {
  REQUIRE_READER("groff");
  const struct {
    const char* markup;
    const char* faces;
  } cases[] = {
      {"**bold //ital// tail** after", "bold:3 ital:4 tail:3 after:1 "},
      {"//ital **bold** tail// after", "ital:2 bold:4 tail:2 after:1 "},
      {"**a //b** c// d", "a:3 b:4 c:2 d:1 "},
      {"//a **b// c** d", "a:2 b:4 c:3 d:1 "},
  };
  for (const auto& c : cases) EXPECT_EQ(groffFaces(c.markup), c.faces) << c.markup;
}

TEST(MarkupReaders, GroffReadsTheManPageWithoutWarnings) {
  REQUIRE_READER("groff");
  const ReaderRun run =
      readBack(convertMarkup(AllConstructs, MarkupFormatMan), "all.1", "groff -man -ww -z");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
}

TEST(MarkupReaders, XmllintFindsNoErrorInTheHtml) {
  REQUIRE_READER("xmllint");
  const ReaderRun run = readBack(convertMarkup(AllConstructs, MarkupFormatHtml), "all.html",
                                 "xmllint --html --noout");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
}

TEST(MarkupReaders, XmllintReadsTheHtmlAsUtf8) {
  REQUIRE_READER("xmllint");
  const std::string text = "R\u00e9sum\u00e9 \u00ab\u03b1\u00bb \u65e5";
  const ReaderRun run = readBack(convertMarkup(text + "\n", MarkupFormatHtml), "utf8.html",
                                 "xmllint --html --xpath 'string(//p)'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, text + "\n");
  const std::string page = convertMarkup("x", MarkupFormatHtml);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u) << page;
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << page;
}

TEST(MarkupReaders, UnrtfReadsNumberedItems) {
  REQUIRE_READER("unrtf");
  const ReaderRun run =
      readBack(convertMarkup(AllConstructs, MarkupFormatRtf), "all.rtf", "unrtf --text");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* item : {"1. First step", "2. Second step", "1. Sub step", "1. Numbered inside"})
    EXPECT_NE(run.output.find(item), std::string::npos) << item << "\n" << run.output;
}

}  // namespace readers_test
