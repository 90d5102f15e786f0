// Character hooks, target writers and break tests that the built-in formats
// name: entity-table escapes (HTML, LaTeX), the canonical-markup escape, the
// null format's skips, the RTF writers and the man page escapes.
#pragma once

#include <cstdint>

#include "markup/markup_format.h"

// The entities of HTML and XML text and attribute values (&lt; &gt; &quot;
// &amp;) and the control characters that XML refuses as U+FFFD.
extern const MarkupCharEscape markupHtmlEntities[];
extern const MarkupCharEscape markupLatexEscapes[];
extern const MarkupCharEscape markupLatexPreEscapes[];
extern const MarkupCharEscape markupLatexTargetEscapes[];

// `data` is a MarkupCharEscape table.
int escapeMarkupCharByTable(const char* source, int32_t length, int32_t* position,
                            MarkupConverterState* state, void* data);
// escapeMarkupCharByTable for XML text: U+FFFE and U+FFFF become U+FFFD.
int escapeXmlCharByTable(const char* source, int32_t length, int32_t* position,
                         MarkupConverterState* state, void* data);
int escapeXmlTargetByTable(const char* target, int32_t length, MarkupConverterState* state,
                           void* data);
// A whole link or image target through an entity table (`data`).
int escapeMarkupTargetByTable(const char* target, int32_t length, MarkupConverterState* state,
                              void* data);
// The markup rewrite's escaped form of a character that would read as
// markup after `previous` (a line feed at a line start): '~' and the
// character, or where '~' is text, the character in inline nowiki or after
// an empty plugin call. Writes at most 8 bytes to `text`; returns their count.
int32_t escapeMarkupChar(char c, char previous, const MarkupConverterState* state, char* text);
int escapeMarkupSourceChar(const char* source, int32_t length, int32_t* position,
                           MarkupConverterState* state, void* data);
// The markup rewrite (format 4 and its copies), which must read back as
// the same document.
inline bool rewritesMarkupFormat(const MarkupOutputFormat* format) {
  return format->charHook == escapeMarkupSourceChar;
}
// Preformatted text of the markup rewrite: a line whose text after its
// blanks begins with "}}}" gets one more space before it, which the reader
// drops (else the line would end the block).
// A link or image target of the markup rewrite: as it is, after a blank
// when it begins with '{' (an image's "{{" and the target's '{' would read
// as a preformatted block).
int writeMarkupRewriteTarget(const char* target, int32_t length, MarkupConverterState* state,
                             void* data);
int escapeMarkupPreChar(const char* source, int32_t length, int32_t* position,
                        MarkupConverterState* state, void* data);
int skipMarkupChar(const char* source, int32_t length, int32_t* position,
                   MarkupConverterState* state, void* data);
int skipMarkupTarget(const char* target, int32_t length, MarkupConverterState* state, void* data);
int wrapMarkupLine(const char* buffer, int32_t length, int32_t index, MarkupConverterState* state,
                   void* data);
int escapeRtfChar(const char* source, int32_t length, int32_t* position,
                  MarkupConverterState* state, void* data);
int writeRtfMarkupTarget(const char* target, int32_t length, MarkupConverterState* state,
                         void* data);
int canBreakRtfLine(const char* buffer, int32_t length, int32_t index, MarkupConverterState* state,
                    void* data);
// A LaTeX link target: escaped by the URL table, non-ASCII bytes
// percent-encoded.
int writeLatexMarkupTarget(const char* target, int32_t length, MarkupConverterState* state,
                           void* data);
// Man page text and preformatted lines: escapes as groff reads them.
int escapeManChar(const char* source, int32_t length, int32_t* position,
                  MarkupConverterState* state, void* data);
// A man page line may break at a space, except on a request line and where
// the next line would start with a '.', a '\'' or a blank.
int canBreakManLine(const char* buffer, int32_t length, int32_t index, MarkupConverterState* state,
                    void* data);
