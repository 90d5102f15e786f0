/*
 * Turns markup into plain text and a list of style spans, puts the text into a text edit and lays
 * the spans' formats over it. UTF-16 callers are converted to UTF-8 and all entry points end in
 * `showMarkupWithFormat`. Span positions refer to the converted text, while links take characters
 * out of the control, so the painter records each removal and maps later positions through it.
 */
#include "host/platform/rich_text_display.h"

#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/platform/markup_rich_text.h"
#include "host/text_conversions.h"
#include "markup/markup_catalogue.h"

namespace {

constexpr int32_t ParagraphIndentTwips = 300;
constexpr int32_t IndentStepTwips = 600;
constexpr int32_t HeadingTwips = 400;  // less 40 per level
constexpr int32_t HeadingStepTwips = 40;
constexpr double TwipsPerPoint = 20.0;
const char FixedFace[] = "Courier";

// Text removed from the control (a link's target and its '|'), in
// positions of the converted text, so that later spans still land right.
struct Removal {
  int at;
  int count;
};

// Paints spans one after another; character formats are merged, so overlapping spans add up. It
// holds `text` by reference, so the string must outlive the painter.
class SpanPainter {
 public:
  SpanPainter(QTextEdit* edit, int insertAt, const QString& text)
      : edit_(edit), doc_(edit->document()), insertAt_(insertAt), text_(text) {}

  void apply(const MarkupStyleSpan& span, bool links) {
    int s = clamp(span.start), e = clamp(span.end);
    QTextCharFormat f;
    switch (span.code) {
      case MarkupSpanBold:
      case MarkupSpanTermBold:
      case MarkupSpanHeaderCellBold:
        f.setFontWeight(QFont::Bold);
        break;
      case MarkupSpanItalic:
        f.setFontItalic(true);
        break;
      case MarkupSpanUnderline:
        f.setFontUnderline(true);
        break;
      case MarkupSpanRaised:
      case MarkupSpanLowered:
        // Raised or lowered by a fixed offset of about a third of a line.
        f.setVerticalAlignment(span.code == MarkupSpanRaised ? QTextCharFormat::AlignSuperScript
                                                             : QTextCharFormat::AlignSubScript);
        break;
      case MarkupSpanFixed:
        f.setFontFamilies({QString::fromLatin1(FixedFace)});
        f.setFontFixedPitch(true);
        f.setFontStyleHint(QFont::TypeWriter);
        break;
      case MarkupSpanLink:
        // Returns either way: `link` merges its own format, and without links the text stays as
        // converted.
        if (links) link(s, e);
        return;
      case MarkupSpanParagraph:
        indent(s, e, ParagraphIndentTwips);
        return;
      case MarkupSpanIndent:
        // Level 1 gives 900 twips, level 2 gives 1500.
        indent(s, e, IndentStepTwips * span.level + ParagraphIndentTwips);
        return;
      case MarkupSpanHeading: {
        // Level 1 gives 360 twips, 18 points; level 3 gives 280, 14 points. From level 10 on the
        // result is zero or less, hence the floor of one point.
        int32_t twips = HeadingTwips - HeadingStepTwips * span.level;
        f.setFontPointSize(std::max(1.0, twips / TwipsPerPoint));
        if (span.level == 1) centre(s, e);
        break;
      }
      default:
        return;
    }
    select(s, e).mergeCharFormat(f);
  }

 private:
  int clamp(int32_t position) const { return std::clamp<int64_t>(position, 0, text_.size()); }
  // A position of the converted text in the control.
  int place(int position) const {
    // With 6 units removed at 10, position 10 stays, 12 falls inside the removal and becomes 10,
    // and 20 becomes 14.
    int p = position;
    for (const Removal& r : removed_)
      if (position > r.at) p -= std::min(r.count, position - r.at);
    return insertAt_ + p;
  }
  QTextCursor select(int s, int e) const {
    QTextCursor c(doc_);
    c.setPosition(place(s));
    c.setPosition(place(e), QTextCursor::KeepAnchor);
    return c;
  }

  // Every paragraph that [s, e) touches (the one holding s when empty).
  template <typename Fn>
  void forBlocks(int s, int e, Fn fn) {
    int from = place(s), to = place(e);
    QTextBlock first = doc_->findBlock(from);
    // A paragraph starting exactly at `to` is left out, unless it is the first.
    for (QTextBlock b = first; b.isValid() && (b == first || b.position() < to); b = b.next()) {
      QTextCursor c(b);
      QTextBlockFormat bf = b.blockFormat();
      fn(bf);
      // This replaces the whole block format, so `fn` must edit the block's current one to keep
      // its other properties.
      c.setBlockFormat(bf);
    }
  }

  // The first line moves in by `twips` from where it stood; the following
  // lines start 300 twips left of the first.
  void indent(int s, int e, int32_t twips) {
    double step = twipsToPixels(edit_, twips), hang = twipsToPixels(edit_, ParagraphIndentTwips);
    forBlocks(s, e, [&](QTextBlockFormat& bf) {
      double first = bf.leftMargin() + bf.textIndent() + step;
      bf.setLeftMargin(std::max(0.0, first - hang));
      bf.setTextIndent(first - bf.leftMargin());
    });
  }

  void centre(int s, int e) {
    forBlocks(s, e, [](QTextBlockFormat& bf) { bf.setAlignment(Qt::AlignHCenter); });
  }

  // The label stays and links to the target; "target|" goes.
  void link(int s, int e) {
    // The search may run past the span, so a bar at or beyond `e` does not count. For "a.htm|Help"
    // at 10 to 20 the bar is at 15, and 6 units go.
    int bar = text_.indexOf(QLatin1Char('|'), s);
    QString target;
    if (bar >= s && bar < e) {
      target = text_.mid(s, bar - s);
      select(s, bar + 1).removeSelectedText();
      // Recorded only after the deletion: earlier, `place` would map both ends of the selection to
      // the same position and nothing would be removed.
      removed_.push_back({s, bar + 1 - s});
    }
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(target);
    f.setFontUnderline(true);
    f.setForeground(edit_->palette().brush(QPalette::Link));
    // The same `s` and `e` now cover just the label, as `place` allows for the removal.
    select(s, e).mergeCharFormat(f);
  }

  QTextEdit* edit_;
  QTextDocument* doc_;
  int insertAt_;
  const QString& text_;
  std::vector<Removal> removed_;
};

}  // namespace

double twipsToPixels(const QTextEdit* edit, int32_t twips) {
  // A twip is 1/1440 inch, so 300 twips are 20 pixels at 96 dpi.
  return twips * edit->logicalDpiX() / 1440.0;
}

bool setRichEditMarkupText(QTextEdit* edit, const char16_t* text, int64_t length,
                           bool replaceSelection, const QTextCharFormat* base, bool links) {
  std::u16string units;
  // Null text is shown as empty; a negative length means the text ends at its NUL.
  if (text != nullptr)
    units = length < 0 ? std::u16string(text) : std::u16string(text, size_t(length));
  int64_t bytes = 0;
  char* utf8 = encodeCStringAsUtf8(units, &bytes);
  if (utf8 == nullptr) return false;
  bool shown = showMarkupInRichEdit(edit, utf8, bytes, replaceSelection, base, links);
  std::free(utf8);
  return shown;
}

bool showMarkupInRichEdit(QTextEdit* edit, const char* text, int64_t length, bool replaceSelection,
                          const QTextCharFormat* base, bool links) {
  // A copy, so the separator set here does not reach the catalogue's own entry; `link` splits at
  // this '|'.
  MarkupOutputFormat format = *getMarkupFormat(MarkupFormatRichEdit);
  if (links) format.linkSeparator = "|";
  return showMarkupWithFormat(edit, text, length, replaceSelection, base, links, format);
}

bool showMarkupWithFormat(QTextEdit* edit, const char* text, int64_t length, bool replaceSelection,
                          const QTextCharFormat* base, bool links,
                          const MarkupOutputFormat& format) {
  MarkupRichTextConversion conversion(text, length);
  conversion.setFormat(format);
  conversion.setCountCharacters(true);
  const char* output = nullptr;
  int32_t outputLength = 0;
  // A failed conversion returns before the document is touched.
  if (conversion.convertMarkupToFormat(&output, &outputLength) != 0) return false;
  const MarkupStyleSpanCollector* spans = conversion.getMarkupStyleSpans();
  std::u16string wide = decodeUtf8Text(output, outputLength);
  QString shown = QString::fromUtf16(wide.data(), qsizetype(wide.size()));

  QTextDocument* doc = edit->document();
  bool undo = doc->isUndoRedoEnabled();
  // Switching undo off also clears the document's undo history, so a replaced selection cannot be
  // brought back by undo.
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  int insertAt = 0;
  if (replaceSelection) {
    cursor = edit->textCursor();
    insertAt = cursor.selectionStart();
  } else {
    doc->clear();
  }
  // Inserting over a selection deletes it first, which is why its start was taken as the insertion
  // point.
  cursor.insertText(shown);
  QTextCharFormat baseFormat;
  if (base != nullptr) {
    baseFormat = *base;
  } else {
    baseFormat.setFont(doc->defaultFont());
  }
  cursor.setPosition(insertAt);
  cursor.setPosition(insertAt + int(shown.size()), QTextCursor::KeepAnchor);
  // Sets the whole character format instead of merging, so nothing is inherited from the
  // surrounding text. It must precede the spans, whose formats it would otherwise wipe out.
  cursor.setCharFormat(baseFormat);

  SpanPainter painter(edit, insertAt, shown);
  for (int32_t k = 0; spans != nullptr && k < spans->count; k++)
    painter.apply(spans->spans()[k], links);
  doc->setUndoRedoEnabled(undo);
  // Leaves the caret at the start of the document with nothing selected, also after replacing a
  // selection.
  edit->setTextCursor(QTextCursor(doc));
  return true;
}
