// The camera commands of a 3-D subplot: position, target and up vector,
// dolly, pan, orbit, roll, zoom, view angle and projection. Angles are
// given in degrees.
#pragma once

#include "figures/plot_frame.h"

int camposWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int camtargetWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int camupWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int camdollyWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int campanWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int camorbitWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int camrollWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int camzoomWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int camvaWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
int camprojWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target);
