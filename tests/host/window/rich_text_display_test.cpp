// Markup shown in a text control: what each construct looks like, positions
// that agree with the converter's character count on the sample's help
// text, long texts that outgrow the first buffers, and the previous content
// kept when a conversion fails.
#include "host/platform/rich_text_display.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <fstream>
#include <iterator>
#include <string>

#include "host/platform/markup_rich_text.h"
#include "host/text_conversions.h"
#include "markup/markup_catalogue.h"
#include "markup/markup_template.h"
#include "tests/host/window/widgets_application.h"

namespace rich_text_display_test {

// Each test gets its own QTextEdit, fills it through show() or the two display functions, and
// reads the result back from the document by character position. The positions count the text as
// shown, without markers, with each line break as one character.
struct Display : testing::Test {
  QTextEdit edit;

  // Runs before the first fixture is constructed, which matters because Qt needs an application
  // object before the QTextEdit member can be created.
  static void SetUpTestSuite() { widgetstest::ensureWidgetsApplication(); }

  // Shows the markup in place of the whole content, without the link effect. The length is given
  // here, while other tests pass -1 with a zero-terminated string.
  bool show(const std::string& markup) {
    return showMarkupInRichEdit(&edit, markup.data(), int64_t(markup.size()), false, nullptr,
                                false);
  }
  QTextDocument* doc() { return edit.document(); }
  QString text() { return doc()->toPlainText(); }
  // The format of the character at position p.
  QTextCharFormat at(int p) {
    // A cursor's charFormat() describes the character before it, so the cursor goes one past p:
    // at(0) sets position 1 and reads the first character.
    QTextCursor c(doc());
    c.setPosition(p + 1);
    return c.charFormat();
  }
  QTextBlockFormat blockAt(int p) { return doc()->findBlock(p).blockFormat(); }
  bool bold(int p) { return at(p).fontWeight() >= QFont::Bold; }
};

TEST_F(Display, HeadingsAreSizedAndLevelOneIsCentred) {
  ASSERT_TRUE(show("= Title"));
  EXPECT_EQ(doc()->firstBlock().text(), "Title");
  EXPECT_DOUBLE_EQ(at(0).fontPointSize(), 18);
  EXPECT_DOUBLE_EQ(at(4).fontPointSize(), 18);
  EXPECT_TRUE(blockAt(0).alignment() & Qt::AlignHCenter);

  // The second show replaces the first text, so positions start at 0 again.
  ASSERT_TRUE(show("== Sub"));
  EXPECT_EQ(doc()->firstBlock().text(), "Sub");
  EXPECT_DOUBLE_EQ(at(0).fontPointSize(), 16);
  EXPECT_FALSE(blockAt(0).alignment() & Qt::AlignHCenter);
}

TEST_F(Display, InlineStylesTermsAndHeaderCells) {
  ASSERT_TRUE(show("**a** //b//"));
  EXPECT_EQ(doc()->firstBlock().text(), "a b");
  // In "a b" the bold letter is at 0, the blank at 1 and the italic letter at 2. The blank must be
  // plain, so a span that ran one character too far would fail here.
  EXPECT_TRUE(bold(0));
  EXPECT_FALSE(at(0).fontItalic());
  EXPECT_FALSE(bold(1));
  EXPECT_FALSE(at(1).fontItalic());
  EXPECT_TRUE(at(2).fontItalic());
  EXPECT_FALSE(bold(2));
  // A paragraph's first line is indented.
  EXPECT_GT(blockAt(0).textIndent(), 0);

  // The term's bold span ends after the blanks that follow it.
  ASSERT_TRUE(show("; term : text"));
  EXPECT_EQ(doc()->firstBlock().text(), "term  text");
  // The term takes positions 0 to 3 and the text 6 to 9. The two blanks at 4 and 5 are left
  // unchecked because the bold span runs on over them.
  for (int p = 0; p < 4; p++) EXPECT_TRUE(bold(p)) << p;
  for (int p = 6; p < 10; p++) EXPECT_FALSE(bold(p)) << p;

  // Each cell ends in a tab, so the header cell's letter is at 0 and the plain cell's at 2.
  ASSERT_TRUE(show("|=h|x"));
  EXPECT_EQ(doc()->firstBlock().text(), "h\tx\t");
  EXPECT_TRUE(bold(0));
  EXPECT_FALSE(bold(2));

  ASSERT_TRUE(show("__u__ ^^up^^ ,,down,, ##fix##"));
  EXPECT_EQ(doc()->firstBlock().text(), "u up down fix");
  // Positions in "u up down fix": u at 0, up from 2, down from 5, fix from 10. Positions 4 and 9
  // are the blanks just before a span, which must not take its format.
  EXPECT_TRUE(at(0).fontUnderline());
  EXPECT_EQ(at(2).verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(at(5).verticalAlignment(), QTextCharFormat::AlignSubScript);
  EXPECT_EQ(at(4).verticalAlignment(), QTextCharFormat::AlignNormal);
  EXPECT_EQ(at(10).fontFamilies().toStringList(), QStringList{"Courier"});
  EXPECT_TRUE(at(10).fontFixedPitch());
  EXPECT_FALSE(at(9).fontFixedPitch());
}

TEST_F(Display, PreformattedLinesUseTheFixedFaceWithoutIndent) {
  ASSERT_TRUE(show("Before.\n\n{{{\nline one\n  line two\n}}}\n"));
  // Block 0 is the paragraph. The empty line and the brace lines make no blocks, so the first
  // preformatted line is block 1.
  QTextBlock line = doc()->findBlockByNumber(1);
  ASSERT_EQ(line.text(), "line one");
  EXPECT_EQ(line.next().text(), "  line two");
  for (QTextBlock b : {line, line.next()}) {
    EXPECT_EQ(b.blockFormat().textIndent(), 0);
    EXPECT_EQ(b.blockFormat().leftMargin(), 0);
    // Two characters in is past the leading blanks of the second line, so a visible letter is
    // tested in both.
    EXPECT_TRUE(at(b.position() + 2).fontFixedPitch());
  }
  EXPECT_GT(doc()->firstBlock().blockFormat().textIndent(), 0);  // the paragraph
}

TEST_F(Display, LinksShowTheirLabelWithOrWithoutTheLinkEffect) {
  ASSERT_TRUE(show("see [[doc/a.htm|the page]] now"));
  EXPECT_EQ(doc()->firstBlock().text(), "see the page now");
  EXPECT_FALSE(at(5).isAnchor());

  std::string markup = "see [[doc/a.htm|the page]] **now**";
  ASSERT_TRUE(showMarkupInRichEdit(&edit, markup.data(), -1, false, nullptr, true));
  EXPECT_EQ(doc()->firstBlock().text(), "see the page now");
  // The label covers positions 4 to 11, so 5 lies inside it and 3 is the blank before it. The
  // target is kept in the anchor and takes no positions, which puts "now" at 13.
  EXPECT_TRUE(at(5).isAnchor());
  EXPECT_EQ(at(5).anchorHref(), "doc/a.htm");
  EXPECT_FALSE(at(3).isAnchor());
  // Spans after the link still land on their text.
  EXPECT_TRUE(bold(13));
  EXPECT_FALSE(bold(12));
}

TEST_F(Display, ReplacingTheSelectionKeepsTheRest) {
  edit.setPlainText("left|right");
  QTextCursor c(doc());
  // Selects the bar at position 4. The cursor is only a copy of the control's state, so the
  // selection takes effect through setTextCursor().
  c.setPosition(4);
  c.setPosition(5, QTextCursor::KeepAnchor);
  edit.setTextCursor(c);
  std::string markup = "**mid**";
  ASSERT_TRUE(showMarkupInRichEdit(&edit, markup.data(), -1, true, nullptr, false));
  // Only the two ends are compared, which leaves open what separates the inserted text from
  // "right". The m lands at 4, where the bar was, and the t at 3 keeps its plain format.
  EXPECT_TRUE(text().startsWith("leftmid")) << text().toStdString();
  EXPECT_TRUE(text().endsWith("right"));
  EXPECT_TRUE(bold(4));
  EXPECT_FALSE(bold(3));
}

// Cuts the help section out of the sample application, up to and including the line break before
// its closing mark. An unreadable file or a missing section gives an empty string.
std::string sampleHelpText() {
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/samples/oscillator.ov");
  std::string app((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = app.find("help\n{@\n");
  // The search starts at the section's opening, not after it, so an empty section is found too:
  // its end is then 7 past the start, and the length below comes to 0.
  size_t end = app.find("\n@}", start);
  if (start == std::string::npos || end == std::string::npos) return std::string();
  start += 8;
  return app.substr(start, end + 1 - start);
}

TEST_F(Display, PositionsAgreeWithTheConvertersCharacterCount) {
  // The sample's help text with every construct, and characters of two,
  // three and four bytes (the last one two units, its surrogate pair).
  std::string markup = sampleHelpText();
  // Also stops the test when the sample could not be read, since the text is then empty.
  ASSERT_NE(markup.find("|="), std::string::npos);
  markup += "\n**d\xC3\xA9j\xC3\xA0** \xE2\x88\x91 \xF0\x9F\x98\x80 //fin//\n";
  MarkupRichTextConversion conversion(markup.data(), int64_t(markup.size()));
  conversion.setFormat(*getMarkupFormat(MarkupFormatRichEdit));
  // Makes the span positions count UTF-16 units, as the document does, instead of bytes. It has to
  // be set before the conversion runs.
  conversion.setCountCharacters(true);
  const char* output = nullptr;
  int32_t length = 0;
  ASSERT_EQ(conversion.convertMarkupToFormat(&output, &length), 0);
  std::u16string converted = decodeUtf8Text(output, length);
  const MarkupStyleSpanCollector* spans = conversion.getMarkupStyleSpans();
  ASSERT_NE(spans, nullptr);
  int32_t chars = 0;
  // Adds up the units byte by byte; the four bytes of the last character must add 2 in total, the
  // two bytes of an accented letter 1.
  for (int32_t k = 0; k < length; k++) chars += markupByteUnits(uint8_t(output[k]));
  EXPECT_EQ(int32_t(converted.size()), chars);

  ASSERT_TRUE(show(markup));
  QString shown = text();
  // The document counts the paragraph separator that ends its last block, which the plain text
  // leaves out.
  EXPECT_EQ(shown.size() + 1, doc()->characterCount());
  EXPECT_EQ(shown.toStdU16String(), converted);
  // Counts the spans by code. Indexes 0 to 19 leave room for the largest code in the marker table
  // below, 18.
  int codes[20] = {};
  for (int32_t k = 0; k < spans->count; k++) {
    const MarkupStyleSpan& s = spans->spans()[k];
    codes[s.code]++;
    // Checked before the inner loop, which uses the positions up to the end as indexes into the
    // converted text.
    ASSERT_LE(s.end, int32_t(converted.size()));
    for (int32_t p = s.start; p < s.end; p++) {
      // For a line break, at() would put its cursor at the start of the next block, where Qt
      // reports the format of the following text instead.
      if (converted[size_t(p)] == u'\n') continue;
      if (s.code == MarkupSpanBold || s.code == MarkupSpanTermBold ||
          s.code == MarkupSpanHeaderCellBold) {
        EXPECT_TRUE(bold(p)) << p;
      } else if (s.code == MarkupSpanItalic) {
        EXPECT_TRUE(at(p).fontItalic()) << p;
      } else if (s.code == MarkupSpanFixed) {
        EXPECT_TRUE(at(p).fontFixedPitch()) << p;
      }
    }
  }
  // Every kind of span occurs in the sample's help text.
  for (int code = MarkupSpanBold; code <= MarkupSpanIndent; code++)
    EXPECT_GT(codes[code], 0) << "code " << code;
}

TEST_F(Display, LongTextsOutgrowTheFirstBuffersAndShowComplete) {
  // Numbered items write more than they read, and every item and style
  // is a span: both the work buffer and the collector double.
  std::string markup;
  for (int k = 0; k < 3000; k++) markup += "#x\n";
  markup += "\n";
  for (int k = 0; k < 500; k++) markup += "**b** ";
  markup += "**end**";
  ASSERT_TRUE(show(markup));
  // Block numbers start at 0, so 2999 is the 3000th item. The closing paragraph is block 3000.
  EXPECT_EQ(doc()->findBlockByNumber(2999).text(), "3000. x");
  QTextBlock last = doc()->findBlockByNumber(3000);
  EXPECT_TRUE(last.text().endsWith("b end")) << last.text().size();
  // A block's length includes its separator. With 1003 characters the length is 1004: 1002 is the
  // final d, and 999 the blank before "end".
  EXPECT_TRUE(bold(last.position() + last.length() - 2));
  EXPECT_FALSE(bold(last.position() + last.length() - 5));
}

// Writes each character as it is, and fails on an 'X'.
int failOnX(const char* source, int32_t, int32_t* position, MarkupConverterState* state, void*) {
  if (source[*position] == 'X') return 9;
  // Copies one byte and moves on by one, so a longer UTF-8 character passes through in several
  // calls.
  return putMarkupBytes(state, source + (*position)++, 1);
}

TEST_F(Display, AFailedConversionLeavesThePreviousContent) {
  ASSERT_TRUE(show("**kept**"));
  // A copy, so that the hook set below does not change the format the other tests fetch.
  MarkupOutputFormat failing = *getMarkupFormat(MarkupFormatRichEdit);
  failing.charHook = &failOnX;
  // The failure comes after some characters have been converted, so partial output would show if
  // it reached the control.
  std::string markup = "= a X b";
  EXPECT_FALSE(showMarkupWithFormat(&edit, markup.data(), -1, false, nullptr, false, failing));
  EXPECT_EQ(doc()->firstBlock().text(), "kept");
  EXPECT_TRUE(bold(0));
}

// The collector's own answers: an end without begin, a full collector.
TEST(MarkupSpanCollector, UnbalancedEndsAndAFullCollector) {
  // The spans lie directly behind the collector in one block, here with room for two, which the
  // capacity must match. Zeroing the block starts both counts at 0.
  alignas(MarkupStyleSpanCollector) char
      block[sizeof(MarkupStyleSpanCollector) + 2 * sizeof(MarkupStyleSpan)] = {};
  auto* c = reinterpret_cast<MarkupStyleSpanCollector*>(block);
  c->capacity = 2;
  char out[16] = "abc";
  MarkupConverterState state{};
  state.out = out;
  // The third argument is 1 for a begin and 0 for an end. An end with nothing open answers 3.
  EXPECT_EQ(collectMarkupStyleSpan(0, 0, 0, "p", 0, &state, c), 3);
  EXPECT_EQ(collectMarkupStyleSpan(-1, 0, 1, "**", 0, &state, c), 0);
  EXPECT_EQ(collectMarkupStyleSpan(-1, 0, 1, "??", 0, &state, c), 0);  // not a style
  EXPECT_EQ(c->count, 1);
  // A term takes two spans: the second does not fit.
  EXPECT_EQ(collectMarkupStyleSpan(1, 0, 1, ";", 0, &state, c), 4);

  // Empties the collector for the second half; both counts must go back together.
  c->count = c->openCount = 0;
  EXPECT_EQ(collectMarkupStyleSpan(-1, 0, 1, "**", 0, &state, c), 0);
  state.outLen = 3;  // positions in bytes
  EXPECT_EQ(collectMarkupStyleSpan(-1, 0, 0, "**", 0, &state, c), 0);
  EXPECT_EQ(c->spans()[0].start, 0);
  EXPECT_EQ(c->spans()[0].end, 3);
  EXPECT_EQ(collectMarkupStyleSpan(-1, 0, 1, "//", 0, &state, c), 0);
  EXPECT_EQ(collectMarkupStyleSpan(1, 0, 0, ";", 0, &state, c), 3);  // one open, two needed
}

// The level takes part in the choice: "=" gives 12 at level 2 but 0 at level -1. A null marker
// also gives 0.
TEST(MarkupSpanCollector, StyleCodesOfMarkers) {
  struct Case {
    const char* marker;
    int32_t level;
    int32_t code;
  } cases[] = {{"**", -1, 1}, {"{{", -1, 8},   {"=", -1, 0},  {"#", 2, 15},   {"*", 1, 14},
               {":", 1, 18},  {";", 1, 16},    {";:", 1, 17}, {"=", 2, 12},   {"{{{", 0, 6},
               {"|=", 0, 13}, {"----", 0, 11}, {"p", 0, 11},  {nullptr, 0, 0}};
  for (const Case& k : cases)
    EXPECT_EQ(markupStyleCode(k.marker, k.level), k.code) << (k.marker ? k.marker : "null");
}

}  // namespace rich_text_display_test
