// The canonical markup rewrite (format 4) of generated documents whose
// text is made of the language's own special sequences, at the start, in
// the middle and at the end of lines, inside nested lists, terms,
// descriptions, cells, headings, styles, links and inline nowiki: the
// rewrite reads back as the same document (the structure dump of both is
// the same), and rewriting the rewrite changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <random>
#include <regex>
#include <string>

#include "tests/markup/markup_reader_util.h"
#include "tests/markup/markup_test_util.h"

namespace canonical_markup_test {

class SpecialDocument : SeededChoices {
 public:
  explicit SpecialDocument(uint32_t seed) : SeededChoices(seed) {}

  // Blocks apart or on consecutive lines; a table is followed by a blank
  // line (a marker run on the line after a row counts the row's level as a
  // list level, a list no rewrite can write).
  std::string document() {
    std::string text;
    for (int n = 1 + pick(6); n > 0; n--) {
      const int kind = pick(9);
      const char* const end = pick(3) == 0 && kind != 3 ? "\n" : "\n\n";
      text += block(kind) + end;
    }
    return text;
  }

 private:
  // A word or a special sequence of the language, escaped or not.
  std::string piece() {
    static const char* const pieces[] = {
        "a",        "bc",      "\u00e9t\u00e9",
        "\u65e5",   "*",       "**",
        "#",        "##",      ";",
        ":",        " : ",     "=",
        "==",       "-",       "----",
        "/",        "//",      "_",
        "__",       "^",       "^^",
        ",",        ",,",      "~[[",
        "~]]",      "[[a|b]]", "[[u]]",
        "~{{",      "~}}",     "{{p|q}}",
        "{{{",      "}}}",     "{{{x : y}}}",
        "{{{**}}}", "<<",      ">>",
        "<<<",      "<<p q>>", "\\",
        "\\\\",     "~",       "~x",
        "~*",       "|",       "|=",
        "x://y",    "a:",      "~~",
        "}}}}",     "{",       "}",
        "<",        ">",       "[",
        "]",        "=a=",
    };
    return oneOf(pieces);
  }

  std::string line() {
    std::string text = piece();
    for (int n = pick(6); n > 0; n--) {
      if (pick(3) != 0) text += ' ';
      text += piece();
    }
    return text;
  }

  std::string block(int kind) {
    switch (kind) {
      case 0: {
        const std::string marks(size_t(1 + pick(4)), '=');
        const std::string end = pick(2) == 0 ? " " + marks : "";
        return marks + " " + line() + end;
      }
      case 1: {  // nested lists
        std::string text;
        int depth = 1;
        for (int n = 1 + pick(5); n > 0; n--) {
          depth = std::max(1, std::min(5, depth + pick(3) - 1));
          for (int d = 0; d < depth; d++) text += pick(2) == 0 ? '#' : '*';
          text += " " + line() + "\n";
          if (pick(4) == 0) text += line() + "\n";  // a continuation line
        }
        return text;
      }
      case 2: {  // terms and descriptions
        std::string text;
        for (int n = 1 + pick(3); n > 0; n--) {
          const std::string term = line();
          text += std::string(size_t(1 + pick(2)), ';') + " " + term;
          if (pick(2) == 0) text += " : " + line();
          text += "\n";
          if (pick(3) == 0) text += ": " + line() + "\n";
        }
        return text;
      }
      case 3: {  // tables
        std::string text;
        for (int rows = 1 + pick(3); rows > 0; rows--) {
          for (int cells = 1 + pick(4); cells > 0; cells--) {
            const std::string content = line();
            text += std::string(pick(3) == 0 ? "|=" : "|") + content;
          }
          text += pick(2) == 0 ? "|\n" : "\n";
        }
        return text;
      }
      case 4: {
        const std::string text = line();
        return std::string(size_t(1 + pick(3)), ':') + text;
      }
      case 5: {
        const std::string second = line();
        return "{{{\n" + line() + "\n" + second + "\n}}}";
      }
      case 6: {  // styles around special text
        static const char* const styles[] = {"**", "//", "__", "^^", ",,", "##"};
        const std::string marker = oneOf(styles);
        const std::string after = line();
        const bool closed = pick(3) != 0;
        const std::string styled = line();
        return line() + " " + marker + styled + (closed ? marker : "") + " " + after;
      }
      default: {
        std::string text = line();
        for (int n = pick(3); n > 0; n--) text += "\n" + line();
        return text;
      }
    }
  }
};

// The structure as the reader sees it, without the blanks that begin an
// element or end an attribute, and without empty paragraphs (a construct that writes nothing,
// such as a plugin call without plugins, leaves them in the source's dump;
// they hold nothing to rewrite).
std::string readBack(const std::string& markup) {
  std::string text = parsedMarkup(markup);
  for (size_t at = text.find("<p></p> "); at != std::string::npos; at = text.find("<p></p> "))
    text.erase(at, 8);
  for (size_t at = text.find(" \" "); at != std::string::npos; at = text.find(" \" ", at))
    text.erase(at, 1);
  for (size_t at = text.find("> "); at != std::string::npos; at = text.find("> ", at + 1)) {
    const size_t open = text.rfind('<', at);
    if (open != std::string::npos && text[open + 1] != '/' && text[at - 1] != '/')
      text.erase(at + 1, 1);
  }
  return text;
}

TEST(CanonicalMarkup, GeneratedSpecialDocumentsReadBackAndRewriteToThemselves) {
  int failures = 0;
  for (uint32_t seed = 1; seed <= 500 && failures < 500; seed++) {
    const std::string text = SpecialDocument(seed).document();
    SCOPED_TRACE("document " + std::to_string(seed) + ":\n" + text);
    const std::string rewritten = convertMarkupBody(text, MarkupFormatMarkup);
    const std::string read = readBack(rewritten), expected = readBack(text);
    const bool same = read == expected;
    EXPECT_TRUE(same) << "read back:\n"
                      << read << "\n--- source:\n"
                      << expected << "\n--- rewritten:\n"
                      << rewritten;
    const std::string again = convertMarkupBody(rewritten, MarkupFormatMarkup);
    EXPECT_EQ(again, rewritten);
    failures += !same || again != rewritten;
  }
}

// A conversion less what its source's layout decides rather than its
// document: where lines wrap (and so the blanks around them: the unwrapped
// structure dump compares every blank), the offsets that HTML heading
// anchors name, and the spare columns that a LaTeX table takes from its source's widest
// line and the widths its cells take from their source's lengths (a
// paragraph cell stands as a one-line one).
std::string documentOf(const std::string& output) {
  static const std::regex blanks("[ \t\r\n]+"), edges(" ?([\\]\\[<>{}\\\\\"]) ?"),
      anchor(" id=\"h[0-9]+\""),
      columns("\\\\begin\\{longtable\\}\\[l\\]\\{([^{}]|\\{[^{}]*\\})*\\}"),
      cell("\\\\markupcell\\{[0-9]+\\}\\{[0-9]+\\}"), cellEnd("\\\\end\\{minipage\\}");
  std::string text = std::regex_replace(std::regex_replace(output, blanks, " "), edges, "$1");
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  text = std::regex_replace(text, anchor, " id=\"h\"");
  text = std::regex_replace(text, cell, "\\begin{tabular}[t]{@{}l@{}}");
  text = std::regex_replace(text, cellEnd, "\\end{tabular}");
  return std::regex_replace(text, columns, "\\begin{longtable}{}");
}

// Converts `text` and its rewrite in every format under `options`: each
// must give the same document. False when one does not.
bool expectRewriteConvertsAsTheOriginal(const std::string& text, int32_t options) {
  const std::string rewritten = convertMarkup(text, MarkupFormatMarkup, options);
  bool same = true;
  for (int format = 0; format < MarkupFormatCount; format++) {
    const std::string original = documentOf(convertMarkup(text, format, options));
    const std::string again = documentOf(convertMarkup(rewritten, format, options));
    EXPECT_EQ(again, original) << "format " << format << ", rewritten:\n" << rewritten;
    same = same && again == original;
  }
  // And blank for blank.
  const std::string blanks = exactMarkupDump(text, options);
  EXPECT_EQ(exactMarkupDump(rewritten, options), blanks) << "rewritten:\n" << rewritten;
  return same && exactMarkupDump(rewritten, options) == blanks;
}

// The documents that the reference names as not reading back, taken
// wider where telling them apart would need a reader: without '~' (0x100),
// every document where nowiki shows as monospace (0x100000), and every one
// with a "{{" where plugin calls are text too (0x40000), as a character
// that must be escaped may have no escape left that writes nothing; and an
// image whose alternative text holds inline nowiki (readers that keep that
// text plain end the image at the nowiki's end), taken as an image's "{{"
// (read left to right past escapes and "{{{") with a "{{{" after it before
// the next "}}" or blank line.
bool outsideTheRoundTrip(const std::string& text, int32_t options) {
  const bool tilde = (options & MarkupOptionNoEscape) == 0;
  for (size_t at = 0; at + 1 < text.size() && (options & MarkupOptionNoImages) == 0;) {
    if (tilde && text[at] == '~' && !std::isspace(static_cast<unsigned char>(text[at + 1]))) {
      at += 2;
    } else if (text.compare(at, 3, "{{{") == 0) {
      at += 3;
    } else if (text.compare(at, 2, "{{") == 0) {
      const size_t end = std::min(text.find("}}", at + 2), text.find("\n\n", at + 2));
      const size_t nowiki = text.find("{{{", at + 2);
      if (nowiki != std::string::npos && nowiki < end) return true;
      at += 2;
    } else {
      at++;
    }
  }
  if (tilde) return false;
  return (options & MarkupOptionNowikiMonospace) != 0 ||
         ((options & MarkupOptionNoPlugins) != 0 && text.find("{{") != std::string::npos);
}

// Each random document of special sequences, cut short or left open at
// its end (no final line end, an unclosed preformatted block or style), is
// rewritten under a random set of options and reads back under the same
// options as the same document: every format converts the rewrite as it
// converts the original, and the structure dump keeps every blank. The
// structure dumps of both are XML that xmllint takes.
TEST(CanonicalMarkup, RandomRewritesConvertAsTheOriginalUnderEveryOption) {
  const int32_t optionBits[] = {
      MarkupOptionNoDocument,       MarkupOptionDemoteLevel1,      MarkupOptionNumberLevel1,
      MarkupOptionNumberLevel2,     MarkupOptionNoDefinitionLists, MarkupOptionNoIndent,
      MarkupOptionLinePerParagraph, MarkupOptionNoEscape,          MarkupOptionNoRule,
      MarkupOptionNoLinks,          MarkupOptionNoImages,          MarkupOptionNoTables,
      MarkupOptionNoUnderline,      MarkupOptionNoMonospace,       MarkupOptionNoScripts,
      MarkupOptionNoBold,           MarkupOptionNoItalic,          MarkupOptionNoPlugins,
      MarkupOptionNowikiMonospace,  MarkupOptionHeadingAnchors,
  };
  std::mt19937 random(167);
  int failures = 0;
  markupreaders::ReaderBatch xml{"xml", "xmllint --noout", MarkupFormatStructure, {}};
  const bool xmllint = markupreaders::onPath("xmllint");
  for (uint32_t seed = 1; seed <= 1000 && failures < 10; seed++) {
    std::string text = SpecialDocument(seed).document();
    const uint32_t ending = random() % 6;
    if (ending == 0) text += "{{{\nopen \u00e9 block";
    if (ending == 1) text += "{{{\nopen\n";
    if (ending == 2) text += "**open // \u65e5 style";
    if (ending <= 3)
      while (!text.empty() && text.back() == '\n') text.pop_back();
    // Each option alone in every fourth document, else a few together.
    int32_t options = 0;
    for (int n = random() % 4 == 0 ? 1 : int(random() % 4); n > 0; n--)
      options |= optionBits[random() % std::size(optionBits)];
    SCOPED_TRACE("document " + std::to_string(seed) + ", options " + std::to_string(options) +
                 ":\n" + text);
    if (xmllint) {
      // A whole document, with its root element.
      const int32_t whole = options & ~MarkupOptionNoDocument;
      const std::string name = std::to_string(seed) + " options " + std::to_string(whole);
      xml.documents.emplace_back(name, convertMarkup(text, xml.format, whole));
      xml.documents.emplace_back(
          name + " rewritten",
          convertMarkup(convertMarkup(text, MarkupFormatMarkup, options), xml.format, whole));
      if (xml.documents.size() >= 400) xml.check();
    }
    if (outsideTheRoundTrip(text, options)) continue;
    failures += expectRewriteConvertsAsTheOriginal(text, options) ? 0 : 1;
  }
  xml.check();
}

// The reported rewrites that read back as another document.
TEST(CanonicalMarkup, ReportedRewritesConvertAsTheOriginal) {
  std::string words;
  for (int k = 0; k < 40; k++) words += "word ";
  const struct {
    std::string text;
    int32_t options;
  } cases[] = {
      // A block left open on a line without its line end.
      {"a\n{{{\nabc", 0},
      {"{{{\n\xC3\xA9", MarkupOptionNoEscape},
      // A list line right after a table row.
      {"|a|\n##* x\n", 0},
      {"|a|b\n## x\n##* y\n", 0},
      // Each line a paragraph: the rewrite may not wrap one.
      {words + "\n" + words, MarkupOptionLinePerParagraph},
      // '~' is text: no escape can stand before a marker.
      {"a ~* b ~~ c\n* a ~| b\n|a~|b|\nx ~[[y]] ~= z\n~----\n{{{**}}} x **a*** b",
       MarkupOptionNoEscape},
      {"a**~**b** //x:////", MarkupOptionNoEscape},
      // A paragraph that holds nothing stays a paragraph.
      {"{{", 0},
      {"a\n\n[[\n\nb", MarkupOptionNowikiMonospace},
      {"{{", MarkupOptionNoEscape | MarkupOptionNumberLevel1},
      // Styles in an image's alternative text, which some readers keep.
      {"{{**", MarkupOptionNoEscape | MarkupOptionNoScripts},
      {"{{## a}} b", MarkupOptionNoScripts},
      {"**{{p|a**b}} c", 0},
      // Nowiki that shows as monospace while "##" is text, and nowiki left
      // open where a heading or a row ends.
      {":{{{", MarkupOptionNowikiMonospace | MarkupOptionNoMonospace},
      {">{{{ a  b}}}}} c",
       MarkupOptionNowikiMonospace | MarkupOptionNoMonospace | MarkupOptionNoLinks},
      {"={{{a", MarkupOptionNowikiMonospace},
      {"|{{{a|b", MarkupOptionNowikiMonospace | MarkupOptionNoPlugins},
      // '~' is text: no escape where nothing would read as markup, an
      // empty plugin call where nowiki shows or an image's text cannot
      // hold it.
      {"{{]|=", MarkupOptionLinePerParagraph | MarkupOptionNoEscape},
      {"{{]] {{=", MarkupOptionNoEscape | MarkupOptionNumberLevel1},
      {"{{}", MarkupOptionNoEscape},
      {"{{://", MarkupOptionNoEscape | MarkupOptionNumberLevel1},
      {"{{*** {{>>", MarkupOptionNoEscape | MarkupOptionNoTables},
      {"{{*||", MarkupOptionNoEscape | MarkupOptionNoPlugins | MarkupOptionHeadingAnchors},
      {"<<", MarkupOptionNoEscape | MarkupOptionNowikiMonospace | MarkupOptionNoPlugins},
      {"a*<<>>*b <~< = <<>>=", MarkupOptionNoEscape | MarkupOptionNowikiMonospace},
      // A blank at the start of a link's label.
      {"~[[\n~", MarkupOptionNoEscape | MarkupOptionNoIndent},
      {"x[[t|{{{}}} a]] y[[\nu]]", 0},
      {"x[[t|{{{}}} a]]", MarkupOptionNowikiMonospace},
      // A long line broken inside a link's target.
      {"}}}} //, ~[[]/\xa9t\xc3t\xa9}} e",
       MarkupOptionNoDocument | MarkupOptionNoEscape | MarkupOptionDemoteLevel1},
      // A table that begins after a rule or a plugin call on its line, and
      // rows that go on over a line end.
      {"----|", 0},
      {"<<>>|", MarkupOptionLinePerParagraph | MarkupOptionNoEscape},
      {"|\n^^|a", MarkupOptionNumberLevel2},
      {"|<<\n>>|[", MarkupOptionLinePerParagraph},
      {"|{{\n|}", 0},
      {"|\n[[|^", 0},
      // A blank after a line break in a styled cell, which the styles that
      // reopen after the break hold: a line end, a break at a line's start,
      // and where nowiki shows.
      {"|=,,a \\\\\n[[t|u]]|v\n", 0},
      {"|//a\n\\\\**b** c|\n", 0},
      {"|//a\\\\\n**b**|", MarkupOptionNowikiMonospace},
      // A description line where a list of another kind is innermost.
      {"; a\n:#c\n:d\n", 0},
      {"; a\n;* b\n;*# c\n:d\n: e\n", MarkupOptionNoDefinitionLists},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expectRewriteConvertsAsTheOriginal(c.text, c.options);
  }
  EXPECT_EQ(convertMarkup(convertMarkup("a\n{{{\nabc", MarkupFormatMarkup), MarkupFormatPlain),
            "a\n\nabc\n\n");
}

// The cases that once changed the document, each with its plain text.
TEST(CanonicalMarkup, SpecialSequencesKeepTheirMeaning) {
  const char* const cases[] = {
      "; {{{a : b}}}\n",  "= a =\\= =\n",    "a **b** ~** c\n",
      "* a {{{**}}} b\n", "|a {{{|}}} b|\n", "x ~:// y\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const std::string rewritten = convertMarkupBody(text, MarkupFormatMarkup);
    EXPECT_EQ(readBack(rewritten), readBack(text)) << rewritten;
    EXPECT_EQ(convertMarkupBody(text, MarkupFormatPlain),
              convertMarkupBody(rewritten, MarkupFormatPlain));
  }
}

// Every blank of the source reads back where it stood: a blank before a
// construct that writes nothing at a line's or block's end, two blanks
// around one, a blank at the start of a paragraph, an item or a cell, and
// after a line break, under the options that change what can hold it.
TEST(CanonicalMarkup, RewritesKeepEveryBlank) {
  const struct {
    const char* text;
    int32_t options;
    const char* dump;
  } cases[] = {
      {"- <<&", 0, "<p>- </p>\n"},
      {"- [[", 0, "<p>- </p>\n"},
      {"- {{", 0, "<p>- </p>\n"},
      {"a <<b", MarkupOptionLinePerParagraph, "<p>a </p>\n"},
      {"a <<b", MarkupOptionNowikiMonospace, "<p>a </p>\n"},
      {"a <<x>> b", 0, "<p>a  b</p>\n"},
      {"a {{{}}} b", 0, "<p>a  b</p>\n"},
      {"a <<x>>\nb", 0, "<p>a  b</p>\n"},
      {"a <<x>> <<y>>\n\nb", 0, "<p>a  </p>\n<p>b</p>\n"},
      {"{{{}}} a", 0, "<p> a</p>\n"},
      {"* <<x>> a", 0, "<ul l=\"1\">\n<uli> a</uli>\n</ul>\n"},
      {"a\\\\\nb", 0, "<p>a<br/>\nb</p>\n"},
      {"= a <<x>> b <<y>>", 0, "<h l=\"1\" i=\"0\">a  b </h>\n"},
      {"|a <<x>>\n|<<y>> b", 0,
       "<table>\n<tr>\n<td>a </td>\n</tr>\n<tr>\n<td> b</td>\n</tr>\n</table>\n"},
      {"|a <<x>> |b", 0, "<table>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n</table>\n"},
      // A target's '{' after a replaced ill-formed byte is its own.
      {"{{\xFF{x|a}} [[\xFF{y]]", 0,
       "<p><img src=\"\xEF\xBF\xBD{x\" alt=\"a\" /> <a "
       "href=\"\xEF\xBF\xBD{y\">\xEF\xBF\xBD{y</a></p>\n"},
      // A tab of a preformatted line widens to the reader's next tab stop.
      {"{{{\n\t}}}\nab\tc\n}}}", 0,
       "<pre><preline>  }}}</preline>\n<preline>ab c</preline>\n</pre>\n"},
      {"; t : d", 0, "<dl l=\"1\">\n<dlt>t </dlt>\n<dld>d</dld>\n</dl>\n"},
      {";; t <<x>> : d\n; u: e", 0,
       "<dl l=\"1\">\n<dl l=\"2\">\n<dlt>t  </dlt>\n<dld>d</dld>\n</dl>\n<dlt>u</dlt>\n"
       "<dld>e</dld>\n</dl>\n"},
      {"[[t|u <<x>>]] v", MarkupOptionNowikiMonospace, "<p><a href=\"t\">u </a> v</p>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string rewritten = convertMarkup(c.text, MarkupFormatMarkup, c.options);
    EXPECT_EQ(exactMarkupDump(c.text, c.options), c.dump);
    EXPECT_EQ(exactMarkupDump(rewritten, c.options), c.dump) << rewritten;
    EXPECT_EQ(convertMarkup(rewritten, MarkupFormatMarkup, c.options), rewritten);
  }
  // A description on its term's line, which the rewrite wraps at every
  // place around it.
  std::string words;
  for (int k = 0; k < 20; k++) words += " word";
  for (size_t n = 50; n <= 75; n++) {
    const std::string text = "; " + std::string(n, 't') + " :" + words;
    SCOPED_TRACE(text);
    const std::string rewritten = convertMarkup(text, MarkupFormatMarkup);
    EXPECT_EQ(exactMarkupDump(rewritten, 0), exactMarkupDump(text, 0)) << rewritten;
  }
  // The documents of special sequences under option sets: the reported
  // sweep lost or moved a blank in 18 to 48 of each 300.
  const int32_t optionSets[] = {0,
                                MarkupOptionLinePerParagraph,
                                MarkupOptionNoEscape,
                                MarkupOptionNoPlugins,
                                MarkupOptionNowikiMonospace,
                                MarkupOptionNoLinks | MarkupOptionNoImages,
                                MarkupOptionNoTables,
                                MarkupOptionNoEscape | MarkupOptionNowikiMonospace};
  for (const int32_t options : optionSets) {
    int failures = 0;
    for (uint32_t seed = 1; seed <= 300 && failures < 5; seed++) {
      const std::string text = SpecialDocument(seed).document();
      if (outsideTheRoundTrip(text, options)) continue;
      SCOPED_TRACE("document " + std::to_string(seed) + ", options " + std::to_string(options) +
                   ":\n" + text);
      const std::string rewritten = convertMarkup(text, MarkupFormatMarkup, options);
      const std::string expected = exactMarkupDump(text, options),
                        read = exactMarkupDump(rewritten, options);
      EXPECT_EQ(read, expected) << rewritten;
      failures += read != expected;
    }
  }
}

// A forced line break of a man page keeps the words on both sides apart.
TEST(CanonicalMarkup, ManPageLineBreakKeepsTheWordBoundary) {
  for (const char* text : {"one\\\\ two", "one \\\\two", "* a\\\\b"}) {
    SCOPED_TRACE(text);
    const std::string man = convertMarkupBody(text, MarkupFormatMan);
    EXPECT_NE(man.find("\n.br\n"), std::string::npos) << man;
    EXPECT_EQ(man.find("onetwo"), std::string::npos) << man;
    EXPECT_EQ(man.find("ab"), std::string::npos) << man;
  }
}

}  // namespace canonical_markup_test
