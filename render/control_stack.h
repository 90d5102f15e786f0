// The control stack of a subplot section: the renderer's rules for text
// lines, sliders, button groups, pop-up menus, number fields, tab stops and
// fonts. A cursor moves from row to row; layout-only calls walk the rows
// exactly as drawing calls do, so the rectangles written into the records
// are those of the drawn controls.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "records/subplot_record.h"

// The x of a tab column between left and right: evenly spread columns when
// there are no stops, else at the stops (the last column width repeats).
double getTabColumnPosition(double left, double right, int32_t columns, const double* stops,
                            int32_t stopCount, int32_t column);

// The stack's state for one renderer call.
struct ControlStack {
  SubplotRecord* subplot;
  const DrawingInterface* interface;
  void* context;
  bool layoutOnly;
  bool is3d;
  bool vertical;  // a stack of vertical sliders
  int64_t rows;
  int32_t columns;
  double lineHeight, gap;
  // The number field being edited (list position), its selection.
  bool editing;
  int32_t editPosition, editStart, editEnd;
  // Drawing pass.
  bool started;
  double cursor;
  const double* stops;
  int32_t stopCount;
  double* openPopup;  // record of the last open pop-up menu, drawn at the end
  int32_t openLength;
  double openCursor;
};

// The rule of a control-stack kind (57, 65-72, 74, 75) for the record at
// list position `at` (header first, payload `length` cells inside the
// list). Other kinds are left alone.
void drawControlStackRecord(ControlStack* stack, double* list, int32_t at, int32_t kind,
                            int32_t length);
// The deferred open pop-up menu, over everything else of the section.
void drawOpenPopupMenu(ControlStack* stack);
