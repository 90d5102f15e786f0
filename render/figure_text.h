// Formulas in figures: the math records' MathML text laid out and drawn by
// the formula engine through the drawing interface, in the font family
// "Times", with every byte of the engine's memory taken from the caller's
// scratch space. A text that cannot be laid out shows why in its place.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "render/math_tree.h"

// The room a formula's layout may take of the scratch space, and that the
// check made when a formula is recorded takes: MathML of a real matrix of
// 100 x 100 (mathml's largest table by default) fits in it, with room to
// spare; one of 150 x 150 does not, and is said to be too large.
constexpr int32_t MathFormulaRoomBytes = 4 << 20;

// The user data of the engine's callbacks, on the stack of drawMarkupLabel.
struct MathLabelState {
  uint8_t* scratchBase;
  int32_t scratchCapacity;
  int32_t scratchUsed;
  double fontSize;      // character height in pixels at script level 0
  uint32_t colourWord;  // default colour of texts and lines, 0xAABBGGRR
  const DrawingInterface* interface;
  double flippedY[20];  // polylines on y-down devices
  void* context;
  // The most recent block and the use before it: freeing that block gives
  // its room back (the text copies), so the drawing pass has the room the
  // layout pass had.
  const void* lastBlock;
  int32_t usedBeforeLast;
};

// within: the pixel columns (left, right) the note of a formula that cannot
// be laid out keeps to, or null.
void drawMarkupLabel(double x, double y, int32_t placement, const char* text, int32_t byteCount,
                     double size, const uint32_t* colour, uint8_t debug, void* scratch,
                     int32_t scratchSize, const DrawingInterface* interface, void* context,
                     const double* within = nullptr);

// The engine's callbacks over the interface (user data: a MathLabelState).
void measureMathText(const char* text, int32_t count, int32_t scriptLevel, bool italic, bool bold,
                     MathBox* box, void* state);
void drawMathText(const char* text, int32_t count, int32_t scriptLevel, bool italic, bool bold,
                  const uint8_t* colour, double x, double y, void* state);
void drawMathPolyline(const double* x, const double* y, int32_t count, int32_t widthCode,
                      const uint8_t* colour, void* state);
void* allocMathScratch(int32_t size, void* state);
void freeMathScratch(void* block, void* state);
