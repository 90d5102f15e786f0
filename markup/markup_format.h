// The markup engine's shared records: the output format record that holds
// everything particular to one output format (templates, integers, hooks and
// extension tables, in its 86 words' order, pointers at native width) and the
// converter state that the template writer, the hooks and the converter share.
//
// The engine allocates nothing and performs no I/O; every write checks the
// fixed capacity of the caller's work buffer first.
#pragma once

#include <cstdint>

struct MarkupConverterState;

// Hooks answer 0 for success; any other value ends the conversion with it.
using MarkupCharHook = int (*)(const char* source, int32_t length, int32_t* position,
                               MarkupConverterState* state, void* data);
using MarkupTargetHook = int (*)(const char* target, int32_t length, MarkupConverterState* state,
                                 void* data);
// 0 no break, 1 the byte becomes the line end, 2 the line end goes after it.
using MarkupBreakTest = int (*)(const char* buffer, int32_t length, int32_t index,
                                MarkupConverterState* state, void* data);
using MarkupCharPositionHook = int (*)(int32_t position, MarkupConverterState* state, void* data);
using MarkupEventHook = int (*)(int32_t level, int32_t item, int32_t begin, const char* marker,
                                int32_t position, MarkupConverterState* state, void* data);
using MarkupVariableHook = int32_t (*)(int32_t letter, void* data);
using MarkupPluginHook = int (*)(const char* name, int32_t nameLength, const char* body,
                                 int32_t bodyLength, MarkupConverterState* state, void* data);
// Nonzero when the hook consumed source and wrote output.
using MarkupLineHook = int (*)(const char* source, int32_t length, int32_t* position,
                               MarkupConverterState* state, void* data);

// {prefix, template} pairs ended by a null prefix.
struct MarkupTargetPrefix {
  const char* prefix;
  const char* replacement;
};

// {character, replacement} pairs ended by a null replacement.
struct MarkupCharEscape {
  char character;
  const char* replacement;
};

enum MarkupPluginFlag : int32_t {
  MarkupPluginPrefix = 0x1,   // the entry's name may be a prefix of the name in the text
  MarkupPluginReparse = 0x2,  // the output is markup to convert again
  MarkupPluginBlock = 0x4,    // the plugin stands for a block of its own
  MarkupPluginTriple = 0x8,   // answers "<<<" ... ">>>" instead of "<<" ... ">>"
};

// Ended by a null name.
struct MarkupPlugin {
  const char* name;
  int32_t flags;
  MarkupPluginHook hook;
  void* data;
};

// Ended by a null hook.
struct MarkupLineHookEntry {
  MarkupLineHook hook;
  void* data;
};

struct MarkupOutputFormat {
  const char* joinSpace;
  int32_t indentPerLevel;
  int32_t defaultFontSize;
  int32_t templateEscape;
  const char* documentBegin;
  const char* documentEnd;
  int32_t maxHeadingLevel;
  const char* headingBegin;
  const char* headingEnd;
  const char* paragraphBegin;
  const char* paragraphEnd;
  const char* lineBreak;
  const char* preBlockBegin;
  const char* preBlockEnd;
  const char* preLineBegin;
  const char* preLineEnd;
  int32_t itemsHoldNestedLists;
  const char* bulletListBegin;
  const char* bulletListEnd;
  const char* bulletItemBegin;
  const char* bulletItemEnd;
  const char* numberedListBegin;
  const char* numberedListEnd;
  const char* numberedItemBegin;
  const char* numberedItemEnd;
  const char* definitionListBegin;
  const char* definitionListEnd;
  const char* termBegin;
  const char* termEnd;
  const char* missingTerm;
  const char* descriptionBegin;
  const char* descriptionEnd;
  const char* indentSectionBegin;
  const char* indentSectionEnd;
  const char* indentParagraphBegin;
  const char* indentParagraphEnd;
  const char* tableBegin;
  const char* tableEnd;
  const char* rowBegin;
  const char* rowEnd;
  const char* headerCellBegin;
  const char* headerCellEnd;
  const char* cellBegin;
  const char* cellEnd;
  const char* rule;
  const char* boldBegin;
  const char* boldEnd;
  const char* italicBegin;
  const char* italicEnd;
  const char* underlineBegin;
  const char* underlineEnd;
  const char* superscriptBegin;
  const char* superscriptEnd;
  const char* subscriptBegin;
  const char* subscriptEnd;
  const char* monospaceBegin;
  const char* monospaceEnd;
  const char* linkBegin;
  const char* linkEnd;
  const char* linkSeparator;  // null: the target is not written
  int32_t linkTargetAfterLabel;
  const char* imageBegin;
  const char* imageEnd;
  const char* imageSeparator;  // null: the source is not written
  int32_t imageTargetAfterLabel;
  int32_t plainAltText;
  const MarkupTargetPrefix* targetPrefixTable;
  MarkupTargetHook targetHook;
  void* targetHookData;
  MarkupCharHook charHook;
  void* charHookData;
  MarkupCharHook preCharHook;
  void* preCharHookData;
  int32_t wrapWidth;
  MarkupBreakTest breakTest;
  void* breakTestData;
  MarkupCharPositionHook charPositionHook;
  void* charPositionHookData;
  MarkupEventHook blockHook;
  MarkupEventHook spanHook;
  MarkupEventHook styleHook;
  void* eventHookData;
  const MarkupPlugin* pluginTable;
  const MarkupLineHookEntry* lineHookTable;
  MarkupVariableHook variableHook;
  void* variableHookData;
};

constexpr int MarkupMaxDepth = 8;
constexpr int MarkupShareColumns = 32;

struct MarkupConverterState {
  char* out;
  int32_t outLen;
  int32_t outChars;  // UTF-16 units of the output (markupByteUnits)
  char* src;
  int32_t pos;
  int32_t srcBase;  // srcBase + pos is the position in the caller's text
  int32_t srcLen;
  int32_t outCap;
  int32_t indent;  // columns of continuation lines
  int32_t column;
  int32_t nesting[MarkupMaxDepth];  // MarkupLevel kinds, outermost first
  int32_t depth;
  const MarkupOutputFormat* format;
  const char* eol;
  int32_t escape;
  int32_t options;
  int32_t fontSize;     // template variable s
  int32_t level;        // template variable l
  int32_t item;         // template variable i
  int32_t targetStart;  // captured link or image target, offset in src
  int32_t targetLen;
  // The open link's own target, kept while an image in its label captures
  // another: a link closed and opened again around a line break writes it.
  int32_t linkTargetStart;
  int32_t linkTargetLen;
  int32_t anchorFlag;  // template variable x
  // Bit 1 the open link, bit 2 the open image: a target that runs code,
  // which writes no link (its label is plain text).
  int32_t inertTargets;
  // Template variable f: the faces open around the style being written
  // (1 bold, 2 italic), so that a format whose style ends switch the face
  // (man) can restore the enclosing one.
  int32_t faces;
  // Template variable c: columns of the table being opened (at least the
  // cells of its widest row).
  int32_t columns;
  // Template variable w (markupCellShare): the part of the line, in
  // thousandths, of each of the first columns of a table too wide for one.
  int16_t columnShares[MarkupShareColumns];
  // Template variable n: the number of the current cell in its row, from 1.
  int32_t cellNumber;
  // Where the current cell's text begins in `out`: a line that goes on
  // with a cell still empty joins it without a blank, as the cell's leading
  // blanks are not its text.
  int32_t cellTextStart;
  // Nonzero from a heading's begin to its end, which break tests of
  // formats whose headings are one line (markup rewrite) read.
  int32_t inHeading;
  // Output offset up to which the current line is known to hold no break
  // point, so that a long unbreakable line is not scanned again per byte.
  int32_t wrapScanned;
  // Output offset up to which the current line is known to hold only
  // blanks (its indentation), so a long run of blanks is not scanned again.
  int32_t wrapBlankTo;
  // Output length right after a marker character of the text written
  // without escape (markup rewrite): a template that starts with the same
  // character there would pair with it, so '~' goes before it then.
  int32_t bareMarkerEnd;
  // Output length right after the last character of the text (markup
  // rewrite): a '|' there is the text's, else a separator's or a cell's.
  int32_t textEnd;
  // Bit 1 << code for each MarkupStyle code open where a text character is
  // written (markup rewrite: "]]" is markup only inside a link).
  int32_t openStyles;
  // Nonzero while the markup rewrite writes inline nowiki with its own
  // markers (where nowiki shows as monospace): its text goes as it is.
  int32_t verbatimNowiki;
  // Set where such nowiki in an image's alternative text was open when its
  // block ended: the block's end is a line end alone.
  int32_t nowikiEndsBlock;
  // Output span of the link targets on the current line (markup rewrite):
  // a line broken there would change the target.
  int32_t targetOutStart;
  int32_t targetOutEnd;
  // Position in the caller's text of the first construct left open to the
  // end of the text (a plugin call without its closing marker, a
  // preformatted block without its end), or -1.
  int32_t unclosedAt;
};

enum MarkupOption : int32_t {
  MarkupOptionNoDocument = 0x1,
  MarkupOptionDemoteLevel1 = 0x4,
  MarkupOptionNumberLevel1 = 0x8,
  MarkupOptionNumberLevel2 = 0x10,
  MarkupOptionNoDefinitionLists = 0x20,
  MarkupOptionNoIndent = 0x40,
  MarkupOptionLinePerParagraph = 0x80,
  MarkupOptionNoEscape = 0x100,
  MarkupOptionNoRule = 0x200,
  MarkupOptionNoLinks = 0x400,
  MarkupOptionNoImages = 0x800,
  MarkupOptionNoTables = 0x1000,
  MarkupOptionNoUnderline = 0x2000,
  MarkupOptionNoMonospace = 0x4000,
  MarkupOptionNoScripts = 0x8000,
  MarkupOptionNoBold = 0x10000,
  MarkupOptionNoItalic = 0x20000,
  MarkupOptionNoPlugins = 0x40000,
  MarkupOptionNowikiMonospace = 0x100000,
  MarkupOptionHeadingAnchors = 0x200000,
};

// Kinds of open block levels; a numbered level holds its item number (>= 1).
enum MarkupLevel : int32_t {
  MarkupLevelBullet = -100,
  MarkupLevelTerm = -99,
  MarkupLevelDescription = -98,
  MarkupLevelIndent = -97,
  MarkupLevelCell = -96,
  MarkupLevelHeaderCell = -95,
};

enum MarkupStyle : int32_t {
  MarkupStyleBold = 0,
  MarkupStyleItalic,
  MarkupStyleUnderline,
  MarkupStyleSuperscript,
  MarkupStyleSubscript,
  MarkupStyleMonospace,
  MarkupStyleNowiki,
  MarkupStyleLink,
  MarkupStyleImage,
};
constexpr int MarkupMaxStyles = 9;

enum MarkupState : int32_t {
  MarkupStateText = 0,
  MarkupStatePreLine,
  MarkupStateHeading,
  MarkupStateLineStart,
  MarkupStatePreLineStart,
  MarkupStateBetweenBlocks,
};

inline bool isMarkupBlankByte(char c) { return c == ' ' || c == '\t'; }
inline bool isMarkupLineEndByte(char c) { return c == '\r' || c == '\n'; }

// The UTF-16 units (the host's characters) that an output byte starts: 1
// for ASCII and the lead of a 2- or 3-byte sequence, 2 for the lead of a
// 4-byte one (a surrogate pair), 0 for continuation and other bytes.
inline int markupByteUnits(unsigned char byte) {
  if (byte < 0x80 || (byte >= 0xC0 && byte < 0xF0)) return 1;
  return byte >= 0xF0 && byte <= 0xF4 ? 2 : 0;
}
