// The axes of a framed 3-D subplot: the three walls of the data box that lie
// behind the data as seen from the camera, shown by their outline, the three
// back edges where they meet, grid lines on the walls, ticks on the outline,
// and tick and axis labels along the front edges.
#pragma once

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

// Per axis (x, y, z): the limits, the limit on the far side from the camera
// (back) and the other one (front); the closed hexagon around the back walls
// (seven points, the last repeats the first) and its pixels.
struct AxesOutline3d {
  double lo[3], hi[3], back[3], front[3];
  double points[7][3];
  double pixelX[7], pixelY[7];
};
void computeAxesOutline3d(const SubplotRecord* subplot, AxesOutline3d* outline);

// Outline (box style), back edges and grid (grid style), ticks (axes style).
void drawAxes3d(const SubplotRecord* subplot, const PlotStyle* axesStyle,
                const PlotStyle* gridStyle, const PlotStyle* boxStyle,
                const DrawingInterface* interface, void* context);
// The outline again with the tick labels and axis labels.
void drawAxisLabels3d(const SubplotRecord* subplot, const PlotStyle* axesStyle,
                      const DrawingInterface* interface, void* context);
