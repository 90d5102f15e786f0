// The tokenizer's context rules, one token at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "markup/markup_catalogue.h"
#include "markup/markup_tokenizer.h"

namespace tokenizer_test {

// Feeds the tokenizer one position of a source together with a hand-made context, and checks which
// token comes back and how far the read position moved. The context is the line state, the open
// list levels, the open styles and the option bits, all passed in by the caller, so the same
// characters can be tried as markup and as text. Rows of the main table go through nextMarkupToken
// and then valueOf, which picks the one result field that matters for that token. The later tests
// cover the nowiki flag and the case where no token is produced.
constexpr int32_t Numbered = 1;

// One call and its expected outcome. The levels and styles are handed over as pointer and count,
// so an empty vector stands for nothing open.
struct Case {
  const char* source;
  int32_t start;  // read position
  int32_t state;
  std::vector<int32_t> levels;
  std::vector<int32_t> styles;
  int32_t options;
  int32_t token;
  // Counts everything the read position passes, including blanks swallowed with the marker: two
  // backslashes and two blanks make 4.
  int32_t bytes;  // taken
  // A negative value skips the comparison, even for a token that carries one, as in the "t : d"
  // row.
  int32_t value;  // heading level, marker count or style code, where the token has one
};

// Other tokens give -1, so a row that expects a value of 0 or more also fails here when the token
// is of the wrong kind.
int32_t valueOf(const MarkupTokenResult& r) {
  switch (r.token) {
    case MarkupTokenHeading:
      return r.headingLevel;
    case MarkupTokenListMarker:
    case MarkupTokenDescription:
      return r.markerCount;
    case MarkupTokenStyle:
      return r.styleCode;
    default:
      return -1;
  }
}

TEST(MarkupTokenizer, ContextDecidesBetweenMarkupAndText) {
  // Short names keep each row of the table on one line; the letter in a row's third column is the
  // state the tokenizer is told it is in.
  constexpr int32_t T = MarkupStateText, L = MarkupStateLineStart, B = MarkupStateBetweenBlocks,
                    H = MarkupStateHeading, P = MarkupStatePreLine, S = MarkupStatePreLineStart;
  // Each vector is a complete context, not an addition to another: bullet means exactly one open
  // level, a bullet, and image means that only an image is open.
  const std::vector<int32_t> none, bullet{MarkupLevelBullet}, numbered{Numbered},
      term{MarkupLevelTerm}, cell{MarkupLevelCell}, image{MarkupStyleImage}, link{MarkupStyleLink};
  // Neighbouring rows often differ in a single input, which shows what decides the case. "## b" at
  // a line start is a nested marker when a numbered level is open but monospace when a bullet is.
  // Counts are capped while the bytes are not: "*#*******x" consumes 9 marker characters and
  // reports 8, and "====== T" consumes 6 and reports level 4. A heading's closing signs come back
  // as a heading token of level 0; in "T  ==  \n" it takes the two blanks before them and the
  // signs, 4 bytes, and leaves the rest.
  const Case cases[] = {
      // A scheme's "//" is text; "//" elsewhere is italic.
      {"ab://cd/e", 3, T, none, none, 0, MarkupTokenText, 1, -1},
      {"ab://cd/e", 4, T, none, none, 0, MarkupTokenText, 1, -1},
      {"a //b", 2, T, none, none, 0, MarkupTokenStyle, 2, MarkupStyleItalic},
      {"a://", 2, T, none, none, 0, MarkupTokenStyle, 2,
       MarkupStyleItalic},  // nothing after the slashes
      // Doubled '*' and '#' at a line start.
      {"**bold**", 0, B, none, none, 0, MarkupTokenStyle, 2, MarkupStyleBold},
      {"**bold**", 0, L, bullet, none, 0, MarkupTokenListMarker, 2, 2},
      {"**", 0, L, bullet, none, 0, MarkupTokenStyle, 2,
       MarkupStyleBold},  // the pair ends the text
      {"**", 0, B, none, none, MarkupOptionNoBold, MarkupTokenListMarker, 2, 2},
      {"## b", 0, L, numbered, none, 0, MarkupTokenListMarker, 2, 2},
      {"## b", 0, L, bullet, none, 0, MarkupTokenStyle, 2, MarkupStyleMonospace},
      {"** b", 0, L, {Numbered, Numbered}, none, 0, MarkupTokenStyle, 2, MarkupStyleBold},
      {"*** b", 0, L, {MarkupLevelBullet, MarkupLevelBullet}, none, 0, MarkupTokenListMarker, 3, 3},
      {"*#* b", 0, L, bullet, none, 0, MarkupTokenListMarker, 3, 3},
      {"**x", 0, T, bullet, none, MarkupOptionNoBold, MarkupTokenText, 1, -1},
      {"*#*******x", 0, B, none, none, 0, MarkupTokenListMarker, 9, 8},
      // Headings.
      {"=== Title ===", 0, B, none, none, 0, MarkupTokenHeading, 3, 3},
      {"= T", 0, B, none, none, MarkupOptionDemoteLevel1, MarkupTokenHeading, 1, 2},
      {"====== T", 0, L, none, none, 0, MarkupTokenHeading, 6, 4},
      {"T  ==  \n", 1, H, none, none, 0, MarkupTokenHeading, 4, 0},
      {"a = b", 2, H, none, none, 0, MarkupTokenText, 1, -1},
      {"a = b", 2, T, none, none, 0, MarkupTokenText, 1, -1},
      // Indentation, definitions, descriptions.
      {":::x", 0, B, none, none, 0, MarkupTokenListMarker, 3, 3},
      {":::x", 0, B, none, none, MarkupOptionNoIndent, MarkupTokenText, 1, -1},
      {":x", 0, L, bullet, none, 0, MarkupTokenText, 1, -1},
      {": d", 0, L, term, none, 0, MarkupTokenDescription, 1, 1},
      {"; t", 0, B, none, none, 0, MarkupTokenListMarker, 1, 1},
      {"; t", 0, B, none, none, MarkupOptionNoDefinitionLists, MarkupTokenText, 1, -1},
      {"t : d", 2, T, term, none, 0, MarkupTokenDescription, 2, -1},
      {"t : d", 2, T, bullet, none, 0, MarkupTokenText, 1, -1},
      // Escapes.
      {"~**", 0, T, none, none, 0, MarkupTokenText, 2, -1},
      {"~ x", 0, T, none, none, 0, MarkupTokenText, 1, -1},
      {"~*", 0, T, none, none, MarkupOptionNoEscape, MarkupTokenText, 1, -1},
      // Preformatted blocks and nowiki.
      {"{{{x", 0, B, none, none, 0, MarkupTokenStyle, 3, MarkupStyleNowiki},
      {"{{{  \nx", 0, B, none, none, 0, MarkupTokenPreBlock, 3, -1},
      {"}}}", 0, S, none, none, 0, MarkupTokenPreBlock, 3, -1},
      {"}}}", 0, P, none, none, 0, MarkupTokenText, 1, -1},
      {"{{{", 0, T, none, none, 0, MarkupTokenStyle, 3, MarkupStyleNowiki},
      {"}}}}", 0, T, none, none, 0, MarkupTokenText, 1, -1},
      {"{{x", 0, T, none, none, 0, MarkupTokenImageBegin, 2, -1},
      {"{{x", 0, T, none, image, 0, MarkupTokenText, 1, -1},
      {"{{x", 0, T, none, none, MarkupOptionNoImages, MarkupTokenText, 1, -1},
      {"}}", 0, T, none, image, 0, MarkupTokenImageEnd, 2, -1},
      {"}}", 0, T, none, none, 0, MarkupTokenText, 1, -1},
      // Rules, links, line breaks, tables, plugins.
      {"----text", 0, B, none, none, 0, MarkupTokenRule, 4, -1},
      {"---", 0, B, none, none, 0, MarkupTokenText, 1, -1},
      {"----", 0, B, none, none, MarkupOptionNoRule, MarkupTokenText, 1, -1},
      {"]]", 0, T, none, none, 0, MarkupTokenText, 1, -1},
      {"]]", 0, T, none, link, 0, MarkupTokenLinkEnd, 2, -1},
      {"[[x", 0, T, none, none, MarkupOptionNoLinks, MarkupTokenText, 1, -1},
      {"\\\\  x", 0, T, none, none, 0, MarkupTokenLineBreak, 4, -1},
      {"|= h", 0, B, none, none, 0, MarkupTokenHeaderCell, 3, -1},
      {"|b|\r\nx", 2, T, cell, none, 0, MarkupTokenLineEnd, 3, -1},
      {"|x", 0, T, none, none, 0, MarkupTokenText, 1, -1},
      {"|x", 0, B, none, none, MarkupOptionNoTables, MarkupTokenText, 1, -1},
      {"<<p x>>", 0, T, none, none, 0, MarkupTokenPlugin, 2, -1},
      {"<<<p x>>>", 0, L, bullet, none, 0, MarkupTokenPluginTriple, 3, -1},
      {"<<p  \nbody\n>>", 0, B, none, none, 0, MarkupTokenBlockPlugin, 2, -1},
      {"<<p x>>", 0, T, none, none, MarkupOptionNoPlugins, MarkupTokenText, 1, -1},
      {"<<", 0, T, none, none, 0, MarkupTokenText, 1, -1},
      {"\r\nx", 0, T, none, none, 0, MarkupTokenLineEnd, 2, -1},
      {"\xC3\xA9", 0, B, none, none, 0, MarkupTokenText, 1, -1},
  };
  for (const Case& c : cases) {
    const int32_t length = int32_t(std::strlen(c.source));
    // The call advances this copy, so the row's own start stays available for working out the
    // bytes taken.
    int32_t position = c.start;
    MarkupTokenResult r{};
    // An assertion, not an expectation: without a token the result fields mean nothing, so the
    // test stops at the first such row and later rows are not run.
    ASSERT_EQ(nextMarkupToken(c.source, length, &position, c.state, false, int32_t(c.levels.size()),
                              c.levels.data(), c.styles.data(), int32_t(c.styles.size()),
                              getMarkupFormat(0), &r, c.options),
              1)
        << c.source;
    EXPECT_EQ(r.token, c.token) << c.source << " at " << c.start << " state " << c.state;
    EXPECT_EQ(position - c.start, c.bytes) << c.source << " at " << c.start << " state " << c.state;
    if (c.value >= 0) {
      EXPECT_EQ(valueOf(r), c.value) << c.source;
    }
  }
}

// Both signs of nowiki are supplied, the flag set to true and the style on the open list. Each
// opener must then yield one byte of text, so "~*" takes 1 byte here where an escape outside
// nowiki takes 2.
TEST(MarkupTokenizer, NowikiKeepsEverythingButItsEnd) {
  const std::vector<int32_t> nowiki{MarkupStyleNowiki};
  for (const char* source : {"**", "//", "[[x", "{{x", "\\\\", "~*", "<<p>>", "|x"}) {
    int32_t position = 0;
    MarkupTokenResult r{};
    nextMarkupToken(source, int32_t(std::strlen(source)), &position, MarkupStateText, true, 0,
                    nullptr, nowiki.data(), 1, getMarkupFormat(0), &r, 0);
    EXPECT_EQ(r.token, MarkupTokenText) << source;
    EXPECT_EQ(position, 1) << source;
  }
  int32_t position = 0;
  MarkupTokenResult r{};
  // The closing braces give the same style token and code as the opening ones, so the token alone
  // does not tell opening from closing.
  nextMarkupToken("}}}", 3, &position, MarkupStateText, true, 0, nullptr, nowiki.data(), 1,
                  getMarkupFormat(0), &r, 0);
  EXPECT_EQ(r.token, MarkupTokenStyle);
  EXPECT_EQ(r.styleCode, MarkupStyleNowiki);
}

// A bar in a cell with nothing but blanks after it ends the input: no
// token, the bar and the blanks consumed. Before more text it opens the
// next cell; before a line end it ends the row.
TEST(MarkupTokenizer, ClosingBarAtTheEndEndsTheInput) {
  const int32_t cell[] = {MarkupLevelCell};
  // produced is the return value of the call. Where it is 0 the token of -1 is only a filler and
  // is not compared.
  const struct {
    const char* source;
    int produced, token, consumed;
  } cases[] = {
      {"| ", 0, -1, 2},
      {"|", 0, -1, 1},
      {"|  \t", 0, -1, 4},
      {"| x", 1, MarkupTokenCell, 2},
      {"|\n", 1, MarkupTokenLineEnd, 2},
  };
  for (const auto& c : cases) {
    int32_t position = 0;
    MarkupTokenResult r{};
    EXPECT_EQ(nextMarkupToken(c.source, int32_t(std::strlen(c.source)), &position, MarkupStateText,
                              false, 1, cell, nullptr, 0, getMarkupFormat(0), &r, 0),
              c.produced)
        << c.source;
    // Checked even when no token is produced, because the blanks after the bar must be consumed
    // too: "|  \t" moves the position by 4, to the end of the input.
    EXPECT_EQ(position, c.consumed) << c.source;
    if (c.produced == 1) {
      EXPECT_EQ(r.token, c.token) << c.source;
    }
  }
}

}  // namespace tokenizer_test
