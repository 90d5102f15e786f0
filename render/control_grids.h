// The grids of control-design plots drawn in data space: the z-plane grid of
// damping spirals and natural-frequency curves, the s-plane grid of damping
// lines and frequency circles, the Nyquist-plane grid of constant closed-loop
// magnitude and phase circles, and the Nichols chart. Each draws nothing
// without drawPolyline (or, where it draws circles, drawEllipse).
#pragma once

#include "records/drawing_interface.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

void drawUnitCircle(const SubplotRecord* subplot, const PlotStyle* style,
                    const DrawingInterface* interface, void* context);

void drawZgrid(const SubplotRecord* subplot, int dampingCount, int frequencyCount,
               const PlotStyle* style, bool full, const DrawingInterface* interface, void* context);
void drawSgrid(const SubplotRecord* subplot, int dampingCount, int frequencyCount,
               const PlotStyle* style, bool full, const DrawingInterface* interface, void* context);
void drawHgrid(const SubplotRecord* subplot, const PlotStyle* style, bool full,
               const DrawingInterface* interface, void* context);
void drawNgrid(const SubplotRecord* subplot, const PlotStyle* style, bool full,
               const DrawingInterface* interface, void* context);

// Single value lines: a normalised natural frequency w or a damping ratio of
// the z-plane, a natural frequency or a damping ratio of the s-plane.
void drawZgridFrequencyCurve(const SubplotRecord* subplot, double w, const PlotStyle* style,
                             const DrawingInterface* interface, void* context);
void drawZgridDampingCurve(const SubplotRecord* subplot, double zeta, const PlotStyle* style,
                           const DrawingInterface* interface, void* context);
void drawSgridFrequencyCircle(const SubplotRecord* subplot, double wn, const PlotStyle* style,
                              const DrawingInterface* interface, void* context);
void drawSgridDampingLines(const SubplotRecord* subplot, double zeta, const PlotStyle* style,
                           const DrawingInterface* interface, void* context);
// One constant closed-loop magnitude M of the Nichols chart (x phase in
// radians, y magnitude as a ratio), repeated every 2 pi across the view.
void drawNicholsMagnitudeCurve(const SubplotRecord* subplot, const PlotStyle* style, double M,
                               const DrawingInterface* interface, void* context);
