// The row above a framed 2-D plot area, laid out as one: the y label (with
// "[dB]" under it) and the alternate y label where the top margin holds
// them, and the title between them, each shortened with an ellipsis to the
// room it has, so that none covers another.
#pragma once

#include "records/drawing_interface.h"
#include "records/subplot_record.h"

struct RowText {
  double x = 0, y = 0;
  int placement = 0;
  int length = 0;  // 0: not drawn
  char bytes[SubplotTitleBytes + 4];
};

struct TitleRow {
  bool yAbove = false, altAbove = false;
  RowText yLabel, yDb, altLabel, altDb, title;
};

// The text of an axis label slot: the label, or "[dB]" for an unlabelled
// dB axis (then no "[dB]" line under it); its length, 0 for none.
int yLabelText(const SubplotRecord* subplot, int slot, bool db, const char** bytes, bool* dbLine);

// Whether the y label of the slot (and its "[dB]" line) stands above the
// plot area: where the top margin holds it.
bool isYLabelAbove(const SubplotRecord* subplot, int slot, bool db,
                   const DrawingInterface* interface, void* context);

// axes2d: the subplot's 2-D axes are drawn (framed, not 3-D); otherwise
// only the title, from the plot area's left edge to the subplot's right.
void layoutTitleRow(const SubplotRecord* subplot, bool axes2d, const DrawingInterface* interface,
                    void* context, TitleRow* row);

// Whether the title is drawn at all (options, margins, a way to draw text).
bool isTitleShown(const SubplotRecord* subplot, const DrawingInterface* interface);
