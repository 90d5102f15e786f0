// The colour map of the subplot: colormap sets it (one record in the live
// list) and answers the current map.
#pragma once

#include "figures/plot_frame.h"

int colormapWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
