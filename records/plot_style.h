// Plot styles: the drawing style of lines, markers, fills and arrow heads,
// style strings ('r-', 'bo', 'h(ff8000):'), colours and the style cells of
// display records. The record is stored byte for byte in packed applications.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlotStyle {
  int32_t lineWidth;   // millionths of a pixel; 0: default width
  int32_t markerSize;  // millionths of a pixel; 0: default size
  char lineStyle;      // 0 none, '_' solid, '-' dashed, ':' dotted, '!' dash-dot, 'n'
  char marker;         // 0 none, '.', 'o', 'x', '+', '*', '^', 'v', '<', '>', 'd', '['
  uint8_t flags;       // PlotStyleFlags
  uint8_t hint;        // passed to the drawing interface
  uint32_t lineColor;  // 0xAABBGGRR
  uint32_t fillColor;
  uint32_t edgeColor;
  uint32_t faceColor;
};
static_assert(sizeof(PlotStyle) == 28);
static_assert(offsetof(PlotStyle, markerSize) == 4);
static_assert(offsetof(PlotStyle, lineStyle) == 8);
static_assert(offsetof(PlotStyle, marker) == 9);
static_assert(offsetof(PlotStyle, flags) == 10);
static_assert(offsetof(PlotStyle, hint) == 11);
static_assert(offsetof(PlotStyle, lineColor) == 12);
static_assert(offsetof(PlotStyle, fillColor) == 16);
static_assert(offsetof(PlotStyle, edgeColor) == 20);
static_assert(offsetof(PlotStyle, faceColor) == 24);

enum PlotStyleFlags : uint8_t {
  StyleDefaultColors = 0x01,
  StyleThick = 0x02,
  StyleFill = 0x04,
  StyleArrowStart = 0x08,
  StyleArrowEnd = 0x10,
  StyleStems = 0x20,
  StyleStairs = 0x40,
  StyleNoFaceColor = 0x80,
};
// Hint bits set in the styles of markers and arrow heads.
constexpr uint8_t StyleHintMarker = 0x03;

constexpr uint32_t ColorBlack = 0xFF000000u;
constexpr uint32_t ColorWhite = 0xFFFFFFFFu;

struct DrawingInterface;

void initPlotStyle(PlotStyle* style);
// Nothing in the runtime calls it; its test keeps it working.
int countStyles(const char* text, int32_t length, int32_t* count);
// Nothing in the runtime calls it; its test keeps it working.
int parseStyle(const char* text, int32_t length, int32_t index, const PlotStyle* base,
               PlotStyle* style);
// The same over a style string of 16-bit code units (a char array's data).
int parseStyleUnits(const uint8_t* units, int32_t length, int32_t index, int32_t* count,
                    PlotStyle* style);
// Where a walk through the styles of one string stands: their number (-1
// until counted), and the style and text position it reads next. Asking
// for styles in order reads the string once (twice with the count), so
// that a string of n styles gives them all in time proportional to n.
struct StyleWalk {
  int32_t count = -1;
  int32_t index = 0;
  int32_t position = 0;
};
// parseStyleUnits with a base style, through a walk, which must start fresh
// for each string.
int parseStyleUnitsInWalk(const uint8_t* units, int32_t length, int32_t index,
                          const PlotStyle* base, StyleWalk* walk, PlotStyle* style);
// The colour of a name (without regard to case); false when unknown.
bool findColorName(const char* name, int32_t length, uint32_t* colour);

void packPlotStyle(double* list, int32_t recordIndex, const PlotStyle* style, bool shortForm);
void unpackPlotStyle(const double* list, int32_t recordIndex, bool shortForm, const PlotStyle* base,
                     PlotStyle* style);
// Nothing in the runtime calls it; its test keeps it working.
void appendColorSpec(char* buffer, int32_t* position, uint32_t colour, bool upperCase);

void drawStyledPolyline(const double* x, const double* y, int32_t count, const PlotStyle* style,
                        const DrawingInterface* interface, void* context);
void drawArrowHead(double tipX, double tipY, double fromX, double fromY, const PlotStyle* style,
                   const DrawingInterface* interface, void* context);
