// The commands that set up a subplot rather than draw in it: scales and
// limits, the alternate y scale, data aspect, plot options, tick-label
// factors, axis labels, title, explicit ticks and the legend.
#pragma once

#include "figures/plot_frame.h"

int scaleWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int altscaleWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int daspectWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int scalefactorWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int plotoptionWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int labelWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int titleWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int ticksWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int legendWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
