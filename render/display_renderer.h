// Draws one subplot's section of a display list: background and clip, a
// pre-pass over the records that sizes the control stack and picks up
// section-wide settings, a drawing pass that hands every record to the rule
// of its kind, and the axes, explicit ticks, title and scroll marks on top.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

// The instance's styles handed to the renderer; a null one is replaced by its
// default.
struct RenderStyles {
  const PlotStyle* first;  // not used
  const PlotStyle* box;
  const PlotStyle* grid;
  const PlotStyle* controlGrid;
  const PlotStyle* axes;
  const PlotStyle* legend;
};

// The state of the number field being edited.
struct RenderEditState {
  int32_t editing;
  int32_t recordPosition;
  int32_t start;
  int32_t end;
};

// position: in, the index of the section marker; out, the next marker or the
// length. True when records follow the section. The list is written only
// where controls store their pixel geometry. *incomplete (when given) tells
// whether some of the section could not be drawn for want of scratch space.
bool renderDisplayListSection(double* list, int32_t length, double* scratch, int32_t scratchLength,
                              SubplotRecord* subplot, int32_t* position, const RenderStyles* styles,
                              const RenderEditState* edit, bool layoutOnly,
                              const DrawingInterface* interface, void* context,
                              bool* incomplete = nullptr);

// Where the section opened by the marker at `marker` ends: the next marker,
// or the list's length (also when a record's length is broken).
int32_t skipDisplayListSection(double* list, int32_t length, int32_t marker);

// The default styles of the renderer.
void initDefaultRenderStyle(PlotStyle* style, char which);  // 'a' axes, 'b' box, 'g' grid
