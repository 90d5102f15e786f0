// Bytes that are not text, in every construct of the markup and every
// format: each ill-formed UTF-8 part becomes one U+FFFD, the same in every
// format (never an overlong form or a surrogate decoded), NUL never reaches
// the output, HTML, XML and LaTeX get no control character, the markup
// rewrite reads back as the same document, and each format's reader takes
// a seeded sweep of generated hostile documents.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/markup/markup_reader_util.h"
#include "tests/markup/markup_test_util.h"

namespace hostile_text_test {

using markupreaders::ReaderBatch;
using markupreaders::ReaderRun;

const std::string Fffd = "\xEF\xBF\xBD";

// The well-formed byte sequences of UTF-8 (Unicode's table of them), kept
// apart from the converter's reader: a lead range, the range of the second
// byte after it, and the sequence's length.
struct LeadRange {
  unsigned char first, last, low, high;
  int length;
};
constexpr LeadRange WellFormed[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// The length of the well-formed sequence at s, or minus the length of the
// maximal ill-formed part there (which one U+FFFD stands for).
int referenceSequence(const unsigned char* s, size_t n) {
  if (s[0] < 0x80) return 1;
  for (const LeadRange& r : WellFormed) {
    if (s[0] < r.first || s[0] > r.last) continue;
    if (n < 2 || s[1] < r.low || s[1] > r.high) return -1;
    int k = 2;
    while (k < r.length && size_t(k) < n && s[k] >= 0x80 && s[k] <= 0xBF) k++;
    return k == r.length ? k : -k;
  }
  return -1;
}

// Strict UTF-8 check, by the table above: no overlong form, surrogate or
// code point past U+10FFFF, and no NUL.
bool validUtf8WithoutNul(const std::string& text, size_t* at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t k = 0; k < text.size();) {
    const int n = referenceSequence(s + k, text.size() - k);
    if (s[k] == 0 || n < 0) {
      *at = k;
      return false;
    }
    k += size_t(n);
  }
  return true;
}

// The U+FFFD that a text's ill-formed parts become.
int referenceReplacements(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  int count = 0;
  for (size_t k = 0; k < text.size();) {
    const int n = referenceSequence(s + k, text.size() - k);
    count += n < 0 || s[k] == 0 ? 1 : 0;
    k += size_t(n < 0 ? -n : n);
  }
  return count;
}

// Ill-formed parts, as Unicode's maximal-subpart practice counts them.
TEST(MarkupHostileText, EachIllFormedPartIsOneReplacement) {
  const struct {
    const char* bytes;
    size_t length;
    int replacements;
  } cases[] = {
      {"\xC0\xAF", 2, 2},          // overlong '/': C0 leads nothing
      {"\xE0\x80\xAF", 3, 3},      // overlong three-byte form
      {"\xED\xA0\x80", 3, 3},      // the surrogate U+D800
      {"\xED\x9F\xBF", 3, 0},      // U+D7FF, just below
      {"\xF4\x90\x80\x80", 4, 4},  // past U+10FFFF
      {"\xF0\x9F\x98", 3, 1},      // a cut four-byte sequence
      {"\xE2\x82", 2, 1},          // a cut three-byte sequence
      {"\x80\xBF", 2, 2},          // stray continuation bytes
      {"\xFF\xFE", 2, 2},
      {"\xC2\xA9\xF0\x9F\x98\x80", 6, 0},  // well formed
      {"a\0b", 3, 1},                      // NUL
  };
  for (const auto& c : cases) {
    const std::string bytes(c.bytes, c.length);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    for (int format : {0, 1, 2, 4, 5, 9}) {
      const std::string out = convertMarkupBody("x " + bytes + " y", format);
      EXPECT_EQ(int(countOf(out, Fffd)), c.replacements) << "format " << format << ": " << out;
      size_t at = 0;
      EXPECT_TRUE(validUtf8WithoutNul(out, &at)) << "format " << format << " at " << at;
    }
    // RTF writes U+FFFD as \u-3?, man as \[uFFFD].
    EXPECT_EQ(int(countOf(convertMarkupBody(bytes, MarkupFormatRtf), "\\u-3?")), c.replacements);
    EXPECT_EQ(int(countOf(convertMarkupBody(bytes, MarkupFormatMan), "\\[uFFFD]")), c.replacements);
  }
}

// Every byte from 80 to FF as the lead of a sequence, followed by second
// bytes at the edges of each lead's range and by the end of the text: each
// ill-formed part is one U+FFFD, and only well-formed sequences (nothing
// past U+10FFFF, no overlong form, no surrogate) reach the output.
TEST(MarkupHostileText, EveryLeadByteFrom80ToFF) {
  const unsigned char seconds[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 'a'};
  for (int lead = 0x80; lead <= 0xFF; lead++) {
    std::vector<std::string> texts = {std::string(1, char(lead))};
    for (const unsigned char second : seconds)
      texts.push_back(std::string{char(lead), char(second), '\x80', '\x80', '\x80'});
    for (const std::string& bytes : texts) {
      const std::string text = "a" + bytes + "b\n";
      const int expected = referenceReplacements(text);
      SCOPED_TRACE(::testing::PrintToString(text));
      for (int format : {0, 1, 2, 4, 5, 7, 9}) {
        const std::string out = convertMarkupBody(text, format);
        EXPECT_EQ(int(countOf(out, Fffd)), expected) << "format " << format;
        size_t at = 0;
        EXPECT_TRUE(validUtf8WithoutNul(out, &at)) << "format " << format << " at " << at;
      }
      EXPECT_EQ(int(countOf(convertMarkupBody(text, MarkupFormatRtf), "\\u-3?")), expected);
      EXPECT_EQ(int(countOf(convertMarkupBody(text, MarkupFormatMan), "\\[uFFFD]")), expected);
    }
  }
}

// The reported reproducers, and what each format makes of them.
TEST(MarkupHostileText, Reproducers) {
  static const char reported[] = "= T\xFF\n* \xC0\xAF x\xED\xA0\x80\x00\n";
  const std::string mixed(reported, sizeof reported - 1);
  const struct {
    std::string source;
    int format;
    std::vector<std::string> present, absent;
  } cases[] = {
      {mixed, MarkupFormatHtml, {"T" + Fffd, Fffd + Fffd + " x" + Fffd + Fffd + Fffd + Fffd}, {}},
      {mixed, MarkupFormatMan, {"\\[uFFFD]"}, {"\\[u002F]", "\\[uD800]"}},
      {mixed, MarkupFormatRtf, {"\\u-3?"}, {"\\u47?", "\\u-10240?", "/"}},
      {mixed, MarkupFormatStructure, {"T" + Fffd}, {}},
      // Control characters in HTML and XML text, targets and preformatted
      // lines.
      {"a\x01"
       "b\x1F"
       "c\x7F d [[u\x02v|w]]\n{{{\np\x0Bq\tr\n}}}\n",
       MarkupFormatHtml,
       {"a" + Fffd + "b" + Fffd + "c" + Fffd + " d", "u" + Fffd + "v", "p" + Fffd + "q"},
       {"\x01", "\x02", "\x0B", "\x7F"}},
      {"a\x01"
       "b \xEF\xBF\xBE",
       MarkupFormatStructure,
       {"a" + Fffd + "b " + Fffd},
       {"\x01"}},
      // A link target's quote ends the RTF field's argument no more.
      {"[[x\" \\l \"b|y]]", MarkupFormatRtf, {"HYPERLINK \"x%22 \\\\l %22b\""}, {"\"x\""}},
  };
  for (const auto& c : cases) {
    const std::string out = convertMarkupBody(c.source, c.format);
    SCOPED_TRACE("format " + std::to_string(c.format) + ": " + out);
    for (const std::string& p : c.present) EXPECT_NE(out.find(p), std::string::npos) << p;
    for (const std::string& p : c.absent) EXPECT_EQ(out.find(p), std::string::npos) << p;
    size_t at = 0;
    EXPECT_TRUE(validUtf8WithoutNul(out, &at)) << at;
  }
}

// Generated documents whose words are hostile: ill-formed and overlong
// UTF-8, surrogates, NUL and control characters, quotes and backslashes in
// every construct, lines that begin with a dot or a quote, random bytes.
class HostileDocument : SeededChoices {
 public:
  explicit HostileDocument(uint32_t seed) : SeededChoices(seed) {}

  std::string document() {
    std::string text;
    for (int n = 1 + pick(8); n > 0; n--) {
      const char* const end = pick(3) == 0 ? "\n" : "\n\n";
      text += block() + end;
    }
    return text;
  }

 private:
  std::string word() {
    static const std::string words[] = {"plain",
                                        "\xFF",
                                        "\xC0\xAF",
                                        "\xED\xA0\x80",
                                        "\xF4\x90\x80\x80",
                                        "\xF0\x9F\x98",
                                        "\xE2\x82",
                                        "\x80",
                                        std::string("a\0b", 3),
                                        "\x01\x02\x1B\x7F",
                                        "\x0B\x0C",
                                        "\xEF\xBF\xBE",
                                        "\"q\"",
                                        "\\",
                                        "\\\\fB",
                                        "'",
                                        ".TH",
                                        "'br",
                                        "%",
                                        "&amp;",
                                        "<b>",
                                        "{\\rtf1}",
                                        "\\end{document}",
                                        "]]>",
                                        "\xC3\xA9t\xC3\xA9",
                                        "\xF0\x9F\x98\x80"};
    if (pick(8) == 0) {
      std::string bytes;
      for (int n = 1 + pick(4); n > 0; n--) bytes += char(pick(256));
      return bytes;
    }
    return words[pick(int(sizeof words / sizeof words[0]))];
  }

  std::string words(int most) {
    std::string text = word();
    for (int n = pick(most); n > 0; n--) {
      if (pick(4) != 0) text += ' ';
      text += word();
    }
    return text;
  }

  std::string inline_() {
    std::string text;
    for (int n = 1 + pick(5); n > 0; n--) {
      if (!text.empty()) text += " ";
      switch (pick(6)) {
        case 0: {
          static const char* const styles[] = {"**", "//", "__", "^^", ",,", "##"};
          const std::string marker = oneOf(styles);
          text += marker + words(2) + marker;
          break;
        }
        case 1: {
          const std::string label = pick(2) == 0 ? "" : "|" + words(2);
          text += "[[" + words(1) + label + "]]";
          break;
        }
        case 2: {
          const std::string alternative = words(1);
          text += "{{" + words(1) + "|" + alternative + "}}";
          break;
        }
        default:
          text += words(3);
      }
    }
    return text;
  }

  std::string block() {
    switch (pick(7)) {
      case 0: {
        const std::string text = inline_();
        return std::string(size_t(1 + pick(4)), '=') + " " + text;
      }
      case 1: {
        std::string text;
        for (int n = 1 + pick(4); n > 0; n--) {
          const std::string item = inline_();
          const char marker = pick(2) == 0 ? '*' : '#';
          text += std::string(size_t(1 + pick(3)), marker) + " " + item + "\n";
        }
        return text;
      }
      case 2: {
        std::string text;
        for (int n = 1 + pick(3); n > 0; n--) {
          for (int cells = 1 + pick(4); cells > 0; cells--) {
            const std::string content = words(2);
            text += (pick(3) == 0 ? "|=" : "|") + content;
          }
          text += "\n";
        }
        return text;
      }
      case 3: {
        std::string text = "{{{\n";
        for (int n = 1 + pick(3); n > 0; n--) text += words(3) + "\n";
        return text + "}}}";
      }
      case 4: {
        const std::string description = inline_();
        return "; " + words(2) + " : " + description;
      }
      default: {
        const std::string second = inline_();
        const char* const start = pick(2) == 0 ? "." : "'";
        return inline_() + "\n" + start + second;
      }
    }
  }
};

bool available(const char* program) {
  const bool found = markupreaders::onPath(program);
  if (!found) std::cerr << "note: " << program << " is not installed; its check is skipped\n";
  return found;
}

// pdflatex reads the documents in batches (each its own section of one
// file); on a failure each document of the batch alone names the culprit.
void expectLatexCompiles(const std::vector<std::pair<uint32_t, std::string>>& documents) {
  const std::string begin = "\\begin{document}\n", end = "\\end{document}";
  std::string batch;
  for (const auto& [seed, latex] : documents) {
    const size_t from = latex.find(begin) + begin.size();
    if (batch.empty()) batch = latex.substr(0, from);
    batch += latex.substr(from, latex.rfind(end) - from);
  }
  if (markupreaders::latexPdfTextOf(batch + end + "\n").status == 0) return;
  for (const auto& [seed, latex] : documents) {
    const ReaderRun run = markupreaders::latexPdfTextOf(latex);
    EXPECT_EQ(run.status, 0) << "document " << seed << ":\n" << markupreaders::latexErrors(run);
  }
}

TEST(MarkupHostileText, GeneratedDocumentsReadBackInEveryFormat) {
  const bool latex = available("pdflatex") && available("pdftotext");
  // The structure dump is XML: xmllint reads it as XML, not as HTML.
  ReaderBatch batches[] = {
      {"html", "xmllint --html --noout", MarkupFormatHtml, {}},
      {"xml", "xmllint --noout", MarkupFormatStructure, {}},
      {"1", "groff -man -ww -z -Tutf8", MarkupFormatMan, {}},
  };
  const bool present[3] = {available("xmllint"), available("xmllint"), available("groff")};
  const bool rtf = available("unrtf");
  constexpr uint32_t Documents = 200, Batch = 50;
  std::vector<std::pair<uint32_t, std::string>> latexBatch;
  for (uint32_t seed = 1; seed <= Documents; seed++) {
    const std::string text = HostileDocument(seed).document();
    SCOPED_TRACE("document " + std::to_string(seed) + ":\n" + ::testing::PrintToString(text));
    for (int format = 0; format < MarkupFormatCount; format++) {
      const MarkupRun run = runMarkup(text, getMarkupFormat(format));
      ASSERT_EQ(run.status, 0) << "format " << format;
      size_t at = 0;
      EXPECT_TRUE(validUtf8WithoutNul(run.text, &at))
          << "format " << format << " at " << at << ": "
          << ::testing::PrintToString(run.text.substr(at < 40 ? 0 : at - 40, 80));
    }
    // The rewrite reads back blank for blank (a target's '{' after a
    // replaced part once gained a blank).
    const std::string rewritten = convertMarkupBody(text, MarkupFormatMarkup);
    EXPECT_EQ(exactMarkupDump(rewritten), exactMarkupDump(text))
        << ::testing::PrintToString(rewritten);
    if (latex) latexBatch.emplace_back(seed, convertMarkup(text, MarkupFormatLatex));
    for (int k = 0; k < 3; k++)
      if (present[k])
        batches[k].documents.emplace_back(std::to_string(seed),
                                          convertMarkup(text, batches[k].format));
    if (seed % Batch == 0) {
      if (latex) expectLatexCompiles(latexBatch);
      latexBatch.clear();
      for (ReaderBatch& b : batches) b.check();
    }
    if (rtf) {
      const ReaderRun run =
          markupreaders::readBack(convertMarkup(text, MarkupFormatRtf), "doc.rtf", "unrtf --text");
      EXPECT_EQ(run.status, 0) << run.output;
    }
  }
}

}  // namespace hostile_text_test
