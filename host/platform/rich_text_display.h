// The application's markup texts shown with formatting in a text control:
// the markup becomes plain rich-edit text, and the spans recorded during
// the conversion become character formats (bold, italic, underline, raised
// and lowered text, a fixed face, heading sizes) and paragraph formats
// (indents, centring). Positions are UTF-16 units, one per line feed, as
// the converter counts characters.
#pragma once

#include <cstdint>

class QTextCharFormat;
class QTextEdit;

// The 16-bit text is encoded to UTF-8 unit by unit and shown. A negative
// length means NUL-terminated. False (the control unchanged) when the text
// cannot be encoded or converted.
bool setRichEditMarkupText(QTextEdit* edit, const char16_t* text, int64_t length,
                           bool replaceSelection, const QTextCharFormat* base, bool links);
// With replaceSelection the text replaces the selection, else the whole
// content; the base format (null: the control's default) goes under the
// spans' formats. With links, a link shows its label only, as a link to its
// target.
bool showMarkupInRichEdit(QTextEdit* edit, const char* text, int64_t length, bool replaceSelection,
                          const QTextCharFormat* base, bool links);

// The same with another rich-edit format record (its span and style hooks
// are replaced by the display's).
struct MarkupOutputFormat;
bool showMarkupWithFormat(QTextEdit* edit, const char* text, int64_t length, bool replaceSelection,
                          const QTextCharFormat* base, bool links,
                          const MarkupOutputFormat& format);

// A length in twips (1/1440 inch) as the control's pixels.
double twipsToPixels(const QTextEdit* edit, int32_t twips);
