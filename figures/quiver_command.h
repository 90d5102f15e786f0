// Vector fields: quiver records an arrow (shaft and head) per grid point.
#pragma once

#include "figures/plot_frame.h"

int quiverWorker(EngineContext* ctx, int nargin, PlotTarget* target);
