// Subplot layout: the pixel rectangle of every subplot of an instance's
// figure inside the figure area, either a uniform grid of rows x columns or
// a free layout in which each subplot keeps its own rectangle and follows
// changes of the figure area by six spring stiffnesses (left margin, width,
// right margin, top margin, height, bottom margin; 1 rigid, 0 fully
// elastic). The springs belong to the slot index, not to the record.
#pragma once

#include <cstdint>

#include "records/subplot_record.h"

struct InstanceRecord;
struct KernelContext;
struct KernelHandle;

enum SubplotSpring : int {
  SpringLeft = 0,
  SpringWidth = 1,
  SpringRight = 2,
  SpringTop = 3,
  SpringHeight = 4,
  SpringBottom = 5,
  SubplotSpringCount = 6,
};

// The parts of the change of an extent that the leading margin (s1) and the
// leading margin and size together (s2) take, for a span from a1 to a2
// measured from the leading edge and the stiffnesses k1 (leading margin),
// k2 (size), k3 (trailing margin). A share the formulas leave undefined
// (all lengths 0 with elastic springs) is 0.
void computeSpringShares(double extent, double a1, double a2, double k1, double k2, double k3,
                         double* s1, double* s2);
// The two presets: fixed size (1, 1, 0 on both axes) or relative (all 0.5).
void setSpringPreset(double springs[SubplotSpringCount], bool fixedSize);

// Shrinks a grid to the capacity: each dimension to 1..capacity, then the
// larger one (rows when equal) decremented until rows x columns fits.
void reduceSubplotGrid(int32_t capacity, int32_t* rows, int32_t* columns);

// Recomputes every used subplot's rectangles: grid cells of the figure area,
// or in free layout each subplot's own layout rectangle again.
void layoutSubplots(InstanceRecord* record);
// The number of used subplots (rows x columns, within the capacity).
int32_t countUsedSubplots(const InstanceRecord* record);

// Stores the figure area (moving free-layout subplots by their springs
// first), relays out and runs the resize handlers of an initialised
// instance. Nothing for a nonexistent instance.
void setFigureArea(KernelHandle* handle, int32_t id, double left, double right, double top,
                   double bottom);
// Free layout: refits the subplots, taken as laid out for a figure of
// width x height, to the current figure area; stores the size.
void setFreeLayoutFigureSize(KernelContext* context, int32_t id, double width, double height);
// Nothing in the runtime calls it; its test keeps it working.
bool getFreeLayoutDesignSize(KernelContext* context, int32_t id, double* width, double* height);
// Changes the grid (reduced to the capacity); keeps positions or packs the
// selected subplots; leaves a grid layout with an empty selection.
void setSubplotGrid(KernelContext* context, int32_t id, int32_t rows, int32_t columns);
// True in free layout; fixed / relative tell whether every used subplot has
// the fixed-size or the relative springs (either output may be null).
bool getFreeLayoutState(KernelContext* context, int32_t id, uint8_t* fixed, uint8_t* relative);
bool isLayoutEditable(KernelContext* context, int32_t id);
void getFigureBounds(KernelContext* context, int32_t id, double* left, double* right, double* top,
                     double* bottom);
void getSubplotGrid(KernelContext* context, int32_t id, int32_t* rows, int32_t* columns);
void invalidateSubplotLayouts(KernelContext* context, int32_t id);
// Nothing in the runtime calls it; its test keeps it working.
bool applicationMenusAllowed(KernelContext* context, int32_t id);

// The only selected subplot: 0 for a 1 x 1 grid, -1 for an unknown
// instance, no selection or several selected subplots.
int32_t getSingleSelectedSubplot(KernelContext* context, int32_t id);
