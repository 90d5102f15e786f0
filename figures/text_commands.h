// Text and MathML formulas: text and math record a text alone (a line of
// the control stack) or at a point of the subplot, optionally with a font.
#pragma once

#include "figures/plot_frame.h"

// Why a formula's text cannot be laid out in the room the renderer will
// lend it (the scratch space of roomBytes, at most the formula room), or
// null when it can. Defined by the renderer, which lays formulas out.
const char* formulaFailure(const char* text, int32_t byteCount, int64_t roomBytes);

int textWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int mathWorker(EngineContext* ctx, int nargin, PlotTarget* target);
