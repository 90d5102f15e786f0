// Images: image records grey or red-green-blue pictures of 8-bit or 16-bit
// samples in a rectangle of data units.
#pragma once

#include "figures/plot_frame.h"

int imageWorker(EngineContext* ctx, int nargin, PlotTarget* target);
