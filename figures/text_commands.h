// Text and MathML formulas: text and math record a text alone (a line of
// the control stack) or at a point of the subplot, optionally with a font.
#pragma once

#include "figures/plot_frame.h"

int textWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int mathWorker(EngineContext* ctx, int nargin, PlotTarget* target);
