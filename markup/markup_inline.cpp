// Inline styles, links and images.
#include "markup/markup_inline.h"

#include "markup/markup_char_hooks.h"
#include "markup/markup_target_scheme.h"
#include "markup/markup_utf8.h"

namespace {

bool isLinkOrImage(int32_t code) { return code == MarkupStyleLink || code == MarkupStyleImage; }

int32_t inertBit(int32_t code) {
  if (code == MarkupStyleLink) return 1;
  return code == MarkupStyleImage ? 2 : 0;
}

// A link or image whose target runs code: it writes nothing of its own,
// neither its templates nor its target, and sends no event.
bool isInert(int32_t code, const MarkupConverterState* state) {
  return (state->inertTargets & inertBit(code)) != 0;
}

// Whether a link or image with this target is written as its plain text:
// where the format writes targets (a separator) and the output is shown,
// not rewritten as markup (which the next conversion reads the same way).
bool targetWrittenAsText(bool image, const MarkupOutputFormat* format,
                         const MarkupConverterState* state) {
  const char* separator = image ? format->imageSeparator : format->linkSeparator;
  return separator != nullptr && !rewritesMarkupFormat(format) &&
         markupTargetRunsCode(state->src + state->targetStart, state->targetLen, image);
}

bool nowikiAsMonospace(const int32_t* styles, int32_t count, const MarkupConverterState* state) {
  return (state->options & MarkupOptionNowikiMonospace) != 0 &&
         !findMarkupCode(styles, count, MarkupStyleMonospace, nullptr);
}

const char* beginTemplate(int32_t code, const MarkupOutputFormat* f) {
  switch (code) {
    case MarkupStyleBold:
      return f->boldBegin;
    case MarkupStyleItalic:
      return f->italicBegin;
    case MarkupStyleUnderline:
      return f->underlineBegin;
    case MarkupStyleSuperscript:
      return f->superscriptBegin;
    case MarkupStyleSubscript:
      return f->subscriptBegin;
    case MarkupStyleLink:
      return f->linkBegin;
    case MarkupStyleImage:
      return f->imageBegin;
    default:
      return f->monospaceBegin;
  }
}

const char* endTemplate(int32_t code, const MarkupOutputFormat* f) {
  switch (code) {
    case MarkupStyleBold:
      return f->boldEnd;
    case MarkupStyleItalic:
      return f->italicEnd;
    case MarkupStyleUnderline:
      return f->underlineEnd;
    case MarkupStyleSuperscript:
      return f->superscriptEnd;
    case MarkupStyleSubscript:
      return f->subscriptEnd;
    case MarkupStyleLink:
      return f->linkEnd;
    case MarkupStyleImage:
      return f->imageEnd;
    default:
      return f->monospaceEnd;
  }
}

int writeAndWrap(MarkupConverterState* state, const MarkupOutputFormat* format, const char* text) {
  MARKUP_TRY(writeMarkupWord(state, text));
  return wrapMarkupOutput(state, format);
}

// A link's own target becomes the captured one again.
void selectLinkTarget(MarkupConverterState* state) {
  state->targetStart = state->linkTargetStart;
  state->targetLen = state->linkTargetLen;
}

// The begin of a link or image whose target is captured: its template,
// then the target and the separator where they go before the label.
int writeLinkOrImageBegin(bool image, const MarkupOutputFormat* format,
                          MarkupConverterState* state) {
  const char* separator = image ? format->imageSeparator : format->linkSeparator;
  if (separator == nullptr) return 0;
  MARKUP_TRY(writeAndWrap(state, format, image ? format->imageBegin : format->linkBegin));
  if ((image ? format->imageTargetAfterLabel : format->linkTargetAfterLabel) != 0) return 0;
  MARKUP_TRY(writeMarkupLinkTarget(state, format));
  return writeMarkupWord(state, separator);
}

// Sets template variable f to the bold and italic faces among `styles`.
void setOpenFaces(const int32_t* styles, int32_t count, MarkupConverterState* state) {
  state->faces = (findMarkupCode(styles, count, MarkupStyleBold, nullptr) ? 1 : 0) |
                 (findMarkupCode(styles, count, MarkupStyleItalic, nullptr) ? 2 : 0);
}

// Opens a style code already pushed (`styles` holds it on top); a link
// opens again with its own target.
int openCode(const int32_t* styles, int32_t count, int32_t code, int32_t eventPosition,
             const MarkupOutputFormat* format, MarkupConverterState* state) {
  if (code == MarkupStyleNowiki) {
    if (rewritesMarkupFormat(format)) {
      // The rewrite keeps nowiki that shows ("##" may be text) and nowiki
      // in an image's alternative text (which some readers read as if it
      // were not there) with its markers and its text as it is.
      if (!nowikiAsMonospace(styles, count - 1, state) &&
          !findMarkupCode(styles, count - 1, MarkupStyleImage, nullptr))
        return 0;
      MARKUP_TRY(writeAndWrap(state, format, "{{{"));
      state->verbatimNowiki = 1;
      return 0;
    }
    if (!nowikiAsMonospace(styles, count - 1, state)) return 0;
    return writeAndWrap(state, format, format->monospaceBegin);
  }
  if (isInert(code, state)) return 0;
  if (code == MarkupStyleLink) selectLinkTarget(state);
  MARKUP_TRY(sendMarkupEvent(format->styleHook, format, -1, 0, 1, markupStyleName(code),
                             eventPosition, state));
  setOpenFaces(styles, count, state);
  if (code == MarkupStyleLink) return writeLinkOrImageBegin(false, format, state);
  return writeAndWrap(state, format, beginTemplate(code, format));
}

// Closes the innermost code (styles[count - 1]) and takes it off.
int closeInnermost(int32_t* styles, int32_t* count, int32_t eventPosition,
                   const MarkupOutputFormat* format, MarkupConverterState* state) {
  const int32_t code = styles[--*count];
  if (code == MarkupStyleNowiki) {
    if (rewritesMarkupFormat(format)) {
      if (state->verbatimNowiki == 0) return 0;
      state->verbatimNowiki = 0;
      return writeAndWrap(state, format, "}}}");
    }
    if (!nowikiAsMonospace(styles, *count, state)) return 0;
    return writeAndWrap(state, format, format->monospaceEnd);
  }
  if (isInert(code, state)) return 0;
  if (code == MarkupStyleLink) selectLinkTarget(state);
  const char* separator = code == MarkupStyleLink ? format->linkSeparator : format->imageSeparator;
  const int32_t after =
      code == MarkupStyleLink ? format->linkTargetAfterLabel : format->imageTargetAfterLabel;
  if (isLinkOrImage(code) && separator != nullptr && after != 0) {
    MARKUP_TRY(writeMarkupWord(state, separator));
    MARKUP_TRY(writeMarkupLinkTarget(state, format));
    MARKUP_TRY(wrapMarkupOutput(state, format));
  }
  setOpenFaces(styles, *count, state);
  MARKUP_TRY(writeAndWrap(state, format, endTemplate(code, format)));
  return sendMarkupEvent(format->styleHook, format, -1, 0, 0, markupStyleName(code), eventPosition,
                         state);
}

// Pushes and opens `codes` again after they were closed (nowiki pushed only).
int reopenCodes(int32_t* styles, int32_t* count, const int32_t* codes, int32_t codeCount,
                int32_t eventPosition, const MarkupOutputFormat* format,
                MarkupConverterState* state) {
  for (int32_t j = 0; j < codeCount; j++) {
    styles[(*count)++] = codes[j];
    if (codes[j] != MarkupStyleNowiki)
      MARKUP_TRY(openCode(styles, *count, codes[j], eventPosition, format, state));
  }
  return 0;
}

// End of a link or image target starting at `start`.
int32_t targetEnd(const MarkupConverterState* state, int32_t start, char closer, bool* bar) {
  const char* s = state->src;
  const int32_t n = state->srcLen;
  *bar = false;
  for (int32_t q = start; q < n; q++) {
    if (isMarkupLineEndByte(s[q])) {
      const int32_t next = q + (s[q] == '\r' && q + 1 < n && s[q + 1] == '\n' ? 2 : 1);
      if (next < n && isMarkupLineEndByte(s[next])) return q;
    } else if (s[q] == closer && q + 1 < n && s[q + 1] == closer) {
      return q;
    } else if (s[q] == '|') {
      *bar = true;
      return q;
    }
  }
  return n;
}

}  // namespace

bool findMarkupCode(const int32_t* codes, int32_t count, int32_t value, int32_t* index) {
  for (int32_t k = 0; k < count; k++) {
    if (codes[k] == value) {
      if (index != nullptr) *index = k;
      return true;
    }
  }
  return false;
}

const char* markupStyleName(int32_t code) {
  static const char* const names[] = {"**", "//", "__", "^^", ",,", "##", nullptr, "[[", "{{"};
  return code >= 0 && code < MarkupMaxStyles ? names[code] : nullptr;
}

int toggleMarkupStyle(int32_t* styles, int32_t* count, int32_t code, int32_t eventPosition,
                      const MarkupOutputFormat* format, MarkupConverterState* state) {
  int32_t k = 0;
  if (!findMarkupCode(styles, *count, code, &k)) {
    if (isLinkOrImage(code) || *count >= MarkupMaxStyles) return 0;
    if (format->plainAltText != 0 && findMarkupCode(styles, *count, MarkupStyleImage, nullptr))
      return 0;
    styles[(*count)++] = code;
    return openCode(styles, *count, code, eventPosition, format, state);
  }
  int32_t above[MarkupMaxStyles];
  int32_t aboveCount = 0;
  for (int32_t j = k + 1; j < *count; j++)
    if (!isLinkOrImage(styles[j])) above[aboveCount++] = styles[j];
  if (rewritesMarkupFormat(format)) {
    // The rewrite writes the one marker: its reader closes and opens again
    // what is above it as this one does, where a reader that keeps no style
    // in an image's alternative text has nothing to close.
    *count = k + 1;
    MARKUP_TRY(closeInnermost(styles, count, eventPosition, format, state));
    for (int32_t j = 0; j < aboveCount; j++) styles[(*count)++] = above[j];
    return 0;
  }
  while (*count > k) MARKUP_TRY(closeInnermost(styles, count, eventPosition, format, state));
  return reopenCodes(styles, count, above, aboveCount, eventPosition, format, state);
}

int writeMarkupOutsideStyles(int32_t* styles, int32_t* count, const char* text,
                             int32_t eventPosition, const MarkupOutputFormat* format,
                             MarkupConverterState* state) {
  // The rewrite's reader closes and opens the styles around it again.
  if (findMarkupCode(styles, *count, MarkupStyleImage, nullptr) || rewritesMarkupFormat(format))
    return writeAndWrap(state, format, text);
  int32_t open[MarkupMaxStyles];
  const int32_t openCount = *count;
  for (int32_t j = 0; j < openCount; j++) open[j] = styles[j];
  MARKUP_TRY(closeMarkupStyles(styles, count, eventPosition, format, state));
  MARKUP_TRY(writeAndWrap(state, format, text));
  return reopenCodes(styles, count, open, openCount, eventPosition, format, state);
}

int closeMarkupStyles(int32_t* styles, int32_t* count, int32_t eventPosition,
                      const MarkupOutputFormat* format, MarkupConverterState* state) {
  if (rewritesMarkupFormat(format)) {
    // The rewrite's reader closes them where this block ends, as the
    // source's did: markers written here could open a style that a reader
    // kept out of an image's alternative text. Nowiki written with its
    // markers is closed, as the block's end would be its text; but in an
    // image's alternative text "}}}" would end the image for some readers:
    // there the block's end ends the nowiki, without the closing run of a
    // heading or the closing '|' of a row (which would be its text).
    const bool verbatim = state->verbatimNowiki != 0;
    const bool image = findMarkupCode(styles, *count, MarkupStyleImage, nullptr);
    *count = 0;
    state->verbatimNowiki = 0;
    state->nowikiEndsBlock = verbatim && image ? 1 : 0;
    return verbatim && !image ? writeAndWrap(state, format, "}}}") : 0;
  }
  while (*count > 0) MARKUP_TRY(closeInnermost(styles, count, eventPosition, format, state));
  return 0;
}

int beginMarkupLinkOrImage(bool image, int32_t* styles, int32_t* count, int32_t eventPosition,
                           const MarkupOutputFormat* format, MarkupConverterState* state) {
  if (findMarkupCode(styles, *count, MarkupStyleImage, nullptr) ||
      (!image && findMarkupCode(styles, *count, MarkupStyleLink, nullptr)) ||
      *count >= MarkupMaxStyles)
    return 0;
  int32_t start = state->pos;
  skipMarkupBlanks(state->src, state->srcLen, &start);
  bool bar = false;
  const int32_t end = targetEnd(state, start, image ? '}' : ']', &bar);
  int32_t last = end;
  while (last > start &&
         (isMarkupBlankByte(state->src[last - 1]) || isMarkupLineEndByte(state->src[last - 1])))
    last--;
  if (last == start) {
    state->pos = end;
    return 0;
  }
  state->targetStart = start;
  state->targetLen = last - start;
  if (!image) {
    state->linkTargetStart = start;
    state->linkTargetLen = last - start;
  }
  const int32_t code = image ? MarkupStyleImage : MarkupStyleLink;
  state->inertTargets &= ~inertBit(code);
  if (targetWrittenAsText(image, format, state)) {
    state->inertTargets |= inertBit(code);
  } else {
    MARKUP_TRY(sendMarkupEvent(format->styleHook, format, -1, 0, 1, markupStyleName(code),
                               eventPosition, state));
    MARKUP_TRY(writeLinkOrImageBegin(image, format, state));
  }
  if (bar) {
    state->pos = end + 1;
    skipMarkupBlanks(state->src, state->srcLen, &state->pos);
  } else {
    state->pos = start;
  }
  styles[(*count)++] = code;
  return 0;
}

int writeMarkupLinkTarget(MarkupConverterState* state, const MarkupOutputFormat* format) {
  const char* target = state->src + state->targetStart;
  int32_t length = state->targetLen;
  for (const MarkupTargetPrefix* e = format->targetPrefixTable;
       e != nullptr && e->prefix != nullptr; e++) {
    int32_t n = 0;
    while (e->prefix[n] != 0 && n < length && e->prefix[n] == target[n]) n++;
    if (e->prefix[n] != 0) continue;
    MARKUP_TRY(writeAndWrap(state, format, e->replacement));
    target += n;
    length -= n;
    break;
  }
  return writeMarkupCleanTarget(target, length, format->targetHook, format->targetHookData, state);
}
