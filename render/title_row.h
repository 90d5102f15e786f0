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

// The most lines of a title drawn one under the other; the lines beyond
// join the last one.
constexpr int MaxTitleLines = 8;

struct TitleRow {
  bool yAbove = false, altAbove = false;
  RowText yLabel, yDb, altLabel, altDb;
  RowText titles[MaxTitleLines];  // the title's lines, top first
  int titleLines = 0;
};

// The number of lines of a title (line feeds separate them; a final one
// starts no line), at most MaxTitleLines.
int titleLineCount(const char* title, int length);

// A y axis label as drawn: the label (or "[dB]" for an unlabelled dB axis),
// a suffix " [dB]" where a labelled dB axis has no room for "[dB]" on a
// line of its own under it, and whether it stands above the plot area
// (where the top margin holds it).
struct YLabel {
  const char* bytes;
  int length;  // 0: no label
  const char* suffix;
  int suffixLength;
  bool dbLine;
  bool above;
};
void chooseYLabel(const SubplotRecord* subplot, int slot, bool db,
                  const DrawingInterface* interface, void* context, YLabel* label);
// The label's text within maxWidth: the label shortened with an ellipsis,
// then the suffix; written to out (capacity YLabelBytes).
constexpr int YLabelBytes = SubplotLabelBytes + 12;
int fitYLabel(const YLabel& label, double maxWidth, double unit, const DrawingInterface* interface,
              void* context, char* out);

// axes2d: the subplot's 2-D axes are drawn (framed, not 3-D); otherwise
// only the title, from the plot area's left edge to the subplot's right.
// The title's lines stand one under the other as the top margin holds them
// (the last one shown takes the rest, joined by spaces), each shortened to
// the row as a long title is.
void layoutTitleRow(const SubplotRecord* subplot, bool axes2d, const DrawingInterface* interface,
                    void* context, TitleRow* row);

// Whether the title is drawn at all (options, margins, a way to draw text).
bool isTitleShown(const SubplotRecord* subplot, const DrawingInterface* interface);
