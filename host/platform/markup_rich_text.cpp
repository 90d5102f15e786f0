/*
 * Converts marked-up text into an output format and records which stretches of the output carry
 * which style. The converter calls collectMarkupStyleSpan as styles open and close, and the hook
 * appends spans to a collector that holds a header followed by an array. Both the work buffer and
 * the collector start small and grow up to bound(), and the conversion is run again from the start
 * after each growth. convertMarkupToFormat must succeed before getMarkupStyleSpans gives anything.
 */
#include "host/platform/markup_rich_text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "markup/markup_catalogue.h"
#include "markup/markup_converter.h"
#include "markup/markup_template.h"

namespace {

constexpr int StatusBufferTooSmall = 1;
constexpr int StatusUnbalanced = 3;
constexpr int StatusCollectorFull = 4;

struct InlineMarker {
  const char* marker;
  int32_t code;
};

const InlineMarker inlineMarkers[] = {
    {"**", MarkupSpanBold},   {"//", MarkupSpanItalic},  {"__", MarkupSpanUnderline},
    {"^^", MarkupSpanRaised}, {",,", MarkupSpanLowered}, {"##", MarkupSpanFixed},
    {"[[", MarkupSpanLink},   {"{{", MarkupSpanImage},
};

// A term and a header cell carry a second span that makes them bold.
int32_t extraCodeOf(const char* marker) {
  if (std::strcmp(marker, ";") == 0) return MarkupSpanTermBold;
  if (std::strcmp(marker, "|=") == 0) return MarkupSpanHeaderCellBold;
  return MarkupSpanNone;
}

bool beginSpan(MarkupStyleSpanCollector* c, int32_t position, int32_t code, int32_t level,
               const MarkupConverterState* state) {
  // Either a full array or too many nested spans refuses the span, before anything is changed.
  if (c->count >= c->capacity || c->openCount >= MarkupOpenSpanLimit) return false;
  MarkupStyleSpan& s = c->spans()[c->count];
  s = MarkupStyleSpan{position, position, code, level, 0, 0};
  getMarkupLinkTarget(state, &s.targetOffset, &s.targetLength);
  // The stack holds indices into the array, in the order the spans were opened. The end equals the
  // start until the span is closed.
  c->openSpans[c->openCount++] = c->count++;
  return true;
}

}  // namespace

int32_t markupStyleCode(const char* marker, int32_t level) {
  if (marker == nullptr) return MarkupSpanNone;
  // Level -1 stands for an inline marker, which must match exactly. At other levels the first
  // character decides, except that ";:" is told from ";" by its second.
  if (level == -1) {
    for (const InlineMarker& m : inlineMarkers)
      if (std::strcmp(marker, m.marker) == 0) return m.code;
    return MarkupSpanNone;
  }
  switch (marker[0]) {
    case '#':
      return MarkupSpanNumberedItem;
    case '*':
      return MarkupSpanBulletItem;
    case ':':
      return MarkupSpanIndent;
    case ';':
      return marker[1] == ':' ? MarkupSpanDescription : MarkupSpanTerm;
    case '=':
      return MarkupSpanHeading;
    case '{':
      return MarkupSpanFixed;
    case '|':
      return MarkupSpanCell;
    default:
      return MarkupSpanParagraph;
  }
}

int collectMarkupStyleSpan(int32_t level, int32_t, int32_t begin, const char* marker, int32_t,
                           MarkupConverterState* state, void* data) {
  auto* c = static_cast<MarkupStyleSpanCollector*>(data);
  int32_t code = markupStyleCode(marker, level);
  // Unknown markers are passed over both when opening and when closing, so the stack stays
  // balanced.
  if (code == MarkupSpanNone) return 0;
  int32_t extra = extraCodeOf(marker);
  int32_t position =
      c->countChars ? getMarkupOutputCharCount(state) : getMarkupOutputByteCount(state);
  if (begin) {
    if (!beginSpan(c, position, code, level, state)) return StatusCollectorFull;
    if (extra != MarkupSpanNone && !beginSpan(c, position, extra, level, state))
      return StatusCollectorFull;
    return 0;
  }
  // A marker that opened two spans must close two. If "|=" opens at position 10 and closes at 15,
  // both the cell and its bold span get the end 15. The innermost spans are taken without
  // comparing their codes.
  int32_t closes = extra != MarkupSpanNone ? 2 : 1;
  if (c->openCount < closes) return StatusUnbalanced;
  for (int32_t k = 0; k < closes; k++) c->spans()[c->openSpans[--c->openCount]].end = position;
  return 0;
}

MarkupRichTextConversion::MarkupRichTextConversion(const char* text, int64_t length)
    : source_(text != nullptr ? text : "") {
  if (text == nullptr) length = 0;
  // A negative length means the text ends at its null. The text is not copied, so it has to
  // outlive this object.
  if (length < 0) length = int64_t(std::strlen(source_));
  // A text whose work buffer could not be addressed is refused whole
  // rather than shown cut.
  tooLong_ = length > (INT32_MAX - 1024) / 2;
  sourceLength_ = tooLong_ ? 0 : int32_t(length);
  format_ = *getMarkupFormat(MarkupFormatPlain);
}

MarkupRichTextConversion::~MarkupRichTextConversion() {
  std::free(work_);
  std::free(collector_);
}

void MarkupRichTextConversion::setFormat(const MarkupOutputFormat& format) {
  // The assignment overwrites the hooks, so they are put back when a collector exists. Output made
  // in the former format is forgotten, while the work buffer is kept for the next pass.
  format_ = format;
  if (collector_ != nullptr) {
    format_.spanHook = &collectMarkupStyleSpan;
    format_.styleHook = &collectMarkupStyleSpan;
    format_.eventHookData = collector_;
  }
  output_ = nullptr;
  outputLength_ = 0;
  converted_ = false;
}

int64_t MarkupRichTextConversion::bound() const {
  // For 1000 bytes of source this is 75536. The cap is there because the converter takes the
  // buffer's size as a 32-bit number.
  return std::min<int64_t>(10 * int64_t(sourceLength_) + 65536, INT32_MAX);
}

bool MarkupRichTextConversion::resizeCollector(int64_t bytes) {
  // On failure the old block stays in place and is still owned.
  void* grown = std::realloc(collector_, size_t(bytes));
  if (grown == nullptr) return false;
  collector_ = static_cast<MarkupStyleSpanCollector*>(grown);
  collectorBytes_ = bytes;
  collector_->capacity = int32_t((bytes - int64_t(sizeof(MarkupStyleSpanCollector))) /
                                 int64_t(sizeof(MarkupStyleSpan)));
  collector_->count = 0;
  collector_->openCount = 0;
  // The block may have moved, so the format has to be given the new address. Spans recorded so far
  // are dropped, which is why a conversion must be run again after this.
  format_.spanHook = &collectMarkupStyleSpan;
  format_.styleHook = &collectMarkupStyleSpan;
  format_.eventHookData = collector_;
  return true;
}

int MarkupRichTextConversion::convertMarkupOnce(const char** output, int32_t* length) {
  if (tooLong_) return StatusBufferTooSmall;
  if (output_ == nullptr) {
    if (work_ == nullptr) {
      // The constructor's limit keeps this within 32 bits: the longest text accepted, 1073741311
      // bytes, gives 2147483646.
      int64_t size = std::min<int64_t>(2 * int64_t(sourceLength_) + 1024, bound());
      work_ = static_cast<char*>(std::malloc(size_t(size)));
      if (work_ == nullptr) return MarkupRichTextNoMemory;
      workSize_ = size;
    }
    for (;;) {
      char* out = nullptr;
      int32_t outLength = 0;
      int status = convertMarkupText(source_, sourceLength_, work_, int32_t(workSize_), 0, "\n",
                                     &format_, fontSize_, &out, &outLength, nullptr, nullptr);
      if (status == 0) {
        output_ = out;
        outputLength_ = outLength;
        break;
      }
      if (status != StatusBufferTooSmall || workSize_ >= bound()) return status;
      // For 1000 bytes the sizes run 3024, 6048, 12096, 24192, 48384 and finally 75536, where the
      // next failure is returned.
      int64_t size = std::min(2 * workSize_, bound());
      char* grown = static_cast<char*>(std::realloc(work_, size_t(size)));
      if (grown == nullptr) return MarkupRichTextNoMemory;
      work_ = grown;
      workSize_ = size;
      // A hook may have recorded spans of the failed pass.
      if (collector_ != nullptr) collector_->count = collector_->openCount = 0;
    }
  }
  *output = output_;
  *length = outputLength_;
  return 0;
}

int MarkupRichTextConversion::convertMarkupToFormat(const char** output, int32_t* length) {
  // Cleared first, so that after a failure getMarkupStyleSpans gives null rather than spans of an
  // unfinished pass.
  converted_ = false;
  if (collector_ == nullptr &&
      !resizeCollector(std::min<int64_t>(int64_t(sourceLength_) + 116, bound())))
    return MarkupRichTextNoMemory;
  collector_->countChars = countChars_ ? 1 : 0;
  // Output already at hand is returned without running the hooks, so clearing then would lose the
  // spans recorded with it.
  if (output_ == nullptr) collector_->count = collector_->openCount = 0;
  for (;;) {
    int status = convertMarkupOnce(output, length);
    if (status == 0) {
      converted_ = true;
      return 0;
    }
    // Only a full collector is worth another try here; the work buffer has already been grown
    // inside convertMarkupOnce and keeps its size for the next pass.
    if (status != StatusCollectorFull || collectorBytes_ >= bound()) return status;
    if (!resizeCollector(std::min(2 * collectorBytes_, bound()))) return MarkupRichTextNoMemory;
  }
}

const MarkupStyleSpanCollector* MarkupRichTextConversion::getMarkupStyleSpans() {
  // The collector stays owned by this object, and a later conversion may move or refill it.
  if (converted_) return collector_;
  if (collector_ != nullptr) collector_->count = collector_->openCount = 0;
  return nullptr;
}
