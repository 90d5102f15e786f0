// erlocus: the record from which the renderer draws the image of a root
// locus region (a polynomial, a matrix, levels and their colours).
#pragma once

#include "engine/core/context.h"
#include "figures/plot_frame.h"

// erlocus(c, A) or erlocus(c, A, levels, colours).
int recordErlocusImage(EngineContext* ctx, int nargin, PlotTarget* target);
int erlocusBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
