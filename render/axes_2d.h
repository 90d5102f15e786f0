// The frame, automatic ticks, tick labels and axis labels of a framed 2-D
// subplot, and the explicit ticks of tick-settings records. Drawn after the
// contents, through the drawing interface with the axes style.
#pragma once

#include <cstdint>

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

// Changes the subplot's alternate-scale bytes only while it runs.
void drawAxes2d(SubplotRecord* subplot, const PlotStyle* axesStyle,
                const DrawingInterface* interface, void* context);

// The title of a subplot without 2-D axes (drawAxes2d draws the title of
// one with them, laid out with the axes' labels): from the plot area's
// left edge, shortened with an ellipsis to the subplot's right edge.
void drawSubplotTitle(const SubplotRecord* subplot, const DrawingInterface* interface,
                      void* context);

// Where the texts that drawAxes2d would draw reach horizontally (pixels),
// for margins that hold them; false when it draws none or cannot measure.
// rough: from widths no smaller than the texts', measuring none.
bool measureAxes2dTexts(SubplotRecord* subplot, const DrawingInterface* interface, void* context,
                        bool rough, double* left, double* right);

// axis 0 x, 1 y (the y scale that drawUsesAlternate selects); values are data
// values; text holds the labels separated by line feeds.
void drawExplicitTicks(const SubplotRecord* subplot, const PlotStyle* axesStyle, int axis,
                       int32_t majorCount, const double* majorValues, int32_t minorCount,
                       const double* minorValues, int32_t textLength, const char* text,
                       const DrawingInterface* interface, void* context);
