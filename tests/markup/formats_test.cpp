// Conversions to the built-in formats: block structure, inline styles,
// links and images, character hooks.
#include <gtest/gtest.h>

#include <string>

#include "tests/markup/markup_test_util.h"

namespace formats_test {

struct Case {
  const char* source;
  const char* expected;
};

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(MarkupPlainText, BlocksAndLists) {
  const Case cases[] = {
      {"Hello\nworld", "Hello world\n\n"},
      {"a\n\nb", "a\n\nb\n\n"},
      {"= Title", "   Title\n\n"},
      {"=== Title ===  \nx", " Title\n\nx\n\n"},
      {"= a = b", "   a = b\n\n"},
      // Blanks inside a heading stay; blanks before its closing run go.
      {"= a   b  ==  \nc", "   a   b\n\nc\n\n"},
      {"= a \t = b =  x\n= y \t ==\n", "   a   = b =  x\n\n   y\n\n"},
      {"* a\n** b\n* d", " - a\n    - b\n - d\n\n"},
      {"# a\n# b\n# c", "1. a\n2. b\n3. c\n\n"},
      {"# a\n## b\n# c", "1. a\n   1. b\n2. c\n\n"},
      {"|=h|x\n|1|2", "h\tx\t\n1\t2\t\n\n"},
      {"|a |b|\n|c|", "a\tb\t\nc\t\n\n"},
      {"|a\ntext", "a\t\n\ntext\n\n"},
      {"|a\n# b", "a\t\n\n1. b\n\n"},
      {"* a\n|x|", " - a\n\nx\t\n\n"},
      {"{{{\na\tb\n}}}", "a   b\n\n"},
      {"{{{\nabcdef\tg\n}}}", "abcdef  g\n\n"},
      {"{{{\na\n", "a\n\n"},
      {"{{{\n }}}\n}}}", "}}}\n\n"},
      {"----", "----------\n\n"},
      {"----text", "----------\n\ntext\n\n"},
      {"a\n----\nb", "a\n\n----------\n\nb\n\n"},
      {"a\\\\b", "a\nb\n\n"},
      {":x\n::y", "   x\n      y\n\n"},
      {"a **b", "a b\n\n"},
      {"[[x|y]] {{p.png|z}}", "y z\n\n"},
      {"a ]] b }}", "a ]] b }}\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(convertMarkup(c.source, 0), c.expected) << c.source;
}

TEST(MarkupPlainText, DefinitionListsAndHeadingNumbers) {
  const std::string out = convertMarkup("; term : text", 0);
  EXPECT_NE(out.find("term"), std::string::npos);
  EXPECT_NE(out.find("\n  text\n"), std::string::npos) << out;
  EXPECT_EQ(convertMarkup("; t\n: d", 0), "t\n  d\n\n");
  EXPECT_EQ(convertMarkup("= A\n= B", 0, MarkupOptionNumberLevel1), "   1. A\n\n   2. B\n\n");
  EXPECT_EQ(convertMarkup("== A\n== B", 0, MarkupOptionNumberLevel2), "  1. A\n\n  2. B\n\n");
  EXPECT_EQ(convertMarkup("= A", 0, MarkupOptionDemoteLevel1), "  A\n\n");
  EXPECT_EQ(convertMarkup("a\nb", 0, MarkupOptionLinePerParagraph), "a\n\nb\n\n");
}

TEST(MarkupPlainText, WrapsAtSeventyColumns) {
  std::string words;
  for (int k = 0; k < 25; k++) words += k == 0 ? "abc" : " abc";
  const std::string out = convertMarkup(words, 0);
  std::string first;
  for (int k = 0; k < 17; k++) first += k == 0 ? "abc" : " abc";
  EXPECT_EQ(out.substr(0, out.find('\n')), first);
  EXPECT_EQ(countOf(out, "abc"), 25);

  const std::string longWord(80, 'w');
  EXPECT_EQ(convertMarkup(longWord, 0), longWord + "\n\n");
  // In an item the word moves to its own line once, and stays whole.
  EXPECT_EQ(convertMarkup("* " + longWord, 0), " -\n   " + longWord + "\n\n");
}

TEST(MarkupCompactText, HeadingsAfterTheFirstStartWithALineEnd) {
  EXPECT_EQ(convertMarkup("= T\n\n= U", 1), "   T\n\n   U\n");
  EXPECT_EQ(convertMarkup("* a\n* b\n\nc", 1), " - a\n - b\nc\n");
}

TEST(MarkupHtml, StylesNestWithoutInterleaving) {
  const MarkupOutputFormat* html = getMarkupFormat(MarkupFormatHtml);
  const std::string out = convertMarkup("**a //b** d//", MarkupFormatHtml);
  EXPECT_EQ(out, std::string(html->documentBegin) + "<p><b>a <i>b</i></b><i> d</i></p>\n" +
                     html->documentEnd);
}

TEST(MarkupHtml, ParagraphsListsLinksAndImages) {
  const Case cases[] = {
      {"a<b & \"x\"", "<p>a&lt;b &amp; &quot;x&quot;</p>\n"},
      {"* a\n** b", "\n<ul>\n  <li>a\n<ul>\n    <li>b</li>\n</ul>\n</li>\n</ul>\n"},
      {"*# a", "\n<ul>\n  <li>\n<ol>\n    <li>a</li>\n</ol>\n</li>\n</ul>\n"},
      {"[[ab://cd|the site]]", "<p><a href=\"ab://cd\">the site</a></p>\n"},
      {"[[ab://cd]]", "<p><a href=\"ab://cd\">ab://cd</a></p>\n"},
      {"x //y ab://cd/e//", "<p>x <i>y ab://cd/e</i></p>\n"},
      {"{{pic.png|a **b**}}", "<p><img src=\"pic.png\" alt=\"a b\" /></p>\n"},
      {"[[|y]]", "<p>|y]]</p>\n"},
      {"[[a\"b|t]]", "<p><a href=\"a&quot;b\">t</a></p>\n"},
      {"[[a<b>&c]]", "<p><a href=\"a&lt;b&gt;&amp;c\">a&lt;b&gt;&amp;c</a></p>\n"},
      {"[[x|**y**]] z", "<p><a href=\"x\"><b>y</b></a> z</p>\n"},
      {"[[x|a **b]] c**", "<p><a href=\"x\">a <b>b</b></a><b> c</b></p>\n"},
      {"[[x|[[y]] z]]", "<p><a href=\"x\">y</a> z]]</p>\n"},
      {"**a", "<p><b>a</b></p>\n"},
      {"{{{\n<a>\n}}}", "<pre>\n&lt;a&gt;\n</pre>\n"},
      {"a {{{**x**}}} b", "<p>a **x** b</p>\n"},
      {"a {{{x}}}} b", "<p>a x} b</p>\n"},
      {"|=h|x\n|1|2|",
       "<table>\n<tr><th>h</th>\n<td>x</td>\n</tr>\n<tr><td>1</td>\n<td>2</td>\n</tr>\n</table>\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convertMarkupBody(c.source, MarkupFormatHtml), c.expected) << c.source;
}

TEST(MarkupHtml, NowikiMayShowAsMonospace) {
  EXPECT_EQ(convertMarkupBody("a {{{x**}}} b", MarkupFormatHtml, MarkupOptionNowikiMonospace),
            "<p>a <tt>x**</tt> b</p>\n");
  EXPECT_EQ(convertMarkupBody("##a {{{x}}}##", MarkupFormatHtml, MarkupOptionNowikiMonospace),
            "<p><tt>a x</tt></p>\n");
}

TEST(MarkupHtml, FontSizeAndHeadingAnchors) {
  const std::string out = convertMarkupBody("=T", MarkupFormatHtml, MarkupOptionHeadingAnchors, 10);
  EXPECT_EQ(out.rfind("<h1 id=\"h1\" style=\"font-size:30pt\">", 0), 0u) << out;
  EXPECT_EQ(convertMarkupBody("== T", MarkupFormatHtml, 0, 10),
            "<h2 style=\"font-size:20pt\">T</h2>\n");
  EXPECT_EQ(convertMarkupBody("x", MarkupFormatHtml, 0, 10), "<p style=\"font-size:10pt\">x</p>\n");
}

TEST(MarkupRtf, CharactersAreEscaped) {
  const Case cases[] = {
      {"\xC3\xA9", "\\u233?"},
      {"\xE2\x82\xAC", "\\u8364?"},
      {"\xEF\xBF\xBD", "\\u-3?"},
      {"\xCF\xA8", "\\u1000?"},
      {"{x}", "\\{x\\}"},
      {"a\\b", "a\\\\b"},
      // Above U+FFFF: the surrogate pair, each unit a signed 16-bit \uN.
      {"a\xF0\x9F\x98\x80z", "a\\u-10179?\\u-8704?z"},
      // A byte that starts no whole sequence is U+FFFD, as in every format.
      {"a\xC3z", "a\\u-3?z"},
  };
  for (const Case& c : cases) {
    const std::string out = convertMarkupBody(c.source, MarkupFormatRtf);
    const std::string paragraph = "{\\pard\\sb80\\li60\\qj\\fi160\\f0\\fs20 ";
    EXPECT_EQ(out, paragraph + c.expected + "\\par}\n") << c.source;
  }
}

TEST(MarkupRtf, ItemsAreBalancedAndLinksAreFields) {
  const std::string list = convertMarkupBody("* a\n** b\n* d", MarkupFormatRtf);
  EXPECT_EQ(countOf(list, "{\\pard"), 3);
  EXPECT_EQ(countOf(list, "\\par}"), 3);
  std::string link = convertMarkupBody("[[x|y]]", MarkupFormatRtf);
  std::erase(link, '\n');
  EXPECT_NE(link.find("{\\field{\\*\\fldinst{HYPERLINK \"x\"}}{\\fldrslt y}}"), std::string::npos)
      << link;
  // Line breaks go after a space, which stays.
  std::string words;
  for (int k = 0; k < 30; k++) words += "word ";
  const std::string wrapped = convertMarkupBody(words, MarkupFormatRtf);
  EXPECT_NE(wrapped.find(" \n"), std::string::npos);
  EXPECT_EQ(countOf(wrapped, "word"), 30);
}

TEST(MarkupCanonical, RewritesMarkupThatReadsBack) {
  const Case cases[] = {
      {"a*~*b", "a*~*b\n\n"},
      {"~* x", "~* x\n\n"},
      {"a ~| b ~~", "a ~| b ~~\n\n"},
      {"**b** //i//", "**b** //i//\n\n"},
      {"* a\n*# b", "* a\n*# b\n\n"},
      {"== H", "==H==\n"},
      {"[[t|l]]", "[[t|l]]\n\n"},
      // A description keeps its ':' marker: on its term's line where a
      // blank ends the term (which the reader keeps only there), else on a
      // line of its own.
      {"; t : d", "; t : d\n\n"},
      {"; t\n: d", "; t\n: d\n\n"},
      {"; t: d", "; t\n: d\n\n"},
      {";; t : d", ";; t : d\n\n"},
      {"*; t : d", "*; t : d\n\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convertMarkupBody(c.source, MarkupFormatMarkup), c.expected) << c.source;
}

// Cases where the rewrite once read back as another document: a marker
// character before the styles a block end closes, an empty last cell, a
// wrap before a line break or a description marker, or right after an
// item's prefix, preformatted lines that begin with the block's end after
// blanks, a row whose last cell goes on on the next line, a break at a
// line's start inside a cell's style.
TEST(MarkupCanonical, RewriteReadsBackAsTheSameDocument) {
  // 68 letters: the rewrite's line reaches the wrap column at what follows.
  const std::string word(68, 'a');
  const std::string sources[] = {
      "^^a ^",
      "**b *\n\nc",
      "|a||\n|b|c|\n",
      "|=h||\n",
      "; " + word + " \\\\ : d",
      "; t\n" + word + " \\\\\n: d",
      word + " : b",
      word + " ; b",
      "* [[t|" + word + "]]",
      "{{{\nx\n }}}\ny\n}}}\n",
      "{{{\n  }}} x\n\t}}}\n}}}}\n}}}\n",
      "|a|\n[[t|u]]|v|w\n",
      "|##a\n\\\\b|\n",
  };
  for (const std::string& source : sources) {
    const std::string rewritten = convertMarkupBody(source, MarkupFormatMarkup);
    EXPECT_EQ(parsedMarkup(rewritten), parsedMarkup(source)) << source << "\n--- rewritten:\n"
                                                             << rewritten;
  }
}

// Generated documents with long headings, lines and non-ASCII words: the
// rewrite, read again, gives the same HTML as the source.
TEST(MarkupCanonical, GeneratedDocumentsReadBackTheSame) {
  const char* const words[] = {"Gr\u00fc\u00dfe",
                               "\u00abcaf\u00e9\u00bb",
                               "\u03b1\u03c9",
                               "\u65e5\u672c",
                               "**bold**",
                               "//it//",
                               "x",
                               "lorem",
                               "ipsum dolor",
                               "a-b"};
  const char* const starts[] = {"", "= ", "== ", "=== ", "* ", "# ", "** ", "*# "};
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int doc = 0; doc < 40; doc++) {
    std::string text;
    for (int line = 0, lines = 1 + int(next(8)); line < lines; line++) {
      text += starts[next(sizeof starts / sizeof *starts)];
      for (int w = 0, n = 1 + int(next(40)); w < n; w++)
        text += std::string(w > 0 ? " " : "") + words[next(sizeof words / sizeof *words)];
      text += next(3) == 0 ? "\n\n" : "\n";
    }
    const std::string rewritten = convertMarkupBody(text, MarkupFormatMarkup);
    EXPECT_EQ(convertMarkupBody(rewritten, MarkupFormatHtml),
              convertMarkupBody(text, MarkupFormatHtml))
        << text << "\n--- rewritten:\n"
        << rewritten;
  }
}

TEST(MarkupOtherFormats, EveryFormatConvertsARichText) {
  const std::string text =
      "= Head\n== Sub\npara **b** //i// __u__ ^^s^^ ,,t,, ##m## [[x|l]] {{p|q}}\n* a\n*# b\n; t : "
      "d\n:ind\n"
      "|=h|c\n|1|2\n----\n{{{\npre\n}}}\n<<p x>>\n";
  for (int format = 0; format < MarkupFormatCount; format++) {
    const MarkupRun run = runMarkup(text, getMarkupFormat(format));
    EXPECT_EQ(run.status, 0) << format;
    if (format == MarkupFormatNull) {
      EXPECT_EQ(run.text, "");
    }
  }
  const std::string latex = convertMarkupBody("a # b [[x#y|z]]", MarkupFormatLatex);
  EXPECT_EQ(latex, "\na \\# b \\href{x\\#y}{z}\n");
}

TEST(MarkupLatex, EscapesWhatLatexReadsAsMarkup) {
  const Case cases[] = {
      {"a & b % c $ d _ e # f", "a \\& b \\% c \\$ d \\_ e \\# f"},
      {"{x} ~~ ^ \\ |", "\\{x\\} $\\,\\tilde{}\\,$ $\\,\\hat{}\\,$ $\\backslash$ $|$"},
      {"[x] y", "{[}x{]} y"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      // A URL keeps its characters; the ones TeX would read are escaped.
      {"[[a_b~c?x=1&y#z%20{}|l]]", "\\href{a_b~c?x=1\\&y\\#z\\%20\\%7B\\%7D}{l}"},
      {"[[caf\xC3\xA9^^x|l]]", "\\href{caf\\%C3\\%A9\\%5E\\%5Ex}{l}"},
      // A break where no line has begun must start one.
      {"\\\\*x", "\\leavevmode\\\\{}*x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convertMarkupBody(c.source, MarkupFormatLatex), std::string("\n") + c.expected + "\n")
        << c.source;
  // The term of a description stays one optional argument.
  EXPECT_EQ(convertMarkupBody("; a]b : c", MarkupFormatLatex),
            "\\begin{description}\n  \\item[a{]}b ] \nc\n\\end{description}\n");
}

TEST(MarkupMan, EscapesAndQuotesAsGroffReads) {
  const Case cases[] = {
      {"= T\n**b**", ".SH T\n.P\n\\fBb\\fR\n"},
      {"a **b** //c// d", ".P\na \\fBb\\fR \\fIc\\fR d\n"},
      {"a\\b \"q\"", ".P\na\\eb \\(dqq\\(dq\n"},
      {".x\n\n'y\n\nz .w 'v", ".P\n\\&.x\n.P\n\\&'y\n.P\nz .w 'v\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC3",
       ".P\ncaf\\[u00E9] \\[u20AC] \\[u1F600] \\[uFFFD]\n"},
      {"; Damping ratio : x", ".IP \"Damping ratio \"\nx\n"},
      {"|=h|k\n|1|2", ".P\nh k \n.br\n1 2 \n.br\n"},
      {"{{{\n.a \\b\n}}}", " .a \\eb\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convertMarkupBody(c.source, MarkupFormatMan), c.expected) << c.source;
}

TEST(MarkupMan, WrapsNeitherRequestsNorBeforeADot) {
  std::string words;
  for (int k = 0; k < 20; k++) words += " word";
  // A heading stays one request line however long.
  EXPECT_EQ(convertMarkupBody("=" + words, MarkupFormatMan), ".SH" + words + "\n");
  // A break that would start a line with '.' or '\'' moves to an earlier space.
  std::string text(66, 'x');
  const std::string out = convertMarkupBody(text + " ab .cd 'ef", MarkupFormatMan);
  EXPECT_EQ(out, ".P\n" + text + "\nab .cd 'ef\n");
}

// A term holds no list: a deeper level after it goes into a description.
TEST(MarkupHtml, ListAfterATermGoesIntoADescription) {
  EXPECT_EQ(convertMarkupBody("; c\n;;; d : e", MarkupFormatHtml),
            "\n<dl>\n  <dt>c</dt>\n  <dd>\n<dl>\n    <dd>\n<dl>\n      <dt>d </dt>\n"
            "      <dd>e</dd>\n</dl>\n</dd>\n</dl>\n</dd>\n</dl>\n");
}

TEST(MarkupHtml, IndentedParagraphClosesBeforeANestedLevel) {
  EXPECT_EQ(convertMarkupBody(":a\n::b\n:c", MarkupFormatHtml),
            "<div style=\"margin-left:2em\">\n  <p>a</p>\n<div style=\"margin-left:2em\">\n"
            "    <p>b</p>\n</div>\n  <p>c</p>\n</div>\n");
  EXPECT_EQ(convertMarkupBody("::a", MarkupFormatHtml),
            "<div style=\"margin-left:2em\">\n<div style=\"margin-left:2em\">\n"
            "    <p>a</p>\n</div>\n</div>\n");
}

TEST(MarkupRtf, NumberedItemsSeparateTheNumber) {
  const std::string out = convertMarkupBody("# First step\n# Second", MarkupFormatRtf);
  EXPECT_NE(out.find("\\fs20 1. First step\\par}"), std::string::npos) << out;
  EXPECT_NE(out.find("\\fs20 2. Second\\par}"), std::string::npos) << out;
}

TEST(MarkupConverter, CountsCharactersAndHonoursTheEndOfLine) {
  const MarkupRun run = runMarkup("\xC3\xA9t\xC3\xA9\n\nx", getMarkupFormat(0), 0, 0, "\r\n");
  EXPECT_EQ(run.text, "\xC3\xA9t\xC3\xA9\r\n\r\nx\r\n\r\n");
  EXPECT_EQ(run.chars, 12);
  EXPECT_EQ(runMarkup("", nullptr).text, "");
  EXPECT_EQ(runMarkup("x", nullptr).text, "x\n\n");
}

}  // namespace formats_test
