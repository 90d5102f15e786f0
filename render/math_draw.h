// The second pass of the formula engine: positions become absolute and the
// formula is drawn through the context's callbacks (y up): token texts,
// fraction bars, radicals, fences and stretchy operators.
#pragma once

#include <cstdint>

#include "render/math_tree.h"

bool onMathDrawStartElement(const char16_t* name, int32_t length, const char16_t* attributes,
                            void* table);
bool onMathDrawEndElement(const char16_t* name, int32_t length, void* table);
bool onMathDrawCharacters(const char16_t* text, int32_t length, void* table);

// A vertical fence 0.2 M wide at x, spanning y + bottom to y + top.
void drawMathDelimiter(MathLayoutContext* context, double x, double y, double bottom, double top,
                       int32_t scriptLevel, double m, const uint8_t* colour, char16_t character);
// An accent, bar, arrow or horizontal bracket from x to x + width.
void drawMathHorizontalStretchy(MathLayoutContext* context, double x, double width, double y,
                                double bottom, double top, int32_t scriptLevel, double m,
                                const uint8_t* colour, char16_t character);
void drawMathRadical(MathLayoutContext* context, const MathBox& box, int32_t scriptLevel,
                     const uint8_t* colour);

// Shapes between a0 and a1 across and b0 and b1 along; with `vertical` the
// points are (a, b), otherwise (b, a).
void drawMathParenShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                        bool vertical, int32_t widthCode, const uint8_t* colour);
void drawMathBracketShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                          bool vertical, int32_t widthCode, const uint8_t* colour);
void drawMathAngleShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                        bool vertical, int32_t widthCode, const uint8_t* colour);
void drawMathBraceShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                        bool vertical, int32_t widthCode, const uint8_t* colour);
void drawMathTildeShape(MathLayoutContext* context, double a0, double a1, double b0, double b1,
                        bool vertical, int32_t widthCode, const uint8_t* colour);
// Dots M / 4 apart centred on (x, y), along y with `vertical`.
void drawMathDots(MathLayoutContext* context, double x, double y, int32_t count, bool vertical,
                  int32_t widthCode, double m, const uint8_t* colour);
