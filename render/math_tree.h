// The formula engine: lays out and draws MathML with no knowledge of any
// device. It measures and draws through three callbacks and takes memory
// through two allocator callbacks. `layoutMath` parses the text once,
// building a tree of nodes and computing each node's box when its element
// closes; `drawMath` parses it again and draws. Inside the engine y points up.
#pragma once

#include <cstdint>

#include "render/xml_parser.h"

// A laid-out element: position (relative to the parent during layout,
// absolute while drawing), the depth below the baseline (negative or zero),
// the height above it, and the advance.
struct MathBox {
  double x;
  double y;
  double bottom;
  double top;
  double width;
};

enum MathElementCode : int {
  MathUnknown = -1,
  MathMath = 0,
  MathError,
  MathFenced,
  MathFrac,
  MathMi,
  MathMn,
  MathMo,
  MathOver,
  MathPadded,
  MathPhantom,
  MathRoot,
  MathRow,
  MathMs,
  MathSqrt,
  MathSub,
  MathSubSup,
  MathSup,
  MathTable,
  MathTd,
  MathText,
  MathTr,
  MathUnder,
  MathUnderOver,
  MathAbs,
  MathApply,
  MathApprox,
  MathArg,
  MathCi,
  MathCn,
  MathConjugate,
  MathDivide,
  MathEq,
  MathEquivalent,
  MathFactorial,
  MathGeq,
  MathGt,
  MathImaginary,
  MathImplies,
  MathLeq,
  MathLt,
  MathMax,
  MathMin,
  MathMinus,
  MathNeq,
  MathPlus,
  MathPower,
  MathReal,
  MathRootContent,
  MathTimes,
  MathMatrix,
  MathMatrixRow,
  MathPi,
  MathEulerGamma,
  MathExponentialE,
  MathInfinity,
  MathNotANumber,
  MathImaginaryI,
  MathFalse,
  MathTrue,
  MathElementCount
};

struct MathNode {
  int32_t element;      // MathElementCode
  int32_t scriptLevel;  // 0 normal size; 1 and more: scripts
  uint8_t horizontalStretch;
  uint8_t verticalStretch;
  double lspace;
  double rspace;
  uint8_t phantom;
  uint8_t colourSet;
  uint8_t colour[3];  // red, green, blue
  char16_t openFence;
  char16_t closeFence;
  MathBox box;
  int32_t firstChild;
  int32_t nextSibling;
  int32_t childCount;
  int32_t siblingIndex;
};

struct MathLayoutContext;

struct MathNodeTable {
  MathLayoutContext* context;
  int32_t* stack;  // indices of the open nodes
  int32_t stackCapacity;
  int32_t depth;
  MathNode* nodes;
  int32_t nodeCapacity;
  int32_t count;
  int32_t laidOut;      // nodes of the first pass (the second pass stops there)
  int32_t failure;      // a status that replaces the parser's refusal, or 0
  int32_t longestText;  // bytes of the longest text copy of the first pass
};

// Texts are UTF-8 with a byte count in UTF-8 mode; otherwise they are
// UTF-16 units with their unit count.
typedef void (*MathMeasureText)(const char* text, int32_t count, int32_t scriptLevel, bool italic,
                                bool bold, MathBox* box, void* user);
typedef void (*MathDrawText)(const char* text, int32_t count, int32_t scriptLevel, bool italic,
                             bool bold, const uint8_t* colour, double x, double y, void* user);
// Width code: the script level, or 1000 for a one-pixel line.
typedef void (*MathDrawPolyline)(const double* x, const double* y, int32_t count, int32_t widthCode,
                                 const uint8_t* colour, void* user);
typedef void* (*MathAllocate)(int32_t size, void* user);
typedef void (*MathFree)(void* block, void* user);

struct MathLayoutContext {
  XmlParser parser;
  char16_t* buffer;
  int32_t bufferSize;
  uint8_t utf8;
  XmlReader reader;
  MathMeasureText measureText;
  MathDrawText drawText;
  MathDrawPolyline drawPolyline;
  void* drawingUser;
  MathAllocate allocate;
  MathFree free;
  void* allocatorUser;
  double mWidth0;
  double mWidth1;
  uint8_t debugBoxes;
  uint8_t debugAnchors;
  MathNodeTable* nodeTable;
};

constexpr int32_t MathBufferUnits = 2048;
constexpr int32_t MathArrayStep = 16;

void initMathLayout(MathLayoutContext* context, uint8_t utf8);
void setMathDrawingCallbacks(MathLayoutContext* context, MathMeasureText measure,
                             MathDrawText drawText, MathDrawPolyline drawPolyline, void* user);
void setMathAllocator(MathLayoutContext* context, MathAllocate allocate, MathFree free, void* user);
// Status 0, 9 when the first node records cannot be had, else the parser's.
int layoutMath(MathLayoutContext* context, const char* text, int32_t length, MathBox** root);
int drawMath(MathLayoutContext* context);
void freeMathLayout(MathLayoutContext* context);

// Pieces shared by the two passes.
int32_t mathElementCode(const char16_t* name, int32_t length);
bool parseMathColour(const char16_t* value, uint8_t colour[3]);
int mathOperatorClass(const char16_t* text, int32_t length, int32_t siblingIndex);
// The text without blanks, tabs, CR and LF (and, when `invisibles`, without
// the invisible operators) at both ends.
void trimMathText(const char16_t** text, int32_t* length, bool invisibles);
// The text as handed to the callbacks: a UTF-8 copy from the allocator in
// UTF-8 mode (null when it cannot be had), else the units themselves.
const char* mathTextToUtf8(MathLayoutContext* context, const char16_t* text, int32_t length,
                           int32_t* count);
void freeMathText(MathLayoutContext* context, const char* copy, const char16_t* text);
// Measures a one-character ASCII text ("M", "x") at a level, upright.
void measureMathLetter(const MathLayoutContext* context, char letter, int32_t scriptLevel,
                       MathBox* box);
double mathMWidth(const MathLayoutContext* context, int32_t scriptLevel);
bool isMathToken(int32_t element);

extern const XmlEntity MathEntityTable[];

// The box rules, run when an element closes (first pass).
bool onMathEndElement(const char16_t* name, int32_t length, void* table);
void layoutMathRow(MathNodeTable* table, MathNode* node);
void layoutMathTable(MathNodeTable* table, MathNode* node);
void shiftMathChildren(MathNodeTable* table, MathNode* node, double dx, double dy);
