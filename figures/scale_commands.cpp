#include "figures/scale_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/option_report.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/streams.h"
#include "figures/setting_output.h"
#include "figures/style_arguments.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"
#include "records/scale_lock.h"
#include "records/subplot_scales.h"
#include "records/subplot_view.h"

namespace {

// A short text argument as bytes; false when it is not text or too long for
// any keyword.
bool readKeyword(EngineContext* ctx, int position, char* buffer, int capacity, int* length) {
  return isCharValue(ctx, position) && getByteString(ctx, position, buffer, capacity, length) == 0;
}

bool equals(const char* text, int length, const char* word) {
  return int(std::strlen(word)) == length && std::memcmp(text, word, size_t(length)) == 0;
}

// ---- scale ----

struct ScaleKeyword {
  const char* word;
  int32_t bits;
  int32_t secondary;
};
constexpr ScaleKeyword scaleKeywords[] = {
    {"equal", ScaleEqual, 0}, {"pixel", ScaleUnit, 0}, {"linlin", 0, 0},      {"linlog", 0x2, 0x2},
    {"loglin", 0x1, 0x1},     {"loglog", 0x3, 0x3},    {"lindb", 0x10, 0x12}, {"logdb", 0x11, 0x13},
};

const ScaleKeyword* findScaleKeyword(const char* text, int length) {
  for (const ScaleKeyword& k : scaleKeywords) {
    if (equals(text, length, k.word)) return &k;
  }
  return nullptr;
}

// Scale bits from the bits 0, 6, 7, 12 and 22 of a number.
int32_t scaleBitsOfNumber(double value) {
  int64_t e = truncateToInt64(value);
  int32_t bits = 0;
  if (e & 1) bits |= ScaleLogX;
  if (e & (1 << 6)) bits |= ScaleLogY;
  if (e & (1 << 7)) bits |= ScaleDbY;
  if (e & (1 << 12)) bits |= ScaleEqual;
  if (e & (1 << 22)) bits |= ScaleUnit;
  return bits;
}

struct ScaleRequest {
  bool lock = false;
  int32_t bits = 0;
  int32_t secondary = 0;
  int limitCount = 0;
  double limits[6] = {};
};

// 108 with the text at position (its first 40 characters) and the words
// scale takes (two of them may be joined as in "linlog/lindb").
int reportUnknownScale(EngineContext* ctx, int position) {
  char message[300];
  int n = 0;
  appendCString(message, &n, "Unknown option '", int(sizeof message));
  const uint8_t* units = nullptr;
  int length = 0;
  getCharArrayUnits(ctx, position, &units, &length);
  for (int i = 0; i < length && i < 40; i++) {
    uint16_t u;
    std::memcpy(&u, units + 2 * i, 2);
    appendUtf8Char(message, &n, u, int(sizeof message));
  }
  if (length > 40) appendCString(message, &n, "...", int(sizeof message));
  appendCString(message, &n, "' (scale:", int(sizeof message));
  for (const ScaleKeyword& k : scaleKeywords) {
    appendCString(message, &n, " ", int(sizeof message));
    appendCString(message, &n, k.word, int(sizeof message));
    appendCString(message, &n, ",", int(sizeof message));
  }
  appendCString(message, &n, " lock)", int(sizeof message));
  storePendingError(ctx, ErrorUnknownOption, message, n, true);
  return ErrorUnknownOption;
}

int parseScaleText(EngineContext* ctx, int position, ScaleRequest* r) {
  char text[32];
  int length = 0;
  if (!readKeyword(ctx, position, text, sizeof text, &length))
    return reportUnknownScale(ctx, position);
  if (equals(text, length, "lock")) {
    r->lock = true;
    return 0;
  }
  const char* slash = static_cast<const char*>(std::memchr(text, '/', size_t(length)));
  int firstLength = slash ? int(slash - text) : length;
  const ScaleKeyword* first = findScaleKeyword(text, firstLength);
  const ScaleKeyword* second = first;
  if (slash) {
    int rest = length - firstLength - 1;
    second = rest > 0 && slash[1] == 'l' ? findScaleKeyword(slash + 1, rest) : nullptr;
  }
  if (!first || !second) return reportUnknownScale(ctx, position);
  r->bits = first->bits;
  r->secondary = second->secondary;
  return 0;
}

int parseScaleArguments(EngineContext* ctx, int nargin, ScaleRequest* r) {
  for (int k = 0; k < nargin; k++) {
    int position = nargin - 1 - k;
    if (isCharValue(ctx, position)) {
      if (k != 0) return ErrorBadArgument;
      int st = parseScaleText(ctx, position, r);
      if (st != 0) return st;
      continue;
    }
    int rows = 0, columns = 0;
    double* re = nullptr;
    double* im = nullptr;
    if (getDoubleMatrix(ctx, position, &rows, &columns, &re, &im) != 0) return ErrorBadArgument;
    int n = rows * columns;
    if (n == 1 && k < 2) {
      if (k == 0) r->bits = scaleBitsOfNumber(re[0]);
      if (k == 1) r->secondary = scaleBitsOfNumber(re[0]) & (ScaleLogX | ScaleLogY | ScaleDbY);
      continue;
    }
    if ((n != 2 && n != 4 && n != 6) || position != 0) return ErrorBadArgument;
    r->limitCount = n;
    for (int i = 0; i < n; i++) r->limits[i] = re[i];
  }
  return 0;
}

// The axes a locked scale request concerns are locked with other limits:
// the user zoomed them, so the request leaves them.
bool lockedElsewhere(const SubplotRecord* s, const ScaleRequest& r) {
  int axes = r.limitCount == 2 ? 1 : 2;
  for (int a = 0; a < axes; a++) {
    if (s->axisModes[a] != SubplotAxisLocked) return false;
  }
  for (int a = 0; a < axes; a++) {
    if (s->limitMin[a] != r.limits[2 * a] || s->limitMax[a] != r.limits[2 * a + 1]) return true;
  }
  return false;
}

// Said once for a subplot whose later scale call asks for other
// logarithmic or dB axes than its first one set: they stay.
void warnKeptAxes(EngineContext* ctx, bool tell) {
  if (!tell) return;
  const char text[] =
      "Warning: scale: the subplot keeps the logarithmic and dB axes of its first scale call; "
      "draw these axes in another subplot";
  writeErrorStreamLine(ctx, text, int(sizeof text) - 1);
}

void applyScaleRequest(EngineContext* ctx, SubplotRecord* s, const ScaleRequest& r, int nargin) {
  const double* v = r.limits;
  if (r.limitCount == 0) {
    warnKeptAxes(ctx, setSubplotScaleOptions(s, r.secondary, r.bits));
    if (r.lock && nargin == 1 && !s->firstDrawingDone) lockSubplotScale(s);
    return;
  }
  if (r.lock) {
    if (lockedElsewhere(s, r)) return;
    unlockSubplotScale(s);
    if (r.limitCount == 6) {
      setSubplot3d(s, true);
      setSubplotLimits3(s, v[0], v[1], v[2], v[3], v[4], v[5]);
    } else {
      bool y = r.limitCount == 4;
      setSubplotLimits(s, v[0], v[1], y ? v[2] : 0, y ? v[3] : 0);
    }
    return;
  }
  if (r.limitCount == 6) {
    warnKeptAxes(ctx, setSubplotScaleOptions(s, r.secondary, r.bits));
    setSubplot3d(s, true);
    setSubplotScaleLimits(s, v[0], v[1], v[2], v[3], v[4], v[5]);
    return;
  }
  bool y = r.limitCount == 4;
  if (isSubplot3d(s)) {
    setSubplotLimits(s, v[0], v[1], y ? v[2] : 0, y ? v[3] : 0);
    return;
  }
  warnKeptAxes(ctx, setSubplotScaleOptions(s, r.secondary, r.bits));
  setSubplotScaleLimits(s, v[0], v[1], y ? v[2] : 0, y ? v[3] : 0, 0, 0);
}

const char* axisKindText(int32_t bits, int32_t db, int32_t log) {
  if (bits & db) return "db";
  return (bits & log) ? "log" : "lin";
}

int pushScaleOutputs(EngineContext* ctx, const SubplotRecord* s, int outputs) {
  double limits[6];
  int n = 0;
  if (isSubplot3d(s)) {
    getSubplotLimits(s, &limits[0], &limits[1], &limits[2], &limits[3], &limits[4], &limits[5]);
    n = 6;
  } else {
    // Axes whose limits were set or locked answer their visible ranges;
    // automatic limits are still growing while the handler runs.
    if ((s->axisModes[AxisX] & ~SubplotAxisHold) >= SubplotAxisSet) {
      getVisibleXRange(s, &limits[n], &limits[n + 1]);
      n += 2;
    }
    int y = s->rangeUsesAlternate ? AxisAltY : AxisY;
    if ((s->axisModes[y] & ~SubplotAxisHold) >= SubplotAxisSet) {
      getVisibleYRange(s, &limits[n], &limits[n + 1]);
      n += 2;
    }
  }
  double* re = nullptr;
  int st = pushDoubleMatrix(ctx, n > 0 ? 1 : 0, n, &re, nullptr);
  if (st != 0) return st;
  for (int i = 0; i < n; i++) re[i] = limits[i];
  if (outputs < 2) return 0;
  char kind[8];
  std::strcpy(kind, axisKindText(s->scaleFlags, ScaleDbX, ScaleLogX));
  std::strcat(kind, axisKindText(s->scaleFlags, ScaleDbY, ScaleLogY));
  return pushByteString(ctx, -1, kind);
}

}  // namespace

int scaleWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  if (nargin == 0) {
    if (nargout == 0) return 0;
    return pushScaleOutputs(ctx, target->subplot, nargout < 0 ? 1 : nargout);
  }
  if (nargout > 0) return ErrorTooManyArgin;
  ScaleRequest r;
  int st = parseScaleArguments(ctx, nargin, &r);
  if (st == 0) st = reservePlotRecords(target, 0);
  if (st != 0) return st;
  applyScaleRequest(ctx, target->subplot, r, nargin);
  popValues(ctx, nargin);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

// ---- altscale, daspect, scalefactor ----

int altscaleWorker(EngineContext* ctx, int, int, PlotTarget* target) {
  bool flag = false;
  int st = getLogicalScalar(ctx, 0, &flag);
  if (st != 0) return ErrorWrongType;
  st = reservePlotRecords(target, DisplayHeaderCells + 1);
  if (st != 0) return st;
  popValues(ctx, 1);
  setSubplotAltScaleActive(target->subplot, flag);
  if (flag) setSubplotAltAxisShown(target->subplot, true);
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindAltScale, -1, -1, 1);
  target->list[at + DisplayCellPayload] = flag ? 1 : 0;
  *target->fill = at + DisplayHeaderCells + 1;
  return 0;
}

int daspectWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  SubplotRecord* s = target->subplot;
  if (nargin > 0) {
    double ratios[3];
    int count = 0;
    int st = getSettingValues(ctx, 0, 3, ratios, &count);
    if (st == 0 && count != 0 && count != 3) st = ErrorBadSize;
    // A ratio that is not positive would divide the view by zero.
    for (int i = 0; st == 0 && i < count; i++) {
      if (!(ratios[i] > 0) || std::isinf(ratios[i])) st = ErrorArgOutOfRange;
    }
    if (st != 0) return st;
    popValues(ctx, 1);
    setSubplotDataAspect(s, count == 3 ? ratios : nullptr);
  }
  double ratios[3];
  getSubplotDataAspect(s, ratios);
  return pushSettingValue(ctx, nargin, nargout, ratios, 1, 3);
}

int scalefactorWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  SubplotRecord* s = target->subplot;
  if (nargin > 0) {
    double f[3];
    int count = 0;
    int st = getSettingValues(ctx, 0, 3, f, &count);
    if (st == 0 && count == 0) st = ErrorBadSize;
    if (st != 0) return st;
    popValues(ctx, 1);
    if (count == 1) f[1] = f[2] = f[0];
    if (count == 2) f[2] = 1;
    setSubplotLabelScaleFactors(s, f[0], f[1], f[2]);
  }
  double f[3];
  getSubplotLabelScaleFactors(s, &f[0], &f[1], &f[2]);
  return pushSettingValue(ctx, nargin, nargout, f, 1, 3);
}

// ---- plotoption ----

namespace {

struct OptionBit {
  const char* word;
  int32_t bits;
};
constexpr OptionBit optionBits[] = {
    {"frame", OptionFrame},
    {"margin", OptionMargins},
    {"label", OptionTitle},
    {"legend", OptionLegend},
    {"xgrid", OptionGridX},
    {"ygrid", OptionGridY},
    {"xygrid", OptionGridX | OptionGridY},
};

// The legend corners: top right, top left, bottom right, bottom left.
int32_t legendCornerBits(const char* text, int length, bool* known) {
  *known = length == 8 && std::memcmp(text + 2, "legend", 6) == 0;
  if (!*known) return 0;
  bool top = text[0] == 't', bottom = text[0] == 'b';
  bool right = text[1] == 'r', left = text[1] == 'l';
  *known = (top || bottom) && (left || right);
  return (left ? OptionLegendLeft : 0) | (bottom ? OptionLegendBottom : 0);
}

int applyPlotOption(SubplotRecord* s, const char* text, int length) {
  bool negate = length > 2 && text[0] == 'n' && text[1] == 'o';
  const char* word = negate ? text + 2 : text;
  int wordLength = negate ? length - 2 : length;
  for (const OptionBit& o : optionBits) {
    if (!equals(word, wordLength, o.word)) continue;
    int32_t old = s->optionFlags;
    s->optionFlags = negate ? (old & ~o.bits) : (old | o.bits);
    if ((old ^ s->optionFlags) & OptionMargins) {
      setSubplotPixelRect(s, s->outerLeft, s->outerRight, s->outerTop, s->outerBottom);
    }
    return 0;
  }
  if (equals(word, wordLength, "fill3d")) {
    s->cameraFlags = negate ? (s->cameraFlags & ~CameraFill) : (s->cameraFlags | CameraFill);
    return 0;
  }
  if (equals(word, wordLength, "grid") || (!negate && equals(word, wordLength, "fullgrid"))) {
    int32_t style = negate ? OptionGridNone : word[0] == 'f' ? OptionGridFull : OptionGridNormal;
    s->optionFlags = (s->optionFlags & ~OptionGridStyleMask) | style;
    markSubplotOptionsSet(s);
    return 0;
  }
  bool known = false;
  int32_t corner = negate ? 0 : legendCornerBits(text, length, &known);
  if (!known) return ErrorUnknownOption;  // named by the caller
  s->optionFlags = (s->optionFlags & ~(OptionLegendLeft | OptionLegendBottom)) | corner;
  return 0;
}

}  // namespace

int plotoptionWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  int st = checkArgumentSignature(ctx, nargin, "S");
  if (st != 0) return st;
  // Options come from the first drawing; later choices are the user's.
  if (!target->subplot->firstDrawingDone) {
    char text[32];
    int length = 0;
    st = readKeyword(ctx, 0, text, sizeof text, &length)
             ? applyPlotOption(target->subplot, text, length)
             : ErrorUnknownOption;
    if (st == ErrorUnknownOption)
      return reportUnknownOptionArgument(
          ctx, 0,
          "plotoption takes 'frame', 'label', 'legend', 'margin', 'grid', 'xgrid', 'ygrid', "
          "'xygrid', 'fullgrid' or 'fill3d' (all but 'fullgrid' negated by a 'no' prefix), "
          "or a legend corner 'trlegend', 'tllegend', 'brlegend' or 'bllegend'");
    if (st != 0) return st;
  }
  popValues(ctx, nargin);
  return 0;
}

// ---- label, title ----

namespace {

bool isContinuationByte(uint8_t c) { return (c & 0xC0) == 0x80; }

// A text for a field of `capacity` bytes: whole when it fits; else its
// start, whole characters, and an ellipsis ("…"), so that the figure shows
// it was shortened. NUL bytes are left out (the field ends at a NUL, and a
// text drawn by text() shows none). Its length; cut tells which.
int fitField(const uint8_t* text, int length, int capacity, char* out, bool* cut) {
  int kept = 0;
  for (int i = 0; i < length; i++) kept += text[i] != 0;
  *cut = kept > capacity;
  int limit = *cut ? capacity - 3 : capacity;
  int n = 0, i = 0;
  for (; i < length && n < limit; i++)
    if (text[i] != 0) out[n++] = char(text[i]);
  if (!*cut) return n;
  while (i < length && text[i] == 0) i++;
  // The first byte left out continues a character: that one goes too.
  uint8_t next = text[i];
  while (n > 0 && isContinuationByte(next)) next = uint8_t(out[--n]);
  std::memcpy(out + n, "\xE2\x80\xA6", 3);
  return n + 3;
}

// Whether the field (NUL-padded to capacity) holds the text already.
bool fieldHolds(const char* field, int capacity, const char* text, int length) {
  if (std::memcmp(field, text, size_t(length)) != 0) return false;
  for (int i = length; i < capacity; i++)
    if (field[i] != 0) return false;
  return true;
}

// Tells, once (when the field takes the shortened text), which text the
// record could not hold whole.
int warnShortened(EngineContext* ctx, const char* what, int capacity, const uint8_t* text,
                  int length) {
  char warning[320];
  int shown = length < 200 ? length : 200;
  int n = std::snprintf(warning, sizeof warning,
                        "Warning: %s '%.*s%s' is longer than %d bytes: shortened\n", what, shown,
                        reinterpret_cast<const char*>(text), shown < length ? "..." : "", capacity);
  return writeStreamText(ctx, 2, warning, std::min(n, int(sizeof warning) - 1));
}

}  // namespace

int labelWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  int st = checkArgumentSignature(ctx, nargin, "S[SS");
  if (st != 0) return st;
  uint8_t* texts[3] = {nullptr, nullptr, nullptr};
  int lengths[3] = {0, 0, 0};
  for (int i = 0; i < nargin; i++) {
    st = getHostCharsetString(ctx, nargin - 1 - i, false, &texts[i], &lengths[i]);
    if (st != 0) return st;
  }
  SubplotRecord* s = target->subplot;
  char fitted[3][SubplotLabelBytes];
  int fittedLengths[3] = {0, 0, 0};
  bool cut[3] = {false, false, false}, told[3] = {false, false, false};
  for (int i = 0; i < nargin; i++) {
    fittedLengths[i] = fitField(texts[i], lengths[i], SubplotLabelBytes, fitted[i], &cut[i]);
    told[i] =
        cut[i] && !fieldHolds(s->axisLabels[i], SubplotLabelBytes, fitted[i], fittedLengths[i]);
  }
  // The warnings name the texts, which live on the stack until it is popped.
  static const char* const names[3] = {"x label", "y label", "z label"};
  for (int i = 0; i < nargin; i++)
    if (told[i]) {
      st = warnShortened(ctx, names[i], SubplotLabelBytes, texts[i], lengths[i]);
      if (st != 0) return st;
    }
  setSubplotAxisLabels(s, nargin > 0 ? fitted[0] : nullptr, fittedLengths[0],
                       nargin > 1 ? fitted[1] : nullptr, fittedLengths[1],
                       nargin > 2 ? fitted[2] : nullptr, fittedLengths[2]);
  popValues(ctx, nargin);
  return 0;
}

int titleWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  int st = checkArgumentSignature(ctx, nargin, "S");
  uint8_t* text = nullptr;
  int length = 0;
  if (st == 0) st = getHostCharsetString(ctx, 0, false, &text, &length);
  if (st != 0) return st;
  SubplotRecord* s = target->subplot;
  char fitted[SubplotTitleBytes];
  bool cut;
  int n = fitField(text, length, SubplotTitleBytes, fitted, &cut);
  if (cut && !fieldHolds(s->title, SubplotTitleBytes, fitted, n)) {
    st = warnShortened(ctx, "title", SubplotTitleBytes, text, length);
    if (st != 0) return st;
  }
  setSubplotTitle(s, fitted, n);
  popValues(ctx, nargin);
  return 0;
}

// ---- ticks ----

namespace {

int ticksAxis(EngineContext* ctx, int position, int* axis) {
  char text[4];
  int length = 0;
  if (readKeyword(ctx, position, text, sizeof text, &length)) {
    char c = length == 1 ? char(text[0] | 0x20) : 0;
    if (c != 'x' && c != 'y') return ErrorBadArgument;
    *axis = c == 'x' ? 0 : 1;
    return 0;
  }
  double v = 0;
  if (getRealScalar(ctx, position, &v) != 0 || (v != 1 && v != 2)) return ErrorBadArgument;
  *axis = int(v) - 1;
  return 0;
}

struct DoubleArray {
  const double* values = nullptr;
  int count = 0;
};

int getDoubleValues(EngineContext* ctx, int position, DoubleArray* a) {
  int rows = 0, columns = 0;
  double* re = nullptr;
  double* im = nullptr;
  if (getDoubleMatrix(ctx, position, &rows, &columns, &re, &im) != 0) return ErrorWrongTypeInternal;
  a->values = re;
  a->count = rows * columns;
  return 0;
}

}  // namespace

int ticksWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  int axis = 0;
  int st = ticksAxis(ctx, nargin - 1, &axis);
  if (st != 0) return st;
  DoubleArray positions, labels;
  st = getDoubleValues(ctx, nargin - 2, &positions);
  if (st != 0) return st;
  const char* format = nullptr;
  int formatBytes = 0;
  for (int position = nargin - 3; position >= 0; position--) {
    if (isCharValue(ctx, position)) {
      if (position != 0) return ErrorWrongTypeInternal;
      uint8_t* bytes = nullptr;
      st = getHostCharsetString(ctx, 0, false, &bytes, &formatBytes);
      if (st != 0) return st;
      format = reinterpret_cast<const char*>(bytes);
    } else if (position == nargin - 3) {
      st = getDoubleValues(ctx, position, &labels);
      if (st != 0) return st;
    } else {
      return ErrorWrongTypeInternal;
    }
  }
  int64_t length = 4 + int64_t(positions.count) + labels.count + textCells(formatBytes);
  if (int64_t(*target->fill) + DisplayHeaderCells + length > target->capacity) {
    return KernelErrorPlotOverflow;
  }
  int32_t bits = axis == 0 ? (OptionTicksX | OptionLabelsX) : (OptionTicksY | OptionLabelsY);
  target->subplot->optionFlags &= ~bits;
  int32_t at = *target->fill;
  double* cell = target->list + at;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindTicks, -1, -1, int32_t(length));
  cell += DisplayHeaderCells;
  *cell++ = axis;
  *cell++ = positions.count;
  for (int i = 0; i < positions.count; i++) *cell++ = positions.values[i];
  *cell++ = labels.count;
  for (int i = 0; i < labels.count; i++) *cell++ = labels.values[i];
  *cell++ = formatBytes;
  writeDisplayText(cell, format, formatBytes);
  *target->fill = at + DisplayHeaderCells + int32_t(length);
  popValues(ctx, nargin);
  return 0;
}

// ---- legend ----

namespace {

// The records of a stacked bar chart that follow the one at `at` (index 1),
// its series count; 0 when `at` does not start one.
int32_t stackedBarSeries(const double* list, int32_t fill, int32_t at) {
  int32_t series = 0;
  for (; at >= 0 && at < fill; at = nextDisplayRecord(list, fill, at)) {
    if (getDisplayRecordKind(list, at) != DisplayItemKindBar ||
        !(int32_t(list[at + 8]) & BarFlagStacked) || list[at + 2] != series + 1)
      break;
    series++;
  }
  return series;
}

// The records of an area of several columns from the one at `at`: the
// columns are written from the last (indices K down to 1); 0 when `at`
// does not start such a run.
int32_t areaColumns(const double* list, int32_t fill, int32_t at) {
  double first = list[at + 2];
  int32_t columns = 0;
  for (; at >= 0 && at < fill; at = nextDisplayRecord(list, fill, at)) {
    if (getDisplayRecordKind(list, at) != DisplayItemKindArea || list[at + 2] != first - columns)
      break;
    if (++columns == first) return columns;
  }
  return 0;
}

// How many legend entries the records from `at` on stand for as one
// command's items, and whether they are written from the last item: a
// stacked bar chart (its rows) and an area (its columns) are; every other
// record is one entry.
int32_t itemRun(const double* list, int32_t fill, int32_t at, int32_t kind) {
  int32_t run = 0;
  if (kind == DisplayItemKindBar && list[at + 2] == 1) run = stackedBarSeries(list, fill, at);
  if (kind == DisplayItemKindArea && list[at + 2] > 1) run = areaColumns(list, fill, at);
  return run > 1 ? run : 1;
}

// The style of entry `entry` of a legend given without styles: the style of
// the subplot's line, area or bar drawn in that place (its items counted in
// the order they were recorded; the series of a stacked bar chart in the
// order of its rows and the columns of an area in their order, which their
// records hold from the last), so that its sample looks like the item;
// otherwise the default style.
PlotStyle legendEntryStyle(const PlotTarget* target, int32_t entry) {
  PlotStyle style = *target->currentStyle;
  const double* list = target->list;
  const int32_t fill = *target->fill;
  // Only the items of this subplot count: those of the sections whose
  // marker names the subplot of the last marker, the current one.
  auto sectionOf = [list](int32_t at) { return int32_t(list[at + 4]); };
  int32_t current = -1, section = -1;
  for (int32_t at = 0; at >= 0 && at < fill; at = nextDisplayRecord(list, fill, at))
    if (getDisplayRecordKind(list, at) == DisplayItemKindSectionMarker) current = sectionOf(at);
  int32_t item = 0;
  for (int32_t at = 0; at >= 0 && at < fill; at = nextDisplayRecord(list, fill, at)) {
    int32_t kind = getDisplayRecordKind(list, at);
    if (kind == DisplayItemKindSectionMarker) section = sectionOf(at);
    bool filled = kind == DisplayItemKindArea || kind == DisplayItemKindBar;
    if (section != current || (!filled && kind != DisplayItemKindPlot)) continue;
    const int32_t run = itemRun(list, fill, at, kind);
    if (entry >= item + run) {
      // Past this command's records: skip them all.
      for (int32_t k = run - 1; k > 0; k--) at = nextDisplayRecord(list, fill, at);
      item += run;
      continue;
    }
    // The record of the entry, counted from the run's last record.
    for (int32_t k = run - 1 - (entry - item); k > 0; k--) at = nextDisplayRecord(list, fill, at);
    PlotStyle found;
    unpackPlotStyle(list, at, kind == DisplayItemKindBar, target->currentStyle, &found);
    if (!filled || (found.flags & StyleFill)) style = found;
    break;
  }
  return style;
}

}  // namespace

int legendWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  // The text is converted first: the conversion moves the values above it,
  // the parsed styles among them.
  int textAt = nargin - 1;
  if (!isCharValue(ctx, textAt)) return ErrorWrongType;
  uint8_t* text = nullptr;
  int bytes = 0;
  int st = getHostCharsetString(ctx, textAt, false, &text, &bytes);
  if (st != 0) return st;
  PlotStyleList styles{target->currentStyle, 1};
  if (nargin == 2) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    st = getStyleArgument(ctx, 0, target->currentStyle, &parsed, &count);
    if (st != 0) return st;
    if (count > 0) styles = {parsed, count};
    // The parse pushed and dropped values above the text: read it again.
    void* data = nullptr;
    if (bytes > 0) st = getIntegerArray(ctx, 1, nullptr, nullptr, nullptr, nullptr, nullptr, &data);
    if (st != 0) return st;
    text = static_cast<uint8_t*>(data);
  }
  if (bytes == 0) {
    popValues(ctx, nargin);
    return 0;
  }
  int32_t lines = 1;
  for (int i = 0; i + 1 < bytes; i++) lines += text[i] == '\n';
  int64_t length = 2 + int64_t(DisplayStyleFullCells) * lines + textCells(bytes);
  st = reservePlotRecords(target, DisplayHeaderCells + length);
  if (st != 0) return st;
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindLegend, -1, -1, int32_t(length));
  target->list[at + 4] = lines;
  target->list[at + 5] = bytes;
  // Each line's style block sits where a record's style would, one after
  // the other.
  for (int32_t i = 0; i < lines; i++) {
    PlotStyle style = nargin == 2 ? styles.at(i) : legendEntryStyle(target, i);
    packPlotStyle(target->list, at + 2 + DisplayStyleFullCells * i, &style, false);
  }
  writeDisplayText(target->list + at + 6 + DisplayStyleFullCells * lines,
                   reinterpret_cast<const char*>(text), bytes);
  *target->fill = at + DisplayHeaderCells + int32_t(length);
  target->subplot->optionFlags |= OptionLegend;
  popValues(ctx, nargin);
  return 0;
}
