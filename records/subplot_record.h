// The subplot record: limits and modes of the axes, pixel rectangles, the
// data-to-pixel transform, scale and option bits, the 3-D camera, texts and
// the handler items of one subplot. The layout is stored byte for byte in
// packed applications (25 records in each instance record).
#pragma once

#include <cstddef>
#include <cstdint>

// Axis modes (the four int32 at +4). The hold bit makes every test of a mode
// below 2 or 3 fail while the mouse manipulates the subplot.
enum SubplotAxisMode : int32_t {
  SubplotAxisUnset = 0,
  SubplotAxisAutomatic = 1,
  SubplotAxisSet = 2,
  SubplotAxisLocked = 3,
  SubplotAxisHold = 0x40,
};
enum SubplotAxis : int { AxisX = 0, AxisY = 1, AxisZ = 2, AxisAltY = 3 };

enum SubplotScaleFlags : int32_t {
  ScaleLogX = 0x1,
  ScaleLogY = 0x2,
  ScaleDbX = 0x8,
  ScaleDbY = 0x10,
  ScaleEqual = 0x40,
  ScaleLogAltY = 0x80,
  ScaleDbAltY = 0x100,
  ScaleUnit = 0x200,
};
constexpr int32_t ScaleLogBitsX = ScaleLogX | ScaleDbX;
constexpr int32_t ScaleLogBitsY = ScaleLogY | ScaleDbY;
constexpr int32_t ScaleLogBitsAltY = ScaleLogAltY | ScaleDbAltY;

enum SubplotOptionFlags : int32_t {
  OptionAxisLinesX = 0x1,
  OptionTicksX = 0x2,
  OptionGridX = 0x4,
  OptionLabelsX = 0x8,
  OptionAxisLinesY = 0x10,
  OptionTicksY = 0x20,
  OptionGridY = 0x40,
  OptionLabelsY = 0x80,
  OptionTicksZ = 0x200,
  OptionGridZ = 0x400,
  OptionLabelsZ = 0x800,
  OptionGridNone = 0x1000,
  OptionGridNormal = 0x2000,
  OptionGridFull = 0x4000,
  OptionFrame = 0x8000,
  OptionTitle = 0x10000,
  OptionLegend = 0x20000,
  OptionLegendLeft = 0x40000,
  OptionLegendBottom = 0x80000,
  OptionMargins = 0x100000,
};
constexpr int32_t SubplotDefaultOptions = 0x138BBB;
constexpr int32_t OptionGridStyleMask = 0x7000;

enum SubplotCameraFlags : int32_t {
  CameraAutoTarget = 0x1,
  CameraAutoPosition = 0x2,
  CameraAutoUp = 0x4,
  CameraAutoZoom = 0x8,
  CameraFill = 0x10,
};
constexpr int32_t SubplotDefaultCameraFlags = 15;

// Axes whose values count categories (the positions of bars): their ticks
// and labels fall on whole numbers. Cleared before each drawing.
enum SubplotCategoryAxes : uint8_t { CategoryAxisX = 0x1, CategoryAxisY = 0x2 };

constexpr int SubplotTitleBytes = 64;
constexpr int SubplotLabelBytes = 16;
constexpr int SubplotMouseHandlerCount = 10;

struct SubplotRecord {
  uint8_t used;
  uint8_t padding1[3];
  int32_t axisModes[4];  // x, y, z, alternate y
  uint8_t firstDrawingDone;
  uint8_t padding21[3];
  double limitMin[4];
  double limitMax[4];
  double textScrollOffset;        // pixels
  double activeControlValues[2];  // a dragged slider's saved range
  double initialMin[4];
  double initialMax[4];
  double plotLeft, plotRight, plotTop, plotBottom;          // plot area
  double outerLeft, outerRight, outerTop, outerBottom;      // subplot rectangle
  double marginLeft, marginRight, marginTop, marginBottom;  // text units
  double zoomSmallest[2];                                   // x, y
  double zoomLargest[2];
  uint8_t zoomValidX;
  uint8_t zoomValidY;
  uint8_t layoutStale;
  uint8_t categoryAxes;       // SubplotCategoryAxes: axes that count categories (bars)
  uint8_t placeholderLimits;  // the unit square of a plot without data (x 1, y 2)
  uint8_t padding309[3];
  double charWidth;   // horizontal text unit
  double lineHeight;  // vertical text unit, negative when the top lies below
  double xOffset, xScale;
  double yOffset, yScale;
  double altOffset, altScale;
  int32_t scaleFlags;
  uint8_t is3d;
  uint8_t padding381[3];
  int32_t cameraFlags;
  int32_t activeControlId;
  double cameraPosition[3];
  double cameraTarget[3];
  double cameraUp[3];
  uint8_t orthographic;
  uint8_t padding465[7];
  double zoomFactor;
  uint8_t autoAspect;
  uint8_t padding481[7];
  double aspect[3];
  double inverseAspect[3];
  double viewMatrix[16];  // row by row
  uint8_t polar;
  uint8_t rangeUsesAlternate;  // limits and points refer to the alternate y axis
  uint8_t drawUsesAlternate;   // conversions use the alternate y scale
  uint8_t hasAlternateScale;   // alternate y axis shown
  int32_t secondaryScale;
  double tickLabelFactors[3];
  double minTickSpacing;
  double majorTickLength;
  double minorTickLength;
  int32_t applicableOptions;
  int32_t optionFlags;
  uint8_t optionsSet;
  char title[SubplotTitleBytes];
  char axisLabels[3][SubplotLabelBytes];
  uint8_t scaleSet;
  uint8_t padding842[2];
  int32_t activeControlIndex;
  int32_t plotRef;
  int32_t drawHandler;
  int32_t mouseHandlers[SubplotMouseHandlerCount];
};
static_assert(sizeof(SubplotRecord) == 896);
static_assert(offsetof(SubplotRecord, axisModes) == 4);
static_assert(offsetof(SubplotRecord, firstDrawingDone) == 20);
static_assert(offsetof(SubplotRecord, limitMin) == 24);
static_assert(offsetof(SubplotRecord, limitMax) == 56);
static_assert(offsetof(SubplotRecord, textScrollOffset) == 88);
static_assert(offsetof(SubplotRecord, activeControlValues) == 96);
static_assert(offsetof(SubplotRecord, initialMin) == 112);
static_assert(offsetof(SubplotRecord, initialMax) == 144);
static_assert(offsetof(SubplotRecord, plotLeft) == 176);
static_assert(offsetof(SubplotRecord, outerLeft) == 208);
static_assert(offsetof(SubplotRecord, marginLeft) == 240);
static_assert(offsetof(SubplotRecord, zoomSmallest) == 272);
static_assert(offsetof(SubplotRecord, zoomLargest) == 288);
static_assert(offsetof(SubplotRecord, zoomValidX) == 304);
static_assert(offsetof(SubplotRecord, layoutStale) == 306);
static_assert(offsetof(SubplotRecord, categoryAxes) == 307);
static_assert(offsetof(SubplotRecord, placeholderLimits) == 308);
static_assert(offsetof(SubplotRecord, charWidth) == 312);
static_assert(offsetof(SubplotRecord, lineHeight) == 320);
static_assert(offsetof(SubplotRecord, xOffset) == 328);
static_assert(offsetof(SubplotRecord, yScale) == 352);
static_assert(offsetof(SubplotRecord, altScale) == 368);
static_assert(offsetof(SubplotRecord, scaleFlags) == 376);
static_assert(offsetof(SubplotRecord, is3d) == 380);
static_assert(offsetof(SubplotRecord, cameraFlags) == 384);
static_assert(offsetof(SubplotRecord, activeControlId) == 388);
static_assert(offsetof(SubplotRecord, cameraPosition) == 392);
static_assert(offsetof(SubplotRecord, cameraTarget) == 416);
static_assert(offsetof(SubplotRecord, cameraUp) == 440);
static_assert(offsetof(SubplotRecord, orthographic) == 464);
static_assert(offsetof(SubplotRecord, zoomFactor) == 472);
static_assert(offsetof(SubplotRecord, autoAspect) == 480);
static_assert(offsetof(SubplotRecord, aspect) == 488);
static_assert(offsetof(SubplotRecord, inverseAspect) == 512);
static_assert(offsetof(SubplotRecord, viewMatrix) == 536);
static_assert(offsetof(SubplotRecord, polar) == 664);
static_assert(offsetof(SubplotRecord, hasAlternateScale) == 667);
static_assert(offsetof(SubplotRecord, secondaryScale) == 668);
static_assert(offsetof(SubplotRecord, tickLabelFactors) == 672);
static_assert(offsetof(SubplotRecord, minTickSpacing) == 696);
static_assert(offsetof(SubplotRecord, minorTickLength) == 712);
static_assert(offsetof(SubplotRecord, applicableOptions) == 720);
static_assert(offsetof(SubplotRecord, optionFlags) == 724);
static_assert(offsetof(SubplotRecord, optionsSet) == 728);
static_assert(offsetof(SubplotRecord, title) == 729);
static_assert(offsetof(SubplotRecord, axisLabels) == 793);
static_assert(offsetof(SubplotRecord, scaleSet) == 841);
static_assert(offsetof(SubplotRecord, activeControlIndex) == 844);
static_assert(offsetof(SubplotRecord, plotRef) == 848);
static_assert(offsetof(SubplotRecord, drawHandler) == 852);
static_assert(offsetof(SubplotRecord, mouseHandlers) == 856);

// Lifecycle.
void resetSubplotRecord(SubplotRecord* subplot);
void clearSubplotContents(SubplotRecord* subplot, bool clearOptions);
void resetSubplotCamera(SubplotRecord* subplot);

// Layout state.
void markSubplotLayoutStale(SubplotRecord* subplot);
bool isSubplotLayoutValid(const SubplotRecord* subplot);
void setSubplotTextMetrics(SubplotRecord* subplot, double horizontal, double vertical);
void setSubplotAltAxisShown(SubplotRecord* subplot, bool flag);

// Options and scales.
// The logarithmic and dB axes stay as the first call set them: true the
// first time a later call asks for others (the caller says so once).
bool setSubplotScaleOptions(SubplotRecord* subplot, int32_t secondary, int32_t bits);
void setSubplotScaleFlags(SubplotRecord* subplot, int32_t bits, int32_t mask);
void getSubplotScaleFlags(const SubplotRecord* subplot, int32_t* bits);
void markSubplotScaleSet(SubplotRecord* subplot, bool flag);
void setSubplotContentOptions(SubplotRecord* subplot, int32_t mask, int32_t bits);
// Nothing in the runtime calls it; its test keeps it working.
void setSubplotApplicableOptions(SubplotRecord* subplot, int32_t mask);
void markSubplotOptionsSet(SubplotRecord* subplot);
int32_t getSubplotMenuFlags(const SubplotRecord* subplot);
int32_t getSubplotOptionFlags(const SubplotRecord* subplot);
void changeSubplotOptionFlags(SubplotRecord* subplot, int32_t bits, int32_t mask);

// Texts and tick parameters.
void setSubplotTitle(SubplotRecord* subplot, const char* text, int32_t length);
void setSubplotAxisLabels(SubplotRecord* subplot, const char* x, int32_t xLength, const char* y,
                          int32_t yLength, const char* z, int32_t zLength);
void setSubplotLabelScaleFactors(SubplotRecord* subplot, double fx, double fy, double fz);
void getSubplotLabelScaleFactors(const SubplotRecord* subplot, double* fx, double* fy, double* fz);
int32_t getSubplotSecondaryScaleOptions(const SubplotRecord* subplot);

// Flags.
void setSubplot3d(SubplotRecord* subplot, bool flag);
bool isSubplot3d(const SubplotRecord* subplot);
void setSubplotAltScaleActive(SubplotRecord* subplot, bool flag);
void selectAlternateScale(SubplotRecord* subplot, bool flag);
