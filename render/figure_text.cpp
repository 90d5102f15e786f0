#include "render/figure_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/value_stack.h"
#include "figures/text_commands.h"
#include "records/plot_style.h"
#include "render/xml_parser.h"

namespace {

constexpr double DefaultFontSize = 14.0;

MathLabelState* stateOf(void* state) { return static_cast<MathLabelState*>(state); }

bool allBytesIn(const char* text, int32_t count, bool (*accept)(char)) {
  for (int32_t k = 0; k < count; k++) {
    if (!accept(text[k])) return false;
  }
  return true;
}
bool noAscender(char c) { return c && std::strchr("acegmnopqrsuvwxyz.-:= ", c); }
bool noDescender(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c && std::strchr("abcdehiklmnorstuvwxz.!?+-*:= ", c));
}

// Selects "Times" at the level's size and style; false without selectFont.
bool selectMathFont(const MathLabelState* s, int32_t scriptLevel, bool italic, bool bold,
                    const uint32_t* colourWord) {
  const DrawingInterface* di = s->interface;
  if (!di->selectFont) return false;
  double size = scriptLevel != 0 ? s->fontSize * 75 / 100 : s->fontSize;
  int style = (italic ? FontStyleItalic : 0) | (bold ? FontStyleBold : 0);
  di->selectFont("Times", size, style, colourWord, s->context);
  return true;
}
void restoreFigureFont(const MathLabelState* s) {
  s->interface->selectFont(nullptr, 10.0, 0, nullptr, s->context);
}

uint32_t colourWordOf(const uint8_t* rgb, uint32_t fallback) {
  if (!rgb) return fallback;
  return 0xFF000000u | uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
}

}  // namespace

void measureMathText(const char* text, int32_t count, int32_t scriptLevel, bool italic, bool bold,
                     MathBox* box, void* state) {
  MathLabelState* s = stateOf(state);
  const DrawingInterface* di = s->interface;
  if (!di->measureText) {
    box->bottom = -5.0;
    box->top = 20.0;
    box->width = 10.0 * count;
    return;
  }
  bool font = selectMathFont(s, scriptLevel, italic, bold, &s->colourWord);
  double width = 0, height = 0, descent = 0, axis = 0;
  di->measureText(text, count, &width, &height, &descent, &axis, s->context);
  if (font) restoreFigureFont(s);
  box->bottom = descent - axis;
  box->top = 0.8 * height + box->bottom;
  box->width = width;
  if (allBytesIn(text, count, noAscender)) box->top = 0.6 * height + box->bottom;
  if (allBytesIn(text, count, noDescender)) box->bottom /= 2;
}

void drawMathText(const char* text, int32_t count, int32_t scriptLevel, bool italic, bool bold,
                  const uint8_t* colour, double x, double y, void* state) {
  MathLabelState* s = stateOf(state);
  const DrawingInterface* di = s->interface;
  if (!di->drawText) return;
  bool up = di->yAxisUp;
  double deviceY = up ? y : -y;
  uint32_t word = colourWordOf(colour, s->colourWord);
  bool font = selectMathFont(s, scriptLevel, italic, bold, &word);
  if (di->measureText) {
    double descent = 0, axis = 0;
    di->measureText(text, count, nullptr, nullptr, &descent, &axis, s->context);
    double sign = up ? 1.0 : -1.0;
    di->drawText(x, deviceY + sign * (descent - axis), text, count,
                 TextPlacementLeft | TextPlacementAbove, nullptr, s->context);
  } else {
    di->drawText(x, deviceY, text, count, TextPlacementLeft, nullptr, s->context);
  }
  if (font) restoreFigureFont(s);
}

void drawMathPolyline(const double* x, const double* y, int32_t count, int32_t widthCode,
                      const uint8_t* colour, void* state) {
  MathLabelState* s = stateOf(state);
  const DrawingInterface* di = s->interface;
  PlotStyle style;
  initPlotStyle(&style);
  if (widthCode == 1000) {
    style.lineWidth = 1000000;
  } else {
    // Lines of scripts (positive levels) are thinner.
    double perPixel = widthCode <= 0 ? 66666.0 : 55555.0;
    style.lineWidth = truncateToInt32(perPixel * s->fontSize);
  }
  style.lineColor = colourWordOf(colour, s->colourWord);
  style.hint |= 3;
  bool up = di->yAxisUp;
  if (count == 1 && di->drawEllipse) {
    style.flags |= StyleFill;
    style.fillColor = style.lineColor;
    style.lineStyle = ' ';
    double r = style.lineWidth / 2000000.0;
    di->drawEllipse(x[0], up ? y[0] : -y[0], r, r, &style, s->context);
    return;
  }
  if (!di->drawPolyline) return;
  if (up) {
    di->drawPolyline(x, y, count, &style, s->context);
    return;
  }
  int32_t n = count < 20 ? count : 20;  // the work area holds 20 points
  for (int32_t k = 0; k < n; k++) s->flippedY[k] = -y[k];
  di->drawPolyline(x, s->flippedY, n, &style, s->context);
}

void* allocMathScratch(int32_t size, void* state) {
  MathLabelState* s = stateOf(state);
  // Blocks hold doubles and pointers: each starts on an 8-byte boundary.
  uintptr_t base = reinterpret_cast<uintptr_t>(s->scratchBase);
  int64_t start = int64_t((base + uintptr_t(s->scratchUsed) + 7) / 8 * 8 - base);
  if (size < 0 || start + size > s->scratchCapacity) return nullptr;
  s->usedBeforeLast = s->scratchUsed;
  s->scratchUsed = int32_t(start + size);
  s->lastBlock = s->scratchBase + start;
  return s->scratchBase + start;
}

void freeMathScratch(void* block, void* state) {
  MathLabelState* s = stateOf(state);
  if (block && block == s->lastBlock) {
    s->scratchUsed = s->usedBeforeLast;
    s->lastBlock = nullptr;
  }
}

namespace {

// Lays a formula out through the callbacks over the state's device and
// scratch; the caller frees the layout.
int layoutLabel(MathLayoutContext* math, MathLabelState* s, const char* text, int32_t byteCount,
                MathBox** root) {
  initMathLayout(math, 1);
  setMathDrawingCallbacks(math, measureMathText, drawMathText, drawMathPolyline, s);
  setMathAllocator(math, allocMathScratch, freeMathScratch, s);
  return layoutMath(math, text, byteCount, root);
}

// Why a layout failed: text that does not begin with an element has no root
// element to lay out; a formula whose records do not fit the room lent to it
// is too large; the handlers stop the parse on elements that do not nest or
// that a formula cannot hold.
const char* failureReason(int status, const char* text, int32_t byteCount) {
  int32_t i = 0;
  while (i < byteCount && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    i++;
  if (i + 3 <= byteCount && std::memcmp(text + i, "\xEF\xBB\xBF", 3) == 0) i += 3;
  if (i >= byteCount || text[i] != '<') return "not MathML";
  // The layout's records did not fit the room lent to it.
  if (status == XmlNotEnoughMemory || status == XmlNoBuffer) return "too large";
  if (status >= XmlInterrupted && status <= XmlCharactersInterrupted)
    return "elements that do not nest or belong";
  return xmlErrorText(nullptr, status == XmlOk ? XmlNoData : status, nullptr);
}

// A formula that cannot be laid out shows, where it would stand, a mark
// that says why and the start of its text: never nothing.
void drawFailedFormula(double x, double y, int32_t placement, int status, const char* text,
                       int32_t byteCount, const DrawingInterface* interface, void* context,
                       const double* within) {
  if (!interface->drawText) return;
  const char* reason = failureReason(status, text, byteCount);
  constexpr int32_t Shown = 32;
  int32_t shown = std::min(byteCount, Shown);
  // Cut only between characters.
  while (shown > 0 && shown < byteCount && (uint8_t(text[shown]) & 0xC0) == 0x80) shown--;
  char message[160];
  int n = std::snprintf(message, sizeof message, "[formula not drawn: %s] %.*s%s", reason,
                        int(shown), text, shown < byteCount ? "..." : "");
  n = std::min(n, int(sizeof message) - 1);
  // The note stays within the columns given, its start (the reason) first
  // when it is wider than they are.
  if (within && interface->measureText) {
    double width = 0;
    interface->measureText(message, n, &width, nullptr, nullptr, nullptr, context);
    double lo = std::fmin(within[0], within[1]), hi = std::fmax(within[0], within[1]);
    double left = placement & TextPlacementLeft    ? x
                  : placement & TextPlacementRight ? x - width
                                                   : x - width / 2;
    left = std::fmax(lo, std::fmin(left, hi - width));
    x = left;
    placement = (placement & ~(TextPlacementLeft | TextPlacementRight)) | TextPlacementLeft;
  }
  interface->drawText(x, y, message, n, placement, nullptr, context);
}

}  // namespace

void drawMarkupLabel(double x, double y, int32_t placement, const char* text, int32_t byteCount,
                     double size, const uint32_t* colour, uint8_t debug, void* scratch,
                     int32_t scratchSize, const DrawingInterface* interface, void* context,
                     const double* within) {
  if (!interface || !text || byteCount <= 0) return;
  MathLabelState s{};
  s.scratchBase = static_cast<uint8_t*>(scratch);
  // The same room as the check when the formula is recorded: what fits
  // there is drawn, what does not is said to be too large in both.
  s.scratchCapacity = scratch && scratchSize > 0 ? std::min(scratchSize, MathFormulaRoomBytes) : 0;
  s.interface = interface;
  s.context = context;
  s.fontSize = size;
  if (!(size > 0)) {
    s.fontSize = DefaultFontSize;
    if (interface->measureText) {
      double height = 0;
      interface->measureText("M", 1, nullptr, &height, nullptr, nullptr, context);
      s.fontSize = height / 1.25;
    }
  }
  s.colourWord = colour ? *colour : ColorBlack;
  MathLayoutContext math;
  MathBox* root = nullptr;
  int status = layoutLabel(&math, &s, text, byteCount, &root);
  if (status == XmlOk && root) {
    bool up = interface->yAxisUp;
    if (placement & TextPlacementLeft) {
      root->x = x;
    } else if (placement & TextPlacementRight) {
      root->x = x - root->width;
    } else {
      root->x = x - root->width / 2;
    }
    root->y = up ? y : -y;
    if (placement & TextPlacementBelow) {
      root->y -= root->top;
    } else if (placement & TextPlacementAbove) {
      root->y -= root->bottom;
    }
    math.debugBoxes = math.debugAnchors = debug ? 1 : 0;
    drawMath(&math);
  } else {
    drawFailedFormula(x, y, placement, status, text, byteCount, interface, context, within);
  }
  freeMathLayout(&math);
}

const char* formulaFailure(const char* text, int32_t byteCount, int64_t roomBytes) {
  if (!text || byteCount <= 0) return nullptr;
  // Laid out as the renderer would, measured without a device, in the room
  // that the renderer gives a formula: the smaller of its scratch space and
  // the formula room, as drawMarkupLabel takes it.
  static const DrawingInterface noDevice{};
  int32_t room = int32_t(std::clamp<int64_t>(roomBytes, 0, MathFormulaRoomBytes));
  std::unique_ptr<uint8_t[]> scratch(new uint8_t[size_t(std::max(room, 1))]);
  MathLabelState s{};
  s.scratchBase = scratch.get();
  s.scratchCapacity = room;
  s.interface = &noDevice;
  s.fontSize = DefaultFontSize;
  MathLayoutContext math;
  MathBox* root = nullptr;
  int status = layoutLabel(&math, &s, text, byteCount, &root);
  freeMathLayout(&math);
  return status == XmlOk && root ? nullptr : failureReason(status, text, byteCount);
}
