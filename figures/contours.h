// Level lines of a function given on a regular grid (contour, contour3):
// each traced line becomes a polyline record, filled levels trace closed
// polygons along the grid boundary, and the records of a call are ordered
// by decreasing enclosed area so that filled regions paint largest first.
#pragma once

#include "figures/plot_frame.h"

int contourWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int contour3Worker(EngineContext* ctx, int nargin, PlotTarget* target);
