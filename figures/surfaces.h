// Polygon sets and surfaces (plotpoly, mesh, surf): one faces record of
// vertices, colour data and faces, drawn through the subplot's camera.
#pragma once

#include "figures/plot_frame.h"

int plotpolyWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int meshWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int surfWorker(EngineContext* ctx, int nargin, PlotTarget* target);
