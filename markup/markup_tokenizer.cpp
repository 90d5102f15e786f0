// The markup tokenizer. Every rule looks at a bounded window around the read
// position, except the look-ahead over blanks to the end of a line.
#include "markup/markup_tokenizer.h"

namespace {

// Picks one token per call from the byte at the read position. nextMarkupToken copies the caller's
// state into a Reader and drops blanks before the '=' run that closes a heading; dispatch then
// switches on the byte and hands it to a rule. A rule either moves p itself or leaves that to
// give, and one that does not match takes a single byte as text. Levels, counts and style codes go
// into the result, whose two memos outlive the call and spare long runs a rescan.
struct Reader {
  const char* s;
  int32_t n;
  int32_t p;
  int32_t state;
  bool nowiki;
  int32_t depth;
  const int32_t* nesting;
  const int32_t* styles;
  int32_t styleCount;
  const MarkupOutputFormat* format;
  int32_t options;
  MarkupTokenResult* r;

  char at(int32_t k) const { return p + k < n ? s[p + k] : 0; }
  bool has(int32_t k) const { return p + k < n; }
  bool doubled() const { return has(1) && s[p + 1] == s[p]; }
  bool option(int32_t bit) const { return (options & bit) != 0; }
  bool lineStart() const {
    return state == MarkupStateLineStart || state == MarkupStateBetweenBlocks;
  }
  bool inlineState() const {
    return state == MarkupStateText || state == MarkupStateHeading || lineStart();
  }
  bool preState() const { return state == MarkupStatePreLine || state == MarkupStatePreLineStart; }
  bool styleOpen(int32_t code) const {
    for (int32_t k = 0; k < styleCount; k++)
      if (styles[k] == code) return true;
    return false;
  }
  int32_t outer() const { return depth > 0 ? nesting[0] : 0; }
  int32_t inner() const { return depth > 0 ? nesting[depth - 1] : 0; }

  int give(int32_t token, int32_t bytes) {
    r->token = token;
    p += bytes;
    return 1;
  }
  int text() { return give(MarkupTokenText, 1); }
  int style(int32_t code, int32_t bytes) {
    r->styleCode = code;
    return give(MarkupTokenStyle, bytes);
  }
};

bool isTermKind(int32_t kind) { return kind == MarkupLevelTerm || kind == MarkupLevelDescription; }
bool isCellKind(int32_t kind) { return kind == MarkupLevelCell || kind == MarkupLevelHeaderCell; }

bool fitsLevel(char byte, int32_t kind) {
  if (kind == MarkupLevelBullet) return byte == '*';
  if (isTermKind(kind)) return byte == ';' || byte == ':';
  return byte == '#';
}

void skipBlanks(Reader& t) {
  while (t.p < t.n && isMarkupBlankByte(t.s[t.p])) t.p++;
}

// Bytes equal to `byte` from the read position, counted up to `cap`.
int32_t runLength(const Reader& t, char byte, int32_t cap = INT32_MAX) {
  int32_t k = 0;
  while (k < cap && t.has(k) && t.at(k) == byte) k++;
  return k;
}

// Matches the markers against the open levels, outermost first, and stops at the first that does
// not fit. Past the open depth '*', '#' and ';' may add levels but ':' may not: with one term
// level open, ":: x" takes one ':' as a description and leaves the second for the next call.
int listMarkerRun(Reader& t) {
  int32_t count = 0, k = 0;
  char last = 0;
  while (t.has(k)) {
    const char b = t.at(k);
    if (!(b == '*' || b == '#' || b == ';' || (b == ':' && count < t.depth))) break;
    if (count < t.depth && !fitsLevel(b, t.nesting[count])) break;
    last = b;
    count++;
    k++;
  }
  if (count == 0) return t.text();
  // Only the count is capped; k still covers the whole run, so surplus markers are consumed and do
  // not show up as text.
  t.r->markerCount = count > MarkupMaxDepth ? MarkupMaxDepth : count;
  return t.give(last == ':' ? MarkupTokenDescription : MarkupTokenListMarker, k);
}

int indentationRun(Reader& t) {
  if (t.option(MarkupOptionNoIndent)) return t.text();
  const int32_t count = runLength(t, ':');
  t.r->markerCount = count > MarkupMaxDepth ? MarkupMaxDepth : count;
  return t.give(MarkupTokenListMarker, count);
}

// '*' and '#': bold or monospace inside text, list markers or styles at a
// line start.
int starOrHash(Reader& t, char c) {
  const bool star = c == '*';
  const bool disabled = t.option(star ? MarkupOptionNoBold : MarkupOptionNoMonospace);
  const int32_t code = star ? MarkupStyleBold : MarkupStyleMonospace;
  const auto styleOrText = [&]() { return t.doubled() && !disabled ? t.style(code, 2) : t.text(); };
  if (t.nowiki) return t.text();
  if (t.state == MarkupStateText || t.state == MarkupStateHeading) return styleOrText();
  if (!t.lineStart()) return t.text();
  // The outermost level settles which marker can continue the list: '*' for a bullet, '#' for any
  // other kind. The other byte can only be a style or text here.
  if (t.depth > 0 && c != (t.outer() == MarkupLevelBullet ? '*' : '#')) return styleOrText();
  if (t.depth >= 2 && t.doubled()) {
    // A doubled marker must also suit the second level. With a '#' list inside a bullet list, "**"
    // at a line start does not, so it is bold.
    const bool secondFits = star ? t.nesting[1] == MarkupLevelBullet : t.nesting[1] > 0;
    if (!disabled && !secondFits) return styleOrText();
  }
  if (!t.doubled()) return listMarkerRun(t);
  // Inside a list a doubled marker is a nested item if a byte follows it: "**a" with one bullet
  // level open gives markerCount 2, while "**" as the last two bytes of the input is a style
  // unless that is disabled.
  if (t.depth > 0 && t.n - t.p >= 3) return listMarkerRun(t);
  return disabled ? listMarkerRun(t) : styleOrText();
}

bool isUrlSlash(const Reader& t) {
  if (t.p < 2 || t.s[t.p - 1] != ':') return false;
  const char b = t.s[t.p - 2];
  const bool schemeChar = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                          (b >= '0' && b <= '9') || b == '+' || b == '-' || b == '.';
  if (!schemeChar || !t.has(2)) return false;
  const char ahead = t.at(2);
  return !(isMarkupBlankByte(ahead) || isMarkupLineEndByte(ahead));
}

int simpleStyle(Reader& t, char c) {
  int32_t code = MarkupStyleItalic, disable = MarkupOptionNoItalic;
  if (c == '_') code = MarkupStyleUnderline, disable = MarkupOptionNoUnderline;
  if (c == '^') code = MarkupStyleSuperscript, disable = MarkupOptionNoScripts;
  if (c == ',') code = MarkupStyleSubscript, disable = MarkupOptionNoScripts;
  if (t.nowiki || t.option(disable) || !t.inlineState() || !t.doubled()) return t.text();
  return t.style(code, 2);
}

bool memoHolds(const MarkupRunMemo& m, const char* s, int32_t n, int32_t p) {
  // A zeroed memo ends at 0 and so holds no position. The text is compared by pointer and length,
  // not by content, so a memo must not survive a change of the bytes.
  return m.text == s && m.length == n && p >= m.from && p < m.end;
}

// End of the blank run at p (p itself when no blank is there).
int32_t blankRunEnd(const char* s, int32_t n, int32_t p, MarkupRunMemo* memo) {
  if (memoHolds(*memo, s, n, p)) return memo->end;
  int32_t q = p;
  while (q < n && isMarkupBlankByte(s[q])) q++;
  if (q > p) *memo = MarkupRunMemo{s, n, p, q, false};
  return q;
}

// End of the '=' run at p, and whether only blanks follow it on its line.
int32_t equalsRunEnd(const char* s, int32_t n, int32_t p, MarkupTokenResult* r, bool* restBlank) {
  MarkupRunMemo& memo = r->equals;
  if (!memoHolds(memo, s, n, p)) {
    int32_t e = p;
    while (e < n && s[e] == '=') e++;
    // The rest-of-line answer belongs to the end of the run, so it serves each '=' in it. Callers
    // come here only on a '='.
    memo = MarkupRunMemo{s, n, p, e, isMarkupRestBlank(s, n, e)};
  }
  *restBlank = memo.restBlank;
  return memo.end;
}

int heading(Reader& t) {
  if (t.nowiki) return t.text();
  if (t.state == MarkupStateHeading) {
    bool restBlank = false;
    const int32_t run = equalsRunEnd(t.s, t.n, t.p, t.r, &restBlank) - t.p;
    // In "== A = B ==" the single '=' has more than blanks after it and is text; the last run
    // closes the heading, whatever its length.
    return restBlank ? t.give(MarkupTokenHeading, run) : t.text();
  }
  const int32_t run = runLength(t, '=');
  if (!t.lineStart()) return t.text();
  int32_t level = run;
  // Demotion comes before the limit: a lone '=' becomes 2, but goes back to 1 if the format has
  // one level. With a limit of 3, "=====" gives level 3 and still takes all five bytes.
  if (level == 1 && t.option(MarkupOptionDemoteLevel1)) level = 2;
  const int32_t max = t.format->maxHeadingLevel > 0 ? t.format->maxHeadingLevel : 1;
  t.r->headingLevel = level > max ? max : level;
  return t.give(MarkupTokenHeading, run);
}

int colon(Reader& t) {
  if (t.nowiki) return t.text();
  if (t.state == MarkupStateText) {
    // Inside a term, as in "; term : text", the colon starts the description; the blanks after it
    // go with the token, and markerCount is not set.
    if (t.depth == 0 || t.inner() != MarkupLevelTerm) return t.text();
    t.p++;
    skipBlanks(t);
    return t.give(MarkupTokenDescription, 0);
  }
  if (t.state == MarkupStateLineStart && t.depth > 0) {
    if (isTermKind(t.outer())) return listMarkerRun(t);
    if (t.outer() != MarkupLevelIndent) return t.text();
  }
  if (t.lineStart()) return indentationRun(t);
  return t.text();
}

int bar(Reader& t) {
  const bool inCell = t.state == MarkupStateText && t.depth > 0 && isCellKind(t.inner());
  if (t.nowiki || t.option(MarkupOptionNoTables) || !(t.lineStart() || inCell)) return t.text();
  const bool header = t.at(1) == '=';
  t.p += header ? 2 : 1;
  skipBlanks(t);
  if (t.state == MarkupStateText) {
    // Only blanks were left, so no cell opens; 0 tells the caller that the input has ended, with p
    // already there.
    if (t.p >= t.n) return 0;
    // The bar that closes a row is merged with its line end: in "|a|b|" and a line feed, the third
    // bar gives one line-end token instead of an empty cell.
    if (isMarkupLineEndByte(t.s[t.p])) {
      t.p += t.s[t.p] == '\r' && t.at(1) == '\n' ? 2 : 1;
      return t.give(MarkupTokenLineEnd, 0);
    }
  }
  return t.give(header ? MarkupTokenHeaderCell : MarkupTokenCell, 0);
}

int brace(Reader& t, char c) {
  if (runLength(t, c, 3) == 3) {
    // Of four or more '}' the leading ones are text, so that the last three do the closing.
    if (c == '}' && t.at(3) == '}') return t.text();
    switch (t.state) {
      case MarkupStateText:
      case MarkupStateHeading:
        // '{' opens nowiki only while it is off, and '}' closes it only while it is on.
        if (t.nowiki == (c == '}')) return t.style(MarkupStyleNowiki, 3);
        return t.text();
      case MarkupStateLineStart:
      case MarkupStateBetweenBlocks:
        if (isMarkupRestBlank(t.s, t.n, t.p + 3)) return t.give(MarkupTokenPreBlock, 3);
        return t.style(MarkupStyleNowiki, 3);
      case MarkupStatePreLineStart:
        return c == '}' ? t.give(MarkupTokenPreBlock, 3) : t.text();
      default:
        return t.text();
    }
  }
  if (c == '{' && t.doubled() && !t.option(MarkupOptionNoImages) && !t.nowiki &&
      !t.styleOpen(MarkupStyleImage) && !t.preState())
    return t.give(MarkupTokenImageBegin, 2);
  return t.text();
}

int plugin(Reader& t) {
  if (t.nowiki || t.option(MarkupOptionNoPlugins) || t.preState() || t.n - t.p < 3 || !t.doubled())
    return t.text();
  const bool triple = t.at(2) == '<';
  const int32_t marker = triple ? 3 : 2;
  if (t.lineStart()) {
    // Alone on its line: the marker and the name, then only blanks.
    int32_t q = t.p + marker;
    while (q < t.n && isMarkupBlankByte(t.s[q])) q++;
    // The name also stops at '>', so "<<toc>>" is an inline plugin, while "<<toc" alone on its
    // line is a block plugin. Only the marker is consumed; the name is left unread.
    while (q < t.n && !isMarkupBlankByte(t.s[q]) && !isMarkupLineEndByte(t.s[q]) && t.s[q] != '>')
      q++;
    if (isMarkupRestBlank(t.s, t.n, q))
      return t.give(triple ? MarkupTokenBlockPluginTriple : MarkupTokenBlockPlugin, marker);
  }
  return t.give(triple ? MarkupTokenPluginTriple : MarkupTokenPlugin, marker);
}

int dispatch(Reader& t) {
  const char c = t.s[t.p];
  switch (c) {
    case ' ':
      return t.give(MarkupTokenSpace, 1);
    case '\t':
      return t.give(MarkupTokenTab, 1);
    case '\n':
      return t.give(MarkupTokenLineEnd, 1);
    case '\r':
      return t.give(MarkupTokenLineEnd, t.at(1) == '\n' ? 2 : 1);
    case '\\':
      if (t.nowiki || !t.inlineState() || !t.doubled()) return t.text();
      t.p += 2;
      skipBlanks(t);
      return t.give(MarkupTokenLineBreak, 0);
    case '=':
      return heading(t);
    case '*':
    case '#':
      return starOrHash(t, c);
    case '/':
      if (isUrlSlash(t)) return t.text();
      return simpleStyle(t, c);
    case '_':
    case '^':
    case ',':
      return simpleStyle(t, c);
    case ';':
      if (t.nowiki || t.option(MarkupOptionNoDefinitionLists) || !t.lineStart()) return t.text();
      if (t.depth == 0 || isTermKind(t.outer())) return listMarkerRun(t);
      return t.text();
    case ':':
      return colon(t);
    case '|':
      return bar(t);
    case '}':
      // This comes before the three-brace rule, so with an image open "}}}" closes the image with
      // its first two bytes.
      if (t.doubled() && !t.option(MarkupOptionNoImages) && !t.nowiki &&
          t.styleOpen(MarkupStyleImage) && !t.preState())
        return t.give(MarkupTokenImageEnd, 2);
      return brace(t, c);
    case '{':
      return brace(t, c);
    case '[':
    case ']':
      if (c == ']' && !t.styleOpen(MarkupStyleLink)) return t.text();
      if (t.nowiki || t.option(MarkupOptionNoLinks) || !t.inlineState() || !t.doubled())
        return t.text();
      return t.give(c == '[' ? MarkupTokenLinkBegin : MarkupTokenLinkEnd, 2);
    case '<':
      return plugin(t);
    case '-':
      if (t.option(MarkupOptionNoRule) || !t.lineStart() || runLength(t, '-', 4) < 4)
        return t.text();
      return t.give(MarkupTokenRule, runLength(t, '-'));
    case '~': {
      const char next = t.at(1);
      if (t.nowiki || t.option(MarkupOptionNoEscape) || t.preState() || !t.has(1) ||
          isMarkupLineEndByte(next) || isMarkupBlankByte(next))
        return t.text();
      // Of an escaped multi-byte character this takes just the lead byte; its other bytes follow
      // as text through the default case.
      return t.give(MarkupTokenText, 2);
    }
    default:
      return t.text();
  }
}

}  // namespace

bool isMarkupRestBlank(const char* source, int32_t length, int32_t position) {
  while (position < length && isMarkupBlankByte(source[position])) position++;
  return position >= length || isMarkupLineEndByte(source[position]);
}

bool isMarkupRestBlankMemo(const char* source, int32_t length, int32_t position,
                           MarkupTokenResult* result) {
  const int32_t q = blankRunEnd(source, length, position, &result->blanks);
  return q >= length || isMarkupLineEndByte(source[q]);
}

int nextMarkupToken(const char* source, int32_t length, int32_t* position, int32_t state,
                    bool nowiki, int32_t depth, const int32_t* nesting, const int32_t* styles,
                    int32_t styleCount, const MarkupOutputFormat* format, MarkupTokenResult* result,
                    int32_t options) {
  if (*position >= length) return 0;
  Reader t{source,  length, *position,  state,  nowiki,  depth,
           nesting, styles, styleCount, format, options, result};
  result->token = MarkupTokenText;
  if (state == MarkupStateHeading && isMarkupBlankByte(source[t.p])) {
    // Blanks before a closing '=' run are dropped.
    const int32_t q = blankRunEnd(source, length, t.p, &result->blanks);
    bool restBlank = false;
    // In "== A  ==" the position jumps from the first blank after A to the closing run, which the
    // heading rule then reads from the same memo. Otherwise p stays and the blank is a token of
    // its own.
    if (q < length && source[q] == '=') {
      equalsRunEnd(source, length, q, result, &restBlank);
      if (restBlank) t.p = q;
    }
  }
  const int produced = dispatch(t);
  *position = t.p;
  return produced;
}
