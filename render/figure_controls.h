// The controls of a subplot's stack: text lines, sliders, button groups,
// pop-up menus and number fields, drawn at the stack's cursor. Each control
// writes its pixel geometry back into its record (hit testing reads it
// there); with layoutOnly it computes and writes without drawing. A missing
// interface slot degrades the drawing (no bevels without images, fixed
// widths without text measuring, ...), never the geometry.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

enum ButtonKind : char {
  ButtonKindPush = 'b',
  ButtonKindCheck = 'c',
  ButtonKindRadio = 'r',
};

// Fill-only styles of boxes and selection highlights.
const PlotStyle* whiteFillStyle();
const PlotStyle* selectionFillStyle();

// The row a control is placed in: its ends (for vertical sliders the plot's
// bottom and top), the cursor (the row's centre line, or the column's x for
// vertical sliders) and the tab columns of the section.
struct ControlRow {
  double x0, x1, y;
  int32_t columns;
  const double* stops;
  int32_t stopCount;
};
// The x of a tab column of the row.
double rowColumnX(const ControlRow& row, int32_t column);

void drawTabbedText(const ControlRow& row, double lineStep, const char* text, int32_t bytes,
                    const DrawingInterface* interface, void* context);

// Sets the cursor to the first row of the stack; a stack taller than the plot
// rectangle becomes scrollable (scale mode 2, maximum limit = scroll range).
void placeControlStack(bool vertical, SubplotRecord* subplot, double lineHeight, int64_t rows,
                       double* cursor);

// Where a control is drawn: its subplot, the drawing interface and its
// context; layoutOnly computes and writes the geometry without drawing.
struct ControlCanvas {
  const SubplotRecord* subplot;
  const DrawingInterface* interface;
  void* context;
  bool layoutOnly;
};

// Text of a control: bytes bytes from text.
struct ControlText {
  const char* text;
  int32_t bytes;
};

// Raised or sunken rectangle; the corners may come in either order.
void drawBevelFrame(double left, double right, double lower, double upper, const PlotStyle* style,
                    bool sunken, const ControlCanvas& canvas);

// out: track start x, track end x, lower y, upper y. colours hold the
// values' colour words in their cells.
struct SliderValues {
  const double* values;
  const double* colours;
  int32_t count;
  double minimum, maximum;
  bool logarithmic;
};
// Where a slider goes in its row: along the row or up the column, its
// label's tab column, its half height and the stack's line height.
struct SliderPlacement {
  bool vertical;
  int32_t labelColumn;
  double halfHeight;
  double lineHeight;
};
void drawSlider(const ControlRow& row, const SliderPlacement& at, const SliderValues& values,
                const ControlText& label, const PlotStyle* style, double* out,
                const ControlCanvas& canvas);

// text: the group label, then the buttons' labels, separated by tabs. out:
// the column count, lower y, upper y.
void drawButtonGroup(const ControlRow& row, double halfHeight, char kind, int32_t selection,
                     const ControlText& text, const PlotStyle* style, double* out,
                     const ControlCanvas& canvas);

// items: NUL-terminated strings end to end; indices from 0, open below 0
// for a closed menu. out: left x, right x, lower y, upper y.
struct PopupItems {
  const char* label;
  int32_t labelLength;
  const char* items;
  int32_t itemsLength;
  int32_t count;
  int32_t selected;
  int32_t open;
};
void drawPopupMenu(const ControlRow& row, double menuX, double halfHeight, const PopupItems& menu,
                   const PlotStyle* style, double* out, const ControlCanvas& canvas);

// text: label and value as two NUL-terminated strings within bytes. out
// (each may be null): box left x, box right x, lower y, upper y. The
// selection [selectionStart, selectionEnd) of the value is shown when
// 0 <= selectionStart (a caret when start equals end).
struct FieldText {
  const char* text;
  int32_t bytes;
  int32_t selectionStart;
  int32_t selectionEnd;
};
void drawTextField(const ControlRow& row, int32_t labelColumn, double lineHeight,
                   const FieldText& text, const PlotStyle* style, double* out[4],
                   const ControlCanvas& canvas);
