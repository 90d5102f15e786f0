// Pseudo-colour plots: pcolor records a matrix of values drawn as cells.
#pragma once

#include "figures/plot_frame.h"

int pcolorWorker(EngineContext* ctx, int nargin, PlotTarget* target);
