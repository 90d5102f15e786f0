// Figure texts that share a subplot's margins: shortened with an ellipsis
// to the room they have, and the boxes the device draws them in, kept so
// that a later text can give way to those already placed.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"

// The width of a text as the interface measures it (fallback: `unit` a byte).
double measuredTextWidth(const DrawingInterface* interface, void* context, const char* bytes,
                         int length, double unit);

// The text itself when it fits in maxWidth; else its longest start (whole
// UTF-8 characters) followed by an ellipsis that fits, written to out
// (capacity at least length + 3); 0 when not even the ellipsis fits.
int fitTextWithEllipsis(const DrawingInterface* interface, void* context, const char* bytes,
                        int length, double maxWidth, double unit, char* out, int capacity);

struct TextBox {
  double left, right, top, bottom;
};

// The box (pixels) a text of the measured width and height covers when drawn
// at (x, y) with the placement bits, as the drawing driver places it.
TextBox textBoxAt(double x, double y, double width, double height, int placement);

// Boxes that only touch (within rounding) do not overlap.
inline bool textBoxesOverlap(const TextBox& a, const TextBox& b) {
  constexpr double e = 1e-6;
  return a.left + e < b.right && b.left + e < a.right && a.top + e < b.bottom &&
         b.top + e < a.bottom;
}

// The boxes of the texts placed so far in one subplot's margins (a fixed
// few: labels, titles, notes and the tick labels nearest them).
struct PlacedTexts {
  static constexpr int Capacity = 96;
  TextBox boxes[Capacity];
  int count = 0;
  bool collides(const TextBox& box) const {
    for (int i = 0; i < count; i++)
      if (textBoxesOverlap(box, boxes[i])) return true;
    return false;
  }
  // Once full, later texts are not kept: the labels and titles go in
  // first, then the tick labels nearest them.
  void add(const TextBox& box) {
    if (count < Capacity) boxes[count++] = box;
  }
};
