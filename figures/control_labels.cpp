/*
 * Cuts label text into pieces, resolves style colours and takes the id off the stack for the
 * control commands. Pieces point into the label's own bytes, so that text must outlive them. The
 * cursor carries the position and the open tab group from one call to the next.
 */
#include "figures/control_labels.h"

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "figures/style_arguments.h"
#include "records/display_list.h"

LabelPiece nextLabelPiece(LabelCursor* c) {
  int32_t begin = c->at < c->bytes ? c->at : c->bytes;
  int32_t end = begin;
  while (end < c->bytes && c->text[end] != '\n' && !(c->tabs && c->text[end] == '\t')) end++;
  bool byTab = end < c->bytes && c->text[end] == '\t';
  c->at = end < c->bytes ? end + 1 : c->bytes;
  LabelPiece piece{c->text + begin, end - begin, -1};
  // With tabs splitting, "a", tab, "b", newline, "c" gives the positions 0, 2 and -1: the tab
  // opens the group and "b" closes it.
  if (byTab) {
    piece.tabPosition = c->group < 0 ? 0 : c->group;
    c->group = int32_t(piece.tabPosition) + 2;
  } else if (c->group >= 0) {
    piece.tabPosition = c->group;
    c->group = -1;
  }
  return piece;
}

int32_t countLabelPieces(const LabelCursor& c) {
  int32_t pieces = 1;
  // Stops before the last byte, so "a\nb\n" counts two pieces.
  for (int32_t i = 0; i + 1 < c.bytes; i++)
    pieces += c.text[i] == '\n' || (c.tabs && c.text[i] == '\t');
  return pieces;
}

int getControlStyles(EngineContext* ctx, int position, ControlStyles* styles) {
  int count = 0;
  if (getCharArrayUnits(ctx, position, &styles->units, &count) != 0) return ErrorWrongTypeInternal;
  styles->length = count;
  styles->walk = StyleWalk{};
  return 0;
}

int controlColour(EngineContext* ctx, const ControlStyles& styles, int32_t k, uint32_t* colour) {
  PlotStyle style;
  int st = parseStyleUnitsInWalk(styles.units, styles.length, k, styles.base, &styles.walk, &style);
  if (st == ErrorUnknownOption) return reportUnknownStyle(ctx, styles.units, styles.length);
  if (st == 0) *colour = style.lineColor;
  return st;
}

int takeControlId(EngineContext* ctx, int* n, int idAt, double* id) {
  int st = takeNamedPlotId(ctx, n, id);
  if (st != 0) return st;
  if (*n > idAt) return ErrorTooManyArgin;
  // The id lies on top; popping it and lowering n keeps the callers' positions n - 1, n - 2 and so
  // on right.
  if (*n == idAt) {
    st = popRealScalar(ctx, id);
    if (st != 0) return st;
    --*n;
  }
  return 0;
}

int32_t writeCountedText(double* cell, const uint8_t* bytes, int32_t count) {
  cell[0] = count;
  writeDisplayText(cell + 1, reinterpret_cast<const char*>(bytes), count);
  return 1 + textCells(count);
}
