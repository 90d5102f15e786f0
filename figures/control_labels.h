// What the control commands share: the label text split into one piece per
// control (with the tab-group positions of sliders and text fields), the
// colours taken from a style text, and the trailing id and style arguments.
#pragma once

#include <cstdint>

#include "figures/plot_frame.h"

// Walks a label: each call gives the next piece, ended by a newline (or, when
// tabs split too, a tab) or by the end of the text; past the end the pieces
// are empty. Pieces ended by tabs form a tab group with the piece after the
// last of them: the group's pieces get the positions 0, 2, 4 ..., a piece on
// a line of its own -1.
struct LabelCursor {
  const uint8_t* text;
  int32_t bytes;
  bool tabs;
  int32_t at = 0;
  int32_t group = -1;  // position of the next piece of an open group
};
struct LabelPiece {
  const uint8_t* bytes;
  int32_t length;
  double tabPosition;
};
LabelPiece nextLabelPiece(LabelCursor* cursor);
// The number of pieces of the whole label (an empty label has one; a final
// separator does not open another).
int32_t countLabelPieces(const LabelCursor& cursor);

// The optional style text of a control at a position (45 when it is not
// text) and the line colour of its style k, starting from `base` (108
// quoting the text when it is no style).
struct ControlStyles {
  const uint8_t* units = nullptr;
  int32_t length = 0;
  const PlotStyle* base = nullptr;
  // Controls take their colours in order: the walk reads the string once.
  mutable StyleWalk walk;
};
int getControlStyles(EngineContext* ctx, int position, ControlStyles* styles);
int controlColour(EngineContext* ctx, const ControlStyles& styles, int32_t k, uint32_t* colour);

// The trailing id of a control: named, or the positional argument `idAt`
// (counted from 1) when there are that many; more arguments give 124.
int takeControlId(EngineContext* ctx, int* n, int idAt, double* id);

// A byte count in one cell and the bytes after it; returns the cells taken.
int32_t writeCountedText(double* cell, const uint8_t* bytes, int32_t count);
