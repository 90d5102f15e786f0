// Bar charts: bar (vertical bars) and barh (horizontal bars).
#pragma once

#include "figures/plot_frame.h"

int barWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int barhWorker(EngineContext* ctx, int nargin, PlotTarget* target);
