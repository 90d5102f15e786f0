// The steps of a mouse gesture per tool, called by the entry points once
// they have found the instance, the grabbed subplot and the tool. Each
// looks the instance record up again after anything that may run a handler.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"
#include "kernel/plot_choice.h"
#include "records/subplot_record.h"

// The subplot has a mouse handler of that kind (30 to 39).
bool hasMouseHandler(const SubplotRecord* subplot, int32_t kind);

// The manipulation of elements by the application's mouse handlers.
int pressToManipulate(KernelHandle* handle, int32_t instance, int32_t subplot, double x, double y,
                      bool shift);
int moveToManipulate(KernelHandle* handle, int32_t instance, double x, double y, bool shift);
int releaseToManipulate(KernelHandle* handle, int32_t instance, int32_t subplot);
// Sets the subplot's mouse handler positions for element (-1 any) from its
// plot; the draw and mouseout positions stay, and so does the mouseover one
// with keepOver. The resolution's status (a handler naming a missing
// function); the handlers found go to *found when it is not null.
int resolveSubplotMouseHandlers(KernelContext* context, int32_t instance, int32_t subplot,
                                int32_t element, bool keepOver, FigureHandlers* found);
// Hit testing of the subplot at the pointer into *event, with the drawing
// interface's hit distance.
bool hitTestMouse(KernelContext* context, int32_t instance, int32_t subplot, double x, double y,
                  bool shift, bool press, EventRecord* event);

// Zoom, zoom along x, view drag and the camera tools.
bool isViewTool(int32_t tool);
int pressViewTool(KernelHandle* handle, int32_t instance, int32_t subplot, int32_t tool, double x,
                  double y, bool shift);
int moveViewTool(KernelHandle* handle, int32_t instance, int32_t tool, double x, double y,
                 bool shift);
int releaseViewTool(KernelHandle* handle, int32_t instance, int32_t subplot, int32_t tool,
                    bool shift);
// The camera tools' moves of the grabbed subplot (no redraw).
void moveCamera(KernelContext* context, SubplotRecord* subplot, int32_t tool, double x, double y,
                bool shift);
