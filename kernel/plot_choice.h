// Plot choice per subplot: which declared figure (plot) each subplot shows
// and the positions of that plot's draw and mouse handlers. A plot
// reference is the word position of a figure item from the instance's
// header item; -3 no plot, -2 a plot that matches no declaration. Handler
// positions count from the header item too (-2 none).
#pragma once

#include <cstdint>

#include "records/subplot_record.h"

struct KernelContext;
struct KernelHandle;

constexpr int32_t PlotRefNone = -3;
constexpr int32_t PlotRefUnknown = -2;
constexpr int32_t HandlerPositionNone = -2;

// The handlers of one plot for one element. mouse[] follows the mouse kinds
// from mousedown (30) to dragout (39).
struct FigureHandlers {
  int32_t draw;
  int32_t mouse[SubplotMouseHandlerCount];
  uint8_t mouseOverFiltered;  // the mouseover handler names an element
  uint8_t manipulation;       // a fighandler with outputs, or none
};

// Resolves the handlers declared after figure item plotRef for element
// (-1 any); the last matching item of a kind wins. A handler naming a
// function missing from the instance's library fails with the engine's
// status (handlers set before keep their values).
int resolveFigureHandlers(KernelContext* context, int32_t id, int32_t plotRef, int32_t element,
                          FigureHandlers* handlers);
// True when the plot declares a mousedown, mousedrag, mousedragcont,
// mouseup, mousedoubleclick or mousescroll handler.
bool figureHasMouseHandlers(KernelContext* context, int32_t id, int32_t plotRef);
// Puts a plot into the subplot at (row, column) or, when either is
// negative, into the selected subplots (the one subplot of a 1 x 1 grid).
// Unchanged subplots are left alone unless force is set.
int setSubplotsPlot(KernelContext* context, int32_t id, int32_t row, int32_t column,
                    int32_t plotRef, bool force);
// Every slot up to the capacity: no plot, no handlers, contents cleared.
void resetSubplotPlots(KernelContext* context, int32_t id);
// The Plots menu's choice: fills the selected subplots, adds a subplot in
// free layout when nothing is selected, removes the selected ones in free
// layout for a negative reference; then the figure is redrawn (a 1 x 1
// figure that shows no plot loses its list instead). 10042 for a
// nonexistent instance; a failing redraw gives its status.
int chooseSubplotPlot(KernelHandle* handle, int32_t id, int32_t plotRef);
// Removes the selected subplots of a free layout; at least one remains.
int removeSelectedSubplots(KernelContext* context, int32_t id);
// The plot reference of the subplot at (row, column), or of the single
// selected subplot when either is negative; -1 without such a subplot, -2
// for a nonexistent instance.
int32_t getSubplotPlotIndex(KernelContext* context, int32_t id, int32_t row, int32_t column);
// The name of that subplot's plot (NUL-terminated, in the item store), or
// null.
const char* getSubplotPlotName(KernelContext* context, int32_t id, int32_t row, int32_t column);
