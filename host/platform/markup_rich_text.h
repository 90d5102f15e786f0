// Markup converted to plain rich-edit text while a hook records where each
// styled construct begins and ends in the output: the spans that the text
// display turns into character and paragraph formats. No Qt here.
#pragma once

#include <cstdint>

#include "markup/markup_format.h"

// What a span means in the display.
enum MarkupSpanCode : int32_t {
  MarkupSpanNone = 0,
  MarkupSpanBold = 1,
  MarkupSpanItalic = 2,
  MarkupSpanUnderline = 3,
  MarkupSpanRaised = 4,
  MarkupSpanLowered = 5,
  MarkupSpanFixed = 6,
  MarkupSpanLink = 7,
  MarkupSpanImage = 8,
  MarkupSpanTermBold = 9,
  MarkupSpanHeaderCellBold = 10,
  MarkupSpanParagraph = 11,
  MarkupSpanHeading = 12,
  MarkupSpanCell = 13,
  MarkupSpanBulletItem = 14,
  MarkupSpanNumberedItem = 15,
  MarkupSpanTerm = 16,
  MarkupSpanDescription = 17,
  MarkupSpanIndent = 18,
};

struct MarkupStyleSpan {
  int32_t start;
  int32_t end;
  int32_t code;
  int32_t level;
  int32_t targetOffset;  // of a link or image target in the source
  int32_t targetLength;
};

constexpr int MarkupOpenSpanLimit = 19;

// One malloc'ed block: this header, then `capacity` spans in the order in
// which they began.
struct MarkupStyleSpanCollector {
  int32_t capacity;
  int32_t count;
  int32_t countChars;  // positions in characters (nonzero) or bytes
  int32_t openCount;
  int32_t openSpans[MarkupOpenSpanLimit];  // spans begun and not yet ended

  MarkupStyleSpan* spans() { return reinterpret_cast<MarkupStyleSpan*>(this + 1); }
  const MarkupStyleSpan* spans() const {
    return reinterpret_cast<const MarkupStyleSpan*>(this + 1);
  }
};
static_assert(sizeof(MarkupStyleSpanCollector) == 92);
static_assert(sizeof(MarkupStyleSpan) == 24);

// The code of an event's marker: inline markers (level -1) by the style
// table, block markers by their first byte.
int32_t markupStyleCode(const char* marker, int32_t level);

// The span and style hook (data: the collector). 0, 3 for an end without
// its begin, 4 when the collector is full.
int collectMarkupStyleSpan(int32_t level, int32_t item, int32_t begin, const char* marker,
                           int32_t position, MarkupConverterState* state, void* data);

// One text's conversion with spans. Work buffer and collector start small
// and double up to 10 x length + 65536 bytes.
class MarkupRichTextConversion {
 public:
  // A negative length means NUL-terminated; the text must outlive the object.
  MarkupRichTextConversion(const char* text, int64_t length);
  ~MarkupRichTextConversion();
  MarkupRichTextConversion(const MarkupRichTextConversion&) = delete;
  MarkupRichTextConversion& operator=(const MarkupRichTextConversion&) = delete;

  // Copies the record (its hooks are replaced by the collector's) and
  // forgets any earlier output.
  void setFormat(const MarkupOutputFormat& format);
  void setCountCharacters(bool on) { countChars_ = on; }
  void setFontSize(int32_t size) { fontSize_ = size; }

  // 0, or the converter's status (1 the work buffer reached its bound, 4
  // the collector did, 3 an unbalanced end, 2 an allocation failed).
  int convertMarkupToFormat(const char** output, int32_t* length);
  int convertMarkupOnce(const char** output, int32_t* length);
  // The collector after a successful conversion, else null (emptied).
  const MarkupStyleSpanCollector* getMarkupStyleSpans();

 private:
  int64_t bound() const;
  bool resizeCollector(int64_t bytes);

  const char* source_;
  int32_t sourceLength_;
  char* work_ = nullptr;
  int64_t workSize_ = 0;
  char* output_ = nullptr;
  int32_t outputLength_ = 0;
  MarkupOutputFormat format_;
  int32_t fontSize_ = 0;
  bool countChars_ = false;
  MarkupStyleSpanCollector* collector_ = nullptr;
  int64_t collectorBytes_ = 0;
  bool converted_ = false;
  bool tooLong_ = false;
};

// Status when a buffer cannot be allocated.
constexpr int MarkupRichTextNoMemory = 2;
