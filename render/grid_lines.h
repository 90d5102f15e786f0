// The grid of a framed 2-D subplot (lines at the axis ticks, or the rays and
// rings of a polar plot), the polar axes, and the small data-space shapes the
// control-design grids are built from. Everything is drawn through the
// drawing interface with the style the caller gives.
#pragma once

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"
#include "records/subplot_scales.h"

// The pixel of one data x or y through the subplot's scales.
inline double pixelOfX(const SubplotRecord* subplot, double v) {
  double p;
  projectToPixels(subplot, &v, nullptr, nullptr, 1, &p, nullptr, nullptr);
  return p;
}
inline double pixelOfY(const SubplotRecord* subplot, double v) {
  double p;
  projectToPixels(subplot, nullptr, &v, nullptr, 1, nullptr, &p, nullptr);
  return p;
}

// The y grid always follows the normal y scale: the subplot's alternate-scale
// bytes change only while it runs.
void drawGridLines(SubplotRecord* subplot, const PlotStyle* style,
                   const DrawingInterface* interface, void* context);
void drawPolarAxes(const SubplotRecord* subplot, const PlotStyle* style,
                   const DrawingInterface* interface, void* context);

// A circle of a data radius about a data centre (an ellipse when the scales
// differ); the caller makes sure the interface has drawEllipse.
void drawDataCircle(const SubplotRecord* subplot, double x, double y, double radius,
                    const PlotStyle* style, const DrawingInterface* interface, void* context);
// Lines across the plot rectangle at a data y or a data x.
void drawHorizontalDataLine(const SubplotRecord* subplot, double y, const PlotStyle* style,
                            const DrawingInterface* interface, void* context);
void drawVerticalDataLine(const SubplotRecord* subplot, double x, const PlotStyle* style,
                          const DrawingInterface* interface, void* context);
// The line a x + b y = k across the visible range; nothing on logarithmic or
// dB axes.
void drawEquationLine(const SubplotRecord* subplot, double a, double b, double k,
                      const PlotStyle* style, const DrawingInterface* interface, void* context);
