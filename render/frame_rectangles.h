// Rectangle outlines of selection, layout and zoom frames. A device without an
// inverting or a plain rectangle gets a closed five-point polyline in a fixed
// dashed black style.
#pragma once

#include "records/drawing_interface.h"
#include "records/plot_style.h"

// Dashed black line, no markers, default width.
const PlotStyle* frameOutlineStyle();

// The outline (left, top) (right, top) (right, bottom) (left, bottom) closed,
// when the interface can draw polylines.
void drawRectangleOutline(double left, double right, double top, double bottom,
                          const PlotStyle* style, const DrawingInterface* interface, void* context);

// A plain rectangle: drawFrameRect, else the dashed outline.
void drawPlainFrame(double left, double right, double top, double bottom,
                    const DrawingInterface* interface, void* context);

// A selection frame: inverting where the device can (on tells showing from
// erasing), else plain.
void drawFrameRectangle(double left, double right, double top, double bottom, bool on,
                        const DrawingInterface* interface, void* context);
