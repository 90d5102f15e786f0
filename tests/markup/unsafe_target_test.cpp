// Link and image targets whose scheme runs code (javascript:, vbscript:,
// data: in any case, behind blanks, control characters, character
// references or percent escapes) are written as plain text in every format
// that writes targets; other targets, and pictures given as data:image/png,
// jpeg or gif, stay links and images. The markup rewrite keeps them all, so
// that it reads back as the same document.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/markup/markup_test_util.h"

namespace unsafe_target_test {

// What each format writes for a link or an image.
struct LinkForm {
  int format;
  const char* link;
  const char* image;  // null: the format writes no image
};
constexpr LinkForm Forms[] = {
    {MarkupFormatStructure, "<a href=", "<img src="},
    {MarkupFormatHtml, "<a href=", "<img src="},
    {MarkupFormatRtf, "HYPERLINK", nullptr},
    {MarkupFormatLatex, "\\href{", nullptr},
};

const char* const CodeTargets[] = {
    "javascript:alert(1)",
    "JaVaScRiPt:alert(1)",
    "\x01javascript:x",
    "\x1F\x7Fjavascript:x",
    "java\tscript:x",
    "java\nscript:x",
    "java\rscript:x",
    "jav&#x09;ascript:x",
    "&#106;avascript:x",
    "&#x6A;avascript:x",
    "&#X6a;avascript:x",
    "&#0000106avascript:x",
    "javascript&colon;x",
    "javascript&COLON;x",
    "javascript&#58;x",
    "javascript&#x3a;x",
    "javascript%3Ax",
    "%6Aavascript:x",
    "vbscript:msgbox(1)",
    "VBScript:x",
    "data:text/html;base64,PHNjcmlwdD4=",
    "data:image/svg+xml,x",
    "DATA:image/png;base64,AAAA",  // a link to a picture is no picture
};

const char* const SafeTargets[] = {
    "https://example.org/javascript:x",
    "./javascript:x",
    "javascript",
    "notjavascript:x",
    "javascripts:x",
    "mailto:a@b.c",
    "file:data.txt",
    "java/script:x",
    "&amp;javascript:x",
};

TEST(MarkupUnsafeTargets, LinksThatRunCodeAreText) {
  for (const char* target : CodeTargets) {
    SCOPED_TRACE(::testing::PrintToString(std::string(target)));
    const std::string labelled = std::string("[[") + target + "|the label **b**]] after\n";
    const std::string bare = std::string("a [[") + target + "]] after\n";
    for (const LinkForm& form : Forms) {
      for (const std::string& text : {labelled, bare}) {
        const std::string out = convertMarkupBody(text, form.format);
        EXPECT_EQ(out.find(form.link), std::string::npos) << form.format << ": " << out;
        EXPECT_NE(out.find("after"), std::string::npos) << form.format << ": " << out;
        // The rewrite keeps the link, and its conversion shows none either.
        const std::string rewritten = convertMarkupBody(text, MarkupFormatMarkup);
        EXPECT_NE(rewritten.find("[["), std::string::npos) << rewritten;
        EXPECT_EQ(convertMarkupBody(rewritten, form.format), out) << rewritten;
      }
      EXPECT_NE(convertMarkupBody(labelled, form.format).find("label"), std::string::npos);
    }
    // HTML: the label is plain text with its styles; without a label, the
    // target itself is.
    EXPECT_EQ(convertMarkupBody(labelled, MarkupFormatHtml), "<p>the label <b>b</b> after</p>\n");
    EXPECT_EQ(convertMarkupBody(std::string("[[") + target + "]]", MarkupFormatHtml),
              convertMarkupBody(target, MarkupFormatHtml));
  }
  for (const char* target : SafeTargets) {
    SCOPED_TRACE(target);
    for (const LinkForm& form : Forms) {
      const std::string out = convertMarkupBody(std::string("[[") + target + "|x]]", form.format);
      EXPECT_NE(out.find(form.link), std::string::npos) << form.format << ": " << out;
    }
  }
}

TEST(MarkupUnsafeTargets, ImagesThatRunCodeAreText) {
  const char* const pictures[] = {
      "data:image/png;base64,iVBORw0KGgo=",
      "data:image/jpeg;base64,/9j/4AAQ",
      "Data:Image/GIF;base64,R0lGODlh",
      "data:image/png,raw",
      "pic.png",
  };
  const char* const code[] = {
      "data:image/svg+xml;base64,PHN2Zz4=",
      "data:image/pngx;base64,x",
      "data:text/html,<script>x</script>",
      "data:image/png",
      "data:",
      "javascript:alert(1)",
      " &#106;avascript:x",
      "vbscript:x",
  };
  for (const LinkForm& form : Forms) {
    if (form.image == nullptr) continue;
    for (const char* target : pictures) {
      const std::string out = convertMarkupBody(std::string("{{") + target + "|alt}}", form.format);
      EXPECT_NE(out.find(form.image), std::string::npos) << form.format << ": " << out;
    }
    for (const char* target : code) {
      SCOPED_TRACE(target);
      const std::string out =
          convertMarkupBody(std::string("{{") + target + "|the alt}} after", form.format);
      EXPECT_EQ(out.find(form.image), std::string::npos) << form.format << ": " << out;
      EXPECT_NE(out.find("the alt after"), std::string::npos) << form.format << ": " << out;
    }
  }
  // The reported reproducer.
  EXPECT_EQ(convertMarkupBody("[[javascript:alert(1)|x]] {{javascript:y}}\n", MarkupFormatHtml),
            "<p>x javascript:y</p>\n");
}

// Every disguise of a scheme that a reader of URLs may take apart again:
// each character written as a character reference (decimal and hex, with
// and without ';', with leading zeros) or a percent escape, the named
// references of ':' and the blanks (with and without ';', in any case),
// and blanks and control characters inside the scheme and before it, each
// at every place of the scheme.
std::vector<std::string> disguisedTargets(const std::string& scheme, const std::string& rest) {
  const std::string plain = scheme + ":";
  std::vector<std::string> targets;
  char text[32];
  for (size_t k = 0; k < plain.size(); k++) {
    const std::string before = plain.substr(0, k), after = plain.substr(k + 1) + rest;
    const unsigned c = static_cast<unsigned char>(plain[k]);
    const char* const forms[] = {"&#%u;", "&#%u",     "&#000%u;", "&#x%x;",
                                 "&#X%X", "&#x00%X;", "%%%02X",   "%%%02x"};
    for (const char* form : forms) {
      std::snprintf(text, sizeof text, form, c);
      // A reference without ';' ends at the first byte that is no digit.
      const bool open = form[std::strlen(form) - 1] != ';' && form[0] == '&';
      if (!open || !std::isxdigit(static_cast<unsigned char>(after[0])))
        targets.push_back(before + text + after);
    }
    if (plain[k] == ':')
      for (const char* colon : {"&colon;", "&colon", "&COLON;", "&Colon"})
        targets.push_back(before + colon + after);
    // Inside the scheme (and before it): every blank and control
    // character, raw, as a reference and as a percent escape.
    if (plain[k] == ':' && k + 1 != plain.size()) continue;
    const std::string at = plain.substr(0, k), from = plain.substr(k) + rest;
    for (const char* blank :
         {"&Tab;", "&Tab", "&tab;", "&NewLine;", "&NewLine", "&NEWLINE;", "&#9;", "&#x0A;", "&#13;",
          "&#32;", "%09", "%0a", "%0D", "%20", "%00", "%7F"})
      targets.push_back(at + blank + from);
    if (!std::isxdigit(static_cast<unsigned char>(from[0])))
      for (const char* blank : {"&#9", "&#x0A", "&#0013"}) targets.push_back(at + blank + from);
    for (unsigned b = 0; b <= 0x20; b++) {
      if (b == '\n' && k == 0) continue;  // a line end before it: a blank line after "[["
      targets.push_back(at + char(b) + from);
    }
    targets.push_back(at + "\x7F" + from);
  }
  return targets;
}

TEST(MarkupUnsafeTargets, EveryDisguiseOfASchemeIsText) {
  struct Scheme {
    const char* name;
    const char* rest;
    bool image;  // a code scheme for images too
  };
  const Scheme schemes[] = {
      {"javascript", "alert(1)", true},
      {"vbscript", "msgbox(1)", true},
      {"data", "text/html,x", true},
  };
  for (const Scheme& scheme : schemes) {
    for (const std::string& target : disguisedTargets(scheme.name, scheme.rest)) {
      SCOPED_TRACE(::testing::PrintToString(target));
      for (const LinkForm& form : Forms) {
        const std::string link = convertMarkupBody("[[" + target + "|label]] after", form.format);
        EXPECT_EQ(link.find(form.link), std::string::npos) << form.format << ": " << link;
        EXPECT_NE(link.find("label after"), std::string::npos) << form.format << ": " << link;
        if (form.image == nullptr || !scheme.image) continue;
        const std::string image = convertMarkupBody("{{" + target + "|alt}} after", form.format);
        EXPECT_EQ(image.find(form.image), std::string::npos) << form.format << ": " << image;
      }
    }
  }
  // The same disguises of schemes that run no code stay links: the check
  // decodes them, it does not refuse every reference.
  for (const char* name : {"javascripts", "java-script", "https"}) {
    for (const std::string& target : disguisedTargets(name, "x")) {
      SCOPED_TRACE(::testing::PrintToString(target));
      for (const LinkForm& form : Forms) {
        const std::string link = convertMarkupBody("[[" + target + "|label]]", form.format);
        EXPECT_NE(link.find(form.link), std::string::npos) << form.format << ": " << link;
      }
    }
  }
}

// A link that writes no link still closes and opens as a link does around
// what ends its group: an image in its label, a line break in a table cell
// (where LaTeX closes the open groups), styles that overlap it.
TEST(MarkupUnsafeTargets, AnInertLinkKeepsItsLabelInEveryConstruct) {
  const char* const texts[] = {
      "[[javascript:x|a {{pic.png|p}} b]] c",   "[[javascript:x|a {{javascript:y|p}} b]] c",
      "[[https://x|a {{javascript:y|p}} b]] c", "|[[javascript:x|a\\\\b]]| c",
      "**x [[javascript:x|a** b]] c",           "= [[javascript:x|a]] c",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    for (int format = 0; format < MarkupFormatCount; format++) {
      const MarkupRun run = runMarkup(text, getMarkupFormat(format), MarkupOptionNoDocument);
      EXPECT_EQ(run.status, 0) << format;
      if (format != MarkupFormatMarkup) {
        EXPECT_EQ(run.text.find("javascript"), std::string::npos) << format << ": " << run.text;
      }
    }
    const std::string html = convertMarkupBody(text, MarkupFormatHtml);
    EXPECT_EQ(html.find("href=\"javascript"), std::string::npos) << html;
    // Every tag that opens closes.
    for (const char* tag : {"a", "b"})
      EXPECT_EQ(countOf(html, std::string("<") + tag + (tag[0] == 'a' ? " " : ">")),
                countOf(html, std::string("</") + tag + ">"))
          << tag << ": " << html;
  }
}

}  // namespace unsafe_target_test
